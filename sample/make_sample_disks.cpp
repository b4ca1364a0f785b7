// Writes the synthetic sample disks into the folder given on the command line.
// They hold made-up data laid out where the programs look for it, so that a
// first run shows the programs at work without any game's disks.
#include <algorithm>
#include <filesystem>
#include <span>

#include "tests/fixture/d88_builder.h"
#include "tools/cut_tables.h"

namespace {

// A double-sided 2D disk: 40 cylinders, 16 sectors of 256 bytes a track side,
// stored interleaved as many real disks are.
constexpr int kTracks = 80;
constexpr std::size_t kInterleave = 3;
constexpr std::uint8_t kMedia2D = 0x00;

fixture::Image sampleImage(const char* name, int disk,
                           std::span<const std::uint8_t> signature = {}) {
  fixture::Image image;
  image.name(name).media(kMedia2D);
  for (int t = 0; t < kTracks; ++t) {
    auto sectors = fixture::standardTrack(t, 1, 16, disk);
    if (t == SignatureSector::track)
      sectors = fixture::withDataStart(sectors, SignatureSector::r, signature);
    image.track(t, fixture::interleaved(sectors, kInterleave));
  }
  return image;
}

// The sample disk as a careless copy might leave it, to show what d88info
// says of one: track 48 lost, R 5 of track 46 stored with another size code,
// and the file cut short in the middle of track 70.
fixture::Bytes damagedImage() {
  constexpr int kLostTrack = 48;
  constexpr int kOddTrack = 46;
  constexpr std::uint8_t kOddR = 5;
  constexpr int kCutTrack = 70;
  fixture::Image image = sampleImage("DAMAGED DISK", 0);
  auto odd = fixture::standardTrack(kOddTrack);
  for (auto& sector : odd) {
    if (sector.r == kOddR) sector.n = 2;
  }
  image.track(kOddTrack, fixture::interleaved(odd, kInterleave)).trackOffset(kLostTrack, 0);
  const fixture::Bytes whole = image.bytes();
  constexpr std::size_t kStoredSector = fixture::kSectorHeaderSize + 256;
  return fixture::firstBytes(
      whole, fixture::kImageHeaderSize + (kCutTrack * 16 + 7) * kStoredSector + 100);
}

}  // namespace

int main(int argc, char** argv) {
  return fixture::writeFilesMain(
      argc, argv, "make_sample_disks", [](const std::filesystem::path& dir) {
        // One disk, for marlrip.
        fixture::writeFile(dir / "sample.d88", sampleImage("SAMPLE DISK", 0).bytes());
        // A game's set of disks in one file, for quenrip: a user disk that is
        // passed over, then the campaign disk and the program disk.
        fixture::writeFile(dir / "game.d88",
                           fixture::join({sampleImage("USER DISK", 1).bytes(),
                                          sampleImage("CAMPAIGN", 2, kCampaignSignature).bytes(),
                                          sampleImage("PROGRAM", 3, kProgramSignature).bytes()}));
        // The sample disk damaged, for d88info.
        fixture::writeFile(dir / "damaged.d88", damagedImage());
      });
}
