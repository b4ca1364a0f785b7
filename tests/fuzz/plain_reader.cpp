/*
 * Models the D88 reader plainly over a file held whole in memory. Image starts come from chaining
 * each header's disk size, and a selected image's track table leads to sector headers that are
 * walked one after another. readSector finds a sector by its four ID bytes and records in stop why
 * it delivered what it did, and readSectors chains such reads through the sector range. Track
 * operations find nothing until selectImage succeeds.
 */
#include "tests/fuzz/plain_reader.h"

#include <algorithm>

namespace model {

namespace {

// 32 bytes of fields plus 164 four-byte track offsets from 0x20: 32 + 656 = 688.
constexpr std::int64_t kHeaderSize = 688;
constexpr std::int64_t kLargestPosition = 0x7FFFFFFF;

// A non-positive ask wants nothing; otherwise the destination caps it, so asking 300 of a 256-byte
// span wants 256.
std::size_t wantedBytes(std::int32_t asked, std::span<std::uint8_t> dest) {
  if (asked <= 0) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(asked), dest.size());
}

}  // namespace

PlainReader::PlainReader(std::vector<std::uint8_t> bytes) : file(std::move(bytes)) {
  std::int64_t at = 0;
  // An image is listed only when its whole header lies in the file, up to 64 of them; a disk size
  // of 0 lists the same start again on each pass.
  while (images.size() < 64 && at + kHeaderSize <= static_cast<std::int64_t>(file.size())) {
    images.push_back(at);
    // The disk size at 0x1C is added as a signed value; a start below 0 or past the largest
    // position ends the listing.
    at += static_cast<std::int32_t>(le(at + 0x1C, 4));
    if (at < 0 || at > kLargestPosition) break;
  }
}

// Little-endian: the highest byte is shifted in first. Callers keep position plus width inside the
// file.
std::uint32_t PlainReader::le(std::int64_t position, int width) const {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = value << 8 | file[static_cast<std::size_t>(position + i)];
  return value;
}

// Copies what the file holds from position, so the count falls short near the end; a position
// outside 0 to the largest, or at or past the end, copies nothing.
std::size_t PlainReader::copyFrom(std::int64_t position, std::span<std::uint8_t> dest) const {
  if (position < 0 || position > kLargestPosition) return 0;
  if (position >= static_cast<std::int64_t>(file.size())) return 0;
  const std::size_t n = std::min(dest.size(), file.size() - static_cast<std::size_t>(position));
  std::copy_n(file.begin() + position, n, dest.begin());
  return n;
}

bool PlainReader::selectImage(std::int32_t k) {
  // A refused selection forgets the image but keeps its track table.
  current = -1;
  media = -1;
  diskSize = 0;
  base = -1;
  name.clear();
  // Everything is reset before the range check, so after a refusal every track reports noImage.
  if (k < 0 || k >= imageCount()) return false;
  const std::int64_t at = images[static_cast<std::size_t>(k)];
  base = at;
  for (int t = 0; t < 164; ++t)
    trackOffsets[t] = static_cast<std::int32_t>(le(at + 0x20 + 4 * t, 4));
  media = file[static_cast<std::size_t>(at + 0x1B)];
  diskSize = static_cast<std::int32_t>(le(at + 0x1C, 4));
  for (int i = 0; i < 16 && file[static_cast<std::size_t>(at + i)] != 0; ++i) {
    name += static_cast<char>(file[static_cast<std::size_t>(at + i)]);
  }
  current = k;
  return true;
}

void PlainReader::setSectorRange(std::int32_t firstSector, std::int32_t lastSector) {
  first = firstSector;
  last = lastSector;
}

// Checked in this order, so a missing image outranks any track problem.
StopReason PlainReader::refusal(std::int32_t track) const {
  if (current < 0) return StopReason::noImage;
  if (track < 0 || track > 163) return StopReason::trackOutsideTable;
  const std::int32_t offset = trackOffsets[static_cast<std::size_t>(track)];
  if (offset == 0) return StopReason::trackAbsent;
  if (offset > diskSize) return StopReason::trackBeyondImage;
  return StopReason::none;
}

bool PlainReader::hasTrack(std::int32_t track) const {
  return refusal(track) == StopReason::none;
}

template <typename Visit>
PlainReader::Walked PlainReader::walk(std::int32_t track, Visit visit) const {
  Walked walked;
  if (refusal(track) != StopReason::none) return walked;
  std::int64_t at = base + trackOffsets[static_cast<std::size_t>(track)];
  // Headers are 16 bytes: ID at 0-3, count at 4-5 and data size at 14-15, with the data right
  // after. The walk ends on a short header, a zero count (not counted), a visitor returning false,
  // or the current header's count, so a first header counting 1 ends it after one.
  for (std::uint32_t p = 0; p < 65535; ++p) {
    std::array<std::uint8_t, 16> raw{};
    if (copyFrom(at, raw) < raw.size()) {
      walked.cutShort = true;
      return walked;
    }
    const Header header{{raw[0], raw[1], raw[2], raw[3]},
                        static_cast<std::uint32_t>(raw[4] | raw[5] << 8),
                        static_cast<std::uint32_t>(raw[14] | raw[15] << 8),
                        at + 16};
    if (header.count == 0) return walked;
    ++walked.headers;
    if (!visit(header)) return walked;
    if (p + 1 == header.count) return walked;
    at = header.dataPosition + header.dataSize;
  }
  return walked;
}

std::vector<std::array<std::uint8_t, 4>> PlainReader::walkIds(std::int32_t track,
                                                              std::size_t most) const {
  std::vector<std::array<std::uint8_t, 4>> ids;
  walk(track, [&](const Header& header) {
    if (ids.size() == most) return false;
    ids.push_back(header.id);
    return true;
  });
  return ids;
}

std::vector<std::int64_t> PlainReader::walkDataPositions(std::int32_t track) const {
  std::vector<std::int64_t> positions;
  walk(track, [&](const Header& header) {
    positions.push_back(header.dataPosition);
    return true;
  });
  return positions;
}

std::int32_t PlainReader::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                     std::int32_t r, std::int32_t n, std::span<std::uint8_t> dest,
                                     std::int32_t size) {
  const std::size_t wanted = wantedBytes(size, dest);
  stop = {StopReason::none, {track, c, h, r}, n, static_cast<std::int32_t>(wanted)};
  std::size_t copied = 0;
  bool found = false;
  const Walked walked = walk(track, [&](const Header& header) {
    if (header.id[0] != c || header.id[1] != h || header.id[2] != r || header.id[3] != n) {
      return true;
    }
    found = true;
    const std::size_t copy = std::min<std::size_t>(header.dataSize, wanted);
    copied = copyFrom(header.dataPosition, dest.first(copy));
    stop.dataSize = static_cast<std::int32_t>(header.dataSize);
    stop.delivered = static_cast<std::int32_t>(copied);
    stop.position = header.dataPosition;
    return false;
  });
  if (found) {
    // Data smaller than wanted is shortData even when all of it was copied: wanting 256 of a
    // 128-byte sector copies 128.
    if (stop.dataSize < stop.wanted) {
      stop.reason = StopReason::shortData;
    } else if (stop.delivered < stop.wanted) {
      stop.reason = StopReason::fileEnds;
    }
  } else {
    stop.reason = refusal(track);
    if (stop.reason == StopReason::none) {
      const std::int64_t start = base + trackOffsets[static_cast<std::size_t>(track)];
      stop.position = start;
      // On an open track, trackPastFileEnd applies only when no header could be read because the
      // track starts at or past the file's end.
      const bool nothingThere =
          walked.headers == 0 && walked.cutShort && start >= static_cast<std::int64_t>(file.size());
      stop.reason = nothingThere ? StopReason::trackPastFileEnd : StopReason::noSuchSector;
    }
  }
  return static_cast<std::int32_t>(copied);
}

std::int32_t PlainReader::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                      std::int32_t r, std::int32_t n, std::span<std::uint8_t> dest,
                                      std::int32_t total) {
  const auto wanted = static_cast<std::int32_t>(wantedBytes(total, dest));
  // The size code is checked only when something is wanted.
  if (wanted > 0 && (n < 0 || n > 23)) {
    stop = {StopReason::sizeCode, {track, c, h, r}, n, 0};
    return 0;
  }
  std::int32_t done = 0;
  while (done < wanted) {
    // One sector per chunk, the last cut to what is left: n=1 and 600 bytes read 256, 256 and 88.
    const std::int32_t chunk = std::min(128 << n, wanted - done);
    const auto into = dest.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(chunk));
    // A short read returns what came before it and keeps readSector's stop.
    if (readSector(track, c, h, r, n, into, chunk) < chunk) return done;
    done += chunk;
    // After the last sector number the read moves to the next track with r back to first; side 0
    // goes to 1, and any other side goes to 0 of the next cylinder.
    if (r == last) {
      track += 1;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        c += 1;
      }
      r = first;
    } else {
      r += 1;
    }
  }
  stop = {StopReason::none, {track, c, h, r}, n, 0};
  return done;
}

std::int32_t PlainReader::listSectorIds(std::int32_t track, std::span<std::uint8_t> dest,
                                        std::int32_t budget) const {
  // Four bytes per ID, so a budget of 6 lists one ID and 64 lists 16; the return counts bytes
  // written.
  const std::size_t entries = wantedBytes(budget, dest) / 4;
  std::size_t listed = 0;
  walk(track, [&](const Header& header) {
    if (listed == entries) return false;
    std::copy(header.id.begin(), header.id.end(), dest.begin() + 4 * listed);
    ++listed;
    return true;
  });
  return static_cast<std::int32_t>(4 * listed);
}

}  // namespace model
