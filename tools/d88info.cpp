// d88info: shows what a D88 file holds, as the cutters' reader sees it, and
// why a cut finds nothing: every image with its name, media type, size and
// tracks; with --tracks every track's sectors in stored order, marking what is
// unusual; with --check one line a file for scripts; with --cuts what marlrip
// or quenrip would cut from the file, and why a cut yields less than all;
// with --json all of it as one JSON document.
#include <cstdio>
#include <string_view>

#include "analysis/d88info_run.h"

int main(int argc, char** argv) {
  const analysis::Sink out = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  };
  // Keeps an error between what came before it and what comes after when
  // both streams go to one place: some C runtimes buffer a redirected stderr.
  const analysis::Sink err = [](std::string_view text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  return analysis::runD88info(argc, argv, out, err);
}
