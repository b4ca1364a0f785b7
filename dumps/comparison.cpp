#include "dumps/comparison.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "analysis/disk_analysis.h"
#include "analysis/text.h"
#include "analysis/track_runs.h"

namespace dumps {

using namespace analysis;

namespace {

// ---- the data of two sectors ----

// Where the first n bytes of a and b first differ; n where they don't.
std::size_t firstMismatch(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  constexpr std::size_t kBlock = 256;
  std::size_t at = 0;
  while (at + kBlock <= n && std::memcmp(a + at, b + at, kBlock) == 0) at += kBlock;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

// Compares sector data of two files. Where two sectors' data lie at the same
// place in both files, as in a copy of a dump with a few sectors changed, the
// comparison is made once for every byte of the files: each 4 KiB of them is
// read once and remembered as which bytes differ. Crafted files whose tracks
// all lead into the same bytes then cost one read of those bytes, however
// many sectors stand on them.
class DataComparer {
 public:
  DataComparer(DiskImage& first, DiskImage& second) : first_(first), second_(second) {
    // Where a file's length can't be told, every place a sector's data can
    // reach is looked at.
    const bool lengthsKnown = first.fileSize() >= 0 && second.fileSize() >= 0;
    const std::int64_t longest =
        lengthsKnown ? std::max(first.fileSize(), second.fileSize()) : kFarthestData;
    slots_.assign(static_cast<std::size_t>(longest / kChunk + 1), kUnknown);
  }

  struct Data {
    std::int64_t firstHeld = 0, secondHeld = 0;  // the bytes each file holds of it
    std::int64_t differsAt = -1;                 // the first byte that differs
  };

  // True when the data of both sectors is the same: as many bytes held, the same bytes.
  bool same(std::int64_t first, std::uint16_t firstSize, std::int64_t second,
            std::uint16_t secondSize) {
    if (first == second && firstSize == secondSize) {
      return firstDifference(first, first + firstSize) < 0;
    }
    return compare(first, firstSize, second, secondSize).differsAt < 0;
  }

  // The first place from `start` to `end` where the files differ, or -1. A
  // byte that one file holds and the other doesn't differs.
  std::int64_t firstDifference(std::int64_t start, std::int64_t end) {
    for (std::int64_t at = std::max<std::int64_t>(start, 0); at < end;) {
      // Long stretches of the same bytes are passed a MiB at a time.
      if (at % kStretch == 0 && at + kStretch <= end && stretchSame(at)) {
        at += kStretch;
        continue;
      }
      const std::int64_t chunkStart = at / kChunk * kChunk;
      const std::int64_t stop = std::min(end, chunkStart + kChunk);
      const std::int64_t differs =
          firstDifferenceInChunk(chunkStart, at - chunkStart, stop - chunkStart);
      if (differs >= 0) return chunkStart + differs;
      at = stop;
    }
    return -1;
  }

  // The bytes one file holds of a sector's data.
  std::int64_t held(bool inFirst, std::int64_t position, std::uint16_t size) {
    DiskImage& disk = inFirst ? first_ : second_;
    return static_cast<std::int64_t>(disk.readData(position, firstBytes_.first(size)));
  }

  Data compare(std::int64_t first, std::uint16_t firstSize, std::int64_t second,
               std::uint16_t secondSize) {
    Data data;
    data.firstHeld =
        static_cast<std::int64_t>(first_.readData(first, firstBytes_.first(firstSize)));
    data.secondHeld =
        static_cast<std::int64_t>(second_.readData(second, secondBytes_.first(secondSize)));
    const auto common = static_cast<std::size_t>(std::min(data.firstHeld, data.secondHeld));
    const std::size_t differs = firstMismatch(firstBytes_.data(), secondBytes_.data(), common);
    if (differs < common || data.firstHeld != data.secondHeld) {
      data.differsAt = static_cast<std::int64_t>(differs);
    }
    return data;
  }

 private:
  static constexpr std::int64_t kChunk = 4096;
  // The reader reads nothing past 2^31 - 1; a sector's data starts there at
  // the latest and holds at most 65,535 bytes.
  static constexpr std::int64_t kFarthestData = std::int64_t{0x7FFFFFFF} + 0xFFFF;
  static constexpr std::int64_t kStretch = 256 * kChunk;
  static constexpr std::int32_t kUnknown = -1;
  static constexpr std::int32_t kAllSame = -2;
  // Which bytes of a chunk differ, a bit each.
  using Masks = std::array<std::uint64_t, kChunk / 64>;

  // True when no byte differs in the stretch of chunks from `start`.
  bool stretchSame(std::int64_t start) {
    const auto index = static_cast<std::size_t>(start / kStretch);
    if (index >= stretches_.size()) stretches_.resize(index + 1, kUnknown);
    if (stretches_[index] == kUnknown) {
      bool same = true;
      for (std::int64_t chunk = start; same && chunk < start + kStretch; chunk += kChunk) {
        same = firstDifferenceInChunk(chunk, 0, kChunk) < 0;
      }
      stretches_[index] = same ? kAllSame : 0;
    }
    return stretches_[index] == kAllSame;
  }

  std::int64_t firstDifferenceInChunk(std::int64_t chunkStart, std::int64_t from, std::int64_t to) {
    const auto index = static_cast<std::size_t>(chunkStart / kChunk);
    // Past both files no byte is held by either.
    if (index >= slots_.size()) return -1;
    if (slots_[index] == kUnknown) slots_[index] = readChunk(chunkStart);
    if (slots_[index] == kAllSame) return -1;
    const Masks& masks = masks_[static_cast<std::size_t>(slots_[index])];
    for (std::int64_t word = from / 64; word * 64 < to; ++word) {
      std::uint64_t bits = masks[static_cast<std::size_t>(word)];
      if (word == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      if (to - word * 64 < 64) bits &= (std::uint64_t{1} << (to - word * 64)) - 1;
      if (bits != 0) return word * 64 + std::countr_zero(bits);
    }
    return -1;
  }

  std::int32_t readChunk(std::int64_t chunkStart) {
    const auto chunk = static_cast<std::size_t>(kChunk);
    const std::size_t a = first_.readData(chunkStart, firstBytes_.first(chunk));
    const std::size_t b = second_.readData(chunkStart, secondBytes_.first(chunk));
    if (a == b && std::memcmp(firstBytes_.data(), secondBytes_.data(), a) == 0) return kAllSame;
    // Some byte differs: in the bytes both hold, or one holds and the other doesn't.
    const std::size_t common = std::min(a, b);
    Masks masks{};
    const auto mark = [&](std::size_t i) { masks[i / 64] |= std::uint64_t{1} << (i % 64); };
    for (std::size_t block = 0; block < common; block += 64) {
      const std::size_t end = std::min(common, block + 64);
      if (std::memcmp(&firstBytes_[block], &secondBytes_[block], end - block) == 0) continue;
      for (std::size_t i = block; i < end; ++i) {
        if (firstBytes_[i] != secondBytes_[i]) mark(i);
      }
    }
    for (std::size_t i = common; i < std::max(a, b); ++i) mark(i);
    masks_.push_back(masks);
    return static_cast<std::int32_t>(masks_.size() - 1);
  }

  DiskImage& first_;
  DiskImage& second_;
  std::vector<std::int32_t> slots_;      // by chunk: kUnknown, kAllSame or its masks
  std::vector<std::int32_t> stretches_;  // by stretch: kUnknown, kAllSame or 0 where some differ
  std::vector<Masks> masks_;
  // Room for the longest data a sector header can give, left uncleared: only
  // what a read delivers is compared.
  static constexpr std::size_t kRoom = 0x10000;
  std::unique_ptr<std::uint8_t[]> firstRoom_{new std::uint8_t[kRoom]};
  std::unique_ptr<std::uint8_t[]> secondRoom_{new std::uint8_t[kRoom]};
  std::span<std::uint8_t, kRoom> firstBytes_{firstRoom_.get(), kRoom};
  std::span<std::uint8_t, kRoom> secondBytes_{secondRoom_.get(), kRoom};
};

// ---- sectors by ID ----

std::uint8_t headerFields(const SectorHeader& a, const SectorHeader& b) {
  const auto bit = [](SectorField field, bool differs) {
    return differs ? 1u << static_cast<unsigned>(field) : 0u;
  };
  return static_cast<std::uint8_t>(bit(SectorField::dataSize, a.dataSize() != b.dataSize()) |
                                   bit(SectorField::status, a.status() != b.status()) |
                                   bit(SectorField::deleted, a.deletedMark() != b.deletedMark()) |
                                   bit(SectorField::density, a.density() != b.density()));
}

// One track of both dumps, and its difference as listed so far.
struct TrackPair {
  const TrackRuns& first;
  const TrackRuns& second;
  DataComparer& data;
  TrackDifference& out;

  const TrackRuns& of(Side side) const { return side == Side::first ? first : second; }
  bool listFull() const { return out.sectors.size() >= kMaxListedSectors; }
  void add(SectorDifference d) {
    ++out.sectorCount;
    if (!listFull()) out.sectors.push_back(std::move(d));
  }
};

SectorDifference sectorDifference(Side side, const SectorHeader& header, std::int64_t occurrence) {
  SectorDifference d;
  d.id = {header.c(), header.h(), header.r(), header.n()};
  d.occurrence = occurrence;
  d.in = side;
  return d;
}

// The i-th sector of the first dump's run a and the j-th of the second's run
// b, whose headers differ in `fields`, as a difference; how its data differs
// where it is listed.
void addPair(TrackPair& track, std::size_t a, std::int32_t i, std::size_t b, std::int32_t j,
             std::uint8_t fields, std::int64_t occurrence) {
  const SectorRun& x = track.first.runs()[a];
  const SectorRun& y = track.second.runs()[b];
  SectorDifference d = sectorDifference(Side::both, x.header, occurrence);
  d.first = x.header;
  d.second = y.header;
  d.firstPlace = track.first.placeOf(a, i);
  d.secondPlace = track.second.placeOf(b, j);
  d.fields = fields;
  if (!track.listFull()) {
    const DataComparer::Data data =
        track.data.compare(x.dataOf(i), x.header.dataSize(), y.dataOf(j), y.header.dataSize());
    d.firstHeld = data.firstHeld;
    d.secondHeld = data.secondHeld;
    d.dataDiffersAt = data.differsAt;
    if (data.differsAt >= 0) d.fields |= 1u << static_cast<unsigned>(SectorField::data);
  }
  track.add(std::move(d));
}

// A stretch both dumps hold: the pairs that differ.
void pairSectors(TrackPair& track, const PairedStretch& stretch, HeldAt inFirst, HeldAt inSecond) {
  const auto aRun = static_cast<std::size_t>(inFirst.run);
  const auto bRun = static_cast<std::size_t>(inSecond.run);
  const SectorRun& a = track.first.runs()[aRun];
  const SectorRun& b = track.second.runs()[bRun];
  const std::uint8_t fields = headerFields(a.header, b.header);
  const std::uint16_t aSize = a.header.dataSize();
  // Like sectors at the same places in both files: only the places where the
  // files differ are looked at, each inside a sector's data or between two.
  const std::int64_t aStart = a.dataOf(inFirst.from);
  if (fields == 0 && aStart == b.dataOf(inSecond.from) && a.stride() == b.stride()) {
    const std::int64_t end = a.dataOf(inFirst.from + stretch.length - 1) + aSize;
    for (std::int64_t at = aStart; (at = track.data.firstDifference(at, end)) >= 0;) {
      const auto i = static_cast<std::int32_t>((at - aStart) / a.stride());
      if ((at - aStart) % a.stride() < aSize) {
        addPair(track, aRun, inFirst.from + i, bRun, inSecond.from + i, 0, stretch.occurrence + i);
      }
      at = a.dataOf(inFirst.from + i + 1);
    }
    return;
  }
  for (std::int32_t i = 0; i < stretch.length; ++i) {
    // Past the listing, sectors whose headers differ are only counted.
    if (fields != 0 && track.listFull()) {
      track.out.sectorCount += stretch.length - i;
      return;
    }
    if (fields == 0 && track.data.same(a.dataOf(inFirst.from + i), aSize,
                                       b.dataOf(inSecond.from + i), b.header.dataSize())) {
      continue;
    }
    addPair(track, aRun, inFirst.from + i, bRun, inSecond.from + i, fields, stretch.occurrence + i);
  }
}

// A stretch only one dump holds.
void onlyIn(TrackPair& track, Side side, const PairedStretch& stretch, HeldAt at) {
  const TrackRuns& walk = track.of(side);
  const auto r = static_cast<std::size_t>(at.run);
  const SectorRun& run = walk.runs()[r];
  const std::size_t room = kMaxListedSectors - track.out.sectors.size();
  const auto listed =
      static_cast<std::int32_t>(std::min(room, static_cast<std::size_t>(stretch.length)));
  for (std::int32_t i = 0; i < listed; ++i) {
    SectorDifference d = sectorDifference(side, run.header, stretch.occurrence + i);
    const std::int64_t held =
        track.data.held(side == Side::first, run.dataOf(at.from + i), run.header.dataSize());
    const std::int64_t place = walk.placeOf(r, at.from + i);
    if (side == Side::first) {
      d.first = run.header;
      d.firstHeld = held;
      d.firstPlace = place;
    } else {
      d.second = run.header;
      d.secondHeld = held;
      d.secondPlace = place;
    }
    track.add(std::move(d));
  }
  track.out.sectorCount += stretch.length - listed;
}

// Lists the differences of a track both dumps' walks were paired on: the
// first dump's sectors in its stored order, then those only the second holds
// in its own.
void compareTrack(const TrackPairing& pairing, TrackPair track) {
  track.out.firstHolds = track.first.sectorCount();
  track.out.secondHolds = track.second.sectorCount();
  const auto stretches = pairing.stretches();
  // The partners must come in the second dump's stored order too. Within a
  // run they always do: its sectors share an ID, which pairs in order.
  std::int32_t lastRun = -1;
  for (const std::uint32_t s : pairing.inOrderOf(0)) {
    const HeldAt inFirst = pairing.heldAt(s, 0);
    const HeldAt inSecond = pairing.heldAt(s, 1);
    if (!inSecond.holds()) {
      onlyIn(track, Side::first, stretches[s], inFirst);
      continue;
    }
    if (inSecond.run < lastRun) track.out.reordered = true;
    lastRun = inSecond.run;
    pairSectors(track, stretches[s], inFirst, inSecond);
  }
  for (const std::uint32_t s : pairing.inOrderOf(1)) {
    if (!pairing.heldAt(s, 0).holds())
      onlyIn(track, Side::second, stretches[s], pairing.heldAt(s, 1));
  }
}

// ---- images ----

// The walks of one track in each dump and their pairing, their room made once.
struct TrackRoom {
  TrackRuns first, second;
  TrackPairing pairing;
};

void compareHeaders(ImageDifference& image) {
  for (std::size_t f = 0; f < kHeaderFields; ++f) {
    const auto field = static_cast<HeaderField>(f);
    if (differs(image.first, image.second, field)) image.header.push_back(field);
  }
}

// Image k of both dumps, selected in each.
ImageDifference compareImage(std::int32_t k, DiskImage& first, DiskImage& second,
                             DataComparer& data, TrackRoom& room) {
  ImageDifference image;
  image.position = k + 1;
  image.first = headerOf(first);
  image.second = headerOf(second);
  image.oneSided = isOneSided(image.first.media);
  compareHeaders(image);
  for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
    const bool inFirst = first.hasTrack(t);
    const bool inSecond = second.hasTrack(t);
    if (!inFirst && !inSecond) continue;
    TrackDifference track;
    track.index = t;
    // A track only one dump holds is compared with one that holds nothing.
    room.first.list(inFirst ? &first : nullptr, t);
    room.second.list(inSecond ? &second : nullptr, t);
    track.in = !inSecond ? Side::first : !inFirst ? Side::second : Side::both;
    const std::array<const TrackRuns*, 2> walks{&room.first, &room.second};
    room.pairing.pair(walks);
    compareTrack(room.pairing, {room.first, room.second, data, track});
    if (track.sectorCount == 0 && !track.reordered && track.in == Side::both) continue;
    image.tracks.push_back(std::move(track));
  }
  return image;
}

// An image only one dump holds, selected in it.
ImageDifference imageOnlyIn(Side side, std::int32_t k, const DiskImage& disk) {
  ImageDifference image;
  image.position = k + 1;
  image.in = side;
  (side == Side::first ? image.first : image.second) = headerOf(disk);
  return image;
}

// ---- the files a cutter writes ----

// The file a cutter writes of the cut, where it writes one.
const ImageCut* written(const std::vector<ImageCut>& cuts, const Cut& cut) {
  const auto it = std::find_if(cuts.begin(), cuts.end(), [&](const ImageCut& c) {
    return c.outcome.cut == &cut && c.outcome.written();
  });
  return it == cuts.end() ? nullptr : &*it;
}

// The sectors of the cut's run whose bytes in the two files differ.
std::vector<RunPosition> differingSectors(const Cut& cut, const std::vector<std::uint8_t>& a,
                                          const std::vector<std::uint8_t>& b,
                                          const DiskImage& disk) {
  std::vector<RunPosition> sectors;
  const std::int64_t sectorLength = sectorBytes(cut.n);
  for (const RunSector& sector : runSectors(cut, disk, cut.skip + cut.length)) {
    // The sector's bytes that the file holds.
    const std::int64_t from = std::max<std::int64_t>(sector.start - cut.skip, 0);
    const std::int64_t to =
        std::min<std::int64_t>(sector.start + sectorLength - cut.skip, cut.length);
    if (from < to && !std::equal(a.begin() + from, a.begin() + to, b.begin() + from)) {
      sectors.push_back(sector.at);
    }
  }
  return sectors;
}

std::vector<CutDifference> compareCuts(DiskImage& first, DiskImage& second, Cutter cutter) {
  const std::vector<ImageCut> a = explainCutter(first, cutter);
  const std::vector<ImageCut> b = explainCutter(second, cutter);
  std::vector<CutDifference> cuts;
  const auto compare = [&](std::span<const Cut> table) {
    for (const Cut& cut : table) {
      const ImageCut* inFirst = written(a, cut);
      const ImageCut* inSecond = written(b, cut);
      if (inFirst == nullptr && inSecond == nullptr) continue;
      CutDifference d;
      d.cut = &cut;
      d.in = inSecond == nullptr ? Side::first : inFirst == nullptr ? Side::second : Side::both;
      if (inFirst != nullptr) d.firstImage = inFirst->image;
      if (inSecond != nullptr) d.secondImage = inSecond->image;
      // Its sectors are named as the tracks of the image it is cut from.
      DiskImage& from = inFirst != nullptr ? first : second;
      from.selectImage(inFirst != nullptr ? inFirst->image : inSecond->image);
      d.oneSided = isOneSided(from.mediaType());
      if (d.in == Side::both) {
        d.sectors = differingSectors(cut, inFirst->outcome.bytes, inSecond->outcome.bytes, first);
      }
      cuts.push_back(std::move(d));
    }
  };
  if (cutter == Cutter::marlrip) {
    compare(kMarlripCuts);
  } else {
    for (const DiskKind& kind : kDiskKinds) compare(kind.cuts);
  }
  return cuts;
}

}  // namespace

Comparison compareDumps(DiskImage& first, DiskImage& second, std::optional<Cutter> cutter) {
  Comparison comparison;
  DataComparer data(first, second);
  TrackRoom room;
  // Every track of every image of each in few passes: the walks below then
  // take their headers from the reader's memory.
  first.walkEveryTrack();
  second.walkEveryTrack();
  const std::int32_t images = std::max(first.imageCount(), second.imageCount());
  for (std::int32_t k = 0; k < images; ++k) {
    // An image whose header can no longer be read is one the dump doesn't hold.
    const bool inFirst = first.selectImage(k);
    const bool inSecond = second.selectImage(k);
    ImageDifference image;
    if (inFirst && inSecond) {
      image = compareImage(k, first, second, data, room);
      if (image.header.empty() && image.tracks.empty()) continue;
    } else if (inFirst || inSecond) {
      image = inFirst ? imageOnlyIn(Side::first, k, first) : imageOnlyIn(Side::second, k, second);
    } else {
      continue;
    }
    comparison.images.push_back(std::move(image));
  }
  if (cutter) comparison.cuts = compareCuts(first, second, *cutter);
  first.selectImage(-1);
  second.selectImage(-1);
  return comparison;
}

HeaderValues headerOf(const DiskImage& disk) {
  return {disk.diskName(), disk.mediaType(), disk.writeProtect(), disk.imageSize()};
}

bool differs(const HeaderValues& a, const HeaderValues& b, HeaderField field) {
  switch (field) {
    case HeaderField::name:
      return a.name != b.name;
    case HeaderField::media:
      return a.media != b.media;
    case HeaderField::writeProtect:
      return a.writeProtect != b.writeProtect;
    case HeaderField::diskSize:
      return a.diskSize != b.diskSize;
  }
  return false;
}

const char* sideWord(Side side) {
  static constexpr const char* kWords[] = {"both", "first", "second"};
  return kWords[static_cast<std::size_t>(side)];
}

const char* fieldWord(SectorField field) {
  static constexpr const char* kWords[] = {"dataSize", "data", "status", "deleted", "density"};
  static_assert(std::size(kWords) == kSectorFields);
  return kWords[static_cast<std::size_t>(field)];
}

const char* fieldWord(HeaderField field) {
  static constexpr const char* kWords[] = {"name", "media", "writeProtect", "diskSize"};
  static_assert(std::size(kWords) == kHeaderFields);
  return kWords[static_cast<std::size_t>(field)];
}

std::int64_t ImageDifference::sectorCount() const {
  std::int64_t count = 0;
  for (const TrackDifference& t : tracks) count += t.sectorCount;
  return count;
}

std::int64_t Comparison::sectorCount() const {
  std::int64_t count = 0;
  for (const ImageDifference& image : images) count += image.sectorCount();
  return count;
}

std::int64_t Comparison::trackCount() const {
  std::int64_t count = 0;
  for (const ImageDifference& image : images)
    count += static_cast<std::int64_t>(image.tracks.size());
  return count;
}

bool Comparison::same() const {
  return images.empty() &&
         std::all_of(cuts.begin(), cuts.end(), [](const CutDifference& c) { return c.same(); });
}

}  // namespace dumps
