#include "dumps/pairing.h"

#include <algorithm>

namespace dumps {

std::uint32_t idOf(const SectorHeader& header) {
  return std::uint32_t{header.c()} << 24 | std::uint32_t{header.h()} << 16 |
         std::uint32_t{header.r()} << 8 | header.n();
}

void TrackPairing::pair(std::span<const analysis::TrackRuns* const> tracks) {
  dumps_ = tracks.size();
  stretches_.clear();
  held_.clear();
  // Each dump's runs in stored order, dump by dump; then sorted by ID, which
  // keeps that order among the runs of one ID: packed as the ID above the
  // index, they sort as plain numbers.
  keys_.clear();
  listed_.clear();
  for (std::uint32_t d = 0; d < dumps_; ++d) {
    const std::span<const SectorRun> runs = tracks[d]->runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
      keys_.push_back(std::uint64_t{idOf(runs[r].header)} << 32 | listed_.size());
      listed_.push_back({idOf(runs[r].header), d, static_cast<std::int32_t>(r), runs[r].count, 1});
    }
  }
  std::sort(keys_.begin(), keys_.end());
  segments_.clear();
  for (const std::uint64_t key : keys_) segments_.push_back(listed_[key & 0xFFFFFFFF]);
  // The occurrences each run holds of its ID.
  for (std::size_t i = 1; i < segments_.size(); ++i) {
    const Segment& before = segments_[i - 1];
    if (before.id == segments_[i].id && before.dump == segments_[i].dump) {
      segments_[i].occurrence = before.occurrence + before.count;
    }
  }
  for (std::size_t begin = 0, end = 0; begin < segments_.size(); begin = end) {
    while (end < segments_.size() && segments_[end].id == segments_[begin].id) ++end;
    pairId(std::span(segments_).subspan(begin, end - begin));
  }
  orders_.resize(dumps_);
  for (std::size_t d = 0; d < dumps_; ++d) listInStoredOrder(d, tracks[d]->runs().size());
}

// The stretches a dump holds, by run: a run's stretches come in the order
// they were made, which is the order of their sectors in it.
void TrackPairing::listInStoredOrder(std::size_t dump, std::size_t runs) {
  firstOfRun_.assign(runs + 1, 0);
  for (std::uint32_t s = 0; s < stretches_.size(); ++s) {
    if (const HeldAt at = heldAt(s, dump); at.holds())
      ++firstOfRun_[static_cast<std::size_t>(at.run) + 1];
  }
  for (std::size_t r = 1; r <= runs; ++r) firstOfRun_[r] += firstOfRun_[r - 1];
  std::vector<std::uint32_t>& order = orders_[dump];
  order.resize(firstOfRun_[runs]);
  for (std::uint32_t s = 0; s < stretches_.size(); ++s) {
    if (const HeldAt at = heldAt(s, dump); at.holds())
      order[firstOfRun_[static_cast<std::size_t>(at.run)]++] = s;
  }
}

// The stretches of one ID: a stretch ends wherever some dump's run of the ID
// starts or ends.
void TrackPairing::pairId(std::span<const Segment> segments) {
  bounds_.clear();
  for (const Segment& s : segments) {
    bounds_.push_back(s.occurrence);
    bounds_.push_back(s.occurrence + s.count);
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());
  // Segments come by dump: each dump's first.
  next_.assign(dumps_, segments.size());
  for (std::size_t i = segments.size(); i-- > 0;) next_[segments[i].dump] = i;
  for (std::size_t b = 0; b + 1 < bounds_.size(); ++b) {
    const std::int64_t start = bounds_[b];
    stretches_.push_back(
        {segments[0].id, start, static_cast<std::int32_t>(bounds_[b + 1] - start)});
    for (std::size_t d = 0; d < dumps_; ++d) {
      std::size_t& i = next_[d];
      const auto inDump = [&] { return i < segments.size() && segments[i].dump == d; };
      while (inDump() && segments[i].occurrence + segments[i].count <= start) ++i;
      HeldAt at;
      if (inDump() && segments[i].occurrence <= start) {
        at = {segments[i].run, static_cast<std::int32_t>(start - segments[i].occurrence)};
      }
      held_.push_back(at);
    }
  }
}

}  // namespace dumps
