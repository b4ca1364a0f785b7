/*
 * Gives each slot a fixed temporary file for this process and writes fuzz bytes there, so the
 * reader can open them by path. The paths are built once, on the first call of either function.
 * That first call also clears files left by ended processes and registers removal at exit, and the
 * returned pointers stay valid for the process.
 */
#include "tests/fuzz/input_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/leftovers.h"

namespace fuzz {

namespace {

const std::string& inputPath(int slot) {
  static const std::array<std::string, kInputSlots> paths = [] {
    rip_test::removeLeftoversOfEndedProcesses("d88-fuzz-");
    std::array<std::string, kInputSlots> all;
    const std::string stem = "d88-fuzz-" + std::to_string(rip_test::processId());
    for (int k = 0; k < kInputSlots; ++k) {
      // Slot 0 takes the bare stem and the others a suffix, so slot 2 is d88-fuzz-<pid>-2.d88.
      const std::string suffix = k == 0 ? "" : "-" + std::to_string(k);
      all[static_cast<std::size_t>(k)] =
          (std::filesystem::temp_directory_path() / (stem + suffix + ".d88")).string();
    }
    return all;
  }();
  // Registered once the paths exist, so that it runs before they are
  // destroyed at exit.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(removeInputFile) == 0;
  return paths[static_cast<std::size_t>(slot)];
}

}  // namespace

const char* writeInputFile(std::span<const std::uint8_t> bytes, int slot) {
  if (slot < 0 || slot >= kInputSlots) return nullptr;
  const std::string& path = inputPath(slot);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A short write or a failed close gives null even though the file stays until the next removal.
  return std::fclose(file) == 0 && written ? path.c_str() : nullptr;
}

void removeInputFile() {
  for (int k = 0; k < kInputSlots; ++k) std::remove(inputPath(k).c_str());
}

}  // namespace fuzz
