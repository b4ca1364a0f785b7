// Writes the benchmark disks into the folder given on the command line, for
// the whole-program measurements of bench/process_cost.sh.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/bench_disks.h"

namespace {

std::filesystem::path diskPath(const std::filesystem::path& dir, const char* kind, int mib) {
  std::string name = kind;
  name.append("-").append(std::to_string(mib)).append("M.d88");
  return dir / name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: make_bench_disks OUTPUT_DIR\n", stderr);
    return 1;
  }
  try {
    const std::filesystem::path dir = argv[1];
    fixture::writeFile(dir / "standard.d88", bench::standardDisk());
    for (int mib : {1, 4, 16, 64}) {
      const std::size_t size = static_cast<std::size_t>(mib) << 20;
      fixture::writeFile(diskPath(dir, "long-run-marlrip", mib),
                         bench::longRunImage(size, bench::kMarlripTracks));
      fixture::writeFile(diskPath(dir, "long-run-quenrip", mib),
                         bench::longRunImage(size, bench::kQuenripTracks));
      fixture::writeFile(diskPath(dir, "overlap-quenrip", mib),
                         bench::overlappingImages(size, bench::kQuenripTracks));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_bench_disks: %s\n", error.what());
    return 1;
  }
  return 0;
}
