// Two dumps of one disk side by side: what the cutters' reader reads from each
// (image headers, tracks, sectors by ID) and, for a cutter, the files it
// would write from each. Bytes the reader never reads (where a track lies in
// the file, the headers' uninterpreted bytes) are no difference.
//
// Images pair by position, tracks by index, sectors by ID and occurrence, as
// TrackPairing pairs them. Every difference is counted; each track lists at most
// kMaxListedSectors of its sectors, and counts the rest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/cut_analysis.h"
#include "diskimage/diskimage.h"
#include "dumps/pairing.h"

namespace dumps {

using analysis::Cutter;

// Which dumps hold something.
enum class Side : std::uint8_t { both, first, second };
const char* sideWord(Side side);

// What differs between two sectors that pair: SectorDifference::fields holds
// a bit for each, the field's number its place.
enum class SectorField : std::uint8_t { dataSize, data, status, deleted, density };
inline constexpr std::size_t kSectorFields = 5;
const char* fieldWord(SectorField field);

// What differs between the headers of two images that pair.
enum class HeaderField : std::uint8_t { name, media, writeProtect, diskSize };
inline constexpr std::size_t kHeaderFields = 4;
const char* fieldWord(HeaderField field);

struct SectorDifference {
  std::array<std::uint8_t, 4> id{};  // C, H, R, N
  std::int64_t occurrence = 1;       // 1 for the first with this ID in its track
  Side in = Side::both;
  std::uint8_t fields = 0;  // the SectorFields that differ, for a sector both hold
  // Each dump's header, and of its data the bytes the file holds, as far as
  // they are known (the dump that doesn't hold the sector has neither).
  SectorHeader first{}, second{};
  std::int64_t firstHeld = 0, secondHeld = 0;
  // Its place among the sectors each dump's track stores, from 1; 0 in the
  // dump that doesn't hold it.
  std::int64_t firstPlace = 0, secondPlace = 0;
  std::int64_t dataDiffersAt = -1;  // the first byte of the data that differs
  bool differs(SectorField field) const {
    return (fields >> static_cast<unsigned>(field) & 1) != 0;
  }
};

struct TrackDifference {
  std::int32_t index = 0;
  Side in = Side::both;
  bool reordered = false;                        // the sectors both hold stand in another order
  std::vector<SectorDifference> sectors;         // at most kMaxListedSectors
  std::int64_t sectorCount = 0;                  // every sector that differs, listed or not
  std::int64_t firstHolds = 0, secondHolds = 0;  // the sectors each dump's walk found
  std::int64_t leftOut() const { return sectorCount - static_cast<std::int64_t>(sectors.size()); }
};

// An image header as the reader reads it.
struct HeaderValues {
  std::string name;  // the stored bytes up to the first zero byte
  std::int32_t media = 0, writeProtect = 0, diskSize = 0;
};
// The selected image's.
HeaderValues headerOf(const DiskImage& disk);
// Whether two headers' values differ in the field.
bool differs(const HeaderValues& a, const HeaderValues& b, HeaderField field);

struct ImageDifference {
  std::int32_t position = 0;  // from 1
  Side in = Side::both;
  bool oneSided = false;  // as the first dump's media says: how its tracks are named
  std::vector<HeaderField> header;
  HeaderValues first, second;
  std::vector<TrackDifference> tracks;
  std::int64_t sectorCount() const;
};

struct CutDifference {
  const Cut* cut = nullptr;
  Side in = Side::both;
  std::int32_t firstImage = -1, secondImage = -1;  // from 0, where the dump writes it
  std::vector<RunPosition> sectors;                // of its run, those whose bytes differ
  bool oneSided = false;  // as the media of the image it is cut from says: how tracks are named
  bool same() const { return in == Side::both && sectors.empty(); }
};

struct Comparison {
  std::vector<ImageDifference> images;  // only those with a difference
  std::vector<CutDifference> cuts;      // every file either dump writes, where asked
  bool same() const;
  std::int64_t sectorCount() const;
  std::int64_t trackCount() const;
};

// Compares two opened readers; with a cutter, its files from each too. It
// leaves no image selected.
Comparison compareDumps(DiskImage& first, DiskImage& second, std::optional<Cutter> cutter);

}  // namespace dumps
