// A track's walk as the reader makes it: its runs of like sectors in stored
// order, and the place among the track's stored sectors, from 1, at which
// each run starts. The comparison, the merge and the cut analysis name a
// sector by that place, as the track listing counts it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "diskimage/diskimage.h"

namespace analysis {

class TrackRuns {
 public:
  // The walk over a track of the disk's selected image; no walk where there
  // is no disk: a track the dump doesn't hold.
  void list(DiskImage* disk, std::int32_t track);

  std::span<const SectorRun> runs() const { return {room_.get(), listed_}; }
  // The place of the i-th sector of a run, given by its index in runs().
  std::int64_t placeOf(std::size_t run, std::int32_t i) const { return starts_[run] + i; }
  // The place of the sector whose data starts at the position, the first of
  // its run; 0 where no run starts there.
  std::int64_t placeOfData(std::int64_t dataPosition) const;
  // The header of the sector at a place; null where the track has none.
  const SectorHeader* headerAt(std::int64_t place) const;
  std::int64_t sectorCount() const { return count_; }

 private:
  // Room for the longest walk, made on the first and left uncleared: only
  // what a walk writes is read. (Not make_unique_for_overwrite: emscripten's
  // library lacks it.)
  std::unique_ptr<SectorRun[]> room_;
  std::size_t listed_ = 0;
  std::vector<std::int64_t> starts_;
  std::int64_t count_ = 0;
};

}  // namespace analysis
