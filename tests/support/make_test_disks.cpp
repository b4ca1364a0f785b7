// Writes the disks the browser tests run the page on, and the Windows console
// test its programs, into the folder named on its command line: a program
// disk damaged in each way that stops a run of either cutter, disks that show
// each mark, each size and the most images, a campaign disk alone, a disk
// with a Japanese name and the same disk with its own, a one-sided disk and a
// track longer than a map's cells, each with a copy to compare, a pair of
// dumps whose merge has every outcome, and the largest crafted worst case of
// the benchmark.
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/findings.h"
#include "bench/bench_disks.h"
#include "tests/fixture/disks.h"
#include "tools/cut_tables.h"

int main(int argc, char** argv) {
  return fixture::writeFilesMain(
      argc, argv, "make_test_disks", [](const std::filesystem::path& dir) {
        namespace disks = fixture::disks;
        for (const StopReason reason : disks::kCutStops) {
          fixture::writeFile(dir / (std::string("stop-") + analysis::reasonWord(reason) + ".d88"),
                             disks::programStoppedBy(reason));
        }
        fixture::writeFile(dir / "no-image.d88", fixture::Bytes(100, 0));
        // The campaign disk alone, with no program disk beside it.
        fixture::writeFile(dir / "campaign-only.d88",
                           disks::sample("CAMPAIGN", 2, kCampaignSignature).bytes());
        fixture::writeFile(dir / "marks.d88", disks::marked());
        // "ゲーム" (game) in Shift-JIS, as Japanese disks name themselves.
        fixture::writeFile(dir / "shift-jis-name.d88",
                           disks::program().name("\x83\x51\x81\x5b\x83\x80").bytes());
        // The same disk with its own name, to compare with it.
        fixture::writeFile(dir / "program.d88", disks::program().bytes());
        fixture::writeFile(dir / "2d.d88", disks::ofSize("2D", 0x00, 80, 16, 1));
        fixture::writeFile(dir / "2dd.d88", disks::ofSize("2DD", 0x10, 160, 16, 1));
        fixture::writeFile(dir / "2hd.d88", disks::ofSize("2HD", 0x20, 154, 8, 3));
        fixture::writeFile(dir / "64-images.d88", disks::manyImages(64));
        // A one-sided disk, whose tracks are its cylinders, and a copy whose
        // track 3 R 2 holds other data.
        std::vector<fixture::Sector> track3 = fixture::standardTrack(3);
        track3[1].data[0] ^= 0xFF;
        fixture::writeFile(
            dir / "one-sided.d88",
            fixture::Image().media(ImageHeader::kMedia1DD).standardTracks(0, 7).bytes());
        fixture::writeFile(dir / "one-sided-other.d88", fixture::Image()
                                                            .media(ImageHeader::kMedia1DD)
                                                            .standardTracks(0, 7)
                                                            .track(3, track3)
                                                            .bytes());
        // A track of 1,030 sectors, more than a map has cells for, and a copy
        // whose last sector was read badly and that holds one more after it.
        std::vector<fixture::Sector> long0;
        for (int i = 0; i < 1030; ++i) {
          long0.push_back(fixture::makeSector(0, 0, static_cast<std::uint8_t>(i % 256), 0,
                                              fixture::Bytes(4, 1)));
        }
        std::vector<fixture::Sector> other0 = long0;
        other0.back().status = 0xB0;
        other0.push_back(fixture::makeSector(0, 0, 99, 1, fixture::Bytes(4, 2)));
        fixture::writeFile(dir / "long-track.d88", fixture::Image().track(0, long0).bytes());
        fixture::writeFile(dir / "long-track-other.d88", fixture::Image().track(0, other0).bytes());
        // Two dumps whose merge repairs a sector the first read badly, finds
        // good copies that differ, has no good copy of one, and adds one
        // only the second holds.
        std::vector<fixture::Sector> first1 = fixture::standardTrack(1);
        std::vector<fixture::Sector> first2 = fixture::standardTrack(2);
        std::vector<fixture::Sector> second2 = first2;
        std::vector<fixture::Sector> second4 = fixture::standardTrack(4);
        first1[1].status = 0xB0;
        second2[2].data[0] ^= 0xFF;
        first2[3].status = second2[3].status = 0xB0;
        second4.push_back(fixture::makeSector(2, 0, 17, 1, fixture::Bytes(256, 0x17)));
        fixture::writeFile(
            dir / "every-outcome.d88",
            fixture::Image().standardTracks(0, 7).track(1, first1).track(2, first2).bytes());
        fixture::writeFile(
            dir / "every-outcome-other.d88",
            fixture::Image().standardTracks(0, 7).track(2, second2).track(4, second4).bytes());
        // The crafted file whose report is the largest: 64 MiB of images
        // that overlap, each run's headers spread 16 KiB apart.
        fixture::writeFile(
            dir / "worst-64M.d88",
            bench::overlappingImages(std::size_t{64} << 20, bench::kQuenripTracks, 16384));
      });
}
