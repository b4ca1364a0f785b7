// The page's one program: the first argument names which of the runs,
// the rest is that program's own command line. The page starts a fresh module
// for every run, so each run begins as the console program would.
#include <cstdio>
#include <cstring>

#include "programs/d88info_run.h"
#include "programs/programs.h"
#include "programs/standard_streams.h"

namespace {

struct Entry {
  const char* name;
  int (*run)(int, char**);
};
// The comparison's JSON document, beside the text on standard output.
constexpr const char* kComparisonJson = "/out/comparison.json";

int compareOnce(int argc, char** argv) {
  std::FILE* json = std::fopen(kComparisonJson, "wb");
  if (json == nullptr) return 2;
  const int status = runD88infoComparison(
      argc, argv, kStandardOutput,
      [json](std::string_view text, TextEncoding) {
        std::fwrite(text.data(), 1, text.size(), json);
      },
      kStandardError);
  std::fclose(json);
  return status;
}

constexpr Entry kEntries[] = {
    {"marlrip", runMarlrip},
    {"quenrip", runQuenrip},
    {"d88info", [](int argc, char** argv) { return runD88infoOnStandardStreams(argc, argv); }},
    // d88info --compare's text, and its JSON in kComparisonJson, of one comparison.
    {"d88info-compare", compareOnce},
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
  std::fputs("Usage: d88rip marlrip|quenrip|d88info|d88info-compare arguments...\n", stderr);
  return 1;
}
