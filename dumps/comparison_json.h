// d88info --json --compare: the member "comparison" of a "d88info-1"
// document, with every word the text says:
//   {first, second, same, images [IMAGE...], cuts [CUT...]}
//   IMAGE:  position, in, header [field words], tracks [TRACK...]
//   TRACK:  index, in, reordered, text (what is so of the track as a whole,
//           where something is), sectors [SECTOR...], leftOut
//   SECTOR: c, h, r, n, occurrence, firstSector, secondSector, in, text;
//           for both, differs [field words]
//   CUT:    program, file, in, same, sectors [{track, c, h, r}]
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "analysis/json_report.h"
#include "dumps/comparison.h"

namespace dumps {

// A sector's ID and which of the sectors with it the track holds it as:
// the members c, h, r, n and occurrence.
void writeSectorId(analysis::JsonWriter& json, const std::array<std::uint8_t, 4>& id,
                   std::int64_t occurrence);

void writeComparisonJson(analysis::JsonWriter& json, std::string_view first,
                         std::string_view second, const Comparison& comparison,
                         std::optional<Cutter> cutter);

}  // namespace dumps
