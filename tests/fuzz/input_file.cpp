#include "tests/fuzz/input_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

namespace {

const std::string& inputPath() {
  static const std::string path = [] {
    std::atexit(removeInputFile);
    const auto name = "d88-fuzz-" + std::to_string(getpid()) + ".d88";
    return (std::filesystem::temp_directory_path() / name).string();
  }();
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
