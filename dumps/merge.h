// Several dumps of one disk made into one image, sector by sector.
//
// Images pair by position, tracks by index, sectors by ID and occurrence, as
// TrackPairing pairs them. Of each sector the best copy is written:
//   1. a good read (status 0x00 or 0x10) whose data the file holds whole;
//   2. a CRC error (0xA0, 0xB0), data whole;
//   3. any other status, data whole;
//   4. data the file cuts short, the most bytes held first.
// Within the best rank some dump has, copies alike in data size, status,
// deleted mark, density and data are one candidate; the one most dumps hold
// wins, ties to the earliest dump. A status is never improved.
//
// A merged track holds its frame's sectors (the first dump whose walk finds
// any) in stored order; then, dump by dump, each sector not yet held goes
// after the sector it follows in that dump, past those earlier dumps added
// right behind that one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/disk_analysis.h"
#include "diskimage/diskimage.h"
#include "dumps/comparison.h"
#include "dumps/pairing.h"

namespace dumps {

inline constexpr std::size_t kMinDumps = 2;
inline constexpr std::size_t kMaxDumps = 16;

// What became of a sector of the merged image, the first that applies.
enum class Outcome : std::uint8_t {
  damaged,   // no dump holds a good whole copy
  conflict,  // good whole copies differ
  repaired,  // a good copy is written, and some dump holds a worse one
  added,     // a good copy is written, and some dump doesn't hold the sector
  agreed,    // every dump holds the same good copy
};
inline constexpr std::size_t kOutcomes = 5;
const char* outcomeWord(Outcome outcome);

// What one dump holds of a listed sector, beside the copy written.
struct HeldCopy {
  bool holds = false;
  SectorHeader header{};
  std::int64_t held = 0;            // the bytes of its data the file holds
  bool isWritten = false;           // alike to the copy written
  std::int64_t dataDiffersAt = -1;  // the first byte that differs from the written copy's
};

struct MergedSector {
  std::array<std::uint8_t, 4> id{};  // C, H, R, N
  std::int64_t occurrence = 1;       // 1 for the first with this ID in its track
  std::int64_t place = 0;            // among the merged track's sectors, from 1
  bool otherSizeCodes = false;       // the merged track holds its C, H and R with another N too
  Outcome outcome = Outcome::agreed;
  std::size_t from = 0;         // the earliest dump that holds the copy written
  std::vector<HeldCopy> dumps;  // one for each dump
  const HeldCopy& written() const { return dumps[from]; }
};

struct MergedTrack {
  std::int32_t index = 0;
  // Those not agreed, at most analysis::kMaxListedSectors, as the listing bounds a track.
  std::vector<MergedSector> sectors;
  std::int64_t notAgreed = 0;  // listed or not
  std::int64_t written = 0;    // the sectors written so far
  std::int64_t leftOut() const { return notAgreed - static_cast<std::int64_t>(sectors.size()); }
};

struct MergedImage {
  std::int32_t position = 0;  // from 1
  bool oneSided = false;      // as the written header's media says: how its tracks are named
  std::vector<std::optional<HeaderValues>> headers;  // one for each dump
  std::vector<HeaderField> header;  // the fields whose values differ, but the disk size
  std::vector<MergedTrack> tracks;  // those with a sector not agreed
};

struct Counts {
  std::int64_t sectors = 0;
  std::array<std::int64_t, kOutcomes> of{};  // by outcome
  std::int64_t operator[](Outcome outcome) const { return of[static_cast<std::size_t>(outcome)]; }
};

// Why no merged file is made though some dump holds an image.
enum class TooLarge : std::uint8_t {
  no,
  forD88,       // past the 2 GiB a D88 file can address, or 65,535 sectors on a track
  forTheDumps,  // larger than the dumps together, as only tracks that share bytes make it
};

struct Merge {
  std::vector<std::uint8_t> file;   // the merged D88 file; empty when no dump holds an image
  std::vector<MergedImage> images;  // those with something to say
  Counts counts;
  // By dump, how many sectors of each outcome were written from it.
  std::vector<std::array<std::int64_t, kOutcomes>> fromDump;
  // Sectors two or more dumps hold good and whole, and how many of them conflict.
  std::int64_t heldGoodBySeveral = 0;
  TooLarge tooLarge = TooLarge::no;
  std::int64_t dumpsSize = -1;  // the dumps' files together; -1 where a length can't be told
  bool looksLikeDifferentDisks() const {
    return heldGoodBySeveral > 0 && 2 * counts[Outcome::conflict] > heldGoodBySeveral;
  }
  bool clean() const { return counts[Outcome::conflict] == 0 && counts[Outcome::damaged] == 0; }
};

// Merges the opened dumps; leaves no image selected in any.
Merge mergeDumps(std::span<DiskImage* const> dumps);

}  // namespace dumps
