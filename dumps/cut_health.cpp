/*
 * For each file a cutter's tables name, runs the cutter over each dump and then the merge, and
 * judges each written file by the status of every sector its run read. One StatusLookup serves
 * every dump and the merge, re-listing the asked track on each lookup. Each cut's image is
 * selected before it is judged and deselected once the dump is done. Results are matched back to
 * the table entries by Cut address, so a cut the cutter never made stays absent.
 */
#include "dumps/cut_health.h"

#include <algorithm>

#include "analysis/track_runs.h"

namespace dumps {

namespace {

using analysis::CutOutcome;

// The status of the sector at a stored place of a track of the selected
// image; one walk's room serves every lookup.
class StatusLookup {
 public:
  // Lists the track afresh on every call, so the lookup reads whichever image the disk has
  // selected.
  std::optional<std::uint8_t> status(DiskImage& disk, std::int32_t track, std::int32_t place) {
    runs_.list(&disk, track);
    const SectorHeader* header = runs_.headerAt(place);
    // A place with no header gives nullopt, which fileOf passes over.
    return header != nullptr ? std::optional(header->status()) : std::nullopt;
  }

 private:
  analysis::TrackRuns runs_;
};

// What became of one cut from one dump, its image selected.
CutFile fileOf(const CutOutcome& outcome, DiskImage& disk, StatusLookup& lookup) {
  CutFile file;
  // An unwritten cut stays absent, with no stop and no bad reads.
  if (!outcome.written()) return file;
  file.stop = outcome.stop;
  for (const analysis::ReadSector& read : outcome.read) {
    const std::optional<std::uint8_t> status = lookup.status(disk, read.at.track, read.place);
    if (status && SectorHeader::readQuality(*status) != ReadQuality::good) {
      file.badReads.push_back({read.at, *status});
    }
  }
  // Either a short stop or a single bad read is enough to mark the file damaged.
  file.state = file.stop || !file.badReads.empty() ? FileState::damaged : FileState::whole;
  return file;
}

// What became of each cut the cutter makes of one dump.
std::vector<std::pair<const Cut*, CutFile>> filesOf(DiskImage& disk, analysis::Cutter cutter,
                                                    StatusLookup& lookup) {
  std::vector<std::pair<const Cut*, CutFile>> files;
  for (const analysis::ImageCut& cut : analysis::explainCutter(disk, cutter)) {
    // Must precede fileOf, whose status lookups read the selected image.
    disk.selectImage(cut.image);
    files.emplace_back(cut.outcome.cut, fileOf(cut.outcome, disk, lookup));
  }
  disk.selectImage(-1);
  return files;
}

CutFile find(const std::vector<std::pair<const Cut*, CutFile>>& files, const Cut& cut) {
  const auto it = std::find_if(files.begin(), files.end(),
                               [&](const auto& file) { return file.first == &cut; });
  // Matched by address in the cutter's table; a cut with no entry comes back as a default CutFile,
  // absent.
  return it == files.end() ? CutFile{} : it->second;
}

}  // namespace

const char* fileStateWord(FileState state) {
  static constexpr const char* kWords[] = {"whole", "damaged", "absent"};
  // Indexed by the enum's value, so the words keep its order: whole, damaged, absent.
  return kWords[static_cast<std::size_t>(state)];
}

std::vector<CutHealth> cutHealth(std::span<DiskImage* const> dumps, DiskImage& merged,
                                 analysis::Cutter cutter) {
  StatusLookup lookup;
  std::vector<std::vector<std::pair<const Cut*, CutFile>>> fromDumps;
  for (DiskImage* dump : dumps) fromDumps.push_back(filesOf(*dump, cutter, lookup));
  const auto fromMerged = filesOf(merged, cutter, lookup);
  std::vector<CutHealth> health;
  const auto add = [&](std::span<const Cut> table) {
    for (const Cut& cut : table) {
      CutHealth h;
      h.cut = &cut;
      for (const auto& files : fromDumps) h.dumps.push_back(find(files, cut));
      h.merged = find(fromMerged, cut);
      health.push_back(std::move(h));
    }
  };
  // marlrip has a single table; otherwise every disk kind's table is added, in kDiskKinds order.
  if (cutter == analysis::Cutter::marlrip) {
    add(kMarlripCuts);
  } else {
    for (const DiskKind& kind : kDiskKinds) add(kind.cuts);
  }
  return health;
}

}  // namespace dumps
