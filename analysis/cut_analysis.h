// What each cut of marlrip or quenrip would yield from a D88 file, and why a
// cut yields less than all: d88info --cuts prints it, the tests check it
// against the programs. It asks the reader exactly what the programs ask
// (the same cut tables, the same disk recognition, the same runs) and takes
// the reader's own word for where and why a run stopped; where no sector had
// the ID, it looks at what the track holds instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"
#include "tools/cut_tables.h"

namespace analysis {

// What a track holds where a read found no sector with the ID.
enum class HeldInstead : std::uint8_t {
  otherN,   // the sector, with another size code
  otherId,  // a sector with that R, with other C, H or N
  noR,      // no sector with that R
  nothing,  // no sector at all
};

struct SectorStop {
  ReadStop stop;
  // The particulars that tell it in words.
  std::int32_t trackEntry = 0;  // the track's offset as the table stores it
  std::int32_t imageSize = 0;
  std::int64_t fileSize = -1;
  std::optional<HeldInstead> instead;    // for a sector not found on its track
  std::array<std::uint8_t, 4> heldId{};  // the ID of the sector held instead
  std::int32_t place = 0;                // the stop's sector's stored place, where it was found
  bool oneSided = false;                 // as the image's media says: how its tracks are named
};

// A sector a run read: where in the run, and its place among the sectors its
// track stores, from 1, as the reader finds it.
struct ReadSector {
  RunPosition at;
  std::int32_t place;
};

struct CutOutcome {
  const Cut* cut = nullptr;
  std::int32_t delivered = 0;       // what the run delivered, as the program reads it
  std::int32_t fromDisk = 0;        // of the file's bytes, those that come from the disk
  std::vector<ReadSector> read;     // the sectors the run read, whole or in part, in order
  std::optional<SectorStop> stop;   // where and why the run stopped short
  std::vector<std::uint8_t> bytes;  // the file as the program writes it, where it writes one
  bool written() const { return delivered > 0; }
  std::int32_t zeros() const { return written() ? cut->length - fromDisk : 0; }
};

// marlrip: the cuts of the first image.
std::vector<CutOutcome> explainMarlrip(DiskImage& disk);

enum class Verdict : std::uint8_t { program, campaign, taken, neither, unread };

struct ImageVerdict {
  std::int32_t image = 0;                        // from 0
  std::vector<std::uint8_t> signature;           // the signature sector's delivered bytes
  std::optional<SectorStop> unread;              // why no byte of it was delivered
  std::size_t kind = kDiskKinds.size();          // the disk kind recognised, if any
  std::size_t takenEarlier = kDiskKinds.size();  // a kind whose signature matched, found before
  std::int32_t earlierImage = -1;                // where that kind was found
  std::vector<CutOutcome> cuts;                  // of a recognised disk
  Verdict verdict() const;
};

// quenrip: every image, its signature sector and what became of it.
std::vector<ImageVerdict> explainQuenrip(DiskImage& disk);

// The two cutters.
enum class Cutter : std::uint8_t { marlrip, quenrip };

// A cut's outcome, and the image (from 0) it is cut from.
struct ImageCut {
  CutOutcome outcome;
  std::int32_t image = 0;
};
// Every cut the cutter makes of the file, in the order it makes them:
// marlrip's of the first image, quenrip's of each disk it recognises.
std::vector<ImageCut> explainCutter(DiskImage& disk, Cutter cutter);

// A sector of a cut's run, and where its bytes start in the run.
struct RunSector {
  RunPosition at;
  std::int64_t start;
};
// The sectors the first `bytes` bytes of a cut's run span, in the run's
// order, stepping as the disk's sector range steps.
std::vector<RunSector> runSectors(const Cut& cut, const DiskImage& disk, std::int64_t bytes);

// The fixed words for a verdict and for what a track holds instead.
const char* verdictWord(Verdict verdict);
const char* heldInsteadWord(HeldInstead instead);

// Where a read stopped and why, in words: "track 46 (C 23 H 0) R 5 N 1: ...";
// and why alone, the words after the colon.
std::string stopText(const SectorStop& stop);
std::string stopWhy(const SectorStop& stop);

}  // namespace analysis
