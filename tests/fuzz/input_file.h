// The fuzz input as a file that the reader can open: one per process in the
// temporary folder, removed after each input and at exit.
#pragma once

#include <cstdint>
#include <span>

namespace fuzz {

// Writes the bytes as the process's input file; returns its path, or null
// when it can't be written.
const char* writeInputFile(std::span<const std::uint8_t> bytes);
void removeInputFile();

}  // namespace fuzz
