// Differential fuzz target: the input is the bytes of a D88 file. The reader
// and the plain model (plain_reader.h) read it side by side, and every result
// and every byte written must agree: the listing and every selection, and for
// every image and every track the ID listing, readSector for every ID the
// track holds and for the cutters' IDs, and runs from each of them, each
// with where and why it stopped. The sector range and the sizes come from the input's last bytes;
// every destination starts filled with one pattern, so bytes that an operation must leave alone are
// compared too.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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

// More IDs than a track of a fuzz input (a few KiB) holds.
constexpr std::int32_t kListBudget = 4 * 512;
constexpr std::size_t kIdsTried = 8;

[[noreturn]] void disagree(const char* what, std::int32_t image, std::int32_t track) {
  std::fprintf(stderr, "reader and model disagree: %s (image %d, track %d)\n", what, image, track);
  __builtin_trap();
}

void check(bool same, const char* what, std::int32_t image = -1, std::int32_t track = -1) {
  if (!same) disagree(what, image, track);
}

// Parameters drawn from the input's last bytes, so that the fuzzer steers them.
struct Knobs {
  std::int32_t firstSector = 1, lastSector = 16, oddSize = 100, runSectors = 20;
  explicit Knobs(std::span<const std::uint8_t> input) {
    auto at = [&](std::size_t fromEnd) -> std::int32_t {
      return input.size() > fromEnd ? input[input.size() - 1 - fromEnd] : 0;
    };
    firstSector = at(0) % 20;
    lastSector = at(1) % 20;
    oddSize = at(2) * 3;
    runSectors = 1 + at(3) % 12;
  }
};

class Comparison {
 public:
  Comparison(DiskImage& reader, model::PlainReader& model, const Knobs& knobs)
      : reader_(reader), model_(model), knobs_(knobs) {}

  void selection(std::int32_t k) {
    check(reader_.selectImage(k) == model_.selectImage(k), "selectImage", k);
    check(reader_.currentImage() == model_.currentImage(), "currentImage", k);
    check(reader_.mediaType() == model_.mediaType(), "mediaType", k);
    check(reader_.imageSize() == model_.imageSize(), "imageSize", k);
    check(model_.diskName() == reader_.diskName(), "diskName", k);
  }

  void track(std::int32_t k, std::int32_t t) {
    check(reader_.hasTrack(t) == model_.hasTrack(t), "hasTrack", k, t);
    if (!model_.hasTrack(t)) {
      // A track the image doesn't hold gives nothing: one look of each kind.
      const Id cutters{t / 2, t % 2, 1, 1};
      listing(k, t, 8);
      sector(k, t, cutters, 256);
      run(k, t, cutters, 512);
      return;
    }
    listing(k, t, kListBudget);
    listing(k, t, 6);
    std::vector<RunStart> runs;
    for (const Id& id : idsToTry(t)) {
      sector(k, t, id, 256);
      sector(k, t, id, knobs_.oddSize);
      // A last chunk shorter than a sector, where the size code allows one.
      const std::int32_t total =
          id[3] >= 0 && id[3] <= 1 ? knobs_.runSectors * (128 << id[3]) - 1 : 512;
      run(k, t, id, total);
      runs.push_back({t, id[0], id[1], id[2], id[3], total});
    }
    // The same runs again, their tracks walked together first.
    reader_.findRunsTogether(runs);
    for (const RunStart& r : runs) run(k, t, {r.c, r.h, r.r, r.n}, r.total);
  }

  // The IDs the track holds, the cutters' ID for the track, and the same with
  // R one past the sector range.
  std::vector<Id> idsToTry(std::int32_t t) const {
    std::vector<Id> ids{{t / 2, t % 2, 1, 1}, {t / 2, t % 2, knobs_.lastSector + 1, 1}};
    for (const auto& id : model_.walkIds(t, kIdsTried)) {
      const Id wanted{id[0], id[1], id[2], id[3]};
      if (std::find(ids.begin(), ids.end(), wanted) == ids.end()) ids.push_back(wanted);
    }
    return ids;
  }

  // Every track of the selected image listed in one pass: each as the model's
  // own walk lists it.
  void everyTrack(std::int32_t k) {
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

  // One sector looked for in every image in one pass: each image must read it
  // as the model's own walk finds it, and the watcher must see the IDs of
  // that walk, up to the sector where it was found.
  void everyImage(std::int32_t t, const Id& id) {
    struct Recorder : WalkWatcher {
      void visit(std::int32_t image, const SectorHeader& header) override {
        ids[static_cast<std::size_t>(image)].push_back(
            {header.bytes[0], header.bytes[1], header.bytes[2], header.bytes[3]});
      }
      std::array<std::vector<std::array<std::uint8_t, 4>>, DiskImage::kMaxImages> ids;
    } recorder;
    reader_.findSectorInEachImage(t, id[0], id[1], id[2], id[3], &recorder);
    for (std::int32_t k = 0; k < model_.imageCount(); ++k) {
      selection(k);
      sector(k, t, id, 256);
      auto walked = model_.hasTrack(t) ? model_.walkIds(t, DiskImage::kMaxWalkHeaders)
                                       : std::vector<std::array<std::uint8_t, 4>>{};
      const auto found =
          std::find(walked.begin(), walked.end(),
                    std::array<std::uint8_t, 4>{
                        static_cast<std::uint8_t>(id[0]), static_cast<std::uint8_t>(id[1]),
                        static_cast<std::uint8_t>(id[2]), static_cast<std::uint8_t>(id[3])});
      if (found != walked.end()) walked.erase(found + 1, walked.end());
      check(recorder.ids[static_cast<std::size_t>(k)] == walked, "a watched walk", k, t);
    }
  }

 private:
  // Makes the same call on the reader and on the model, each with its own
  // destination of `size` bytes; results and every byte must agree.
  template <typename Call>
  void same(const char* what, std::int32_t k, std::int32_t t, std::int32_t size, Call call) {
    const auto [a, b] = destinations(static_cast<std::size_t>(size));
    check(call(reader_, a) == call(model_, b) && sameDestinations(a.size()), what, k, t);
  }

  void listing(std::int32_t k, std::int32_t t, std::int32_t budget) {
    same("listSectorIds", k, t, budget, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.listSectorIds(t, dest, budget);
    });
  }

  void sector(std::int32_t k, std::int32_t t, const Id& id, std::int32_t size) {
    same("readSector", k, t, size, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.readSector(t, id[0], id[1], id[2], id[3], dest, size);
    });
    check(reader_.lastStop() == model_.lastStop(), "readSector's stop", k, t);
  }

  void run(std::int32_t k, std::int32_t t, const Id& id, std::int32_t total) {
    same("readSectors", k, t, total, [&](auto& from, std::span<std::uint8_t> dest) {
      return from.readSectors(t, id[0], id[1], id[2], id[3], dest, total);
    });
    check(reader_.lastStop() == model_.lastStop(), "readSectors' stop", k, t);
  }

  DiskImage& reader_;
  model::PlainReader& model_;
  const Knobs& knobs_;
};

void compare(const char* path, std::span<const std::uint8_t> input) {
  // One reader for every input: opening the next file must leave nothing of
  // the one before.
  static DiskImage reader;
  if (!reader.open(path)) return;
  model::PlainReader model(Bytes(input.begin(), input.end()));
  const Knobs knobs(input);
  check(reader.imageCount() == model.imageCount(), "imageCount");
  reader.setSectorRange(knobs.firstSector, knobs.lastSector);
  model.setSectorRange(knobs.firstSector, knobs.lastSector);

  Comparison comparison(reader, model, knobs);
  for (std::int32_t k = 0; k < model.imageCount(); ++k) {
    comparison.selection(k);
    // An image listed again at the same place (a disk size of 0) holds the same tracks.
    if (k > 0 && model.imageOffset(k) == model.imageOffset(k - 1)) continue;
    for (std::int32_t t = -1; t <= DiskImage::kTrackCount; ++t) comparison.track(k, t);
    comparison.everyTrack(k);
  }
  // Backwards over the tracks of the first image, then after a refused
  // selection: no operation may depend on what the one before it read.
  comparison.selection(0);
  for (std::int32_t t = DiskImage::kLastTrack; t >= 0; --t) comparison.track(0, t);
  comparison.selection(model.imageCount());
  for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) comparison.track(-1, t);
  // quenrip's signature sector, and the first tracks' IDs, in every image at once.
  comparison.everyImage(0, {0, 0, 4, 1});
  for (std::int32_t t = -1; t <= 2; ++t) {
    comparison.selection(0);
    for (const Id& id : comparison.idsToTry(t)) comparison.everyImage(t, id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (const char* path = fuzz::writeInputFile(input)) compare(path, input);
  fuzz::removeInputFile();
  return 0;
}
