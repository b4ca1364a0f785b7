/*
 * Turns one d88merge command line into a merged image and a report. run parses the arguments into
 * Options and answers --help and --version itself. Otherwise it hands the options to merge, which
 * checks the output name against the dumps, opens each dump with a shared reader, merges them,
 * writes the image through a temporary file and then reports in text, JSON or both. The readers
 * vector lives across runs and only grows, so a later run in the same process reuses the readers
 * of an earlier one. The three public entry points differ only in where text, JSON and errors go
 * and whether the caller learns that a file was written.
 */
#include "programs/d88merge_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dumps/merge_report.h"
#include "programs/standard_streams.h"
#include "tools/console_text.h"
#include "tools/cutter.h"
#include "tools/native_path.h"

#ifndef RIP_VERSION
#error "RIP_VERSION names the build's version"
#endif

#ifdef _WIN32
#include <process.h>
// Windows spells the process id call _getpid; the alias lets replaceWith use one name on both
// platforms.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

using analysis::Sink;

// Exit statuses: written and every sector good; written with conflicts or
// damage left; nothing written.
constexpr int kMergedWithFaults = 1;
// Also the status of a refused command line, since no merge is tried then.
constexpr int kNothingWritten = 2;

// Goes to the error stream after the complaint when the command line is refused, and alone to the
// output stream for --help.
constexpr char kUsage[] =
    "Usage: d88merge [--json] [--cuts marlrip|quenrip] [-o merged.d88] dump.d88 dump.d88 "
    "[dump.d88...]\n"
    "       d88merge --help | --version\n"
    "Merges 2 to 16 dumps of one disk into one image, the best copy of each sector;\n"
    "the first dump is the frame. Without -o the image is written beside the first\n"
    "dump, as NAME-merged.d88, which must not exist yet. With --cuts, whether each\n"
    "file the program writes comes out whole from each dump and from the merge.\n"
    "A -- ends the options: every argument after it is a file.\n";

// Filled by parseCommandLine: output stays null unless -o or --output names a file, and cutter
// stays empty unless --cuts names a program.
struct Options {
  bool json = false;
  bool help = false;
  bool version = false;
  // Points into argv, so it lives only as long as the caller's argument array.
  const char* output = nullptr;
  std::optional<analysis::Cutter> cutter;
  std::vector<std::string> dumps;
  std::string complaint;  // what was wrong, where the usage alone doesn't say
};

// Stores the complaint with the program's prefix and a newline and returns false, so each refusal
// in parseCommandLine is one return statement.
bool refuse(Options& options, const std::string& complaint) {
  options.complaint = "d88merge: " + complaint + "\n";
  return false;
}

// Options may come before, between or after the dumps; a later -o or --cuts replaces an earlier
// one, and any option after -- is taken as a dump.
bool parseCommandLine(int argc, const char* const* argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An empty argument is kept as a dump name; a lone "-" is not a dump but falls through to the
    // unknown-option refusal.
    if (optionsEnded || arg.empty() || arg[0] != '-') {
      options.dumps.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--cuts") {
      // The program name is the next argument; when none is left the run is refused instead of
      // reading past argv.
      if (++i == argc) return refuse(options, "--cuts needs a program: marlrip or quenrip");
      const std::string_view program = argv[i];
      if (program == "marlrip") {
        options.cutter = analysis::Cutter::marlrip;
      } else if (program == "quenrip") {
        options.cutter = analysis::Cutter::quenrip;
      } else {
        return refuse(options,
                      "--cuts: unknown program " + std::string(program) + " (marlrip or quenrip)");
      }
    } else if (arg == "-o" || arg == "--output") {
      if (++i == argc) return refuse(options, std::string(arg) + " needs a file name");
      options.output = argv[i];
    } else {
      return refuse(options, "unknown option " + std::string(arg));
    }
  }
  // --help or --version skips the dump count, so neither needs any dumps; an unknown option before
  // or after them is still refused.
  if (options.help || options.version) return true;
  if (options.dumps.size() < dumps::kMinDumps || options.dumps.size() > dumps::kMaxDumps) {
    return refuse(options, "takes 2 to 16 dumps, not " + std::to_string(options.dumps.size()));
  }
  return true;
}

// "game.d88" gives "game-merged.d88", in the same folder.
std::string defaultOutput(const std::string& first) {
#ifdef _WIN32
  // On Windows a backslash or a drive colon also ends the folder, so in "C:game.d88" the name
  // starts after the colon.
  const std::size_t folder = first.find_last_of("/\\:");
#else
  const std::size_t folder = first.rfind('/');
#endif
  const std::size_t nameStart = folder == std::string::npos ? 0 : folder + 1;
  const std::size_t dot = first.rfind('.');
  // A name that only begins with a dot has no extension.
  const std::size_t stemEnd = dot == std::string::npos || dot <= nameStart ? first.size() : dot;
  // For "dir.v2/disk" the last dot lies in the folder, before nameStart 7, so the suffix goes at
  // the end: "dir.v2/disk-merged"; "game.d88" gives "game-merged.d88".
  return first.substr(0, stemEnd) + "-merged" + first.substr(stemEnd);
}

// symlink_status looks at a link itself, so a dangling link still counts as there; when the status
// cannot be read, exists sees no file and the name counts as free.
bool isThere(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(file, error));
}

// The dump the output would overwrite, by any of its names; null for none.
const std::string* dumpNamed(const std::filesystem::path& output,
                             const std::vector<std::string>& dumps) {
  // equivalent compares the files themselves, so another spelling, a relative path or a link to a
  // dump is caught; when a file is missing or cannot be compared the error makes it false and the
  // next dump is tried.
  for (const std::string& dump : dumps) {
    std::error_code error;
    if (std::filesystem::equivalent(output, nativePath(dump.c_str()), error)) return &dump;
  }
  return nullptr;
}

// Writes the bytes beside the output under a name of their own and puts them
// in its place only once whole: a failed write leaves no new file, and an
// existing output as it was.
bool replaceWith(const std::string& output, std::span<const std::uint8_t> bytes) {
  std::string temporary;
  for (int attempt = 0;; ++attempt) {
    // Names carry the process id and an attempt count, e.g. "merged.d88.4120-0.tmp", then "-1" and
    // so on; after 101 names are all taken the write gives up.
    temporary = output + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    if (!isThere(nativePath(temporary.c_str()))) break;
    if (attempt == 100) return false;
  }
  const std::filesystem::path temporaryPath = nativePath(temporary.c_str());
  std::error_code error;
  // The temporary sits beside the output, so the rename puts it in the output's place; if the
  // write or the rename fails the temporary is removed and false returned.
  if (writeWholeFile(temporary.c_str(), temporaryPath, bytes)) {
    std::filesystem::rename(temporaryPath, nativePath(output.c_str()), error);
    if (!error) return true;
  }
  std::filesystem::remove(temporaryPath, error);
  return false;
}

// The one reader of each dump: each is too large for a stack.
std::vector<std::unique_ptr<DiskImage>> readers;

// With `alsoJson`, the text goes to `out` and the JSON document to `alsoJson`,
// both of the one merge.
int merge(const Options& options, const Sink& out, const Sink& err, bool& wroteFile,
          const Sink* alsoJson) {
  // With --json only the JSON goes to out; with alsoJson the text goes to out and the JSON to
  // alsoJson; otherwise only text is written.
  const Sink& jsonOut = alsoJson != nullptr ? *alsoJson : out;
  const bool json = options.json || alsoJson != nullptr;
  const bool text = !options.json;
  const auto fail = [&](const std::string& message) {
    err("d88merge: " + message + "\n", TextEncoding::utf8);
    return kNothingWritten;
  };
  const std::string output = options.output ? options.output : defaultOutput(options.dumps[0]);
  const std::filesystem::path outputPath = nativePath(output.c_str());
  // Checked before any dump is opened, even with -o, so the merge never writes over a dump it
  // reads.
  if (const std::string* dump = dumpNamed(outputPath, options.dumps)) {
    return fail(output + " is the dump " + *dump + ": give -o another file");
  }
  // Only the default name is refused when it exists; a file named with -o is replaced.
  if (!options.output && isThere(outputPath)) {
    return fail(output + " exists already: give -o to name the merged file");
  }
  while (readers.size() < options.dumps.size()) readers.emplace_back(new DiskImage);
  std::vector<DiskImage*> opened;
  for (std::size_t d = 0; d < options.dumps.size(); ++d) {
    if (!readers[d]->open(options.dumps[d].c_str())) {
      return fail("cannot open " + options.dumps[d]);
    }
    opened.push_back(readers[d].get());
  }
  const dumps::Merge merged = dumps::mergeDumps(opened);
  // Where nothing is written, a script still gets its document, with no output.
  const auto failAfterMerge = [&](const std::string& message) {
    if (json) {
      analysis::JsonWriter writer(jsonOut);
      // Neither an output name nor cuts exist yet, so both go as nullopt.
      dumps::writeMergeJson(writer, options.dumps, std::nullopt, merged, std::nullopt);
    }
    return fail(message);
  };
  switch (merged.tooLarge) {
    case dumps::TooLarge::no:
      break;
    case dumps::TooLarge::forD88:
      return failAfterMerge(
          "the merged image would pass what a D88 file can hold (2 GiB, 65,535 sectors a track): "
          "nothing written");
    case dumps::TooLarge::forTheDumps:
      return failAfterMerge("the merged image would be larger than the dumps together (" +
                            std::to_string(merged.dumpsSize) +
                            " bytes): their tracks share bytes, which it would repeat: "
                            "nothing written");
  }
  if (merged.file.empty()) return failAfterMerge("no dump holds a disk image: nothing written");
  if (!replaceWith(output, merged.file)) return failAfterMerge("cannot write " + output);
  // Set only once the image has been written and renamed into place.
  wroteFile = true;
  std::optional<dumps::CutsReport> cuts;
  if (options.cutter) {
    // The merged image is read from the file written, as the cutter would read it.
    while (readers.size() < opened.size() + 1) readers.emplace_back(new DiskImage);
    DiskImage& written = *readers[opened.size()];
    if (!written.open(output.c_str())) return fail("cannot open " + output);
    cuts = dumps::CutsReport{*options.cutter, dumps::cutHealth(opened, written, *options.cutter)};
    written.open(nullptr);
  }
  for (DiskImage* reader : opened) reader->open(nullptr);
  if (json) {
    analysis::JsonWriter writer(jsonOut);
    dumps::writeMergeJson(writer, options.dumps, output, merged, cuts);
  }
  if (text) dumps::writeMergeText(options.dumps, output, merged, cuts, out);
  // 0 only when merged.clean(); an image written with conflicts or damage left gives 1.
  return merged.clean() ? 0 : kMergedWithFaults;
}

}  // namespace

namespace {

// wroteFile is cleared first, so a caller sees false on every early return; --json is refused when
// alsoJson is given, since that entry point writes both documents itself.
int run(int argc, const char* const* argv, const Sink& out, const Sink& err, bool* wroteFile,
        const Sink* alsoJson) {
  bool wrote = false;
  if (wroteFile != nullptr) *wroteFile = false;
  Options options;
  if (!parseCommandLine(argc, argv, options) || (alsoJson != nullptr && options.json)) {
    err(options.complaint + kUsage, TextEncoding::utf8);
    return kNothingWritten;
  }
  if (options.help) {
    out(kUsage, TextEncoding::utf8);
    return 0;
  }
  if (options.version) {
    // RIP_VERSION must be a string literal, joined at compile time to the text around it.
    out("d88merge " RIP_VERSION "\n", TextEncoding::utf8);
    return 0;
  }
  const int status = merge(options, out, err, wrote, alsoJson);
  if (wroteFile != nullptr) *wroteFile = wrote;
  return status;
}

}  // namespace

int runD88merge(int argc, const char* const* argv, const Sink& out, const Sink& err,
                bool* wroteFile) {
  // No JSON sink: the text or, with --json, the JSON goes to out.
  return run(argc, argv, out, err, wroteFile, nullptr);
}

int runD88mergeReporting(int argc, const char* const* argv, const Sink& text, const Sink& json,
                         const Sink& err) {
  // Nothing reports whether a file was written; the text and JSON both come from one merge.
  return run(argc, argv, text, err, nullptr, &json);
}

int runD88mergeOnStandardStreams(int argc, const char* const* argv, bool& wroteFile) {
  // Passes wroteFile through so main learns whether the merged file exists.
  return runD88merge(argc, argv, kStandardOutput, kStandardError, &wroteFile);
}
