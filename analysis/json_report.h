// d88info --json: one JSON document for the whole run, written piece by piece
// so that only one image is held at a time. The shape is "d88info-1":
//   {"format": "d88info-1", "files": [FILE...]}
//   FILE:   file, fileSize, images [IMAGE...], problems [FINDING...];
//           with --check ok; with --cuts cuts [CUT...]; or file and error
//   IMAGE:  position, start, nameBytes, media, mediaName, diskSize,
//           writeProtect, notes, problems, tracks [TRACK...]; with
//           --cuts quenrip also image, signature, verdict
//   TRACK:  index, cylinder, side, start, unusual, problems; with --tracks
//           sectors [{c, h, r, n, count, density, deleted, status, dataSize}]
//   FINDING: kind, text and the kind's particulars
//   CUT:    file, written, fromDisk, zeros, start, read, and stop {track, c,
//           h, r, n, reason, text, ...} where its run stopped
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/cut_analysis.h"
#include "analysis/disk_analysis.h"

namespace analysis {

using Sink = std::function<void(std::string_view)>;
// Members keep the order they are given in.
using Json = nlohmann::ordered_json;

inline constexpr const char* kJsonFormat = "d88info-1";

// Objects and arrays opened and closed in order, each member or element
// written whole as soon as it is made.
class JsonWriter {
 public:
  explicit JsonWriter(Sink out) : out_(std::move(out)) {}
  void beginObject(std::string_view key = {}) { begin(key, '{'); }
  void beginArray(std::string_view key = {}) { begin(key, '['); }
  void end();
  void value(std::string_view key, const Json& value);
  void element(const Json& value) { this->value({}, value); }

 private:
  void begin(std::string_view key, char bracket);
  void separate(std::string_view key);
  Sink out_;
  std::vector<char> open_;  // the closing bracket of each open object or array
  bool first_ = true;
};

Json findingJson(const Finding& finding);
Json findingsJson(const std::vector<Finding>& findings);
// An image's members, without its tracks; then one track.
void writeImage(JsonWriter& json, const ImageReport& image, bool sectors,
                const ImageVerdict* verdict);
Json trackJson(const TrackReport& track, bool sectors);
Json cutJson(const CutOutcome& outcome, const DiskImage& disk, std::int32_t image);
Json stopJson(const SectorStop& stop);

}  // namespace analysis
