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

// The merged track's order: a list of the pairing's stretches, each with the
// dump (in the order they were taken, the frame 0) that added it.
class TrackOrder {
 public:
  // The frame's stretches, then each later dump's that the order lacks.
  void take(const TrackPairing& pairing, std::size_t frame) {
    nodes_.assign(1, {0, 0, kEnd});  // the head, before the first stretch
    nodeOf_.assign(pairing.stretches().size(), kEnd);
    add(pairing.inOrderOf(frame), 0);
    std::uint32_t taken = 0;
    for (std::size_t d = 0; d < pairing.dumpCount(); ++d) {
      if (d != frame) add(pairing.inOrderOf(d), ++taken);
    }
  }
  template <typename Visit>
  void forEach(Visit visit) const {
    for (std::uint32_t n = nodes_[kHead].next; n != kEnd; n = nodes_[n].next) {
      visit(nodes_[n].stretch);
    }
  }

 private:
  void add(std::span<const std::uint32_t> stretches, std::uint32_t taken) {
    std::uint32_t behind = kHead;
    for (const std::uint32_t s : stretches) {
      if (nodeOf_[s] != kEnd) {
        behind = nodeOf_[s];
        continue;
      }
      // Past what earlier dumps added right behind the same sector.
      while (taken > 0 && nodes_[behind].next != kEnd && nodes_[nodes_[behind].next].addedBy > 0 &&
             nodes_[nodes_[behind].next].addedBy < taken) {
        behind = nodes_[behind].next;
      }
      const auto node = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back({s, taken, nodes_[behind].next});
      nodes_[behind].next = node;
      nodeOf_[s] = node;
      behind = node;
    }
  }
  static constexpr std::uint32_t kHead = 0;
  static constexpr std::uint32_t kEnd = 0xFFFFFFFF;
  struct Node {
    std::uint32_t stretch;
    std::uint32_t addedBy;
    std::uint32_t next;
  };
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> nodeOf_;  // by stretch: its node, or kEnd
};

// One dump's copy of the sector being merged.
struct Copy {
  bool holds = false;
  SectorHeader header{};
  std::int64_t held = 0;
  const std::uint8_t* data = nullptr;
  // Better copies order first: rank 1 to 4, then the most bytes held.
  std::int64_t order = 0;
  std::size_t candidate = 0;  // the earliest dump whose copy is alike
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
      : dumps_(dumps),
        rooms_(dumps.size()),
        walks_(dumps.size()),
        walked_(dumps.size()),
        copies_(dumps.size()) {
    merge_.fromDump.resize(dumps.size());
    // Tracks that don't share bytes make a merged file no larger than the
    // dumps together; only crafted files whose tracks lead into the same
    // bytes make it larger, and they could make it many times so.
    std::int64_t together = 0;
    for (const DiskImage* dump : dumps) {
      together = dump->fileSize() < 0 || together < 0 ? -1 : together + dump->fileSize();
    }
    merge_.dumpsSize = together;
  }

  Merge run() {
    std::int32_t images = 0;
    for (DiskImage* dump : dumps_) {
      dump->walkEveryTrack();
      images = std::max(images, dump->imageCount());
    }
    // Dumps of one disk merge into about the largest of them: room for that
    // at once spares most copies of a growing file.
    std::int64_t largest = 0;
    for (const DiskImage* dump : dumps_) largest = std::max(largest, dump->fileSize());
    merge_.file.reserve(static_cast<std::size_t>(std::min(largest, limit())));
    ImageWriter writer(merge_.file);
    for (std::int32_t k = 0; k < images && merge_.tooLarge == TooLarge::no; ++k) image(k, writer);
    for (DiskImage* dump : dumps_) dump->selectImage(-1);
    if (merge_.tooLarge != TooLarge::no) merge_.file.clear();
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
    for (std::int32_t t = 0; t < DiskImage::kTrackCount && merge_.tooLarge == TooLarge::no; ++t) {
      track(t, image, writer);
    }
    writer.endImage();
    refuseIfTooLarge();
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
      walks_[d].list(image.headers[d] && dumps_[d]->hasTrack(t) ? dumps_[d] : nullptr, t);
      if (!frame && walks_[d].sectorCount() > 0) frame = d;
      walked_[d] = &walks_[d];
    }
    if (!frame) return;
    pairing_.pair(walked_);
    std::int64_t sectors = 0;
    for (const PairedStretch& s : pairing_.stretches()) sectors += s.length;
    if (sectors > DiskImage::kMaxWalkHeaders) {
      refuse(TooLarge::forD88);
      return;
    }
    sectorCount_ = static_cast<std::uint16_t>(sectors);
    order_.take(pairing_, *frame);
    sizeCodes_.clear();
    MergedTrack merged;
    merged.index = t;
    writer.beginTrack(t);
    order_.forEach([&](std::uint32_t s) {
      for (std::int32_t i = 0; i < pairing_.stretches()[s].length; ++i)
        sector(s, i, merged, writer);
    });
    if (merged.notAgreed > 0) image.tracks.push_back(std::move(merged));
  }

  // The C, H and R that the merged track holds with more than one N: their
  // sectors are told apart by N. Worked out once a track lists a sector.
  void noteSizeCodes() {
    for (const PairedStretch& s : pairing_.stretches()) {
      const auto [it, added] = sizeCodes_.emplace(s.id >> 8, s.id & 0xFF);
      if (!added && it->second != (s.id & 0xFF)) it->second = kSeveral;
    }
  }

  // The i-th sector of a stretch.
  void sector(std::uint32_t stretch, std::int32_t i, MergedTrack& track, ImageWriter& writer) {
    // Past what can be written, nothing more is worth merging.
    if (merge_.tooLarge != TooLarge::no) return;
    for (std::size_t d = 0; d < dumps_.size(); ++d) {
      Copy& copy = copies_[d];
      const HeldAt at = pairing_.heldAt(stretch, d);
      copy.holds = at.holds();
      if (!copy.holds) continue;
      const SectorRun& run = walks_[d].runs()[static_cast<std::size_t>(at.run)];
      copy.header = run.header;
      copy.data = rooms_[d].bytes.get();
      copy.held = static_cast<std::int64_t>(dumps_[d]->readData(
          run.dataOf(at.from + i), std::span(rooms_[d].bytes.get(), run.header.dataSize())));
      copy.order = orderOf(copy.header, copy.held);
    }
    findCandidates();
    const std::size_t from = choose();
    const Outcome outcome = outcomeOf(from);
    ++merge_.counts.sectors;
    ++track.written;
    ++merge_.counts.of[static_cast<std::size_t>(outcome)];
    ++merge_.fromDump[from][static_cast<std::size_t>(outcome)];
    write(copies_[from], writer);
    if (outcome == Outcome::agreed) return;
    ++track.notAgreed;
    if (track.sectors.size() < analysis::kMaxListedSectors) {
      const PairedStretch& s = pairing_.stretches()[stretch];
      track.sectors.push_back(listed(s.id, s.occurrence + i, from, outcome));
      track.sectors.back().place = track.written;
    }
  }

  void refuse(TooLarge why) {
    if (merge_.tooLarge == TooLarge::no) merge_.tooLarge = why;
  }
  // The largest file written: no larger than a D88 file can be, nor than the
  // dumps together where their size is known.
  std::int64_t limit() const {
    return merge_.dumpsSize < 0 ? ImageWriter::kMaxFileSize
                                : std::min(ImageWriter::kMaxFileSize, merge_.dumpsSize);
  }

  void refuseIfTooLarge() {
    const auto written = static_cast<std::int64_t>(merge_.file.size());
    if (written <= limit()) return;
    refuse(written > ImageWriter::kMaxFileSize ? TooLarge::forD88 : TooLarge::forTheDumps);
  }

  // Each copy's candidate: the earliest dump that holds one alike.
  void findCandidates() {
    for (std::size_t d = 0; d < copies_.size(); ++d) {
      Copy& copy = copies_[d];
      if (!copy.holds) continue;
      copy.candidate = d;
      for (std::size_t e = 0; e < d; ++e) {
        if (copies_[e].holds && copies_[e].candidate == e && alike(copies_[e], copy)) {
          copy.candidate = e;
          break;
        }
      }
    }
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
      if (copies_[d].candidate != d) continue;
      const auto holders = static_cast<std::size_t>(
          std::count_if(copies_.begin() + static_cast<std::ptrdiff_t>(d), copies_.end(),
                        [&](const Copy& c) { return c.holds && c.candidate == d; }));
      if (holders > most) {
        most = holders;
        winner = d;
      }
    }
    if (goodWhole >= 2) ++merge_.heldGoodBySeveral;
    return winner;
  }

  Outcome outcomeOf(std::size_t from) const {
    if (copies_[from].order != kGoodWhole) return Outcome::damaged;
    bool worse = false;
    bool missing = false;
    for (const Copy& c : copies_) {
      if (!c.holds) {
        missing = true;
      } else if (c.order != kGoodWhole) {
        worse = true;
      } else if (c.candidate != from) {
        return Outcome::conflict;
      }
    }
    return worse ? Outcome::repaired : missing ? Outcome::added : Outcome::agreed;
  }

  void write(const Copy& copy, ImageWriter& writer) {
    SectorHeader header = copy.header;
    writeLe16(std::span(header.bytes).subspan<SectorHeader::kSectorCountOffset, 2>(), sectorCount_);
    writeLe16(std::span(header.bytes).subspan<SectorHeader::kDataSizeOffset, 2>(),
              static_cast<std::uint16_t>(copy.held));
    writer.addSector(header, std::span(copy.data, static_cast<std::size_t>(copy.held)));
    refuseIfTooLarge();
  }

  MergedSector listed(std::uint32_t id, std::int64_t occurrence, std::size_t from,
                      Outcome outcome) {
    MergedSector s;
    s.id = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
            static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    s.occurrence = occurrence;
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
        held.isWritten = c.candidate == from;
        held.dataDiffersAt = firstDifference(c, written);
      }
      s.dumps.push_back(held);
    }
    return s;
  }

  std::span<DiskImage* const> dumps_;
  std::vector<DataRoom> rooms_;
  std::vector<analysis::TrackRuns> walks_;
  std::vector<const analysis::TrackRuns*> walked_;
  TrackPairing pairing_;
  std::uint16_t sectorCount_ = 0;  // of the merged track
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
