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

// The disks d88info --compare is measured on: the largest, each against a
// copy with this many bytes changed.
constexpr int kComparedMiB = 64;
constexpr std::size_t kChanges = 4;

// The overlapping images again, with the run's headers spread out.
constexpr std::pair<const char*, std::size_t> kSpreadRuns[] = {
    {"overlap-1K-quenrip", 1024}, {"overlap-4K-quenrip", 4096}, {"overlap-16K-quenrip", 16384}};

// A copy with a few bytes changed, spread over the file, for d88info --compare.
fixture::Bytes changed(fixture::Bytes bytes) {
  for (std::size_t k = 1; k <= kChanges; ++k) bytes[bytes.size() * k / kChanges - 1] ^= 0x5A;
  return bytes;
}

void writeWithChangedCopy(const std::filesystem::path& dir, const char* kind, int mib,
                          const fixture::Bytes& bytes) {
  fixture::writeFile(diskPath(dir, kind, mib), bytes);
  if (mib == kComparedMiB) {
    fixture::writeFile(diskPath(dir, (std::string(kind) + "-changed").c_str(), mib),
                       changed(bytes));
  }
}

}  // namespace

int main(int argc, char** argv) {
  return fixture::writeFilesMain(
      argc, argv, "make_bench_disks", [](const std::filesystem::path& dir) {
        fixture::writeFile(dir / "standard.d88", bench::standardDisk());
        fixture::writeFile(dir / "standard-changed.d88", changed(bench::standardDisk()));
        for (int mib : {1, 4, 16, 64}) {
          const std::size_t size = static_cast<std::size_t>(mib) << 20;
          fixture::writeFile(diskPath(dir, "long-run-marlrip", mib),
                             bench::longRunImage(size, bench::kMarlripTracks));
          writeWithChangedCopy(dir, "long-run-quenrip", mib,
                               bench::longRunImage(size, bench::kQuenripTracks));
          writeWithChangedCopy(dir, "overlap-quenrip", mib,
                               bench::overlappingImages(size, bench::kQuenripTracks));
          writeWithChangedCopy(dir, "interleaved-quenrip", mib,
                               bench::interleavedRuns(size, bench::kQuenripTracks));
          writeWithChangedCopy(dir, "spread-tracks", mib, bench::spreadTracks(size));
          writeWithChangedCopy(dir, "interleaved-cuts", mib, bench::interleavedCuts(size));
          for (const auto& [name, spacing] : kSpreadRuns) {
            writeWithChangedCopy(dir, name, mib,
                                 bench::overlappingImages(size, bench::kQuenripTracks, spacing));
          }
        }
      });
}
