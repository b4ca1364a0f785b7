// The pairing of several dumps' tracks, against the rule it stands for: the
// k-th sector with an ID in one dump's stored order pairs with the k-th with
// that ID in every other, each sector of each dump exactly once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/track_runs.h"
#include "dumps/pairing.h"
#include "tests/fixture/d88_builder.h"
#include "tests/support/workspace.h"

namespace {

using dumps::HeldAt;
using fixture::Bytes;

// A sector's key: its ID and which of the sectors with that ID it is.
using Key = std::tuple<std::uint32_t, std::int64_t>;
// Where each dump holds each key: its place in the dump's track, 0 for none.
using Places = std::map<Key, std::vector<std::int64_t>>;

// A track written as its sectors' IDs in stored order, each R, or C above R
// (0x8001: C 128, R 1); like sectors in a row (same ID, same header) make
// one run of the reader's walk.
struct Track {
  std::vector<std::uint16_t> ids;
};

std::uint8_t cOf(std::uint16_t id) {
  return static_cast<std::uint8_t>(id >> 8);
}
std::uint8_t rOf(std::uint16_t id) {
  return static_cast<std::uint8_t>(id);
}

class Pairing : public ::testing::Test {
 protected:
  // Walks track 0 of a dump made of each track, and pairs them.
  void pair(const std::vector<Track>& tracks) {
    walks.clear();
    readers.clear();
    std::vector<const analysis::TrackRuns*> walked;
    for (std::size_t d = 0; d < tracks.size(); ++d) {
      std::vector<fixture::Sector> sectors;
      for (const std::uint16_t id : tracks[d].ids) {
        sectors.push_back(fixture::makeSector(cOf(id), 0, rOf(id), 0, Bytes(128, rOf(id))));
      }
      const std::string name = "dump" + std::to_string(d) + ".d88";
      dir.write(name, fixture::Image().track(0, sectors).bytes());
      readers.push_back(std::make_unique<DiskImage>());
      ASSERT_TRUE(readers.back()->open((dir / name).string().c_str()));
      ASSERT_TRUE(readers.back()->selectImage(0));
      walks.push_back(std::make_unique<analysis::TrackRuns>());
      walks.back()->list(readers.back().get(), 0);
      walked.push_back(walks.back().get());
    }
    pairing.pair(walked);
  }

  // The places the pairing gives, sector by sector.
  Places paired() const {
    Places places;
    const auto stretches = pairing.stretches();
    for (std::size_t s = 0; s < stretches.size(); ++s) {
      for (std::int32_t i = 0; i < stretches[s].length; ++i) {
        std::vector<std::int64_t>& held = places[{stretches[s].id, stretches[s].occurrence + i}];
        EXPECT_TRUE(held.empty()) << "a sector paired twice";
        held.assign(walks.size(), 0);
        for (std::size_t d = 0; d < walks.size(); ++d) {
          const HeldAt at = pairing.heldAt(s, d);
          if (at.holds()) {
            held[d] = walks[d]->placeOf(static_cast<std::size_t>(at.run), at.from + i);
          }
        }
      }
    }
    return places;
  }

  // The places by the rule, counted sector by sector in each dump's stored order.
  static Places byTheRule(const std::vector<Track>& tracks) {
    Places places;
    for (std::size_t d = 0; d < tracks.size(); ++d) {
      std::map<std::uint32_t, std::int64_t> seen;
      for (std::size_t i = 0; i < tracks[d].ids.size(); ++i) {
        const std::uint16_t sector = tracks[d].ids[i];
        const std::uint32_t id = std::uint32_t{cOf(sector)} << 24 | std::uint32_t{rOf(sector)} << 8;
        std::vector<std::int64_t>& held = places[{id, ++seen[id]}];
        held.resize(tracks.size(), 0);
        held[d] = static_cast<std::int64_t>(i) + 1;
      }
    }
    return places;
  }

  // Each dump's stretches in its stored order: its places rise and cover it.
  void expectStoredOrders(const std::vector<Track>& tracks) const {
    for (std::size_t d = 0; d < tracks.size(); ++d) {
      std::int64_t next = 1;
      for (const std::uint32_t s : pairing.inOrderOf(d)) {
        const HeldAt at = pairing.heldAt(s, d);
        ASSERT_TRUE(at.holds());
        EXPECT_EQ(walks[d]->placeOf(static_cast<std::size_t>(at.run), at.from), next)
            << "dump " << d;
        next += pairing.stretches()[s].length;
      }
      EXPECT_EQ(next - 1, static_cast<std::int64_t>(tracks[d].ids.size())) << "dump " << d;
    }
  }

  rip_test::Workspace dir;
  std::vector<std::unique_ptr<DiskImage>> readers;
  std::vector<std::unique_ptr<analysis::TrackRuns>> walks;
  dumps::TrackPairing pairing;
};

struct Case {
  std::string what;
  std::vector<Track> tracks;
};

TEST_F(Pairing, PairsEachSectorByIdAndOccurrence) {
  const std::vector<Case> cases{
      {"the same track", {{{1, 2, 3}}, {{1, 2, 3}}}},
      {"a run cut in two by another ID", {{{1, 1, 1, 1, 1}}, {{1, 1, 2, 1, 1, 1}}}},
      {"more occurrences in the second", {{{1, 1, 2}}, {{1, 1, 1, 1, 2}}}},
      {"more occurrences in the first", {{{3, 3, 3, 3}}, {{3}}}},
      {"sectors only the second holds", {{{1}}, {{2, 1, 4, 4}}}},
      {"the order reversed", {{{1, 2, 3, 3}}, {{3, 3, 2, 1}}}},
      {"a dump that holds nothing", {{{1, 1, 2}}, {{}}, {{2, 2}}}},
      {"three dumps cut differently",
       {{{1, 1, 1, 1, 1, 1}}, {{1, 1, 5, 1, 1, 1, 1}}, {{1, 1, 1, 6, 1, 1, 1, 1, 1}}}},
      {"IDs whose C differs in its highest bit alone",
       {{{1, 0x8001, 1, 0x8001}}, {{0x8001, 1, 1, 0x8001}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pair(c.tracks);
    EXPECT_EQ(paired(), byTheRule(c.tracks));
    expectStoredOrders(c.tracks);
  }
}

// Many tracks of few IDs and runs of any length, in up to four dumps.
TEST_F(Pairing, FollowsTheRuleOnAnyTracks) {
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    std::vector<Track> tracks(2 + random() % 3);
    for (Track& track : tracks) {
      const auto runs = random() % 6;
      for (std::uint32_t k = 0; k < runs; ++k) {
        track.ids.insert(track.ids.end(), 1 + random() % 4,
                         static_cast<std::uint16_t>(1 + random() % 3));
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    pair(tracks);
    EXPECT_EQ(paired(), byTheRule(tracks));
    expectStoredOrders(tracks);
  }
}

// A run pairs with a like run in one stretch, however long: the pairing of
// long runs costs what the runs do.
TEST_F(Pairing, LikeRunsPairInOneStretch) {
  const Track run{std::vector<std::uint16_t>(300, 7)};
  pair({run, run, run});
  ASSERT_EQ(pairing.stretches().size(), 1u);
  EXPECT_EQ(pairing.stretches()[0].length, 300);
  for (std::size_t d = 0; d < 3; ++d) EXPECT_EQ(pairing.heldAt(0, d).from, 0);
}

}  // namespace
