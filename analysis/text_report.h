// d88info's text: the listing of a file's images and tracks, --check's line
// a file, and --cuts' account of what a cutter would cut. Each piece is made
// from the analysis' values and returned as lines ending in "\n".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/cut_analysis.h"
#include "analysis/disk_analysis.h"
#include "analysis/sink.h"

namespace analysis {

// The file's line and the file's own problems.
std::string fileHeading(const char* path, const FileReport& file);
// An image's line, notes and problems; with tracks every track's line. Without
// tracks, an image whose problems would fill more than a screen gets them
// folded by kind.
std::string imageListing(const ImageReport& image, bool tracks);
// The same to a sink: the disk's name, the bytes it stores, is a piece of
// its own, in Shift-JIS; the rest is UTF-8.
void writeImageListing(const ImageReport& image, bool tracks, const Sink& out);

// --check: the problems of a file, gathered image by image.
class CheckLine {
 public:
  explicit CheckLine(const FileReport& file);
  void add(const ImageReport& image);
  bool clean() const { return count_ == 0; }
  // "PATH: OK", or the first few problems and how many more.
  std::string text(const char* path) const;

 private:
  void add(const std::string& text);
  std::vector<std::string> first_;
  std::size_t count_ = 0;
};

// --cuts.
std::string marlripCuts(const char* path, const std::vector<CutOutcome>& outcomes, bool anyImage);
std::string quenripCuts(const char* path, const std::vector<ImageVerdict>& verdicts, bool anyImage);

// How many of the signature sector's bytes are shown.
inline constexpr std::size_t kSignatureShown = 8;

// The line an image gets in quenrip's account, without its cuts.
std::string verdictText(const ImageVerdict& verdict);
// "MUS00: written, 9216 bytes from the disk" and the like.
std::string cutText(const CutOutcome& outcome);

}  // namespace analysis
