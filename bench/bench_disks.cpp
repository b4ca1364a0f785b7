#include "bench/bench_disks.h"

#include <algorithm>
#include <vector>

#include "diskimage/diskimage.h"
#include "tools/cut_tables.h"

namespace bench {

namespace {

using fixture::Bytes;

constexpr std::uint16_t kNeverEnds = 0xFFFF;
constexpr std::size_t kImages = 64;
// An image of the overlapping set: its header, then its one sector header.
constexpr std::size_t kOverlapStride = fixture::kImageHeaderSize + fixture::kSectorHeaderSize;

// The standard sectors of the tracks, each saying 65,535 sectors to its walk.
Bytes wantedSectors(std::span<const int> tracks) {
  Bytes out;
  for (int t : tracks) {
    auto sectors = fixture::standardTrack(t);
    if (t == SignatureSector::track)
      sectors = fixture::withDataStart(sectors, SignatureSector::r, kProgramSignature);
    for (fixture::Sector& sector : sectors) {
      sector.sectorCount = kNeverEnds;
      fixture::appendSector(out, sector, sectors.size());
    }
  }
  return out;
}

// Headers that no walk ends at, `spacing` bytes apart: a walk entering at
// position 0 reads the first (65,535 sectors), and the others (1 sector)
// stand at positions above 0.
Bytes longRun(std::size_t headers, std::size_t spacing) {
  Bytes out;
  fixture::Sector empty = fixture::makeSector(0xFF, 0xFF, 0xFF, 0xFF,
                                              Bytes(spacing - fixture::kSectorHeaderSize, 0xE5));
  for (std::size_t i = 0; i < headers; ++i) {
    empty.sectorCount = i == 0 ? kNeverEnds : 1;
    fixture::appendSector(out, empty, 1);
  }
  return out;
}

Bytes imageHeader(std::uint32_t diskSize, std::span<const int> tracks, std::uint32_t trackOffset) {
  Bytes header(fixture::kImageHeaderSize, 0);
  fixture::putLe32(header, 0x1C, diskSize);
  for (int t : tracks)
    fixture::putLe32(header, 0x20 + 4 * static_cast<std::size_t>(t), trackOffset);
  return header;
}

std::size_t headersToFill(std::size_t size, std::size_t used, std::size_t spacing) {
  return (size - std::min(size, used)) / spacing;
}

}  // namespace

Bytes standardDisk(std::span<const std::uint8_t> signature, int disk) {
  fixture::Image image;
  for (int t = 0; t < 80; ++t) {
    image.track(t, fixture::withDataStart(fixture::standardTrack(t, 1, 16, disk),
                                          SignatureSector::r, signature));
  }
  return image.bytes();
}

Bytes longRunImage(std::size_t size, std::span<const int> tracks, std::size_t spacing) {
  const Bytes wanted = wantedSectors(tracks);
  const Bytes run =
      longRun(headersToFill(size, fixture::kImageHeaderSize + wanted.size(), spacing), spacing);
  const std::size_t total = fixture::kImageHeaderSize + run.size() + wanted.size();
  return fixture::join({imageHeader(static_cast<std::uint32_t>(total), tracks,
                                    static_cast<std::uint32_t>(fixture::kImageHeaderSize)),
                        run, wanted});
}

Bytes overlappingImages(std::size_t size, std::span<const int> tracks, std::size_t spacing) {
  Bytes out;
  for (std::size_t k = 0; k < kImages; ++k) {
    // The next image starts right behind this one's sector header, which the
    // track table points at; its data is the images that follow.
    out = fixture::join({out, imageHeader(kOverlapStride, tracks, fixture::kImageHeaderSize)});
    fixture::Sector lead = fixture::makeSector(0xFF, 0xFF, 0xFF, 0xFF, {});
    lead.sectorCount = kNeverEnds;
    lead.dataSize = static_cast<std::uint16_t>((kImages - 1 - k) * kOverlapStride);
    fixture::appendSector(out, lead, 1);
  }
  const Bytes wanted = wantedSectors(tracks);
  // The leading header took position 0: every header of the run stands above it.
  Bytes run = longRun(headersToFill(size, out.size() + wanted.size(), spacing), spacing);
  if (!run.empty()) fixture::putLe16(run, 4, 1);
  return fixture::join({out, run, wanted});
}

Bytes interleavedRuns(std::size_t size, std::span<const int> tracks) {
  constexpr std::size_t kBlock = kImages * fixture::kSectorHeaderSize;
  // The runs start in the first whole block behind the images.
  constexpr std::size_t kRunsStart = (kImages * kOverlapStride + kBlock - 1) / kBlock * kBlock;
  Bytes out;
  for (std::size_t k = 0; k < kImages; ++k) {
    out = fixture::join({out, imageHeader(kOverlapStride, tracks, fixture::kImageHeaderSize)});
    fixture::Sector lead = fixture::makeSector(0xFF, 0xFF, 0xFF, 0xFF, {});
    lead.sectorCount = kNeverEnds;
    const std::size_t dataStart = out.size() + fixture::kSectorHeaderSize;
    lead.dataSize =
        static_cast<std::uint16_t>(kRunsStart + k * fixture::kSectorHeaderSize - dataStart);
    fixture::appendSector(out, lead, 1);
  }
  out.resize(std::max(size, kRunsStart + kBlock), 0);
  // Each header's data reaches to its run's header in the next block.
  for (std::size_t at = kRunsStart; at + kBlock <= out.size(); at += fixture::kSectorHeaderSize) {
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFE});
    fixture::putLe16(out, at + 4, 1);
    fixture::putLe16(out, at + 14, kBlock - fixture::kSectorHeaderSize);
  }
  return out;
}

Bytes spreadTracks(std::size_t size) {
  constexpr std::size_t kBlock = 65536;
  constexpr auto kTracks = static_cast<std::size_t>(DiskImage::kTrackCount);
  const std::size_t blocks = std::max<std::size_t>(1, (size - fixture::kImageHeaderSize) / kBlock);
  Bytes out(fixture::kImageHeaderSize + blocks * kBlock, 0);
  fixture::putLe32(out, 0x1C, static_cast<std::uint32_t>(out.size()));
  for (std::size_t t = 0; t < kTracks; ++t) {
    fixture::putLe32(out, 0x20 + 4 * t,
                     static_cast<std::uint32_t>(fixture::kImageHeaderSize + 16 * t));
  }
  // Each header's data reaches to its run's header in the next block.
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t t = 0; t < kTracks; ++t) {
      const std::size_t at = fixture::kImageHeaderSize + b * kBlock + 16 * t;
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFE});
      fixture::putLe16(out, at + 4, b == 0 ? kNeverEnds : 1);
      fixture::putLe16(out, at + 14, kBlock - fixture::kSectorHeaderSize);
    }
  }
  return out;
}

Bytes interleavedCuts(std::size_t size) {
  constexpr std::size_t kBlock = 2048;
  // The tracks of the first two images that lead into runs, and the disk
  // whose sectors each run ends with; every other image's track 0 leads into
  // a run of filler alone.
  struct Lead {
    int track;
    int disk;  // 0: program disk, 1: campaign disk
  };
  const std::vector<std::vector<Lead>> wantedLeads{
      {{0, 0}, {5, 0}, {48, 0}, {49, 0}, {50, 0}, {51, 0}}, {{0, 1}, {56, 1}, {57, 1}}};
  std::vector<std::vector<int>> tracksOf(kImages, std::vector<int>{0});
  for (std::size_t k = 0; k < wantedLeads.size(); ++k) {
    tracksOf[k].clear();
    for (const Lead& lead : wantedLeads[k]) tracksOf[k].push_back(lead.track);
  }
  // Image k's headers, then one lead sector per track; runs are numbered in
  // the order of the leads.
  Bytes out;
  std::vector<std::size_t> leadAt;
  for (const std::vector<int>& tracks : tracksOf) {
    const std::size_t base = out.size();
    Bytes header(fixture::kImageHeaderSize, 0);
    fixture::putLe32(header, 0x1C, static_cast<std::uint32_t>(header.size() + 16 * tracks.size()));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      fixture::putLe32(header, 0x20 + 4 * static_cast<std::size_t>(tracks[i]),
                       static_cast<std::uint32_t>(header.size() + 16 * i));
    }
    out = fixture::join({out, header, Bytes(16 * tracks.size(), 0)});
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      leadAt.push_back(base + fixture::kImageHeaderSize + 16 * i);
    }
  }
  const std::size_t runs = leadAt.size();
  const std::size_t runsStart = (out.size() + kBlock - 1) / kBlock * kBlock;
  // The wanted tracks' sectors, one track after another, behind the runs.
  Bytes wanted;
  std::vector<std::size_t> wantedAt;
  for (const std::vector<Lead>& leads : wantedLeads) {
    for (const Lead& lead : leads) {
      wantedAt.push_back(wanted.size());
      auto sectors = fixture::standardTrack(lead.track);
      if (lead.track == SignatureSector::track) {
        sectors = fixture::withDataStart(sectors, SignatureSector::r,
                                         lead.disk == 0
                                             ? std::span<const std::uint8_t>(kProgramSignature)
                                             : std::span<const std::uint8_t>(kCampaignSignature));
      }
      for (fixture::Sector& sector : sectors) {
        sector.sectorCount = 1;
        fixture::appendSector(wanted, sector, 1);
      }
    }
  }
  const std::size_t blocks =
      (std::max(size, runsStart + wanted.size() + kBlock) - runsStart - wanted.size()) / kBlock;
  const std::size_t wantedStart = runsStart + blocks * kBlock;
  out.resize(wantedStart, 0);
  for (std::size_t j = 0; j < runs; ++j) {
    // The lead says 65,535 sectors and its data reaches its run.
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(leadAt[j]), 4, std::uint8_t{0xEE});
    fixture::putLe16(out, leadAt[j] + 4, kNeverEnds);
    fixture::putLe16(out, leadAt[j] + 14,
                     static_cast<std::uint16_t>(runsStart + 16 * j - leadAt[j] - 16));
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t at = runsStart + b * kBlock + 16 * j;
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xFE});
      fixture::putLe16(out, at + 4, 1);
      // A wanted run's last header leads to its track's sectors.
      const bool last = b + 1 == blocks && j < wantedAt.size();
      const std::size_t next = last ? wantedStart + wantedAt[j] : at + kBlock;
      fixture::putLe16(out, at + 14, static_cast<std::uint16_t>(next - at - 16));
    }
  }
  return fixture::join({out, wanted});
}

}  // namespace bench
