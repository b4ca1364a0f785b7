// The page's one program: the first argument names which of the three runs,
// the rest is that program's own command line. The page starts a fresh module
// for every run, so each run begins as the console program would.
#include <cstdio>
#include <cstring>

#include "analysis/d88info_run.h"
#include "tools/programs.h"

namespace {

int runD88info(int argc, char** argv) {
  return analysis::runD88infoOnStandardStreams(argc, argv);
}

struct Entry {
  const char* name;
  int (*run)(int, char**);
};
constexpr Entry kEntries[] = {
    {"marlrip", runMarlrip},
    {"quenrip", runQuenrip},
    {"d88info", runD88info},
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
  std::fputs("Usage: d88rip marlrip|quenrip|d88info arguments...\n", stderr);
  return 1;
}
