// d88info: shows what a D88 file holds, as the cutters' reader sees it, and
// why a cut finds nothing: every image with its name, media type, size and
// tracks; with --tracks every track's sectors in stored order, marking what is
// unusual; with --check one line a file for scripts; with --cuts what marlrip
// or quenrip would cut from the file, and why a cut yields less than all;
// with --json all of it as one JSON document.
#include "programs/d88info_run.h"
#include "tools/console_text.h"

int main(int argc, char** argv) {
  return endOfRun(runD88infoOnStandardStreams(argc, argv), "d88info", argc, false, false);
}
