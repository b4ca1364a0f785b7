// quenrip: walks every disk image of a D88 file, recognises the program disk
// and the campaign disk by the first bytes of one sector, and cuts DRIVER,
// MUS00 and MUS01 from the program disk and MUS02 from the campaign disk.
#include "programs/programs.h"

int main(int argc, char** argv) {
  return runQuenrip(argc, argv);
}
