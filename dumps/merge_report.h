// d88merge's text and JSON, made from a Merge. Dumps are named as given.
//
// Text: a first line that answers (the file written and what it took), then
// image by image each header that differs and each sector not agreed, named
// as the track listing names it, with what each dump held; at most a
// screenful of lines an image, then how many more. With a cutter, a line for
// each file it writes: whole, damaged (where, why) or not written, from each
// dump and from the merged image.
//
// JSON, "d88merge-1":
//   {format, merge {dumps [PATH...], output PATH|null, counts, images [IMAGE...]}}
//   counts: sectors, agreed, repaired, added, conflict, damaged
//   IMAGE:  position, header [field words], tracks [TRACK...]
//   TRACK:  index, sectors [SECTOR...], leftOut
//   SECTOR: c, h, r, n, occurrence, outcome, from (the dump, from 1),
//           status [each dump's, null where it holds none], text
//   with a cutter, cuts [{program, file, dumps [STATE...], merged STATE}]
//   STATE:  whole, damaged or absent
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/json_report.h"
#include "analysis/sink.h"
#include "dumps/cut_health.h"
#include "dumps/merge.h"

namespace dumps {

inline constexpr const char* kMergeJsonFormat = "d88merge-1";

// The sentence for a merged sector: "repaired from b.d88 (a.d88: 0xB0 (CRC
// error in the data field))".
std::string sectorText(const MergedSector& sector, const std::vector<std::string>& dumps);

// The files a cutter writes, where they were asked for.
struct CutsReport {
  analysis::Cutter cutter;
  std::vector<CutHealth> files;
};

void writeMergeText(const std::vector<std::string>& dumps, std::string_view output,
                    const Merge& merge, const std::optional<CutsReport>& cuts,
                    const analysis::Sink& out);

void writeMergeJson(analysis::JsonWriter& json, const std::vector<std::string>& dumps,
                    std::optional<std::string_view> output, const Merge& merge,
                    const std::optional<CutsReport>& cuts);

}  // namespace dumps
