/*
 * Replays each cut as the cutting programs read it and, where a run delivers fewer bytes than
 * asked, finds the sector after the last whole one delivered and diagnoses it. diagnoseSector
 * tests in a fixed order: the track index, the track table, the image and file bounds, then the
 * headers and the data length. The first failure names the fault, and a sector that passes every
 * test is taken as cut off by the file's end. explainQuenrip collects a verdict for each image
 * scanDisks reports.
 */
#include "tools/cut_report.h"

#include <algorithm>
#include <array>

#include "tools/disk_report.h"
#include "tools/disk_scan.h"

namespace cuts {

namespace {

// Every header of a walk, to see what a track holds instead of a sector.
std::array<SectorHeader, DiskImage::kMaxWalkHeaders> walkHeaders;

// What the track holds in place of the sector sought.
std::string heldInstead(std::span<const SectorHeader> headers, RunPosition at) {
  // No header matched all of C, H, R and N, so one matching C, H and R here differs only in N, the
  // closest miss.
  for (const SectorHeader& s : headers) {
    if (s.c() == at.c && s.h() == at.h && s.r() == at.r) {
      return "the track holds it with N " + std::to_string(s.n()) + " (" + report::sizeOf(s.n()) +
             ")";
    }
  }
  for (const SectorHeader& s : headers) {
    if (s.r() == at.r) {
      return "the track holds R " + std::to_string(at.r) + " as C " + std::to_string(s.c()) +
             " H " + std::to_string(s.h()) + " N " + std::to_string(s.n());
    }
  }
  if (headers.empty()) return "the track holds no sector";
  return "the track holds no R " + std::to_string(at.r);
}

}  // namespace

SectorFault diagnoseSector(DiskImage& disk, RunPosition at, std::int32_t n, std::int32_t wanted) {
  SectorFault fault{at, n, Fault::noSuchSector, ""};
  if (at.track < 0 || at.track > DiskImage::kLastTrack) {
    fault.fault = Fault::pastLastTrack;
    return fault;
  }
  // A zero entry marks a track the image lacks; any other is an offset from the image's start.
  const std::int32_t entry = disk.trackTableEntry(at.track);
  if (entry == 0) {
    fault.fault = Fault::trackAbsent;
    return fault;
  }
  if (!disk.hasTrack(at.track)) {
    fault.fault = Fault::trackBeyondImage;
    fault.detail = "its offset " + std::to_string(static_cast<std::uint32_t>(entry)) +
                   " lies beyond the image's " +
                   std::to_string(static_cast<std::uint32_t>(disk.imageSize())) + " bytes";
    return fault;
  }
  const std::int64_t start = disk.imageStart(disk.currentImage()) + entry;
  // A negative file size skips this check.
  if (disk.fileSize() >= 0 && start >= disk.fileSize()) {
    fault.fault = Fault::trackPastFileEnd;
    fault.detail = "it starts at " + std::to_string(start) + ", the file ends at " +
                   std::to_string(disk.fileSize());
    return fault;
  }
  const auto listed = static_cast<std::size_t>(disk.listSectorHeaders(at.track, walkHeaders));
  const auto headers = std::span<const SectorHeader>(walkHeaders).first(listed);
  const auto found = std::find_if(headers.begin(), headers.end(), [&](const SectorHeader& s) {
    return s.c() == at.c && s.h() == at.h && s.r() == at.r && s.n() == n;
  });
  if (found == headers.end()) {
    fault.detail = heldInstead(headers, at);
    return fault;
  }
  if (found->dataSize() < wanted) {
    fault.fault = Fault::shortData;
    fault.detail = "its data is " + std::to_string(found->dataSize()) + " bytes, fewer than the " +
                   std::to_string(wanted) + " asked";
    return fault;
  }
  // A sector's data is at most 65,535 bytes.
  static std::array<std::uint8_t, 65535> scratch;
  // Every check passed, so the header promises at least `wanted` bytes; the read shows how many of
  // them the file still holds.
  const std::int32_t there = disk.readSector(at.track, at.c, at.h, at.r, n, scratch,
                                             std::min<std::int32_t>(wanted, scratch.size()));
  fault.fault = Fault::fileEnds;
  fault.detail = std::to_string(there) + " of " + std::to_string(wanted) + " bytes are there";
  return fault;
}

std::vector<CutOutcome> explainCuts(DiskImage& disk, std::span<const Cut> table) {
  static std::array<std::uint8_t, kCutBufferSize> buffer;
  std::vector<CutOutcome> outcomes;
  for (const Cut& cut : table) {
    CutOutcome outcome;
    outcome.cut = &cut;
    const std::int32_t total = cut.skip + cut.length;
    outcome.delivered = disk.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, total);
    // With skip 256 and length 1000, 1,256 bytes are asked; delivering 512 gives fromDisk 256, and
    // delivering 100 gives 0 by the clamp.
    outcome.fromDisk = std::clamp(outcome.delivered - cut.skip, 0, cut.length);
    if (outcome.delivered < total) {
      // The run delivers whole sectors: the one after them is where it stopped.
      const std::int32_t sectorLength = 128 << cut.n;
      RunPosition at{cut.track, cut.c, cut.h, cut.r};
      // With N 1 (256 bytes) and 512 delivered it steps twice, to the run's third sector.
      for (std::int32_t i = 0; i < outcome.delivered / sectorLength; ++i) at = disk.nextInRun(at);
      // In that example 744 bytes remain, so one sector's 256 are wanted from the stopped sector.
      const std::int32_t wanted = std::min(sectorLength, total - outcome.delivered);
      outcome.stop = diagnoseSector(disk, at, cut.n, wanted);
    }
    outcomes.push_back(outcome);
  }
  return outcomes;
}

std::vector<CutOutcome> explainMarlrip(DiskImage& disk) {
  disk.selectImage(0);
  disk.setSectorRange(kFirstSector, kLastSector);
  return explainCuts(disk, kMarlripCuts);
}

std::vector<ImageVerdict> explainQuenrip(DiskImage& disk) {
  std::vector<ImageVerdict> verdicts;
  std::array<std::int32_t, kDiskKinds.size()> foundAt;
  foundAt.fill(-1);
  std::array<std::uint8_t, SignatureSector::size> buffer{};
  scanDisks(disk, buffer,
            [&](std::int32_t k, std::span<const std::uint8_t> sector, std::size_t kind) {
              ImageVerdict verdict;
              verdict.image = k;
              verdict.signature.assign(sector.begin(), sector.end());
              using S = SignatureSector;
              if (sector.empty())
                verdict.unread = diagnoseSector(disk, {S::track, S::c, S::h, S::r}, S::n, S::size);
              verdict.kind = kind;
              // A kind of kDiskKinds.size() means none was recognised, and such an image gets no
              // cuts.
              if (kind < kDiskKinds.size()) {
                foundAt[kind] = k;
                verdict.cuts = explainCuts(disk, kDiskKinds[kind].cuts);
              }
              // Flags a signature that also matches a kind another image already took; later
              // matching kinds overwrite earlier ones, so the highest index is kept.
              for (std::size_t earlier = 0; earlier < kDiskKinds.size(); ++earlier) {
                if (earlier != kind && foundAt[earlier] >= 0 && foundAt[earlier] != k &&
                    signatureMatches(sector, kDiskKinds[earlier].signature)) {
                  verdict.takenEarlier = earlier;
                  verdict.earlierImage = foundAt[earlier];
                }
              }
              verdicts.push_back(std::move(verdict));
            });
  return verdicts;
}

}  // namespace cuts
