// What a D88 file holds and what is wrong with it, as the cutters' reader sees
// it: the images as the cutters list them, each image's tracks and sectors,
// what is unusual about them, and the problems that make a file unreliable.
// d88info prints it; --check and the tests read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"

namespace report {

// A track's listing stops here, whatever its headers claim.
inline constexpr std::size_t kMaxListedSectors = 1024;

struct TrackReport {
  std::int32_t index = 0;
  std::int32_t cylinder = 0, side = 0;  // what the index stands for on this disk
  std::int64_t start = 0;               // file position of its first header
  std::vector<SectorHeader> sectors;    // in stored order, at most kMaxListedSectors
  bool cutAtBound = false;              // the walk went on past kMaxListedSectors
  std::int32_t usualSizeCode = 0;       // the N most of its sectors have
  std::vector<std::string> unusual;     // odd IDs, sizes and marks: worth knowing
  std::vector<std::string> problems;    // what makes the track unreliable
};

struct ImageReport {
  std::int32_t position = 0;  // from 1
  std::int64_t start = 0;     // file position of its header
  std::string name;
  std::int32_t media = 0, writeProtect = 0, diskSize = 0;
  std::int32_t tableLength = DiskImage::kTrackCount;  // 160 for a short table
  bool oneSided = false;  // 1D and 1DD disks index their tracks by cylinder
  std::vector<TrackReport> tracks;
  std::vector<std::string> notes;     // worth knowing
  std::vector<std::string> problems;  // what makes the image unreliable
};

struct FileReport {
  std::int64_t fileSize = -1;
  std::vector<ImageReport> images;
  std::vector<std::string> problems;  // of the file as a whole
  // Every problem, each with the image (and track) it belongs to.
  std::vector<std::string> allProblems() const;
};

// Reads everything from an opened reader; it leaves no image selected.
FileReport analyseFile(DiskImage& disk);

// The name of a media type code, or "" for a code that has none.
const char* mediaName(std::int32_t media);

// A number in `digits` hexadecimal digits, upper case: "B0"; and with "0x" before it.
std::string hexDigits(unsigned value, int digits);
std::string hex(unsigned value, int digits);

// The bytes a sector of size code n holds (128 << n); 0 for a code no sector
// can have.
std::int64_t sectorBytes(std::int32_t n);
// The same as text: "256 bytes" for size code 1.
std::string sizeOf(std::int32_t n);

}  // namespace report
