// Differential fuzz target: the input is the bytes of a D88 file. The reader
// and the plain model (plain_reader.h) read it side by side, and every result
// and every byte written must agree: every selection, and for every track of
// the images compared (four at most, see imagesCompared) the ID listing,
// readSector for every ID the track holds and for the cutters' IDs, and runs
// from each of them, each with where and why it stopped. Each operation is
// made three ways, each by a reader of its own:
//  - alone, in order, with no pass before it (a track an image doesn't hold,
//    which is refused before anything is read, only so);
//  - after the passes that walk ahead for it (the runs of its track, every
//    track of its image, a sector in every image), whose listings are
//    compared too;
//  - in an order drawn from the input, passes and all.
// The memory the reader keeps of what it read must change no result, in any
// order. The reader is built with a tiny window and memory (256 bytes, 16
// runs of headers), so that small inputs cross the window's edges and fill
// the memory. The sector range and the sizes come from the input's last
// bytes; every destination starts filled with one pattern, so bytes that an
// operation must leave alone are compared too.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include "diskimage/diskimage.h"
#include "tests/fuzz/input_file.h"
#include "tests/fuzz/plain_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Id = std::array<std::int32_t, 4>;

constexpr std::uint8_t kFill = 0xCC;

// Two destinations, one for the reader and one for the model, large enough for
// every operation below.
constexpr std::size_t kDestSize = 12 * 256 + 1;
std::array<std::uint8_t, kDestSize> readerDest;
std::array<std::uint8_t, kDestSize> modelDest;

// The first `size` bytes of both destinations, filled with one pattern; the
// byte behind them too, to show any write past what was asked.
std::pair<std::span<std::uint8_t>, std::span<std::uint8_t>> destinations(std::size_t size) {
  std::fill_n(readerDest.begin(), size + 1, kFill);
  std::fill_n(modelDest.begin(), size + 1, kFill);
  return {std::span(readerDest).first(size), std::span(modelDest).first(size)};
}

bool sameDestinations(std::size_t size) {
  return std::equal(readerDest.begin(), readerDest.begin() + static_cast<std::ptrdiff_t>(size) + 1,
                    modelDest.begin());
}

// More IDs than a track of a fuzz input (at most 4 KiB, 16 bytes a header) holds.
constexpr std::int32_t kListBudget = 4 * 256;
constexpr std::size_t kIdsTried = 8;

enum class Way { alone, afterPasses, shuffled };
constexpr const char* kWayNames[] = {"alone", "after its passes", "in another order"};

[[noreturn]] void disagree(const char* what, Way way, std::int32_t image, std::int32_t track) {
  std::fprintf(stderr, "reader and model disagree: %s (image %d, track %d, read %s)\n", what, image,
               track, kWayNames[static_cast<int>(way)]);
  __builtin_trap();
}

// Parameters drawn from the input's last bytes, so that the fuzzer steers
// them, and a hash of all of it for what is drawn at random.
struct Knobs {
  std::int32_t firstSector = 1, lastSector = 16, oddSize = 100, runSectors = 20;
  std::uint32_t hash = 2166136261u;
  explicit Knobs(std::span<const std::uint8_t> input) {
    auto at = [&](std::size_t fromEnd) -> std::int32_t {
      return input.size() > fromEnd ? input[input.size() - 1 - fromEnd] : 0;
    };
    firstSector = at(0) % 20;
    lastSector = at(1) % 20;
    oddSize = at(2) * 3;
    runSectors = 1 + at(3) % 12;
    // FNV-1a: what is drawn depends on the input's bytes alone.
    for (const std::uint8_t b : input) hash = (hash ^ b) * 16777619u;
  }
};

// A KiB can list 64 images, and comparing every track of each made such an
// input take half a second. The images between the first two and the last are
// read alike, so one drawn from the input stands for them; the passes over
// every image still select and read each of them.
constexpr std::int32_t kImagesCompared = 4;

std::vector<std::int32_t> imagesCompared(std::int32_t count, std::uint32_t hash) {
  if (count <= kImagesCompared) {
    std::vector<std::int32_t> all(static_cast<std::size_t>(count));
    std::iota(all.begin(), all.end(), 0);
    return all;
  }
  const auto between = static_cast<std::int32_t>(hash % static_cast<std::uint32_t>(count - 3));
  return {0, 1, 2 + between, count - 1};
}

// One thing asked of the reader and of the model: an operation, compared,
// or a pass, which only the reader makes.
struct Op {
  enum class Kind { listing, sector, run, passRuns, passTracks, passImages };
  Kind kind;
  std::int32_t image;  // selected first; the image count stands for a refused selection
  std::int32_t track;
  Id id{};
  std::int32_t size = 0;  // the budget, size or total asked
  std::vector<RunStart> runs{};
  // A look at a track the image doesn't hold: refused before anything is
  // read or remembered, so that one way of making it is enough.
  bool refused = false;
  bool isPass() const { return kind >= Kind::passRuns; }
};

// The operations for an input, in order, each pass just before the
// operations it walks ahead for, in blocks: the operations on one image, or a
// pass over every image with the reads after it.
class Plan {
 public:
  Plan(model::PlainReader model, const Knobs& knobs) : model_(std::move(model)), knobs_(knobs) {
    // quenrip's signature sector, and the first IDs of the first tracks, in
    // every image at once.
    constexpr std::size_t kIdsPassed = 4;
    imagesPass(0, {0, 0, 4, 1});
    model_.selectImage(0);
    for (std::int32_t t = -1; t <= 2; ++t) {
      const std::vector<Id> ids = idsToTry(t);
      for (std::size_t i = 0; i < std::min(ids.size(), kIdsPassed); ++i) imagesPass(t, ids[i]);
    }
    std::int32_t previous = -1;
    for (const std::int32_t k : imagesCompared(model_.imageCount(), knobs.hash)) {
      // An image listed again at the same place (a disk size of 0) holds the same tracks.
      if (previous >= 0 && model_.imageOffset(k) == model_.imageOffset(previous)) continue;
      previous = k;
      blocks_.push_back({{Op::Kind::passTracks, k, -1}});
      model_.selectImage(k);
      for (std::int32_t t = -1; t <= DiskImage::kTrackCount; ++t) track(k, t);
    }
    // After a refused selection, nothing is found.
    blocks_.emplace_back();
    model_.selectImage(model_.imageCount());
    for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) track(model_.imageCount(), t);
  }

  const std::vector<std::vector<Op>>& blocks() const { return blocks_; }

 private:
  // The IDs the track of the model's selected image holds, the cutters' ID
  // for the track, and the same with R one past the sector range.
  std::vector<Id> idsToTry(std::int32_t t) const {
    std::vector<Id> ids{{t / 2, t % 2, 1, 1}, {t / 2, t % 2, knobs_.lastSector + 1, 1}};
    if (!model_.hasTrack(t)) return ids;
    for (const auto& id : model_.walkIds(t, kIdsTried)) {
      const Id wanted{id[0], id[1], id[2], id[3]};
      if (std::find(ids.begin(), ids.end(), wanted) == ids.end()) ids.push_back(wanted);
    }
    return ids;
  }

  void imagesPass(std::int32_t t, const Id& id) {
    blocks_.push_back({{Op::Kind::passImages, 0, t, id}});
    for (std::int32_t k = 0; k < model_.imageCount(); ++k) {
      blocks_.back().push_back({Op::Kind::sector, k, t, id, 256});
    }
  }

  // The operations on a track of image k, selected in the model.
  void track(std::int32_t k, std::int32_t t) {
    std::vector<Op>& ops = blocks_.back();
    if (!model_.hasTrack(t)) {
      // A track the image doesn't hold gives nothing: one look of each kind.
      const Id cutters{t / 2, t % 2, 1, 1};
      ops.push_back({Op::Kind::listing, k, t, {}, 8, {}, true});
      ops.push_back({Op::Kind::sector, k, t, cutters, 256, {}, true});
      ops.push_back({Op::Kind::run, k, t, cutters, 512, {}, true});
      return;
    }
    const std::size_t pass = ops.size();
    ops.push_back({Op::Kind::passRuns, k, t});
    ops.push_back({Op::Kind::listing, k, t, {}, kListBudget});
    ops.push_back({Op::Kind::listing, k, t, {}, 6});
    for (const Id& id : idsToTry(t)) {
      ops.push_back({Op::Kind::sector, k, t, id, 256});
      ops.push_back({Op::Kind::sector, k, t, id, knobs_.oddSize});
      // A last chunk shorter than a sector, where the size code allows one.
      const std::int32_t total =
          id[3] >= 0 && id[3] <= 1 ? knobs_.runSectors * (128 << id[3]) - 1 : 512;
      ops.push_back({Op::Kind::run, k, t, id, total});
      ops[pass].runs.push_back({t, id[0], id[1], id[2], id[3], total});
    }
  }

  model::PlainReader model_;
  const Knobs& knobs_;
  std::vector<std::vector<Op>> blocks_;
};

class Comparison {
 public:
  Comparison(DiskImage& reader, model::PlainReader& model, Way way)
      : reader_(reader), model_(model), way_(way) {}

  void make(const Op& op) {
    if (op.kind != Op::Kind::passImages && op.image != selected_) select(op.image);
    switch (op.kind) {
      case Op::Kind::listing:
        listing(op);
        break;
      case Op::Kind::sector:
        sector(op);
        break;
      case Op::Kind::run:
        run(op);
        break;
      case Op::Kind::passRuns:
        reader_.findRunsTogether(op.runs);
        break;
      case Op::Kind::passTracks:
        everyTrack(op.image);
        break;
      case Op::Kind::passImages:
        reader_.findSectorInEachImage(op.track, op.id[0], op.id[1], op.id[2], op.id[3]);
        break;
    }
  }

 private:
  void check(bool same, const char* what, std::int32_t image, std::int32_t track) const {
    if (!same) disagree(what, way_, image, track);
  }

  void select(std::int32_t k) {
    selected_ = k;
    check(reader_.selectImage(k) == model_.selectImage(k), "selectImage", k, -1);
    check(reader_.currentImage() == model_.currentImage(), "currentImage", k, -1);
    check(reader_.mediaType() == model_.mediaType(), "mediaType", k, -1);
    check(reader_.imageSize() == model_.imageSize(), "imageSize", k, -1);
    check(model_.diskName() == reader_.diskName(), "diskName", k, -1);
  }

  // Makes the same call on the reader and on the model, each with its own
  // destination of `size` bytes; results and every byte must agree.
  template <typename Call>
  void same(const char* what, const Op& op, Call call) {
    const auto [a, b] = destinations(static_cast<std::size_t>(op.size));
    check(call(reader_, a) == call(model_, b) && sameDestinations(a.size()), what, op.image,
          op.track);
  }

  void listing(const Op& op) {
    check(reader_.hasTrack(op.track) == model_.hasTrack(op.track), "hasTrack", op.image, op.track);
    same("listSectorIds", op, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.listSectorIds(op.track, dest, op.size);
    });
    runs(op);
  }

  // The walk as runs of like sectors: sector by sector, the model's walk,
  // each with its data where the model finds it; the data of the first and
  // the last read as the model reads it.
  void runs(const Op& op) {
    static std::array<SectorRun, DiskImage::kMaxWalkHeaders> listed;
    const auto count = static_cast<std::size_t>(reader_.listSectorRuns(op.track, listed));
    const std::vector<std::int64_t> positions = model_.hasTrack(op.track)
                                                    ? model_.walkDataPositions(op.track)
                                                    : std::vector<std::int64_t>{};
    std::size_t i = 0;
    bool agree = true;
    for (std::size_t run = 0; agree && run < count; ++run) {
      for (std::int32_t s = 0; agree && s < listed[run].count; ++s, ++i) {
        agree = i < positions.size() && listed[run].dataOf(s) == positions[i];
      }
    }
    check(agree && i == positions.size(), "listSectorRuns", op.image, op.track);
    for (const std::size_t at : {std::size_t{0}, positions.size() - 1}) {
      if (at >= positions.size()) continue;
      same("readData", op, [&](auto& from, std::span<std::uint8_t> dest) {
        return from.readData(positions[at], dest);
      });
    }
  }

  void sector(const Op& op) {
    const Id& id = op.id;
    same("readSector", op, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.readSector(op.track, id[0], id[1], id[2], id[3], dest, op.size);
    });
    check(reader_.lastStop() == model_.lastStop(), "readSector's stop", op.image, op.track);
  }

  void run(const Op& op) {
    const Id& id = op.id;
    same("readSectors", op, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.readSectors(op.track, id[0], id[1], id[2], id[3], dest, op.size);
    });
    check(reader_.lastStop() == model_.lastStop(), "readSectors' stop", op.image, op.track);
  }

  // Every track of the selected image listed in one pass: each as the model's
  // own walk lists it.
  void everyTrack(std::int32_t k) {
    // The walks of every track of every image first: nothing they read may
    // change a result.
    reader_.walkEveryTrack();
    constexpr std::size_t kPerTrack = kListBudget / 4;
    static std::array<SectorHeader, kPerTrack * DiskImage::kTrackCount> headers;
    std::array<std::int32_t, DiskImage::kTrackCount> counts{};
    reader_.listSectorHeadersOfEachTrack(headers, kPerTrack, counts);
    for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
      const auto walked = model_.hasTrack(t) ? model_.walkIds(t, kPerTrack)
                                             : std::vector<std::array<std::uint8_t, 4>>{};
      bool same = walked.size() == static_cast<std::size_t>(counts[static_cast<std::size_t>(t)]);
      for (std::size_t i = 0; same && i < walked.size(); ++i) {
        const SectorHeader& header = headers[static_cast<std::size_t>(t) * kPerTrack + i];
        same = std::equal(walked[i].begin(), walked[i].end(), header.bytes.begin());
      }
      check(same, "a track listed in one pass", k, t);
    }
  }

  DiskImage& reader_;
  model::PlainReader& model_;
  Way way_;
  std::int32_t selected_ = -1;
};

// The ops as the way makes them: in the shuffled way, the blocks and the
// operations in each in an order drawn from the input.
std::vector<const Op*> opsFor(Way way, const std::vector<std::vector<Op>>& blocks,
                              std::uint32_t hash) {
  std::vector<const std::vector<Op>*> order;
  for (const std::vector<Op>& block : blocks) order.push_back(&block);
  std::mt19937 random(hash);
  if (way == Way::shuffled) std::shuffle(order.begin(), order.end(), random);
  std::vector<const Op*> ops;
  for (const std::vector<Op>* block : order) {
    const std::size_t first = ops.size();
    for (const Op& op : *block) {
      if (way == Way::alone ? !op.isPass() : !op.refused) ops.push_back(&op);
    }
    if (way == Way::shuffled)
      std::shuffle(ops.begin() + static_cast<std::ptrdiff_t>(first), ops.end(), random);
  }
  return ops;
}

void compare(const char* path, std::span<const std::uint8_t> input) {
  const Knobs knobs(input);
  const model::PlainReader opened(Bytes(input.begin(), input.end()));
  const Plan plan(opened, knobs);
  // A reader for each way, the same for every input: opening the next file
  // must leave nothing of the one before.
  static std::array<DiskImage, 3> readers;
  for (const Way way : {Way::alone, Way::afterPasses, Way::shuffled}) {
    DiskImage& reader = readers[static_cast<std::size_t>(way)];
    if (!reader.open(path)) return;
    model::PlainReader model = opened;
    if (reader.imageCount() != model.imageCount()) disagree("imageCount", way, -1, -1);
    reader.setSectorRange(knobs.firstSector, knobs.lastSector);
    model.setSectorRange(knobs.firstSector, knobs.lastSector);
    Comparison comparison(reader, model, way);
    for (const Op* op : opsFor(way, plan.blocks(), knobs.hash)) comparison.make(*op);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (const char* path = fuzz::writeInputFile(input)) compare(path, input);
  fuzz::removeInputFile();
  return 0;
}
