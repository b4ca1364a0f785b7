// Whether each file a cutter writes comes out whole from each dump and from
// their merge: whole when every sector its run reads was read good and its
// run read all it asks; damaged where a sector was read with another status
// or the run stopped short; absent where the cutter writes no such file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/cut_analysis.h"
#include "diskimage/diskimage.h"

namespace dumps {

enum class FileState : std::uint8_t { whole, damaged, absent };
const char* fileStateWord(FileState state);

// A sector a run read that was not read good.
struct BadRead {
  RunPosition at;
  std::uint8_t status;
};

struct CutFile {
  FileState state = FileState::absent;
  std::vector<BadRead> badReads;
  std::optional<analysis::SectorStop> stop;  // where its run stopped short
};

struct CutHealth {
  const Cut* cut = nullptr;
  std::vector<CutFile> dumps;  // one for each dump
  CutFile merged;
};

// Every file of the cutter's tables, in their order, written or not. Leaves no
// image selected.
std::vector<CutHealth> cutHealth(std::span<DiskImage* const> dumps, DiskImage& merged,
                                 analysis::Cutter cutter);

}  // namespace dumps
