/*
 * Parses d88info's command line and runs one of its modes: a listing, --check or --cuts over any
 * number of files, as text or as one JSON document, or --compare over exactly two files. Run walks
 * the files with the one shared reader, keeping the last ImageReport so that images starting at
 * one place are analysed once. It also folds each file's result into the exit status. compare
 * opens the shared reader and a second one, builds one Comparison, and writes it as text, JSON or
 * both. runD88infoComparison is the entry point that wants text and JSON together.
 */
#include "programs/d88info_run.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "analysis/text_report.h"
#include "dumps/comparison_json.h"
#include "dumps/comparison_text.h"
#include "programs/standard_streams.h"
#include "tools/console_text.h"

#ifndef RIP_VERSION
#error "RIP_VERSION names the build's version"
#endif

namespace {

using namespace analysis;

// Exit statuses: a problem found by --check, and everything else that fails.
constexpr int kFailed = 1;
// Only --check clears clean_, so this status comes from --check alone.
constexpr int kProblemsFound = 2;
// --compare's, as cmp and diff give them.
constexpr int kDumpsDiffer = 1;
// 0 for the same, 1 for differing, and 2 when the comparison could not be made.
constexpr int kCompareFailed = 2;

constexpr char kUsage[] =
    "Usage: d88info [--tracks|-t] d88file...\n"
    "       d88info --check d88file...\n"
    "       d88info --cuts marlrip|quenrip d88file...\n"
    "       d88info --compare [--cuts marlrip|quenrip] first.d88 second.d88\n"
    "       d88info --json [--tracks] [--check|--cuts marlrip|quenrip] d88file...\n"
    "       d88info --json --compare [--cuts marlrip|quenrip] first.d88 second.d88\n"
    "       d88info --help | --version\n"
    "A -- ends the options: every argument after it is a file.\n";

// The modes exclude each other. list is the default, and setMode refuses a second mode.
enum class Mode { list, check, cuts };

struct Options {
  Mode mode = Mode::list;
  bool compare = false;
  bool tracks = false;
  bool json = false;
  bool help = false;
  bool version = false;
  Cutter program = Cutter::marlrip;
  std::vector<const char*> paths;
  // What was wrong with the command line, where the usage alone doesn't say.
  std::string complaint;
};

bool is(const char* arg, const char* long_, const char* short_ = nullptr) {
  return std::strcmp(arg, long_) == 0 || (short_ != nullptr && std::strcmp(arg, short_) == 0);
}

// Refuses without a complaint, so "--check --cuts marlrip" or a repeated --cuts prints the usage
// alone.
bool setMode(Options& options, Mode mode) {
  if (options.mode != Mode::list) return false;
  options.mode = mode;
  return true;
}

// Always returns false, so a parse step can return it directly. The complaint is printed before
// the usage.
bool refuse(Options& options, std::string complaint) {
  options.complaint = "d88info: " + std::move(complaint) + "\n";
  return false;
}

// Options in any order, before or among the files, up to a "--"; --cuts
// takes the program's name.
bool parseCommandLine(int argc, const char* const* argv, Options& options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // After "--", even an argument starting with '-' is taken as a path.
    if (optionsEnded || arg[0] != '-') {
      options.paths.push_back(arg);
    } else if (is(arg, "--")) {
      optionsEnded = true;
    } else if (is(arg, "--help", "-h")) {
      options.help = true;
    } else if (is(arg, "--version")) {
      options.version = true;
    } else if (is(arg, "--tracks", "-t")) {
      options.tracks = true;
    } else if (is(arg, "--json")) {
      options.json = true;
    } else if (is(arg, "--compare")) {
      options.compare = true;
    } else if (is(arg, "--check")) {
      if (!setMode(options, Mode::check)) return false;
    } else if (is(arg, "--cuts")) {
      if (!setMode(options, Mode::cuts)) return false;
      // The program's name is the next argument, consumed here. A --cuts at the end is refused.
      if (++i == argc) return refuse(options, "--cuts needs a program: marlrip or quenrip");
      if (is(argv[i], "marlrip")) {
        options.program = Cutter::marlrip;
      } else if (is(argv[i], "quenrip")) {
        options.program = Cutter::quenrip;
      } else {
        return refuse(options,
                      std::string("--cuts: unknown program ") + argv[i] + " (marlrip or quenrip)");
      }
    } else {
      return refuse(options, std::string("unknown option ") + arg);
    }
  }
  // --help and --version skip every later check, even when no files are given.
  if (options.help || options.version) return true;
  if (options.compare) {
    if (options.mode == Mode::check || options.tracks) {
      return refuse(options, "--compare goes with --json and --cuts only");
    }
    if (options.paths.size() != 2) {
      return refuse(options,
                    "--compare takes two files, not " + std::to_string(options.paths.size()));
    }
    return true;
  }
  // In text, --tracks is a listing of its own; a JSON document holds the
  // sectors beside whatever else it holds.
  return !options.paths.empty() && (options.json || !options.tracks || options.mode == Mode::list);
}

void sayCannotOpen(const Sink& err, const char* path) {
  err(std::string("d88info: cannot open ") + path + "\n", TextEncoding::utf8);
}

// The one reader of every run: too large for a stack, and set up once.
// Opening a file forgets the one before.
DiskImage reader;

// Runs over the files named, one at a time, with one reader for them all.
class Run {
 public:
  // json_ writes into out. It is built in every mode but used only with --json.
  Run(const Options& options, const Sink& out, const Sink& err)
      : options_(options), out_(out), err_(err), json_(out) {}

  // The JSON wrapper is opened before the files and closed after them, so one document results
  // even when some files fail. A file that couldn't be opened makes the status 1, even ahead of
  // problems found by --check.
  int all() {
    if (options_.json) {
      json_.beginObject();
      json_.string("format", kJsonFormat);
      json_.beginArray("files");
    }
    for (const char* path : options_.paths) file(path);
    if (options_.json) {
      json_.end();
      json_.end();
    }
    if (!opened_) return kFailed;
    return clean_ ? 0 : kProblemsFound;
  }

 private:
  // Image k's report. Images that start at one place (a disk size of 0 lists
  // the same image again and again) are one image, analysed once.
  const ImageReport& image(std::int32_t k, const FileReport& file) {
    // Reanalyses only when image k starts somewhere other than the cached one. position is set on
    // every call, so a repeated image reports its own number. The returned reference is valid
    // until the next reanalysis.
    if (!last_ || last_->start != reader.imageStart(k)) {
      last_ = analyseImage(reader, k, file.fileSize);
    }
    last_->position = k + 1;
    return *last_;
  }

  void file(const char* path) {
    // The cache is dropped for each file, since a new file's image may start where the previous
    // file's did.
    last_.reset();
    if (!reader.open(path)) {
      sayCannotOpen(err_, path);
      if (options_.json) {
        json_.beginObject();
        json_.string("file", path);
        json_.string("error", "cannot open");
        json_.end();
      }
      // A file that won't open marks the run failed but doesn't stop the files after it.
      opened_ = false;
      return;
    }
    const FileReport report = analyseFile(reader);
    // In JSON, every mode is handled by jsonFile.
    if (options_.json) {
      jsonFile(path, report);
      return;
    }
    switch (options_.mode) {
      case Mode::list:
        say(fileHeading(path, report));
        for (const std::int32_t k : report.images) {
          writeImageListing(image(k, report), options_.tracks, out_);
        }
        break;
      case Mode::check: {
        CheckLine line(report);
        for (const std::int32_t k : report.images) line.add(image(k, report));
        // Once any file fails the check, clean_ stays false for the rest of the run.
        clean_ = line.clean() && clean_;
        say(line.text(path));
        break;
      }
      case Mode::cuts: {
        // Lets the cut text tell a file with no images apart from one whose cuts found nothing.
        const bool anyImage = reader.imageCount() > 0;
        say(options_.program == Cutter::marlrip
                ? marlripCuts(path, explainMarlrip(reader), anyImage)
                : quenripCuts(path, explainQuenrip(reader), anyImage));
        break;
      }
    }
  }

  // d88info's own words and the paths it was given.
  void say(std::string_view text) { out_(text, TextEncoding::utf8); }

  // marlrip is explained only when the file has images. quenrip gives verdicts per image, matched
  // to images by number, and where several match, the last one is used. marlrip's cuts are written
  // with image 0, and quenrip's with their own image.
  void jsonFile(const char* path, const FileReport& report) {
    std::vector<CutOutcome> cuts;
    std::vector<ImageVerdict> verdicts;
    if (options_.mode == Mode::cuts) {
      if (options_.program == Cutter::marlrip) {
        if (reader.imageCount() > 0) cuts = explainMarlrip(reader);
      } else {
        verdicts = explainQuenrip(reader);
      }
    }
    json_.beginObject();
    json_.string("file", path);
    json_.number("fileSize", report.fileSize);
    writeFindings(json_, "problems", report.problems);
    CheckLine check(report);
    json_.beginArray("images");
    for (const std::int32_t k : report.images) {
      const ImageReport& image = this->image(k, report);
      check.add(image);
      const ImageVerdict* verdict = nullptr;
      for (const ImageVerdict& v : verdicts) {
        if (v.image == k) verdict = &v;
      }
      writeImage(json_, image, options_.tracks, verdict);
    }
    json_.end();
    // "ok" is written only with --check.
    if (options_.mode == Mode::check) {
      json_.boolean("ok", check.clean());
      clean_ = check.clean() && clean_;
    }
    if (options_.mode == Mode::cuts) {
      json_.beginArray("cuts");
      for (const CutOutcome& outcome : cuts) writeCut(json_, outcome, 0);
      for (const ImageVerdict& v : verdicts) {
        for (const CutOutcome& outcome : v.cuts) writeCut(json_, outcome, v.image);
      }
      json_.end();
    }
    json_.end();
  }

  const Options& options_;
  const Sink& out_;
  const Sink& err_;
  JsonWriter json_;
  // The last image analysed in the current file, reused by image().
  std::optional<ImageReport> last_;
  // opened_ and clean_ start true and only ever turn false, across all files.
  bool opened_ = true;
  bool clean_ = true;
};

// d88info --compare: two files, the one reader and a second one. With
// jsonToo, the text goes to out and the JSON document to jsonToo, both made
// of the one comparison.
int compare(const Options& options, const Sink& out, const Sink& err,
            const Sink* jsonToo = nullptr) {
  // The second reader goes on the heap, as the shared one is kept off the stack.
  const std::unique_ptr<DiskImage> second(new DiskImage);
  DiskImage* readers[] = {&reader, second.get()};
  for (int i = 0; i < 2; ++i) {
    // The first file that won't open ends the comparison with status 2, before anything is written
    // to out.
    if (!readers[i]->open(options.paths[static_cast<std::size_t>(i)])) {
      sayCannotOpen(err, options.paths[static_cast<std::size_t>(i)]);
      return kCompareFailed;
    }
  }
  // Cut results are compared only with --cuts.
  const std::optional<Cutter> cutter =
      options.mode == Mode::cuts ? std::optional(options.program) : std::nullopt;
  const dumps::Comparison comparison = dumps::compareDumps(reader, *second, cutter);
  // With --json, the JSON goes to out and the text is skipped. With jsonToo and no --json, the
  // JSON goes to jsonToo and the text goes to out.
  if (options.json || jsonToo != nullptr) {
    JsonWriter json(options.json ? out : *jsonToo);
    json.beginObject();
    json.string("format", kJsonFormat);
    dumps::writeComparisonJson(json, options.paths[0], options.paths[1], comparison, cutter);
    json.end();
  }
  if (!options.json) {
    dumps::writeComparisonText(options.paths[0], options.paths[1], comparison, cutter, out);
  }
  return comparison.same() ? 0 : kDumpsDiffer;
}

}  // namespace

int runD88info(int argc, const char* const* argv, const analysis::Sink& out,
               const analysis::Sink& err) {
  Options options;
  // complaint may be empty, leaving the usage alone.
  if (!parseCommandLine(argc, argv, options)) {
    err(options.complaint + kUsage, TextEncoding::utf8);
    // A script that compares tells "different" from "could not compare".
    return options.compare ? kCompareFailed : kFailed;
  }
  if (options.help) {
    out(kUsage, TextEncoding::utf8);
    return 0;
  }
  if (options.version) {
    out("d88info " RIP_VERSION "\n", TextEncoding::utf8);
    return 0;
  }
  if (options.compare) return compare(options, out, err);
  return Run(options, out, err).all();
}

int runD88infoComparison(int argc, const char* const* argv, const analysis::Sink& text,
                         const analysis::Sink& json, const analysis::Sink& err) {
  Options options;
  // This entry point writes both forms itself, so it needs --compare and refuses --json. Any
  // failure here counts as could-not-compare.
  if (!parseCommandLine(argc, argv, options) || !options.compare || options.json) {
    err(options.complaint + kUsage, TextEncoding::utf8);
    return kCompareFailed;
  }
  return compare(options, text, err, &json);
}

int runD88infoOnStandardStreams(int argc, const char* const* argv) {
  return runD88info(argc, argv, kStandardOutput, kStandardError);
}
