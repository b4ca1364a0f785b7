// Writes the disks the browser tests run the page on into the folder named
// on its command line: a program disk damaged in each way that stops a run of
// either cutter, disks that show each mark, each size and the most images, and
// the largest crafted worst case of the benchmark.
#include <filesystem>
#include <string>

#include "bench/bench_disks.h"
#include "tests/fixture/d88_builder.h"
#include "tools/cut_tables.h"

namespace {

// marlrip's MUS01 runs through R 5 of track 48, and quenrip's MUS00 starts
// there: damage at that sector stops a run of each.
constexpr int kTracks = 80;
constexpr int kTrack = 48;
constexpr int kR = 5;
constexpr std::size_t kStoredSector = fixture::kSectorHeaderSize + 256;
constexpr std::size_t kTrackStart = fixture::kImageHeaderSize + kTrack * 16 * kStoredSector;
constexpr std::size_t kSectorStart = kTrackStart + (kR - 1) * kStoredSector;
constexpr std::uint32_t kFarBeyondTheImage = 0x00F00000;

fixture::Image programDisk() {
  fixture::Image image;
  image.name("PROGRAM");
  for (int t = 0; t < kTracks; ++t) {
    auto sectors = fixture::standardTrack(t);
    if (t == SignatureSector::track)
      sectors = fixture::withDataStart(sectors, SignatureSector::r, kProgramSignature);
    image.track(t, sectors);
  }
  return image;
}

// Track 48 with sector R 5 changed by `change`, or left out.
fixture::Bytes withSector(bool keep, void (*change)(fixture::Sector&)) {
  std::vector<fixture::Sector> track;
  for (fixture::Sector& sector : fixture::standardTrack(kTrack)) {
    if (sector.r == kR) {
      if (!keep) continue;
      change(sector);
    }
    track.push_back(sector);
  }
  return programDisk().track(kTrack, track).bytes();
}

// A 2D disk with a sector of each mark on track 1: R 2 deleted data, R 3 a
// read status, R 4 single density, R 6 of another cylinder.
fixture::Bytes markedDisk() {
  auto sectors = fixture::standardTrack(1);
  sectors[1].deletedMark = 0x10;
  sectors[2].status = 0xB0;
  sectors[3].density = 0x40;
  sectors[5].c = 7;
  return programDisk().name("MARKS").track(1, sectors).bytes();
}

// A disk of each size: tracks of `sectors` sectors of size code n each.
fixture::Bytes diskOfSize(const char* name, std::uint8_t media, int tracks, int sectors,
                          std::uint8_t n) {
  fixture::Image image;
  image.name(name).media(media);
  for (int t = 0; t < tracks; ++t) {
    std::vector<fixture::Sector> track;
    for (int r = 1; r <= sectors; ++r) {
      track.push_back(fixture::makeSector(
          static_cast<std::uint8_t>(t / 2), static_cast<std::uint8_t>(t % 2),
          static_cast<std::uint8_t>(r), n, fixture::sectorData(t, r, std::size_t{128} << n)));
    }
    image.track(t, track);
  }
  return image.bytes();
}

// The most images a file is read for, each small.
fixture::Bytes manyImages() {
  fixture::Bytes file;
  for (int k = 1; k <= 64; ++k) {
    const std::string name = "DISK " + std::to_string(k);
    const fixture::Bytes image = fixture::Image().name(name).standardTracks(0, 3, k).bytes();
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  return fixture::writeFilesMain(
      argc, argv, "make_web_disks", [](const std::filesystem::path& dir) {
        const auto write = [&](const std::string& reason, const fixture::Bytes& bytes) {
          fixture::writeFile(dir / ("stop-" + reason + ".d88"), bytes);
        };
        const fixture::Bytes whole = programDisk().bytes();
        write("trackAbsent", programDisk().trackOffset(kTrack, 0).bytes());
        write("trackBeyondImage", programDisk().trackOffset(kTrack, kFarBeyondTheImage).bytes());
        write("trackPastFileEnd", fixture::firstBytes(whole, kTrackStart));
        write("noSuchSector", withSector(false, nullptr));
        write("shortData", withSector(true, [](fixture::Sector& s) { s.data.resize(200); }));
        write("fileEnds",
              fixture::firstBytes(whole, kSectorStart + fixture::kSectorHeaderSize + 100));
        fixture::writeFile(dir / "no-image.d88", fixture::Bytes(100, 0));
        fixture::writeFile(dir / "marks.d88", markedDisk());
        // "ゲーム" (game) in Shift-JIS, as Japanese disks name themselves.
        fixture::writeFile(dir / "shift-jis-name.d88",
                           programDisk().name("\x83\x51\x81\x5b\x83\x80").bytes());
        fixture::writeFile(dir / "2d.d88", diskOfSize("2D", 0x00, 80, 16, 1));
        fixture::writeFile(dir / "2dd.d88", diskOfSize("2DD", 0x10, 160, 16, 1));
        fixture::writeFile(dir / "2hd.d88", diskOfSize("2HD", 0x20, 154, 8, 3));
        fixture::writeFile(dir / "64-images.d88", manyImages());
        // The crafted file whose report is the largest: 64 MiB of images
        // that overlap, each run's headers spread 16 KiB apart.
        fixture::writeFile(
            dir / "worst-64M.d88",
            bench::overlappingImages(std::size_t{64} << 20, bench::kQuenripTracks, 16384));
      });
}
