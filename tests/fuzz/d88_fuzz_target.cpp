// Fuzz target: the input is the bytes of a D88 file. It drives the reader
// through the whole call sequences of both cutting programs, and lists every
// track of every image, with each destination buffer exactly as large as the
// bytes asked for, so that AddressSanitizer catches any write past them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "diskimage/diskimage.h"
#include "tests/fuzz/input_file.h"
#include "tools/cut_tables.h"
#include "tools/disk_scan.h"

namespace {

void runCuts(DiskImage& disk, std::span<const Cut> cuts) {
  for (const Cut& cut : cuts) {
    std::vector<std::uint8_t> dest(static_cast<std::size_t>(cut.skip + cut.length));
    disk.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, dest, cut.skip + cut.length);
  }
}

// What marlrip asks of the reader.
void marlripSequence(DiskImage& disk) {
  disk.selectImage(0);
  disk.setSectorRange(kFirstSector, kLastSector);
  runCuts(disk, kMarlripCuts);
}

// What quenrip asks of the reader, with both disks' cuts made on every image
// whatever its signature sector holds.
void quenripSequence(DiskImage& disk) {
  std::vector<std::uint8_t> sector(SignatureSector::size);
  scanDisks(disk, sector, [&](std::int32_t, std::span<const std::uint8_t>, std::size_t) {
    for (const DiskKind& kind : kDiskKinds) runCuts(disk, kind.cuts);
  });
}

// Every track index, one past each end included, with a whole and a ragged
// budget, then every track in one pass, on the first images (a file may list
// the same image 64 times).
void listEveryTrack(DiskImage& disk) {
  constexpr std::int32_t kBudgets[] = {64, 6};
  constexpr std::size_t kHeaders = 32;
  constexpr std::int32_t kImagesListed = 2;
  for (std::int32_t k = 0; k < std::min(disk.imageCount(), kImagesListed); ++k) {
    disk.selectImage(k);
    for (std::int32_t t = -1; t <= DiskImage::kTrackCount; ++t) {
      for (std::int32_t budget : kBudgets) {
        std::vector<std::uint8_t> ids(static_cast<std::size_t>(budget));
        disk.listSectorIds(t, ids, budget);
      }
      std::vector<SectorHeader> headers(kHeaders);
      disk.listSectorHeaders(t, headers);
    }
    std::vector<SectorHeader> everyTrack(kHeaders * DiskImage::kTrackCount);
    std::array<std::int32_t, DiskImage::kTrackCount> counts{};
    disk.listSectorHeadersOfEachTrack(everyTrack, kHeaders, counts);
  }
}

// Sector operations after a refused selection must find nothing.
void refusedSelection(DiskImage& disk) {
  disk.selectImage(disk.imageCount());
  std::vector<std::uint8_t> dest(256);
  for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
    if (disk.readSectors(t, t / 2, t % 2, 1, 1, dest, 256) != 0) __builtin_trap();
  }
}

void runAll(const char* path) {
  // One reader for every input, as a program's would be: opening the next
  // file must leave nothing of the one before.
  static DiskImage disk;
  if (!disk.open(path)) return;
  marlripSequence(disk);
  quenripSequence(disk);
  listEveryTrack(disk);
  refusedSelection(disk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const char* path = fuzz::writeInputFile(std::span(data, size))) runAll(path);
  fuzz::removeInputFile();
  return 0;
}
