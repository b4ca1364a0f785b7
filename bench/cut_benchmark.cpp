// The whole reader sequence of each cutting program (open, select, every
// signature read and every cut's run into the working buffer), on normal
// disks and on the worst inputs of a given size for the track walk (see
// bench_disks.h): one long run of sector headers that never end a walk, and
// 64 overlapping images whose walks all lead into such a run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_disks.h"
#include "diskimage/diskimage.h"
#include "tests/fixture/d88_builder.h"
#include "tools/cut_tables.h"
#include "tools/disk_scan.h"

namespace {

std::array<std::uint8_t, kCutBufferSize> buffer;

// A D88 file in the temporary folder for as long as a benchmark runs on it.
class TempDisk {
 public:
  TempDisk(const std::string& name, const fixture::Bytes& bytes)
      : path_(std::filesystem::temp_directory_path() / ("d88-bench-" + name + ".d88")) {
    fixture::writeFile(path_, bytes);
  }
  ~TempDisk() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  TempDisk(const TempDisk&) = delete;
  TempDisk& operator=(const TempDisk&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void readCuts(DiskImage& disk, std::span<const Cut> cuts) {
  for (const Cut& cut : cuts) {
    benchmark::DoNotOptimize(
        disk.readSectors(cut.track, cut.c, cut.h, cut.r, cut.n, buffer, cut.skip + cut.length));
  }
}

// As the programs' own, one reader for every run.
DiskImage disk;

void marlripSequence(const std::filesystem::path& path) {
  disk.open(path.string().c_str());
  disk.selectImage(0);
  disk.setSectorRange(kFirstSector, kLastSector);
  readCuts(disk, kMarlripCuts);
}

void quenripSequence(const std::filesystem::path& path) {
  disk.open(path.string().c_str());
  scanDisks(disk, buffer, [&](std::int32_t, std::span<const std::uint8_t>, std::size_t kind) {
    if (kind < kDiskKinds.size()) readCuts(disk, kDiskKinds[kind].cuts);
  });
}

template <void (*Sequence)(const std::filesystem::path&)>
void run(benchmark::State& state, const TempDisk& disk) {
  for (auto _ : state) Sequence(disk.path());
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(disk.path()));
}

std::size_t sizeArgument(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void BM_MarlripNormal(benchmark::State& state) {
  const TempDisk disk("marl-normal", bench::standardDisk());
  run<marlripSequence>(state, disk);
}

void BM_QuenripNormal(benchmark::State& state) {
  const TempDisk disk("quen-normal", fixture::join({bench::standardDisk(kCampaignSignature, 1),
                                                    bench::standardDisk(kProgramSignature, 2)}));
  run<quenripSequence>(state, disk);
}

void BM_MarlripLongRun(benchmark::State& state) {
  const TempDisk disk("marl-long-run",
                      bench::longRunImage(sizeArgument(state), bench::kMarlripTracks));
  run<marlripSequence>(state, disk);
}

void BM_QuenripLongRun(benchmark::State& state) {
  const TempDisk disk("quen-long-run",
                      bench::longRunImage(sizeArgument(state), bench::kQuenripTracks));
  run<quenripSequence>(state, disk);
}

void BM_QuenripOverlappingImages(benchmark::State& state) {
  const TempDisk disk("quen-overlap",
                      bench::overlappingImages(sizeArgument(state), bench::kQuenripTracks));
  run<quenripSequence>(state, disk);
}

BENCHMARK(BM_MarlripNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuenripNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarlripLongRun)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuenripLongRun)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 64 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuenripOverlappingImages)
    ->RangeMultiplier(4)
    ->Range(1 << 20, 64 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
