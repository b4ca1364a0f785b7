// Writes the benchmark disks into the folder given on the command line, for
// the whole-program measurements of bench/process_cost.sh.
#include <filesystem>
#include <string>
#include <utility>

#include "bench/bench_disks.h"

namespace {

std::filesystem::path diskPath(const std::filesystem::path& dir, const char* kind, int mib) {
  std::string name = kind;
  name.append("-").append(std::to_string(mib)).append("M.d88");
  return dir / name;
}

// The overlapping images again, with the run's headers spread out.
constexpr std::pair<const char*, std::size_t> kSpreadRuns[] = {
    {"overlap-1K-quenrip", 1024}, {"overlap-4K-quenrip", 4096}, {"overlap-16K-quenrip", 16384}};

}  // namespace

int main(int argc, char** argv) {
  return fixture::writeFilesMain(
      argc, argv, "make_bench_disks", [](const std::filesystem::path& dir) {
        fixture::writeFile(dir / "standard.d88", bench::standardDisk());
        for (int mib : {1, 4, 16, 64}) {
          const std::size_t size = static_cast<std::size_t>(mib) << 20;
          fixture::writeFile(diskPath(dir, "long-run-marlrip", mib),
                             bench::longRunImage(size, bench::kMarlripTracks));
          fixture::writeFile(diskPath(dir, "long-run-quenrip", mib),
                             bench::longRunImage(size, bench::kQuenripTracks));
          fixture::writeFile(diskPath(dir, "overlap-quenrip", mib),
                             bench::overlappingImages(size, bench::kQuenripTracks));
          fixture::writeFile(diskPath(dir, "interleaved-quenrip", mib),
                             bench::interleavedRuns(size, bench::kQuenripTracks));
          fixture::writeFile(diskPath(dir, "spread-tracks", mib), bench::spreadTracks(size));
          fixture::writeFile(diskPath(dir, "interleaved-cuts", mib), bench::interleavedCuts(size));
          for (const auto& [name, spacing] : kSpreadRuns) {
            fixture::writeFile(diskPath(dir, name, mib),
                               bench::overlappingImages(size, bench::kQuenripTracks, spacing));
          }
        }
      });
}
