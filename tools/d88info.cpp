// d88info: shows what a D88 file holds, as the cutters' reader sees it, and
// why a cut finds nothing: every image with its name, media type, size and
// tracks; with --tracks every track's sectors in stored order, marking what is
// unusual; with --check one line a file for scripts; with --cuts what marlrip
// or quenrip would cut from the file, and why a cut yields less than all.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"
#include "tools/cut_report.h"
#include "tools/disk_report.h"

namespace {

constexpr char kUsage[] =
    "Usage: d88info [--tracks|-t] d88file...\n"
    "       d88info --check d88file...\n"
    "       d88info --cuts marlrip|quenrip d88file...\n"
    "       d88info --help | --version\n";

// Exit statuses: a problem found by --check, and everything else that fails.
constexpr int kFailed = 1;
constexpr int kProblemsFound = 2;

enum class Mode { list, check, cuts };
enum class Program { marlrip, quenrip };

struct Options {
  Mode mode = Mode::list;
  bool tracks = false;
  bool help = false;
  bool version = false;
  Program program = Program::marlrip;
  std::vector<const char*> paths;
};

bool is(const char* arg, const char* long_, const char* short_ = nullptr) {
  return std::strcmp(arg, long_) == 0 || (short_ != nullptr && std::strcmp(arg, short_) == 0);
}

bool setMode(Options& options, Mode mode) {
  if (options.mode != Mode::list) return false;
  options.mode = mode;
  return true;
}

// Options in any order, then or among the files; --cuts takes the program's name.
bool parseCommandLine(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (is(arg, "--help", "-h")) {
      options.help = true;
    } else if (is(arg, "--version")) {
      options.version = true;
    } else if (is(arg, "--tracks", "-t")) {
      options.tracks = true;
    } else if (is(arg, "--check")) {
      if (!setMode(options, Mode::check)) return false;
    } else if (is(arg, "--cuts")) {
      if (!setMode(options, Mode::cuts) || ++i == argc) return false;
      if (is(argv[i], "marlrip")) {
        options.program = Program::marlrip;
      } else if (is(argv[i], "quenrip")) {
        options.program = Program::quenrip;
      } else {
        return false;
      }
    } else if (arg[0] == '-') {
      return false;
    } else {
      options.paths.push_back(arg);
    }
  }
  if (options.help || options.version) return true;
  return !options.paths.empty() && !(options.tracks && options.mode != Mode::list);
}

std::string plural(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string joined(const std::vector<std::string>& parts, const char* separator = "; ") {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

void printLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

// ---- the listing ----

std::string trackLine(const report::ImageReport& image, const report::TrackReport& track) {
  std::string line =
      "  track " + std::to_string(track.index) + " (C " + std::to_string(track.cylinder);
  if (!image.oneSided) line += " H " + std::to_string(track.side);
  line += "): " + plural(static_cast<std::int64_t>(track.sectors.size()), "sector", "sectors");
  if (!track.sectors.empty()) {
    line += " of " + report::sizeOf(track.usualSizeCode) + " (N " +
            std::to_string(track.usualSizeCode) + "), R";
    for (const SectorHeader& s : track.sectors) line.append(" ").append(std::to_string(s.r()));
  }
  if (track.cutAtBound) line += " (listing stops here)";
  if (!track.unusual.empty()) line += " | unusual: " + joined(track.unusual);
  if (!track.problems.empty()) line += " | problem: " + joined(track.problems);
  return line;
}

// Each track's problems, one line each; tracks in a row with the one same
// problem share a line.
void printTrackProblems(const std::vector<report::TrackReport>& tracks) {
  for (std::size_t i = 0; i < tracks.size();) {
    const std::vector<std::string>& problems = tracks[i].problems;
    std::size_t last = i;
    while (problems.size() == 1 && last + 1 < tracks.size() &&
           tracks[last + 1].index == tracks[last].index + 1 &&
           tracks[last + 1].problems == problems) {
      ++last;
    }
    const std::string where = last == i ? "track " + std::to_string(tracks[i].index)
                                        : "tracks " + std::to_string(tracks[i].index) + " to " +
                                              std::to_string(tracks[last].index) + ", each";
    for (const std::string& problem : problems) printLine("  problem: " + where + ": " + problem);
    i = last + 1;
  }
}

void printImage(const report::ImageReport& image, bool tracks) {
  std::string line =
      "image " + std::to_string(image.position) + ": name \"" + image.name + "\", media ";
  line += report::hex(static_cast<unsigned>(image.media), 2);
  if (*report::mediaName(image.media) != '\0')
    line += std::string(" (") + report::mediaName(image.media) + ")";
  line += ", " + std::to_string(static_cast<std::uint32_t>(image.diskSize)) + " bytes, " +
          plural(static_cast<std::int64_t>(image.tracks.size()), "track", "tracks");
  if (image.writeProtect != 0) line += ", write-protected";
  printLine(line);
  for (const std::string& note : image.notes) printLine("  note: " + note);
  for (const std::string& problem : image.problems) printLine("  problem: " + problem);
  if (tracks) {
    for (const report::TrackReport& track : image.tracks) printLine(trackLine(image, track));
  } else {
    printTrackProblems(image.tracks);
  }
}

void printFile(const char* path, const report::FileReport& file, bool tracks) {
  printLine(std::string(path) + ": " +
            plural(static_cast<std::int64_t>(file.images.size()), "image", "images") + ", " +
            plural(file.fileSize, "byte", "bytes"));
  for (const std::string& problem : file.problems) printLine("problem: " + problem);
  for (const report::ImageReport& image : file.images) printImage(image, tracks);
}

// ---- --check ----

constexpr std::size_t kProblemsOnACheckLine = 3;

bool printCheck(const char* path, const report::FileReport& file) {
  std::vector<std::string> problems = file.allProblems();
  if (problems.empty()) {
    printLine(std::string(path) + ": OK");
    return true;
  }
  const std::size_t more = problems.size() - std::min(problems.size(), kProblemsOnACheckLine);
  problems.resize(problems.size() - more);
  if (more > 0)
    problems.push_back("and " +
                       plural(static_cast<std::int64_t>(more), "more problem", "more problems"));
  printLine(std::string(path) + ": " + joined(problems));
  return false;
}

// ---- --cuts ----

std::string sectorText(const cuts::SectorFault& fault) {
  const RunPosition& at = fault.at;
  std::string where = "track " + std::to_string(at.track) + " (C " + std::to_string(at.c) + " H " +
                      std::to_string(at.h) + ") R " + std::to_string(at.r) + " N " +
                      std::to_string(fault.n);
  const std::string track = "track " + std::to_string(at.track);
  switch (fault.fault) {
    case cuts::Fault::pastLastTrack:
      return where + ": past track 163, the last a disk image has";
    case cuts::Fault::trackAbsent:
      return where + ": " + track + " is not in the image";
    case cuts::Fault::trackBeyondImage:
      return where + ": " + track + " lies beyond the image (" + fault.detail + ")";
    case cuts::Fault::trackPastFileEnd:
      return where + ": " + track + " starts past the end of the file (" + fault.detail + ")";
    case cuts::Fault::noSuchSector:
      return where + ": no such sector on " + track + " (" + fault.detail + ")";
    case cuts::Fault::shortData:
      return where + ": " + fault.detail;
    case cuts::Fault::fileEnds:
      return where + ": the file ends inside its data (" + fault.detail + ")";
  }
  return where;
}

void printCut(const cuts::CutOutcome& outcome) {
  const std::string name = outcome.cut->fileName;
  if (!outcome.written()) {
    printLine(name + ": not written, nothing read: " + sectorText(*outcome.stop));
    return;
  }
  std::string line =
      name + ": written, " + plural(outcome.fromDisk, "byte", "bytes") + " from the disk";
  if (outcome.zeros() > 0) line += " and " + plural(outcome.zeros(), "zero byte", "zero bytes");
  if (outcome.stop) line += "; the run stopped at " + sectorText(*outcome.stop);
  printLine(line);
}

std::string signatureText(const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = 0; i < std::min(bytes.size(), kShown); ++i) {
    text.append(" ").append(report::hexDigits(bytes[i], 2));
  }
  return text;
}

// The disk kinds as d88info names them, in the order of kDiskKinds.
constexpr const char* kKindNames[] = {"program disk", "campaign disk"};
static_assert(std::size(kKindNames) == kDiskKinds.size());

void printQuenrip(DiskImage& disk) {
  for (const cuts::ImageVerdict& v : cuts::explainQuenrip(disk)) {
    std::string line = "image " + std::to_string(v.image + 1) + ": ";
    if (v.unread) {
      printLine(line + "no signature sector: " + sectorText(*v.unread));
      continue;
    }
    line += "signature sector" + signatureText(v.signature) + ": ";
    if (v.kind < kDiskKinds.size()) {
      printLine(line + kKindNames[v.kind]);
      for (const cuts::CutOutcome& outcome : v.cuts) printCut(outcome);
    } else if (v.takenEarlier < kDiskKinds.size()) {
      printLine(line + "a " + kKindNames[v.takenEarlier] + ", but image " +
                std::to_string(v.earlierImage + 1) + " was taken as one already");
    } else {
      printLine(line + "neither disk");
    }
  }
}

void printCuts(const char* path, DiskImage& disk, Program program) {
  const bool marlrip = program == Program::marlrip;
  printLine(std::string(path) +
            (marlrip ? ": what marlrip cuts from image 1" : ": what quenrip finds and cuts"));
  if (disk.imageCount() == 0) {
    printLine("no image: nothing is cut");
  } else if (marlrip) {
    for (const cuts::CutOutcome& outcome : cuts::explainMarlrip(disk)) printCut(outcome);
  } else {
    printQuenrip(disk);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseCommandLine(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kFailed;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("d88info " RIP_VERSION "\n", stdout);
    return 0;
  }
  bool opened = true;
  bool clean = true;
  for (const char* path : options.paths) {
    DiskImage disk;
    if (!disk.open(path)) {
      std::fflush(stdout);
      std::fprintf(stderr, "d88info: cannot open %s\n", path);
      opened = false;
      continue;
    }
    switch (options.mode) {
      case Mode::list:
        printFile(path, report::analyseFile(disk), options.tracks);
        break;
      case Mode::check:
        clean = printCheck(path, report::analyseFile(disk)) && clean;
        break;
      case Mode::cuts:
        printCuts(path, disk, options.program);
        break;
    }
  }
  if (!opened) return kFailed;
  return clean ? 0 : kProblemsFound;
}
