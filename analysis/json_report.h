// d88info --json: one JSON document for the whole run, written piece by piece
// so that only one image is held at a time. The shape is "d88info-1":
//   {"format": "d88info-1", "files": [FILE...]}
//   FILE:   file, fileSize, problems [FINDING...], images [IMAGE...]; with
//           --check ok; with --cuts cuts [CUT...]; or file and error
//   IMAGE:  position, start, nameBytes, media, mediaName, diskSize,
//           writeProtect, notes, problems; with --cuts quenrip image,
//           signature, verdict (and unread); tracks [TRACK...]
//   TRACK:  index, cylinder, side, start, unusual, problems; with --tracks
//           sectors [{c, h, r, n, count, density, deleted, status, dataSize}]
//   FINDING: kind, text and the kind's particulars
//   CUT:    file, image, written, fromDisk, zeros, start, skip, length,
//           read, and stop {track, c, h, r, n, reason, text, ...} where its
//           run stopped
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cut_analysis.h"
#include "analysis/disk_analysis.h"
#include "analysis/sink.h"

namespace analysis {

inline constexpr const char* kJsonFormat = "d88info-1";

// Objects and arrays opened and closed in order, their members written as
// they come. Keys are the document's own fixed names, which need no escaping;
// strings are escaped by nlohmann/json. Output is handed to the sink in large
// pieces, and whatever is left when the document closes.
class JsonWriter {
 public:
  explicit JsonWriter(Sink out) : out_(std::move(out)) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject(std::string_view key = {}) { begin(key, '{'); }
  void beginArray(std::string_view key = {}) { begin(key, '['); }
  void end();
  void number(std::string_view key, std::int64_t value);
  void boolean(std::string_view key, bool value);
  void null(std::string_view key);
  void string(std::string_view key, std::string_view value);
  void numbers(std::string_view key, const std::vector<std::int64_t>& values);

 private:
  void begin(std::string_view key, char bracket);
  void separate(std::string_view key);
  void flushIfFull();
  Sink out_;
  std::string pending_;
  std::vector<char> open_;  // the closing bracket of each open object or array
  bool first_ = true;
};

void writeFinding(JsonWriter& json, const Finding& finding);
void writeFindings(JsonWriter& json, std::string_view key, const std::vector<Finding>& findings);
// An image with its tracks, and quenrip's verdict on it where there is one.
void writeImage(JsonWriter& json, const ImageReport& image, bool sectors,
                const ImageVerdict* verdict);
void writeCut(JsonWriter& json, const CutOutcome& outcome, std::int32_t image);
void writeStop(JsonWriter& json, std::string_view key, const SectorStop& stop);
// A sector's place in a run: track, c, h, r, n where it is not negative, and
// where it is positive, its place among the sectors its track stores.
void writePosition(JsonWriter& json, std::string_view key, const RunPosition& at,
                   std::int32_t n = -1, std::int32_t place = 0);

}  // namespace analysis
