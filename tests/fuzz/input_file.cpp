#include "tests/fuzz/input_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

namespace {

const std::string& inputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("d88-fuzz-" + std::to_string(getpid()) + ".d88"))
          .string();
  // Registered once the path exists, so that it runs before the path is
  // destroyed at exit.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(removeInputFile) == 0;
  return path;
}

}  // namespace

const char* writeInputFile(std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) return nullptr;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? inputPath().c_str() : nullptr;
}

void removeInputFile() {
  std::remove(inputPath().c_str());
}

}  // namespace fuzz
