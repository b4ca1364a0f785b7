// What d88info finds in a D88 file, as values: each finding has a kind, named
// by a fixed word, and the particulars that kind has. The listing, --check,
// --cuts and --json all read these values; findingText makes the words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"

namespace analysis {

enum class FindingKind : std::uint8_t {
  // of the file
  noImage,              // size: fewer bytes than one image header
  imageUnreadable,      // image: its header can no longer be read
  tooManyImages,        // count: the most images a file is read for
  bytesAfterLastImage,  // bytes: too few for another image
  // of an image
  diskSizeZero,         // size
  diskSizeHuge,         // size: 2 GiB or more
  diskSizeBelowHeader,  // size
  truncated,            // bytes: how far the file falls short of the disk size
  trackBeyondImage,     // track, offset
  shortTrackTable,      // count: entries, offset: where the first track starts
  oneSided,             // media
  geometry,             // media, count: sectors a track, n, tracks, looksLike
  // of a track
  countsHighByteFirst,  // value: the count stored, count: the count meant
  listingStops,         // count: the most sectors listed
  startsPastFileEnd,    // start
  runsPastFileEnd,      // bytes
  fileEndsInside,       // found: sectors there, count: sectors said
  countMismatch,        // said: the counts the headers say, found
  // unusual about a track's sectors
  otherCylinderOrSide,  // r, c, h
  otherSize,            // r, n
  singleDensity,        // r
  deletedData,          // r
  status,               // r, value: the status
  repeatedR,            // r
  missingR,             // r
  moreLikeIt,           // count: findings of the kind before it left unsaid
};

struct Finding {
  FindingKind kind;
  // The particulars the kind has; the others stay empty.
  std::optional<std::int64_t> image{}, track{}, r{}, c{}, h{}, n{}, count{}, found{}, tracks{},
      offset{}, size{}, bytes{}, start{}, value{}, media{};
  std::vector<std::int64_t> said{};
  const char* looksLike = nullptr;
};

// The particulars by their names, in the order a JSON object gives them.
struct ParticularName {
  const char* name;
  std::optional<std::int64_t> Finding::*field;
};
extern const ParticularName kParticulars[15];

// The fixed word that names a kind, such as "missingR".
const char* kindWord(FindingKind kind);
std::string findingText(const Finding& finding);

// The fixed word that names why a read stopped, such as "noSuchSector".
const char* reasonWord(StopReason reason);

}  // namespace analysis
