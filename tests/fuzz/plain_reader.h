// A deliberately plain model of the D88 reader, for the differential fuzz
// target: the whole file in memory, the format walked the simplest way, with
// nothing remembered between calls. It is written from the format as the
// reader promises to read it, not from the reader's code:
//  - images lie back to back from offset 0; the listing stops at 64 images,
//    at a place that holds no whole 688-byte header, or when the next place
//    falls outside 0 to 2^31 - 1;
//  - a track is refused when its index is outside 0 to 163, its offset is 0
//    or its offset is greater than the disk size;
//  - a walk reads 16-byte sector headers from the track's start, skipping each
//    header's data, and ends at a header it can't read whole, a header whose
//    sector count is 0, after the header at position count - 1, or after
//    65,535 headers;
//  - a read at a position outside 0 to 2^31 - 1 gets nothing, and one that
//    reaches the end of the file gets what is there;
//  - a sector read says why it delivered less than asked: the track's
//    refusal, a track whose first header lies at or past the end of the file,
//    no sector with the ID, data shorter than asked (before a file that ends
//    inside it), and a run says the same of the sector it stopped at.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"  // the vocabulary of a stop: ReadStop, StopReason

namespace model {

class PlainReader {
 public:
  explicit PlainReader(std::vector<std::uint8_t> file);

  std::int32_t imageCount() const { return static_cast<std::int32_t>(images.size()); }
  std::int64_t imageOffset(std::int32_t k) const { return images[static_cast<std::size_t>(k)]; }
  bool selectImage(std::int32_t k);
  void setSectorRange(std::int32_t first, std::int32_t last);
  std::int32_t currentImage() const { return current; }
  std::int32_t mediaType() const { return media; }
  const std::string& diskName() const { return name; }
  std::int32_t imageSize() const { return diskSize; }
  bool hasTrack(std::int32_t track) const;
  const ReadStop& lastStop() const { return stop; }

  std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::span<std::uint8_t> dest, std::int32_t size);
  std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::span<std::uint8_t> dest, std::int32_t total);
  std::int32_t listSectorIds(std::int32_t track, std::span<std::uint8_t> dest,
                             std::int32_t budget) const;

  // The first `most` sector IDs (C, H, R, N) a walk over the track meets, in order.
  std::vector<std::array<std::uint8_t, 4>> walkIds(std::int32_t track, std::size_t most) const;
  // Where the data of each header a walk over the track meets starts, in order.
  std::vector<std::int64_t> walkDataPositions(std::int32_t track) const;
  // Up to dest.size() of the file's bytes from the position; returns how many.
  std::size_t readData(std::int64_t position, std::span<std::uint8_t> dest) const {
    return copyFrom(position, dest);
  }

 private:
  struct Header {
    std::array<std::uint8_t, 4> id;
    std::uint32_t count;
    std::uint32_t dataSize;
    std::int64_t dataPosition;
  };
  // What a walk met: how many headers, and whether it ended at one the file
  // could not give whole.
  struct Walked {
    std::size_t headers = 0;
    bool cutShort = false;
  };
  StopReason refusal(std::int32_t track) const;
  // Calls visit(header) for each header the walk meets, until it returns false.
  template <typename Visit>
  Walked walk(std::int32_t track, Visit visit) const;
  // Copies up to dest.size() file bytes from the position; returns how many.
  std::size_t copyFrom(std::int64_t position, std::span<std::uint8_t> dest) const;
  std::uint32_t le(std::int64_t position, int width) const;

  std::vector<std::uint8_t> file;
  std::vector<std::int64_t> images;
  std::int32_t first = 1;
  std::int32_t last = 16;
  std::int32_t current = -1;
  std::int32_t media = -1;
  std::int32_t diskSize = 0;
  std::int64_t base = 0;
  std::array<std::int32_t, 164> trackOffsets{};
  std::string name;
  ReadStop stop;
};

}  // namespace model
