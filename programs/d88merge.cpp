// d88merge: several dumps of one disk made into one image, the best copy of
// each sector, with what each dump held where they differ.
#include "programs/d88merge_run.h"
#include "tools/console_text.h"

int main(int argc, char** argv) {
  bool wroteFile = false;
  const int status = runD88mergeOnStandardStreams(argc, argv, wroteFile);
  // The report's first line names the file written, beside the first dump.
  return endOfRun(status, "d88merge", argc, false, false, 2);
}
