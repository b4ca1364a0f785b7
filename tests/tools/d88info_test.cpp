// d88info run as a program: what it shows of a D88 file's images and tracks.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;

// Wrong command lines print this to standard error with status 1; --help and -h print it to
// standard output with status 0.
const std::string kUsage = "Usage: d88info [--tracks|-t] d88file\n";

class D88info : public rip_test::ToolTest {
 protected:
  D88info() : ToolTest("d88info") {}

  // A successful run: status 0, standard output exactly as given, and nothing at all on standard
  // error.
  void expectOutput(const std::vector<std::string>& args, const std::string& out) const {
    const auto result = run(args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
  }
};

TEST_F(D88info, AWrongCommandLinePrintsTheUsage) {
  dir.write(kImage, Image().bytes());
  // In order: no file, an option with no file, two files, an unknown long option, an unknown short
  // option.
  const std::vector<std::vector<std::string>> wrong{
      {}, {"-t"}, {kImage, kImage}, {"--sectors", kImage}, {"-x", kImage}};
  for (const auto& args : wrong) {
    const auto result = run(args);
    EXPECT_EQ(result.exitStatus, 1) << args.size();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
  }
}

TEST_F(D88info, HelpPrintsTheUsage) {
  for (const std::string option : {"--help", "-h"}) {
    const auto result = run({option});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(D88info, AFileThatCannotBeOpenedIsReported) {
  // A folder with a D88 name opens no more than a missing file does, and the message names the
  // path exactly as given on the command line.
  std::filesystem::create_directory(dir / "folder.d88");
  for (const std::string path : {"missing.d88", "folder.d88"}) {
    const auto result = run({path});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "d88info: cannot open " + path + "\n");
  }
}

TEST_F(D88info, ListsEveryImageOfTheFile) {
  // The expected counts read standardTracks as first and last track, both included: 0 to 3 gives 4
  // tracks, 10 to 10 gives 1.
  const Bytes first = Image().name("FIRST DISK").media(0x00).standardTracks(0, 3).bytes();
  const Bytes second = Image().name("0123456789ABCDEF").media(0x10).standardTracks(10, 10).bytes();
  const Bytes third = Image().name("HD").media(0x20).bytes();
  const Bytes fourth =
      Image().name("\xB7\xAC\xDD").media(0x30).track(163, fixture::standardTrack(163)).bytes();
  // The four images follow one another in one file. The fourth name's bytes are printed unchanged.
  // Media 0x30 gets no size label. The third image, with no tracks, takes 688 bytes.
  dir.write(kImage, fixture::join({first, second, third, fourth}));
  expectOutput({kImage},
               "disk.d88: 4 images\n"
               "image 1: name \"FIRST DISK\", media 0x00 (2D), " +
                   std::to_string(first.size()) +
                   " bytes, 4 tracks\n"
                   "image 2: name \"0123456789ABCDEF\", media 0x10 (2DD), " +
                   std::to_string(second.size()) +
                   " bytes, 1 track\n"
                   "image 3: name \"HD\", media 0x20 (2HD), 688 bytes, 0 tracks\n"
                   "image 4: name \"\xB7\xAC\xDD\", media 0x30, " +
                   std::to_string(fourth.size()) + " bytes, 1 track\n");
}

TEST_F(D88info, AFileWithoutImagesSaysSo) {
  // Shorter than the 688 bytes of even an empty image, so no image is found.
  dir.write(kImage, Bytes(100, 0));
  expectOutput({kImage}, "disk.d88: 0 images\n");
}

TEST_F(D88info, TracksAreListedInStoredOrder) {
  dir.write(kImage, Image()
                        .name("T")
                        .track(3, fixture::interleaved(fixture::standardTrack(3, 1, 8), 3))
                        .track(5, fixture::standardTrack(5, 1, 1))
                        .bytes());
  const std::string expected =
      "disk.d88: 1 image\n"
      "image 1: name \"T\", media 0x00 (2D), " +
      std::to_string(688 + 9 * 272) +
      " bytes, 2 tracks\n"
      "  track 3 (C 1 H 1): 8 sectors, R 1 4 7 2 5 8 3 6\n"
      "  track 5 (C 2 H 1): 1 sector, R 1\n";
  // The option is taken both before and after the file name.
  expectOutput({"--tracks", kImage}, expected);
  expectOutput({kImage, "-t"}, expected);
}

TEST_F(D88info, UnusualSectorsAreMarked) {
  std::vector<Sector> odd = fixture::standardTrack(4, 1, 6);  // C 2 H 0
  odd[1].c = 9;                                               // R 2 on another cylinder
  odd[2].n = 2;                                               // R 3 of another size
  odd[3].r = 5;                                               // R 5 twice, R 4 missing
  odd[5].sectorCount = 9;  // R 6 disagrees with the six found; the walk goes on to 9
  std::vector<Sector> followers = fixture::standardTrack(5, 1, 3);
  for (Sector& s : followers) s.sectorCount = 0;  // ends the walk at once
  // Track 5 is stored right after track 4, so a walk carried past track 4's six sectors would
  // reach these followers. Even so, track 4 lists six sectors and track 5 lists none.
  dir.write(kImage, Image().name("ODD").track(4, odd).track(5, followers).bytes());

  const auto result = run({"-t", kImage});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(
      result.out,
      "disk.d88: 1 image\n"
      "image 1: name \"ODD\", media 0x00 (2D), " +
          std::to_string(688 + 9 * 272) +
          " bytes, 2 tracks\n"
          "  track 4 (C 2 H 0): 6 sectors, R 1 2 3 5 5 6 | unusual: R 2 has C 9 H 0; R 3 has N 2; "
          "R 6's header says 9 sectors; R 4 missing; R 5 repeated\n"
          "  track 5 (C 2 H 1): 0 sectors\n");
}

TEST_F(D88info, MarksAtTheirBoundaries) {
  // The highest R and the lowest R repeated; a header that says fewer sectors
  // than the walk finds (the count of 1 stands behind position 0, so the walk
  // goes on to the third header, whose count of 3 ends it).
  std::vector<Sector> highest = fixture::standardTrack(0, 1, 3);
  // Repeating the last sector makes R 3, the highest, the repeated one.
  highest.push_back(highest.back());
  std::vector<Sector> lowest = fixture::standardTrack(2, 1, 2);
  // Repeating the first sector makes R 1, the lowest, the repeated one.
  lowest.insert(lowest.begin(), lowest.front());
  std::vector<Sector> fewer = fixture::standardTrack(4, 1, 3);
  fewer[1].sectorCount = 1;
  dir.write(kImage, Image().name("B").track(0, highest).track(2, lowest).track(4, fewer).bytes());
  const auto result = run({"-t", kImage});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.out.find("  track 0 (C 0 H 0): 4 sectors, R 1 2 3 3 | unusual: R 3 repeated\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  track 2 (C 1 H 0): 3 sectors, R 1 1 2 | unusual: R 1 repeated\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("  track 4 (C 2 H 0): 3 sectors, R 1 2 3 | unusual: R 2's header "
                            "says 1 sectors\n"),
            std::string::npos)
      << result.out;
}

TEST_F(D88info, ATrackListingStopsAtItsBoundAndSaysSoOnlyPastIt) {
  // Empty sectors all with one ID: 1,024 are listed whole, 1,025 are cut.
  const auto track = [](std::size_t sectors) {
    // Every sector carries the same ID and an empty body, so only the count and the bound on the
    // listing matter.
    std::vector<Sector> run(sectors, fixture::makeSector(0, 0, 1, 1, {}));
    for (Sector& s : run) s.sectorCount = static_cast<std::uint16_t>(sectors);
    return run;
  };
  dir.write(kImage, Image().track(0, track(1024)).track(2, track(1025)).bytes());
  const auto result = run({"-t", kImage});
  EXPECT_EQ(result.exitStatus, 0);
  const auto line = [&](const std::string& start) {
    // The line starting with `start`, without its newline, or an empty string when there is none,
    // so the checks below fail rather than read past the output.
    const auto at = result.out.find(start);
    return at == std::string::npos ? std::string()
                                   : result.out.substr(at, result.out.find('\n', at) - at);
  };
  const std::string whole = line("  track 0 ");
  const std::string cut = line("  track 2 ");
  EXPECT_EQ(whole.find("(listing stops here)"), std::string::npos);
  EXPECT_NE(whole.find("1024 sectors"), std::string::npos);
  // Past the bound the count is still 1024 and the R list ends with the marker, so only the
  // 1,025-sector track says it stopped.
  EXPECT_NE(cut.find("1024 sectors"), std::string::npos) << cut.substr(0, 40);
  EXPECT_NE(cut.find(" 1 (listing stops here)"), std::string::npos);
}

}  // namespace
