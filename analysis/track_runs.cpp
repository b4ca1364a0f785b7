/*
 * Walks a track into a run buffer made once and reused, then numbers each run's first sector by
 * its place from 1; the lookups read only what the last list() call stored.
 */
#include "analysis/track_runs.h"

namespace analysis {

void TrackRuns::list(DiskImage* disk, std::int32_t track) {
  listed_ = 0;
  if (disk != nullptr) {
    if (!room_) room_.reset(new SectorRun[DiskImage::kMaxWalkHeaders]);
    const std::span<SectorRun> all(room_.get(), DiskImage::kMaxWalkHeaders);
    listed_ = static_cast<std::size_t>(disk->listSectorRuns(track, all));
  }
  starts_.clear();
  count_ = 0;
  for (const SectorRun& run : runs()) {
    // Runs of 3 and 2 sectors start at places 1 and 4, and count_ ends at 5.
    starts_.push_back(count_ + 1);
    count_ += run.count;
  }
}

std::int64_t TrackRuns::placeOfData(std::int64_t dataPosition) const {
  for (std::size_t run = 0; run < listed_; ++run) {
    if (room_[run].dataPosition == dataPosition) return starts_[run];
  }
  return 0;
}

const SectorHeader* TrackRuns::headerAt(std::int64_t place) const {
  for (std::size_t run = 0; run < listed_; ++run) {
    // A run covers places from its start up to, but not including, start plus count.
    if (place >= starts_[run] && place < starts_[run] + room_[run].count) return &room_[run].header;
  }
  return nullptr;
}

}  // namespace analysis
