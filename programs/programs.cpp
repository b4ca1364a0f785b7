#include "programs/programs.h"

#include <array>
#include <cstdio>
#include <span>

#include "tools/console_text.h"
#include "tools/cutter.h"
#include "tools/disk_scan.h"

namespace {

// The line that announces each kind of disk of kDiskKinds, in its order;
// printf formats, %d is the disk's position in the file from 1.
const std::array<const char*, kDiskKinds.size()> kAnnouncements{
    // "%d 枚めで プログラムディスク を認識しました.\n": disk %d is the program disk.
    "%d \x96\x87\x82\xdf\x82\xc5 \x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x83\x42"
    "\x83\x58\x83\x4e \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n",
    // "%d 枚めで キャンペーンディスク を認識しました.\n": disk %d is the campaign disk.
    "%d \x96\x87\x82\xdf\x82\xc5 \x83\x4c\x83\x83\x83\x93\x83\x79\x81\x5b\x83\x93\x83\x66"
    "\x83\x42\x83\x58\x83\x4e \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n",
};

}  // namespace

int runMarlrip(int argc, char** argv) {
  if (!openImageFromCommandLine(argc, argv, "Usage: marlrip [d88file]\n")) return 1;
  theDisk.selectImage(0);
  theDisk.setSectorRange(kFirstSector, kLastSector);
  return exitStatus(runCuts(kMarlripCuts));
}

int runQuenrip(int argc, char** argv) {
  if (!openImageFromCommandLine(argc, argv, "Usage: quenrip [d88file]\n")) return 1;
  bool allWritten = true;
  scanDisks(theDisk, cutBuffer,
            [&](std::int32_t k, std::span<const std::uint8_t>, std::size_t kind) {
              if (kind == kDiskKinds.size()) return;
              printFormatted(stdout, kAnnouncements[kind], k + 1);
              allWritten = runCuts(kDiskKinds[kind].cuts) && allWritten;
            });
  return exitStatus(allWritten);
}
