// The fuzz input as files that the reader can open: a few per process in the
// temporary folder, told apart by their slot, removed after each input and
// at exit.
#pragma once

#include <cstdint>
#include <span>

namespace fuzz {

inline constexpr int kInputSlots = 3;

// Writes the bytes as the process's input file of the slot (0 to 2);
// returns its path, or null when it can't be written.
const char* writeInputFile(std::span<const std::uint8_t> bytes, int slot = 0);
// Removes the input files of every slot.
void removeInputFile();

}  // namespace fuzz
