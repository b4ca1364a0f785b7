// d88info --compare's text and JSON, made from a Comparison.
//
// Text: a first line that answers (the same, or what differs where), then
// image by image what differs, each sector named as the track listing names
// it, with both values; at most a screenful of lines an image, then how many
// more. With a cutter, a line for each file it writes from either dump.
//
// JSON, the member "comparison" of a "d88info-1" document:
//   {first, second, same, images [IMAGE...], cuts [CUT...]}
//   IMAGE:  position, in, header [field words], tracks [TRACK...]
//   TRACK:  index, in, reordered, sectors [SECTOR...], leftOut
//   SECTOR: c, h, r, n, occurrence, firstSector, secondSector, in, text;
//           for both, differs [field words]
//   CUT:    program, file, in, same, sectors [{track, c, h, r}]
#pragma once

#include <string_view>

#include "analysis/json_report.h"
#include "analysis/sink.h"
#include "dumps/comparison.h"

namespace dumps {

void writeComparisonText(std::string_view first, std::string_view second,
                         const Comparison& comparison, std::optional<Cutter> cutter,
                         const analysis::Sink& out);

void writeComparisonJson(analysis::JsonWriter& json, std::string_view first,
                         std::string_view second, const Comparison& comparison,
                         std::optional<Cutter> cutter);

}  // namespace dumps
