#include "analysis/cut_analysis.h"

#include <algorithm>
#include <memory>

#include "analysis/text.h"
#include "analysis/track_runs.h"
#include "tools/disk_scan.h"

namespace analysis {

namespace {

// What a track holds in place of the sector sought, from the IDs of a walk
// over it, seen in stored order: the first with the sought C, H and R, or
// else the first with its R.
class InsteadLook {
 public:
  void see(std::span<const std::uint8_t> id, const RunPosition& at) {
    any = true;
    if (!sameChr && id[0] == at.c && id[1] == at.h && id[2] == at.r) sameChr = copy(id);
    if (!sameR && id[2] == at.r) sameR = copy(id);
  }
  void tell(SectorStop& stop) const {
    const auto& held = sameChr ? sameChr : sameR;
    if (held) std::copy(held->begin(), held->end(), stop.heldId.begin());
    stop.instead = sameChr ? HeldInstead::otherN
                   : sameR ? HeldInstead::otherId
                   : any   ? HeldInstead::noR
                           : HeldInstead::nothing;
  }

 private:
  using Id = std::array<std::uint8_t, DiskImage::kSectorIdSize>;
  static Id copy(std::span<const std::uint8_t> id) { return {id[0], id[1], id[2], id[3]}; }
  std::optional<Id> sameChr, sameR;
  bool any = false;
};

// The reader's stops, each with what tells it in words. Where no sector had
// the ID, the look at what the track holds instead comes from the IDs of a
// walk over it: the reader's memory holds that walk's headers, so it reads
// none again. One room for the IDs serves every stop.
class StopTeller {
 public:
  SectorStop lastStop(DiskImage& disk) {
    SectorStop stop;
    stop.stop = disk.lastStop();
    stop.trackEntry = disk.trackTableEntry(stop.stop.at.track);
    stop.imageSize = disk.imageSize();
    stop.fileSize = disk.fileSize();
    stop.oneSided = isOneSided(disk.mediaType());
    if (stop.stop.reason == StopReason::noSuchSector) tellInstead(disk, stop);
    return stop;
  }

 private:
  void tellInstead(DiskImage& disk, SectorStop& stop) {
    const RunPosition& at = stop.stop.at;
    const std::span<std::uint8_t> ids(room.get(), kRoom);
    const auto listed = static_cast<std::size_t>(disk.listSectorIds(at.track, ids, kRoom));
    InsteadLook look;
    for (std::size_t i = 0; i < listed; i += DiskImage::kSectorIdSize) {
      look.see(ids.subspan(i, DiskImage::kSectorIdSize), at);
    }
    look.tell(stop);
  }

  // Room for the IDs of the longest walk; only what the walk writes is read.
  static constexpr std::size_t kRoom = DiskImage::kSectorIdSize * DiskImage::kMaxWalkHeaders;
  std::unique_ptr<std::uint8_t[]> room{new std::uint8_t[kRoom]};  // left uncleared
};

// Where the reader finds a sector among the sectors its track stores, from 1;
// 0 where it finds none. The reader's own walk says which stored sector an ID
// reads (its stop gives where that one's data lies), and the track's runs of
// like sectors say how many stand before it: the first of a row of like
// sectors is the first with their ID. A selection's track, once listed, is
// kept for the sectors that follow on it.
class SectorPlacer {
 public:
  std::int32_t place(DiskImage& disk, const RunPosition& at, std::int32_t n) {
    disk.readSector(at.track, at.c, at.h, at.r, n, {}, 0);
    if (disk.lastStop().reason != StopReason::none) return 0;
    if (at.track != listedTrack) {
      track.list(&disk, at.track);
      listedTrack = at.track;
    }
    return static_cast<std::int32_t>(track.placeOfData(disk.lastStop().position));
  }

 private:
  TrackRuns track;
  std::int32_t listedTrack = -1;
};

std::vector<CutOutcome> explainCuts(DiskImage& disk, std::span<const Cut> table,
                                    StopTeller& teller) {
  const std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[kCutBufferSize]);  // left uncleared
  const auto buffer = std::span(room.get(), kCutBufferSize);
  findCutRuns(disk, table);
  SectorPlacer placer;
  std::vector<CutOutcome> outcomes;
  for (const Cut& cut : table) {
    CutOutcome outcome;
    outcome.cut = &cut;
    outcome.delivered = readCutRun(disk, cut, buffer);
    outcome.fromDisk = std::clamp(outcome.delivered - cut.skip, 0, cut.length);
    if (outcome.delivered < cut.skip + cut.length) outcome.stop = teller.lastStop(disk);
    // The sectors the run read, whole or in part: a run delivers whole
    // sectors but for its last one.
    for (const RunSector& sector : runSectors(cut, disk, outcome.delivered)) {
      outcome.read.push_back({sector.at, placer.place(disk, sector.at, cut.n)});
    }
    if (outcome.stop) outcome.stop->place = placer.place(disk, outcome.stop->stop.at, cut.n);
    if (outcome.written()) {
      const auto file =
          buffer.subspan(static_cast<std::size_t>(cut.skip), static_cast<std::size_t>(cut.length));
      outcome.bytes.assign(file.begin(), file.end());
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

std::string held(const SectorStop& s) {
  const auto& id = s.heldId;
  switch (s.instead.value_or(HeldInstead::nothing)) {
    case HeldInstead::otherN:
      return "the track holds it with N " + number(id[3]) + " (" + sizeOf(id[3]) + ")";
    case HeldInstead::otherId:
      return "the track holds R " + number(id[2]) + " as C " + number(id[0]) + " H " +
             number(id[1]) + " N " + number(id[3]);
    case HeldInstead::noR:
      return "the track holds no R " + number(s.stop.at.r);
    case HeldInstead::nothing:
      break;
  }
  return "the track holds no sector";
}

}  // namespace

std::string stopWhy(const SectorStop& s) {
  const ReadStop& stop = s.stop;
  const RunPosition& at = stop.at;
  const std::string track = "track " + number(at.track);
  switch (stop.reason) {
    case StopReason::none:
      break;
    case StopReason::noImage:
      return "no image is selected";
    case StopReason::trackOutsideTable:
      return (at.track < 0 ? "before track 0, the first a disk image has"
                           : "past track 163, the last a disk image has");
    case StopReason::trackAbsent:
      return track + " is not in the image";
    case StopReason::trackBeyondImage:
      return track + " lies beyond the image (its offset " +
             number(static_cast<std::uint32_t>(s.trackEntry)) + " lies beyond the image's " +
             number(static_cast<std::uint32_t>(s.imageSize)) + " bytes)";
    case StopReason::trackPastFileEnd:
      return track + " starts past the end of the file (it starts at " + number(stop.position) +
             ", the file ends at " + number(s.fileSize) + ")";
    case StopReason::noSuchSector:
      return "no such sector on " + track + " (" + held(s) + ")";
    case StopReason::sizeCode:
      return "no run steps by sectors of size code " + number(stop.n);
    case StopReason::shortData:
      return "its data is " + number(stop.dataSize) + " bytes, fewer than the " +
             number(stop.wanted) + " asked";
    case StopReason::fileEnds:
      return "the file ends inside its data (" + number(stop.delivered) + " of " +
             number(stop.wanted) + " bytes are there)";
    case StopReason::readError:
      return "the file could not be read";
  }
  return "read whole";
}

std::string stopText(const SectorStop& s) {
  const ReadStop& stop = s.stop;
  const RunPosition& at = stop.at;
  return sectorOnTrackText(at.track, s.oneSided, at.c, at.h, at.r, " N " + number(stop.n)) + ": " +
         stopWhy(s);
}

std::vector<RunSector> runSectors(const Cut& cut, const DiskImage& disk, std::int64_t bytes) {
  std::vector<RunSector> sectors;
  const std::int64_t sectorLength = sectorBytes(cut.n);
  RunPosition at{cut.track, cut.c, cut.h, cut.r};
  for (std::int64_t start = 0; sectorLength > 0 && start < bytes; start += sectorLength) {
    sectors.push_back({at, start});
    at = disk.nextInRun(at);
  }
  return sectors;
}

std::vector<ImageCut> explainCutter(DiskImage& disk, Cutter cutter) {
  std::vector<ImageCut> cuts;
  if (cutter == Cutter::marlrip) {
    if (disk.imageCount() == 0) return cuts;
    for (CutOutcome& outcome : explainMarlrip(disk)) cuts.push_back({std::move(outcome), 0});
    return cuts;
  }
  for (ImageVerdict& verdict : explainQuenrip(disk)) {
    for (CutOutcome& outcome : verdict.cuts) cuts.push_back({std::move(outcome), verdict.image});
  }
  return cuts;
}

const char* verdictWord(Verdict verdict) {
  static constexpr const char* kWords[] = {"program", "campaign", "taken", "neither", "unread"};
  return kWords[static_cast<std::size_t>(verdict)];
}

const char* heldInsteadWord(HeldInstead instead) {
  static constexpr const char* kWords[] = {"otherN", "otherId", "noR", "nothing"};
  return kWords[static_cast<std::size_t>(instead)];
}

Verdict ImageVerdict::verdict() const {
  if (unread) return Verdict::unread;
  if (kind < kDiskKinds.size()) return kind == 0 ? Verdict::program : Verdict::campaign;
  return takenEarlier < kDiskKinds.size() ? Verdict::taken : Verdict::neither;
}

std::vector<CutOutcome> explainMarlrip(DiskImage& disk) {
  disk.selectImage(0);
  disk.setSectorRange(kFirstSector, kLastSector);
  StopTeller teller;
  return explainCuts(disk, kMarlripCuts, teller);
}

std::vector<ImageVerdict> explainQuenrip(DiskImage& disk) {
  std::vector<ImageVerdict> verdicts;
  std::array<std::int32_t, kDiskKinds.size()> foundAt;
  foundAt.fill(-1);
  std::array<std::uint8_t, SignatureSector::size> buffer{};
  StopTeller teller;
  scanDisks(disk, buffer,
            [&](std::int32_t k, std::span<const std::uint8_t> sector, std::size_t kind) {
              ImageVerdict verdict;
              verdict.image = k;
              verdict.signature.assign(sector.begin(), sector.end());
              if (sector.empty()) verdict.unread = teller.lastStop(disk);
              verdict.kind = kind;
              if (kind < kDiskKinds.size()) {
                foundAt[kind] = k;
                verdict.cuts = explainCuts(disk, kDiskKinds[kind].cuts, teller);
              }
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

}  // namespace analysis
