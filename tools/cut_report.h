// What each cut of marlrip or quenrip would yield from a D88 file, and why a
// cut yields less than all: d88info --cuts prints it, the tests check it
// against the programs. It asks the reader exactly what the programs ask
// (the same cut tables, the same disk recognition, the same runs), then looks
// at the sector where a run stopped to tell why.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"
#include "tools/cut_tables.h"

namespace cuts {

// Why a sector can't be read whole for a run.
enum class Fault {
  pastLastTrack,     // the run went past track index 163
  trackAbsent,       // the image's track table has no offset for the track
  trackBeyondImage,  // the track's offset lies beyond the image's size
  trackPastFileEnd,  // the track starts at or past the end of the file
  noSuchSector,      // no sector of the track has the ID
  shortData,         // the sector's stored data is shorter than asked
  fileEnds,          // the file ends inside the sector's data
};

struct SectorFault {
  RunPosition at;
  std::int32_t n = 0;
  Fault fault = Fault::noSuchSector;
  std::string detail;  // the particulars: sizes, offsets, what the track holds instead
};

struct CutOutcome {
  const Cut* cut = nullptr;
  std::int32_t delivered = 0;       // what the run delivered, as the program reads it
  std::int32_t fromDisk = 0;        // of the file's bytes, those that come from the disk
  std::optional<SectorFault> stop;  // where and why the run stopped short
  bool written() const { return delivered > 0; }
  std::int32_t zeros() const { return written() ? cut->length - fromDisk : 0; }
};

// The cuts of a table, on the selected image, with the programs' sector range.
std::vector<CutOutcome> explainCuts(DiskImage& disk, std::span<const Cut> table);

// marlrip: the cuts of the first image.
std::vector<CutOutcome> explainMarlrip(DiskImage& disk);

struct ImageVerdict {
  std::int32_t image = 0;                        // from 0
  std::vector<std::uint8_t> signature;           // the signature sector's delivered bytes
  std::optional<SectorFault> unread;             // why no byte of it was delivered
  std::size_t kind = kDiskKinds.size();          // the disk kind recognised, if any
  std::size_t takenEarlier = kDiskKinds.size();  // a kind whose signature matched, found before
  std::int32_t earlierImage = -1;                // where that kind was found
  std::vector<CutOutcome> cuts;                  // of a recognised disk
};

// quenrip: every image, its signature sector and what became of it.
std::vector<ImageVerdict> explainQuenrip(DiskImage& disk);

// Why the sector at `at` can't be read whole for a chunk of `wanted` bytes.
SectorFault diagnoseSector(DiskImage& disk, RunPosition at, std::int32_t n, std::int32_t wanted);

}  // namespace cuts
