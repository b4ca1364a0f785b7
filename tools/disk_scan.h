// quenrip's scan over the images of a D88 file, and the look ahead at the
// tracks of a cut table, shared by the programs, by d88info's explanation of
// them, and by the fuzz target and the benchmark, so that all of them ask the
// reader the same things in the same order.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "diskimage/diskimage.h"
#include "tools/cut_tables.h"

// For each image in file order: selects it, sets the programs' sector range,
// reads its signature sector into the start of `buffer` and recognises it.
// Calls onImage(k, delivered bytes, kind), kind being kDiskKinds.size() for
// an image that is not recognised; a kind counts as found from then on.
// The signature sectors are looked for in one pass over the file first, so
// that images whose tracks lead far into the file cost one read of it between
// them.
template <typename OnImage>
void scanDisks(DiskImage& disk, std::span<std::uint8_t> buffer, OnImage onImage) {
  using S = SignatureSector;
  disk.findSectorInEachImage(S::track, S::c, S::h, S::r, S::n);
  std::array<bool, kDiskKinds.size()> found{};
  const std::int32_t images = disk.imageCount();
  for (std::int32_t k = 0; k < images; ++k) {
    disk.selectImage(k);
    disk.setSectorRange(kFirstSector, kLastSector);
    const std::int32_t delivered =
        disk.readSector(S::track, S::c, S::h, S::r, S::n, buffer, S::size);
    // Only the bytes this image delivered count: whatever an earlier cut left
    // in the buffer behind them never makes a disk recognised.
    const auto sector =
        std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(delivered));
    const std::size_t kind = recogniseDisk(sector, found);
    if (kind < kDiskKinds.size()) found[kind] = true;
    onImage(k, sector, kind);
  }
}

// Has the reader walk the tracks that the cuts' runs can reach in the selected
// image in one pass, before they are read: cuts whose tracks lead far into
// the file then cost one read of it between them.
inline void findCutRuns(DiskImage& disk, std::span<const Cut> cuts) {
  constexpr std::size_t kMostCuts = 8;
  std::array<RunStart, kMostCuts> starts{};
  const std::size_t count = std::min(cuts.size(), kMostCuts);
  for (std::size_t i = 0; i < count; ++i) {
    const Cut& cut = cuts[i];
    starts[i] = {cut.track, cut.c, cut.h, cut.r, cut.n, cut.skip + cut.length};
  }
  disk.findRunsTogether(std::span(starts).first(count));
}

// Reads a cut's run into the start of `buffer` as the programs cut it: the
// bytes past the end of a run that stopped early are zeros, so that the file
// is buffer[skip, skip + length). Returns the bytes the run delivered: 0 when
// the program writes no file. The cut must fit the buffer.
inline std::int32_t readCutRun(DiskImage& disk, const Cut& cut, std::span<std::uint8_t> buffer) {
  const std::int32_t total = cut.skip + cut.length;
  const std::int32_t delivered =
      disk.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, total);
  // A run that stopped early must not carry what an earlier cut left behind.
  std::fill(buffer.begin() + delivered, buffer.begin() + total, std::uint8_t{0});
  return delivered;
}
