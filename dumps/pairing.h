// One track of several dumps, its sectors paired: the k-th sector with an ID
// in a dump's stored order pairs with the k-th with that ID in every other
// dump. The comparison reports the pairs and the merge chooses among them.
//
// Pairs come a stretch at a time, so that a track of long runs costs what its
// runs cost, not what its sectors do: a stretch is the sectors with one ID
// whose occurrences run from one number to another, and each dump holds
// either all of them, as consecutive sectors of one of its runs, or none.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/track_runs.h"

namespace dumps {

// A sector's ID as one number, C in the highest byte and N in the lowest:
// sectors pair by it, and by which of the sectors with it they are.
std::uint32_t idOf(const SectorHeader& header);

struct PairedStretch {
  std::uint32_t id = 0;         // see idOf
  std::int64_t occurrence = 1;  // of its first sector: 1 for the first with the ID in the track
  std::int32_t length = 0;
};

// Where a dump holds a stretch: the run of its walk, and the sector of that
// run the stretch starts at.
struct HeldAt {
  std::int32_t run = -1;  // -1 where the dump doesn't hold it
  std::int32_t from = 0;
  bool holds() const { return run >= 0; }
};

class TrackPairing {
 public:
  // Pairs the walks over one track, one for each dump (an empty walk where a
  // dump doesn't hold the track).
  void pair(std::span<const analysis::TrackRuns* const> tracks);

  std::size_t dumpCount() const { return dumps_; }
  std::span<const PairedStretch> stretches() const { return stretches_; }
  HeldAt heldAt(std::size_t stretch, std::size_t dump) const {
    return held_[stretch * dumps_ + dump];
  }
  // The stretches the dump holds, as indices into stretches(), in its stored order.
  std::span<const std::uint32_t> inOrderOf(std::size_t dump) const { return orders_[dump]; }

 private:
  // A run of one dump, with the occurrences of its ID that its sectors are.
  struct Segment {
    std::uint32_t id;
    std::uint32_t dump;
    std::int32_t run;
    std::int32_t count;
    std::int64_t occurrence;  // of its first sector
  };
  void pairId(std::span<const Segment> segments);
  void listInStoredOrder(std::size_t dump, std::size_t runs);

  std::size_t dumps_ = 0;
  std::vector<Segment> listed_;      // by dump, then run
  std::vector<std::uint64_t> keys_;  // each run's ID, then its index in listed_
  std::vector<Segment> segments_;    // by ID, then dump, then run
  std::vector<std::uint32_t> firstOfRun_;
  std::vector<std::int64_t> bounds_;  // of the ID being paired: where a stretch starts or ends
  std::vector<std::size_t> next_;     // of the ID being paired, by dump: its next segment
  std::vector<PairedStretch> stretches_;
  std::vector<HeldAt> held_;                        // by stretch, then dump
  std::vector<std::vector<std::uint32_t>> orders_;  // by dump
};

}  // namespace dumps
