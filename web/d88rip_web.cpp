// The page's one program: the first argument names which of the runs,
// the rest is that program's own command line. The page starts a fresh module
// for every run, so each run begins as the console program would.
#include <cstdio>
#include <cstring>

#include "programs/d88info_run.h"
#include "programs/d88merge_run.h"
#include "programs/programs.h"
#include "programs/standard_streams.h"

namespace {

struct Entry {
  const char* name;
  int (*run)(int, char**);
};
using Reporting = int (*)(int, const char* const*, const analysis::Sink&, const analysis::Sink&,
                          const analysis::Sink&);

// A run whose text goes to standard output and whose JSON document, of the
// same run, to a file of /out beside it.
template <Reporting run, const char* jsonFile>
int reportOnce(int argc, char** argv) {
  std::FILE* json = std::fopen(jsonFile, "wb");
  if (json == nullptr) return 2;
  const int status = run(
      argc, argv, kStandardOutput,
      [json](std::string_view text, TextEncoding) {
        std::fwrite(text.data(), 1, text.size(), json);
      },
      kStandardError);
  std::fclose(json);
  return status;
}

constexpr char kComparisonJson[] = "/out/comparison.json";
constexpr char kMergeJson[] = "/out/merge.json";

constexpr Entry kEntries[] = {
    {"marlrip", runMarlrip},
    {"quenrip", runQuenrip},
    {"d88info", [](int argc, char** argv) { return runD88infoOnStandardStreams(argc, argv); }},
    // d88info --compare's text, and its JSON in kComparisonJson, of one comparison.
    {"d88info-compare", reportOnce<runD88infoComparison, kComparisonJson>},
    // d88merge's text, and its JSON in kMergeJson, of one merge.
    {"d88merge", reportOnce<runD88mergeReporting, kMergeJson>},
};

}  // namespace

int main(int argc, char** argv) {
  // Line by line, as a console shows them: the page keeps what each stream
  // printed in the order it came.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (argc >= 2) {
    for (const Entry& entry : kEntries) {
      if (std::strcmp(argv[1], entry.name) == 0) return entry.run(argc - 1, argv + 1);
    }
  }
  std::fputs("Usage: d88rip marlrip|quenrip|d88info|d88info-compare|d88merge arguments...\n",
             stderr);
  return 1;
}
