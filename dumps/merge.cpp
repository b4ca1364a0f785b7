#include "dumps/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "analysis/text.h"
#include "analysis/track_runs.h"
#include "diskimage/image_writer.h"

namespace dumps {

namespace {

// A sector's key in its track: its ID, and which of the sectors with that ID
// it is in stored order.
using SectorKey = std::uint64_t;

SectorKey keyOf(std::uint32_t id, std::int64_t occurrence) {
  return SectorKey{id} << 32 | static_cast<std::uint32_t>(occurrence);
}

// A sector of a dump's track: its run and its index in it.
struct Stored {
  SectorKey key;
  std::uint32_t run;
  std::int32_t i;
};

// One dump's walk over a track, sector by sector in stored order, with each
// sector's key; and where each key stands.
struct DumpTrack {
  analysis::TrackRuns walk;
  std::vector<Stored> sectors;
  std::unordered_map<SectorKey, std::uint32_t> byKey;

  // The walk over the track; none where the dump doesn't hold it.
  void take(DiskImage* disk, std::int32_t track) {
    walk.list(disk, track);
    sectors.clear();
    byKey.clear();
    std::unordered_map<std::uint32_t, std::int64_t> seen;
    const auto runs = walk.runs();
    for (std::uint32_t run = 0; run < runs.size(); ++run) {
      const std::uint32_t id = idOf(runs[run].header);
      std::int64_t& occurrences = seen[id];
      for (std::int32_t i = 0; i < runs[run].count; ++i) {
        const SectorKey key = keyOf(id, ++occurrences);
        byKey.emplace(key, static_cast<std::uint32_t>(sectors.size()));
        sectors.push_back({key, run, i});
      }
    }
  }
  const Stored* find(SectorKey key) const {
    const auto it = byKey.find(key);
    return it == byKey.end() ? nullptr : &sectors[it->second];
  }
};

// The merged track's order: a list of keys, each with the dump (in the order
// they were taken, the frame 0) that added it.
class TrackOrder {
 public:
  void clear() {
    nodes_.assign(1, {0, 0, kEnd});  // the head, before the first sector
    byKey_.clear();
  }
  // The frame's sectors, then each later dump's that the order lacks.
  void add(const DumpTrack& track, std::uint32_t taken) {
    std::uint32_t behind = kHead;
    for (const Stored& s : track.sectors) {
      const auto held = byKey_.find(s.key);
      if (held != byKey_.end()) {
        behind = held->second;
        continue;
      }
      // Past what earlier dumps added right behind the same sector.
      while (taken > 0 && nodes_[behind].next != kEnd && nodes_[nodes_[behind].next].addedBy > 0 &&
             nodes_[nodes_[behind].next].addedBy < taken) {
        behind = nodes_[behind].next;
      }
      const auto node = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back({s.key, taken, nodes_[behind].next});
      nodes_[behind].next = node;
      byKey_.emplace(s.key, node);
      behind = node;
    }
  }
  std::size_t size() const { return nodes_.size() - 1; }
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::uint32_t n = nodes_[kHead].next; n != kEnd; n = nodes_[n].next) visit(nodes_[n].key);
  }

 private:
  static constexpr std::uint32_t kHead = 0;
  static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
  struct Node {
    SectorKey key;
    std::uint32_t addedBy;
    std::uint32_t next;
  };
  std::vector<Node> nodes_;
  std::unordered_map<SectorKey, std::uint32_t> byKey_;
};

// One dump's copy of the sector being merged.
struct Copy {
  bool holds = false;
  SectorHeader header{};
  std::int64_t held = 0;
  const std::uint8_t* data = nullptr;
  // Better copies order first: rank 1 to 4, then the most bytes held.
  std::int64_t order = 0;
};

// A rank's step of the order, more than any count of bytes held.
constexpr std::int64_t kRank = 0x10000;
constexpr std::int64_t kGoodWhole = 1 * kRank;

std::int64_t orderOf(const SectorHeader& header, std::int64_t held) {
  if (held < header.dataSize()) return 4 * kRank - held;
  switch (SectorHeader::readQuality(header.status())) {
    case ReadQuality::good:
      return kGoodWhole;
    case ReadQuality::doubtful:
      return 2 * kRank;
    case ReadQuality::unusable:
      break;
  }
  return 3 * kRank;
}

bool alike(const Copy& a, const Copy& b) {
  return a.header.dataSize() == b.header.dataSize() && a.header.status() == b.header.status() &&
         a.header.deletedMark() == b.header.deletedMark() &&
         a.header.density() == b.header.density() && a.held == b.held &&
         std::memcmp(a.data, b.data, static_cast<std::size_t>(a.held)) == 0;
}

// Where the bytes both files hold of two copies first differ; -1 where they don't.
std::int64_t firstDifference(const Copy& a, const Copy& b) {
  const std::uint8_t* end = a.data + std::min(a.held, b.held);
  const std::uint8_t* at = std::mismatch(a.data, end, b.data).first;
  return at == end ? -1 : at - a.data;
}

// Room for a sector's data, for each dump, left uncleared: only what a read
// delivers is used. (Not make_unique_for_overwrite: emscripten's library
// lacks it.)
struct DataRoom {
  std::unique_ptr<std::uint8_t[]> bytes{new std::uint8_t[0x10000]};
};

class Merger {
 public:
  explicit Merger(std::span<DiskImage* const> dumps)
      : dumps_(dumps), rooms_(dumps.size()), tracks_(dumps.size()), copies_(dumps.size()) {
    merge_.fromDump.resize(dumps.size());
  }

  Merge run() {
    std::int32_t images = 0;
    for (DiskImage* dump : dumps_) {
      dump->walkEveryTrack();
      images = std::max(images, dump->imageCount());
    }
    ImageWriter writer(merge_.file);
    for (std::int32_t k = 0; k < images && !merge_.tooLarge; ++k) image(k, writer);
    for (DiskImage* dump : dumps_) dump->selectImage(-1);
    if (merge_.tooLarge) merge_.file.clear();
    return std::move(merge_);
  }

 private:
  void image(std::int32_t k, ImageWriter& writer) {
    MergedImage image;
    image.position = k + 1;
    // The frame's header, as its file stores it.
    ImageHeader header;
    bool framed = false;
    for (DiskImage* dump : dumps_) {
      // An image whose header can no longer be read is one the dump doesn't hold.
      const bool holds =
          dump->selectImage(k) &&
          (framed || dump->readData(dump->imageStart(k), header.bytes) == header.bytes.size());
      image.headers.push_back(holds ? std::optional(headerOf(*dump)) : std::nullopt);
      framed = framed || holds;
    }
    if (!framed) return;
    compareHeaders(image);
    image.oneSided = analysis::isOneSided(header.mediaType());
    writer.beginImage(header);
    for (std::int32_t t = 0; t < DiskImage::kTrackCount && !merge_.tooLarge; ++t) {
      track(t, image, writer);
    }
    if (!writer.endImage()) merge_.tooLarge = true;
    if (!image.header.empty() || !image.tracks.empty()) merge_.images.push_back(std::move(image));
  }

  // The fields whose values differ among the dumps that hold the image; the
  // disk size is worked out for what is written.
  static void compareHeaders(MergedImage& image) {
    const auto held = std::find_if(image.headers.begin(), image.headers.end(),
                                   [](const auto& h) { return h.has_value(); });
    for (const HeaderField field :
         {HeaderField::name, HeaderField::media, HeaderField::writeProtect}) {
      if (std::any_of(held, image.headers.end(),
                      [&](const auto& h) { return h && differs(**held, *h, field); })) {
        image.header.push_back(field);
      }
    }
  }

  void track(std::int32_t t, MergedImage& image, ImageWriter& writer) {
    std::optional<std::size_t> frame;
    for (std::size_t d = 0; d < dumps_.size(); ++d) {
      DumpTrack& walked = tracks_[d];
      walked.take(image.headers[d] && dumps_[d]->hasTrack(t) ? dumps_[d] : nullptr, t);
      if (!frame && !walked.sectors.empty()) frame = d;
    }
    if (!frame) return;
    order_.clear();
    order_.add(tracks_[*frame], 0);
    std::uint32_t taken = 0;
    for (std::size_t d = 0; d < dumps_.size(); ++d) {
      if (d != *frame) order_.add(tracks_[d], ++taken);
    }
    if (order_.size() > DiskImage::kMaxWalkHeaders) {
      merge_.tooLarge = true;
      return;
    }
    sizeCodes_.clear();
    MergedTrack merged;
    merged.index = t;
    writer.beginTrack(t);
    order_.forEach([&](SectorKey key) { sector(key, merged, writer); });
    if (merged.notAgreed > 0) image.tracks.push_back(std::move(merged));
  }

  // The C, H and R that the merged track holds with more than one N: their
  // sectors are told apart by N. Worked out once a track lists a sector.
  void noteSizeCodes() {
    order_.forEach([&](SectorKey key) {
      const auto id = static_cast<std::uint32_t>(key >> 32);
      const auto [it, added] = sizeCodes_.emplace(id >> 8, id & 0xFF);
      if (!added && it->second != (id & 0xFF)) it->second = kSeveral;
    });
  }

  void sector(SectorKey key, MergedTrack& track, ImageWriter& writer) {
    // Past what a D88 file can hold, nothing more is worth merging.
    if (merge_.tooLarge) return;
    for (std::size_t d = 0; d < dumps_.size(); ++d) {
      Copy& copy = copies_[d];
      const Stored* stored = tracks_[d].find(key);
      copy.holds = stored != nullptr;
      if (!copy.holds) continue;
      const SectorRun& run = tracks_[d].walk.runs()[stored->run];
      copy.header = run.header;
      copy.data = rooms_[d].bytes.get();
      copy.held = static_cast<std::int64_t>(dumps_[d]->readData(
          run.dataOf(stored->i), std::span(rooms_[d].bytes.get(), run.header.dataSize())));
      copy.order = orderOf(copy.header, copy.held);
    }
    const std::size_t from = choose();
    const Outcome outcome = outcomeOf(from);
    ++merge_.counts.sectors;
    ++merge_.counts.of[static_cast<std::size_t>(outcome)];
    ++merge_.fromDump[from][static_cast<std::size_t>(outcome)];
    write(copies_[from], writer);
    if (outcome == Outcome::agreed) return;
    ++track.notAgreed;
    if (track.sectors.size() < analysis::kMaxListedSectors)
      track.sectors.push_back(listed(key, from, outcome));
  }

  // The dump whose copy is written: the candidate most dumps hold among the
  // best, ties to the earliest.
  std::size_t choose() {
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const Copy& c : copies_) {
      if (c.holds) best = std::min(best, c.order);
    }
    std::size_t winner = 0;
    std::size_t most = 0;
    std::size_t goodWhole = 0;
    for (std::size_t d = 0; d < copies_.size(); ++d) {
      if (!copies_[d].holds || copies_[d].order != best) continue;
      if (best == kGoodWhole) ++goodWhole;
      // Counted once, at its earliest dump.
      bool earlier = false;
      for (std::size_t e = 0; e < d && !earlier; ++e) {
        earlier = copies_[e].holds && copies_[e].order == best && alike(copies_[e], copies_[d]);
      }
      if (earlier) continue;
      std::size_t holders = 0;
      for (std::size_t e = d; e < copies_.size(); ++e) {
        if (copies_[e].holds && copies_[e].order == best && alike(copies_[e], copies_[d]))
          ++holders;
      }
      if (holders > most) {
        most = holders;
        winner = d;
      }
    }
    if (goodWhole >= 2) ++merge_.heldGoodBySeveral;
    return winner;
  }

  Outcome outcomeOf(std::size_t from) const {
    const Copy& written = copies_[from];
    if (written.order != kGoodWhole) return Outcome::damaged;
    bool worse = false;
    bool missing = false;
    for (const Copy& c : copies_) {
      if (!c.holds) {
        missing = true;
      } else if (c.order != kGoodWhole) {
        worse = true;
      } else if (!alike(c, written)) {
        return Outcome::conflict;
      }
    }
    return worse ? Outcome::repaired : missing ? Outcome::added : Outcome::agreed;
  }

  void write(const Copy& copy, ImageWriter& writer) {
    SectorHeader header = copy.header;
    writeLe16(std::span(header.bytes).subspan<SectorHeader::kSectorCountOffset, 2>(),
              static_cast<std::uint16_t>(order_.size()));
    writeLe16(std::span(header.bytes).subspan<SectorHeader::kDataSizeOffset, 2>(),
              static_cast<std::uint16_t>(copy.held));
    writer.addSector(header, std::span(copy.data, static_cast<std::size_t>(copy.held)));
    if (writer.tooLarge()) merge_.tooLarge = true;
  }

  MergedSector listed(SectorKey key, std::size_t from, Outcome outcome) {
    MergedSector s;
    const auto id = static_cast<std::uint32_t>(key >> 32);
    s.id = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    s.occurrence = static_cast<std::uint32_t>(key);
    if (sizeCodes_.empty()) noteSizeCodes();
    s.otherSizeCodes = sizeCodes_.at(id >> 8) == kSeveral;
    s.outcome = outcome;
    s.from = from;
    const Copy& written = copies_[from];
    for (const Copy& c : copies_) {
      HeldCopy held;
      held.holds = c.holds;
      if (c.holds) {
        held.header = c.header;
        held.held = c.held;
        held.isWritten = alike(c, written);
        held.dataDiffersAt = firstDifference(c, written);
      }
      s.dumps.push_back(held);
    }
    return s;
  }

  std::span<DiskImage* const> dumps_;
  std::vector<DataRoom> rooms_;
  std::vector<DumpTrack> tracks_;
  std::vector<Copy> copies_;
  TrackOrder order_;
  static constexpr std::uint32_t kSeveral = 0x100;
  std::unordered_map<std::uint32_t, std::uint32_t> sizeCodes_;  // by C, H and R: N or kSeveral
  Merge merge_;
};

}  // namespace

const char* outcomeWord(Outcome outcome) {
  static constexpr const char* kWords[] = {"damaged", "conflict", "repaired", "added", "agreed"};
  static_assert(std::size(kWords) == kOutcomes);
  return kWords[static_cast<std::size_t>(outcome)];
}

Merge mergeDumps(std::span<DiskImage* const> dumps) {
  return Merger(dumps).run();
}

}  // namespace dumps
