// What a D88 file holds and what is wrong with it, as the cutters' reader sees
// it: the images as the cutters list them, each image's tracks and sectors,
// what is unusual about them, and the problems that make a file unreliable.
// A file is analysed image by image, so that only one image's tracks are held
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "diskimage/diskimage.h"

namespace analysis {

// A track's listing stops here, whatever its headers claim.
inline constexpr std::size_t kMaxListedSectors = 1024;

struct TrackReport {
  std::int32_t index = 0;
  std::int32_t cylinder = 0, side = 0;  // what the index stands for on this disk
  std::int64_t start = 0;               // file position of its first header
  std::vector<SectorHeader> sectors;    // in stored order, at most kMaxListedSectors
  bool cutAtBound = false;              // the walk went on past kMaxListedSectors
  std::int32_t usualSizeCode = 0;       // the N most of its sectors have
  std::vector<Finding> unusual;         // odd IDs, sizes and marks: worth knowing
  std::vector<Finding> problems;        // what makes the track unreliable
};

struct ImageReport {
  std::int32_t position = 0;  // from 1
  std::int64_t start = 0;     // file position of its header
  std::string name;           // the stored bytes, up to the first zero byte
  std::int32_t media = 0, writeProtect = 0, diskSize = 0;
  std::int32_t tableLength = DiskImage::kTrackCount;  // 160 for a short table
  bool oneSided = false;  // 1D and 1DD disks index their tracks by cylinder
  std::vector<TrackReport> tracks;
  std::vector<Finding> notes;     // worth knowing
  std::vector<Finding> problems;  // what makes the image unreliable
};

// The file as a whole: its size, the images that can be read, and the
// problems of the file itself.
struct FileReport {
  std::int64_t fileSize = -1;
  std::vector<std::int32_t> images;  // from 0
  std::vector<Finding> problems;
};

// Reads the image headers of an opened reader; it leaves no image selected.
FileReport analyseFile(DiskImage& disk);

// Selects image k of the file and reads everything of it.
ImageReport analyseImage(DiskImage& disk, std::int32_t k, std::int64_t fileSize);

// A problem with where in the file it lies: image 0 for the file itself,
// track -1 for a whole image.
struct PlacedProblem {
  std::int32_t image = 0;
  std::int32_t track = -1;
  const Finding* finding = nullptr;
};
// The problems of an image, the image's own first, then its tracks' in order.
std::vector<PlacedProblem> imageProblems(const ImageReport& image);

}  // namespace analysis
