#include "dumps/pairing.h"

#include <algorithm>
#include <tuple>

namespace dumps {

std::uint32_t idOf(const SectorHeader& header) {
  return std::uint32_t{header.c()} << 24 | std::uint32_t{header.h()} << 16 |
         std::uint32_t{header.r()} << 8 | header.n();
}

void TrackPairing::pair(std::span<const analysis::TrackRuns* const> tracks) {
  dumps_ = tracks.size();
  segments_.clear();
  stretches_.clear();
  held_.clear();
  for (std::uint32_t d = 0; d < dumps_; ++d) {
    const std::span<const SectorRun> runs = tracks[d]->runs();
    for (std::size_t r = 0; r < runs.size(); ++r) {
      segments_.push_back(
          {idOf(runs[r].header), d, static_cast<std::int32_t>(r), runs[r].count, 1});
    }
  }
  // Each dump's runs of an ID in its stored order, and the occurrences they hold.
  std::sort(segments_.begin(), segments_.end(), [](const Segment& a, const Segment& b) {
    return std::tie(a.id, a.dump, a.run) < std::tie(b.id, b.dump, b.run);
  });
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
  for (std::size_t d = 0; d < dumps_; ++d) {
    std::vector<std::uint32_t>& order = orders_[d];
    order.clear();
    for (std::uint32_t s = 0; s < stretches_.size(); ++s) {
      if (heldAt(s, d).holds()) order.push_back(s);
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const HeldAt x = heldAt(a, d);
      const HeldAt y = heldAt(b, d);
      return std::tie(x.run, x.from) < std::tie(y.run, y.from);
    });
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
