// quenrip: walks every disk image of a D88 file, recognises the program disk
// and the campaign disk by the first bytes of one sector, and cuts DRIVER,
// MUS00 and MUS01 from the program disk and MUS02 from the campaign disk.
#include "programs/programs.h"
#include "tools/console_text.h"
#include "tools/cutter.h"

int main(int argc, char** argv) {
  const int status = runQuenrip(argc, argv);
  return endOfRun(status, "quenrip", argc, filesWritten() > 0, true);
}
