// marlrip: cuts the sound driver and two music files out of the first disk
// image of a D88 file into DRIVER, MUS00 and MUS01 in the current directory.
#include "programs/programs.h"

int main(int argc, char** argv) {
  return runMarlrip(argc, argv);
}
