// Fuzz target for d88info: the input is the bytes of a D88 file.
//
// Every input goes through the analysis the way d88info's run makes it: the
// file, each image (an image listed again at the same place once), and the
// cuts of both programs, for the sanitizers to catch any fault there.
//
// The printers cost many times what the analysis does, so they run on one
// input in eight, chosen by a hash of the input, so that an input always
// takes the same path (the corpus replayed as a test prints every input):
// there every mode of d88info runs through the same run
// the program makes (the listing with and without tracks, --check, --cuts for
// both programs, and --json with each of them), and it checks that every JSON
// document parses, that --json --check keeps --check's exit status, and that
// a run made again in the same process says the same. The documents are
// checked by simdjson, which validates them whole at a small part of the cost
// of building them.
//
// The two halves of every input are compared as two dumps (--compare): two
// files are the same or not whichever comes first, and, on the inputs that
// are printed, a file is the same as itself and --compare's text and JSON
// give the comparison's status. On those the halves are merged too (d88merge),
// and the merged image, merged again with either half, comes out unchanged:
// the merge takes the best copy, and the best of the best is itself.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "analysis/cut_analysis.h"
#include "analysis/disk_analysis.h"
#include "dumps/comparison.h"
#include "dumps/merge.h"
#include "programs/d88info_run.h"
#include "tests/fuzz/input_file.h"

namespace {

// One input in this many runs every mode of d88info.
#ifdef RIP_FUZZ_REPLAY
constexpr std::uint32_t kPrintedOneIn = 1;
#else
constexpr std::uint32_t kPrintedOneIn = 8;
#endif

struct Output {
  int status = 0;
  std::string out, err;
};

Output run(std::vector<const char*> args, const char* path, const char* other = nullptr) {
  args.insert(args.begin(), "d88info");
  args.push_back(path);
  if (other != nullptr) args.push_back(other);
  Output output;
  output.status = runD88info(
      static_cast<int>(args.size()), args.data(),
      [&](std::string_view text, TextEncoding) { output.out.append(text); },
      [&](std::string_view text, TextEncoding) { output.err.append(text); });
  return output;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "d88info: %s\n", what);
  __builtin_trap();
}

bool parses(const std::string& document) {
  static simdjson::dom::parser parser;
  return parser.parse(simdjson::padded_string(document)).error() == simdjson::SUCCESS;
}

// What d88info's run analyses of a file, without printing it.
void analyse(const char* path) {
  // One reader for every input, as the run has one for every file.
  static DiskImage disk;
  if (!disk.open(path)) return;
  const analysis::FileReport file = analysis::analyseFile(disk);
  std::int64_t lastStart = -1;
  for (const std::int32_t k : file.images) {
    if (disk.imageStart(k) == lastStart) continue;
    lastStart = disk.imageStart(k);
    analysis::analyseImage(disk, k, file.fileSize);
  }
  if (disk.imageCount() > 0) analysis::explainMarlrip(disk);
  analysis::explainQuenrip(disk);
}

void printEveryMode(const char* path) {
  const Output listing = run({"--tracks"}, path);
  if (run({"--tracks"}, path).out != listing.out) fail("a second run says otherwise");
  run({}, path);
  const Output check = run({"--check"}, path);
  run({"--cuts", "marlrip"}, path);
  run({"--cuts", "quenrip"}, path);
  for (const auto& args :
       std::vector<std::vector<const char*>>{{"--json", "--check"},
                                             {"--json", "--tracks", "--cuts", "marlrip"},
                                             {"--json", "--cuts", "quenrip"}}) {
    const Output json = run(args, path);
    if (!parses(json.out)) fail("a JSON document does not parse");
    if (args[1] == std::string_view("--check") && json.status != check.status) {
      fail("--json --check gives another exit status than --check");
    }
  }
}

// Two dumps compared in both orders, and each with itself.
void compareEveryWay(const char* first, const char* second, bool printed) {
  static DiskImage a, b;
  const auto same = [](const char* x, const char* y) {
    if (!a.open(x) || !b.open(y)) return true;
    return dumps::compareDumps(a, b, analysis::Cutter::quenrip).same();
  };
  const bool firstThenSecond = same(first, second);
  if (firstThenSecond != same(second, first)) fail("the order of the files decides");
  if (!printed) return;
  if (!same(first, first)) fail("a file differs from itself");
  const Output text = run({"--compare", "--cuts", "marlrip"}, first, second);
  if (text.status != (firstThenSecond ? 0 : 1)) fail("--compare's status says otherwise");
  const Output json = run({"--json", "--compare", "--cuts", "quenrip"}, second, first);
  if (!parses(json.out)) fail("a comparison's JSON document does not parse");
  if (json.status != text.status) fail("--json --compare gives another exit status");
}

// Two dumps merged, then the merged image merged again with each of them.
void mergeEveryWay(const char* first, const char* second) {
  static DiskImage a, b;
  const auto merge = [](const char* x, const char* y) {
    DiskImage* const both[] = {&a, &b};
    return a.open(x) && b.open(y) ? dumps::mergeDumps(both) : dumps::Merge{};
  };
  const dumps::Merge once = merge(first, second);
  if (once.file.empty()) return;
  const char* merged = fuzz::writeInputFile(once.file, 2);
  if (merged == nullptr) return;
  for (const char* dump : {first, second}) {
    if (merge(merged, dump).file != once.file) fail("the merged image merged again changes");
  }
}

// FNV-1a: which inputs are printed depends on their bytes alone.
std::uint32_t hashOf(std::span<const std::uint8_t> bytes) {
  std::uint32_t hash = 2166136261u;
  for (const std::uint8_t b : bytes) hash = (hash ^ b) * 16777619u;
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const bool printed = hashOf(input) % kPrintedOneIn == 0;
  if (const char* path = fuzz::writeInputFile(input)) {
    analyse(path);
    if (printed) printEveryMode(path);
  }
  const std::size_t half = size / 2;
  const char* first = fuzz::writeInputFile(input.first(half), 0);
  const char* second = fuzz::writeInputFile(input.subspan(half), 1);
  if (first != nullptr && second != nullptr) {
    compareEveryWay(first, second, printed);
    if (printed) mergeEveryWay(first, second);
  }
  fuzz::removeInputFile();
  return 0;
}
