// The page's one program: the first argument names which of the three runs,
// the rest is that program's own command line. The page starts a fresh module
// for every run, so each run begins as the console program would.
#include <cstdio>
#include <cstring>

#include "programs/d88info_run.h"
#include "programs/programs.h"

namespace {

struct Entry {
  const char* name;
  int (*run)(int, char**);
};
constexpr Entry kEntries[] = {
    {"marlrip", runMarlrip},
    {"quenrip", runQuenrip},
    {"d88info", [](int argc, char** argv) { return runD88infoOnStandardStreams(argc, argv); }},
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
