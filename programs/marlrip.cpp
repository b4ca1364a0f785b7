// marlrip: cuts the sound driver and two music files out of the first disk
// image of a D88 file into DRIVER, MUS00 and MUS01 in the current directory.
#include "programs/programs.h"
#include "tools/console_text.h"
#include "tools/cutter.h"

int main(int argc, char** argv) {
  const int status = runMarlrip(argc, argv);
  return endOfRun(status, "marlrip", argc, filesWritten() > 0, false);
}
