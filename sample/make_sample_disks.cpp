// Writes the synthetic sample disks into the folder given on the command line.
// They hold made-up data laid out where the programs look for it, so that a
// first run shows the programs at work without any game's disks.
#include <filesystem>

#include "tests/fixture/disks.h"
#include "tools/cut_tables.h"

int main(int argc, char** argv) {
  namespace disks = fixture::disks;
  return fixture::writeFilesMain(
      argc, argv, "make_sample_disks", [](const std::filesystem::path& dir) {
        // One disk, for marlrip.
        fixture::writeFile(dir / "sample.d88", disks::sample("SAMPLE DISK", 0).bytes());
        // A game's set of disks in one file, for quenrip: a user disk that is
        // passed over, then the campaign disk and the program disk.
        fixture::writeFile(dir / "game.d88",
                           fixture::join({disks::sample("USER DISK", 1).bytes(),
                                          disks::sample("CAMPAIGN", 2, kCampaignSignature).bytes(),
                                          disks::sample("PROGRAM", 3, kProgramSignature).bytes()}));
        // The sample disk damaged, for d88info.
        fixture::writeFile(dir / "damaged.d88", disks::damagedSample());
        // Another copy damaged elsewhere, for d88merge.
        fixture::writeFile(dir / "damaged-elsewhere.d88", disks::damagedElsewhereSample());
      });
}
