// d88info run as a program: what it shows of a D88 file's images and tracks,
// the problems it finds, --check over several files, and --cuts.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;

const std::string kUsage =
    "Usage: d88info [--tracks|-t] d88file...\n"
    "       d88info --check d88file...\n"
    "       d88info --cuts marlrip|quenrip d88file...\n"
    "       d88info --compare [--cuts marlrip|quenrip] first.d88 second.d88\n"
    "       d88info --json [--tracks] [--check|--cuts marlrip|quenrip] d88file...\n"
    "       d88info --json --compare [--cuts marlrip|quenrip] first.d88 second.d88\n"
    "       d88info --help | --version\n"
    "A -- ends the options: every argument after it is a file.\n";

// The byte count as decimal text, as the listing prints sizes.
std::string sizeText(const Bytes& bytes) {
  return std::to_string(bytes.size());
}

// The line of the output that starts with `start`, or "" when there is none.
std::string lineStarting(const std::string& out, const std::string& start) {
  // Each pass takes the text up to the next newline, or to the end when none is left. rfind(start,
  // 0) == 0 tests whether that line begins with start.
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    if (line.rfind(start, 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// Every test runs the d88info program itself inside the ProgramTest's directory, with disk.d88 as
// the usual file name.
class D88info : public rip_test::ProgramTest {
 protected:
  D88info() : ProgramTest("d88info") {}

  // Runs d88info and expects status 0, nothing on standard error, and this output.
  void expectOutput(const std::vector<std::string>& args, const std::string& out) const {
    const auto result = run(args);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, "");
  }
  // Writes the image as disk.d88, runs d88info with the args and returns what it printed.
  std::string outputFor(const Bytes& image, std::vector<std::string> args, int status = 0) const {
    dir.write(kImage, image);
    args.push_back(kImage);
    const auto result = run(args);
    EXPECT_EQ(result.exitStatus, status);
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

// ---- the command line ----

// A line names what was wrong where the usage alone doesn't say it.
TEST_F(D88info, AWrongCommandLinePrintsTheUsage) {
  dir.write(kImage, Image().bytes());
  const std::string noProgram = "d88info: --cuts needs a program: marlrip or quenrip\n";
  // --cuts takes the next argument as its program even when that argument is a file name. A --cuts
  // with nothing after it gets its own complaint.
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong{
      {{}, ""},
      {{"-t"}, ""},
      {{"--sectors", kImage}, "d88info: unknown option --sectors\n"},
      {{"-x", kImage}, "d88info: unknown option -x\n"},
      {{kImage, "--bogus"}, "d88info: unknown option --bogus\n"},
      {{"--cuts", kImage}, "d88info: --cuts: unknown program disk.d88 (marlrip or quenrip)\n"},
      {{"--cuts", "d88info", kImage},
       "d88info: --cuts: unknown program d88info (marlrip or quenrip)\n"},
      {{"--check", "--cuts", "marlrip", kImage}, ""},
      {{"--check", "-t", kImage}, ""},
      {{"--cuts", "quenrip", "-t", kImage}, ""},
      {{"--json", "--check", "--cuts", "marlrip", kImage}, ""},
      {{"--json"}, ""},
      {{"--cuts"}, noProgram},
      {{kImage, "--cuts"}, noProgram}};
  for (const auto& [arguments, complaint] : wrong) {
    const auto result = run(arguments);
    // Prints the arguments with each failure, so the failing case can be found.
    const std::string line = ::testing::PrintToString(arguments);
    EXPECT_EQ(result.exitStatus, 1) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_EQ(result.err, complaint + kUsage) << line;
  }
}

TEST_F(D88info, HelpPrintsTheUsage) {
  for (const std::string option : {"--help", "-h"}) expectOutput({option}, kUsage);
}

TEST_F(D88info, VersionIsTheBuildsVersion) {
  expectOutput({"--version"}, std::string("d88info ") + RIP_VERSION + "\n");
}

// A directory cannot be opened any more than a missing file can, so both go to standard error and
// set status 1. The 100-byte file between them is still listed: being shorter than 688 bytes, it
// holds no image.
TEST_F(D88info, AFileThatCannotBeOpenedIsReportedAndTheOthersStillShown) {
  std::filesystem::create_directory(dir / "folder.d88");
  dir.write(kImage, Bytes(100, 0));
  const auto result = run({"missing.d88", kImage, "folder.d88"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out,
            "disk.d88: 0 images, 100 bytes\nproblem: no disk image: the file holds fewer than 688 "
            "bytes\n");
  EXPECT_EQ(result.err, "d88info: cannot open missing.d88\nd88info: cannot open folder.d88\n");
}

// ---- images and tracks ----

TEST_F(D88info, ListsEveryImageOfTheFile) {
  // A name takes up to 16 bytes, and its bytes are printed as they are. Media 0x50 has no name in
  // the listing, and an image with no tracks is only its 688-byte header.
  const Bytes first = Image().name("FIRST DISK").media(0x00).standardTracks(0, 3).bytes();
  const Bytes second = Image().name("0123456789ABCDEF").media(0x10).standardTracks(10, 10).bytes();
  const Bytes third = Image().name("HD").media(0x20).writeProtect(0x10).bytes();
  const Bytes fourth =
      Image().name("\xB7\xAC\xDD").media(0x50).track(163, fixture::standardTrack(163)).bytes();
  const Bytes all = fixture::join({first, second, third, fourth});
  dir.write(kImage, all);
  expectOutput({kImage}, "disk.d88: 4 images, " + sizeText(all) +
                             " bytes\n"
                             "image 1: name \"FIRST DISK\", media 0x00 (2D), " +
                             sizeText(first) +
                             " bytes, 4 tracks\n"
                             "image 2: name \"0123456789ABCDEF\", media 0x10 (2DD), " +
                             sizeText(second) +
                             " bytes, 1 track\n"
                             "image 3: name \"HD\", media 0x20 (2HD), 688 bytes, 0 tracks, "
                             "write-protected\n"
                             "image 4: name \"\xB7\xAC\xDD\", media 0x50, " +
                             sizeText(fourth) + " bytes, 1 track\n");
}

TEST_F(D88info, SeveralFilesAreShownInTurn) {
  dir.write("a.d88", Image().name("A").bytes());
  dir.write("b.d88", Image().name("B").bytes());
  expectOutput({"a.d88", "b.d88"},
               "a.d88: 1 image, 688 bytes\n"
               "image 1: name \"A\", media 0x00 (2D), 688 bytes, 0 tracks\n"
               "b.d88: 1 image, 688 bytes\n"
               "image 1: name \"B\", media 0x00 (2D), 688 bytes, 0 tracks\n");
}

TEST_F(D88info, TracksAreListedInStoredOrderWithTheirSectorSize) {
  // Interleaving eight sectors by 3 stores them as R 1 4 7 2 5 8 3 6, and the listing keeps that
  // stored order. Track 3 is C 1 H 1 and track 5 is C 2 H 1, by 2 x C + H.
  const Bytes image = Image()
                          .name("T")
                          .track(3, fixture::interleaved(fixture::standardTrack(3, 1, 8), 3))
                          .track(5, fixture::standardTrack(5, 1, 1))
                          .bytes();
  dir.write(kImage, image);
  const std::string expected =
      "disk.d88: 1 image, " + sizeText(image) +
      " bytes\n"
      "image 1: name \"T\", media 0x00 (2D), " +
      sizeText(image) +
      " bytes, 2 tracks\n"
      "  track 3 (C 1 H 1): 8 sectors of 256 bytes (N 1), R 1 4 7 2 5 8 3 6\n"
      "  track 5 (C 2 H 1): 1 sector of 256 bytes (N 1), R 1\n";
  expectOutput({"--tracks", kImage}, expected);
  // -t works the same before or after the file name.
  expectOutput({kImage, "-t"}, expected);
}

TEST_F(D88info, UnusualSectorsAreMarked) {
  std::vector<Sector> odd = fixture::standardTrack(4, 1, 6);  // C 2 H 0
  odd[1].c = 9;                                               // R 2 on another cylinder
  odd[2].n = 2;                                               // R 3 of another size
  odd[3].r = 5;                                               // R 5 twice, R 4 missing
  odd[5].sectorCount = 9;  // R 6 disagrees with the six found; the walk goes on to 9
  odd[0].density = 0x40;
  odd[4].deletedMark = 0x10;  // read as such: no note of its status
  odd[4].status = 0x10;
  odd[5].status = 0xB0;
  std::vector<Sector> followers = fixture::standardTrack(5, 1, 3);
  for (Sector& s : followers) s.sectorCount = 0;  // ends the walk at once
  const std::string out =
      outputFor(Image().name("ODD").track(4, odd).track(5, followers).bytes(), {"-t"});
  // Notes come in this order: ID mismatches, sizes, density, deleted data, statuses, then missing
  // and repeated R's. The count mismatch is a problem rather than an unusual mark.
  EXPECT_EQ(lineStarting(out, "  track 4 "),
            "  track 4 (C 2 H 0): 6 sectors of 256 bytes (N 1), R 1 2 3 5 5 6 | unusual: R 2 has "
            "C 9 H 0; R 3 has N 2 (512 bytes); R 1 is single density; R 5 holds deleted data; R 6 "
            "was read with status 0xB0 (CRC error in the data field); R 4 missing; R 5 repeated | "
            "problem: headers say 9 "
            "sectors, 6 found");
  EXPECT_EQ(lineStarting(out, "  track 5 "), "  track 5 (C 2 H 1): 0 sectors");
}

// Every sector gets N 200, apart from N 24, 23 and 0. Sizes here follow 128 << N, so N 0 is 128
// bytes and N 23 is 1073741824. N 24 and N 200 are shown as impossible, not as a number of bytes.
TEST_F(D88info, SizeCodesNoSectorCanHaveAreShownAsSuch) {
  std::vector<Sector> track = fixture::standardTrack(0, 1, 5);
  for (Sector& s : track) s.n = 200;
  track[2].n = 24;
  track[3].n = 23;
  track[4].n = 0;
  const std::string out = outputFor(Image().track(0, track).bytes(), {"-t"});
  EXPECT_EQ(lineStarting(out, "  track 0 "),
            "  track 0 (C 0 H 0): 5 sectors of an impossible size (N 200), R 1 2 3 4 5 | unusual: "
            "R 3 has N 24 (an impossible size); R 4 has N 23 (1073741824 bytes); R 5 has N 0 "
            "(128 bytes)");
}

TEST_F(D88info, MarksAtTheirBoundaries) {
  // The highest R and the lowest R repeated; a header that says fewer sectors
  // than the walk finds (the count of 1 stands behind position 0, so the walk
  // goes on to the third header, whose count of 3 ends it).
  std::vector<Sector> highest = fixture::standardTrack(0, 1, 3);
  highest.push_back(highest.back());
  std::vector<Sector> lowest = fixture::standardTrack(2, 1, 2);
  lowest.insert(lowest.begin(), lowest.front());
  std::vector<Sector> fewer = fixture::standardTrack(4, 1, 3);
  fewer[1].sectorCount = 1;
  const std::string out =
      outputFor(Image().track(0, highest).track(2, lowest).track(4, fewer).bytes(), {"-t"});
  // A repeat at either end of the R range is still found.
  EXPECT_EQ(lineStarting(out, "  track 0 "),
            "  track 0 (C 0 H 0): 4 sectors of 256 bytes (N 1), R 1 2 3 3 | unusual: R 3 repeated");
  EXPECT_EQ(lineStarting(out, "  track 2 "),
            "  track 2 (C 1 H 0): 3 sectors of 256 bytes (N 1), R 1 1 2 | unusual: R 1 repeated");
  EXPECT_EQ(lineStarting(out, "  track 4 "),
            "  track 4 (C 2 H 0): 3 sectors of 256 bytes (N 1), R 1 2 3 | problem: headers say 1 "
            "sector, 3 found");
}

TEST_F(D88info, ManyUnusualSectorsAreCountedAfterTheFirstEight) {
  // All twelve sectors of track 6 (C 3 H 0) claim C 7. The first eight are named, and the other 12
  // - 8 = 4 are only counted.
  std::vector<Sector> track = fixture::standardTrack(6, 1, 12);
  for (Sector& s : track) s.c = 7;
  const std::string line =
      lineStarting(outputFor(Image().track(6, track).bytes(), {"-t"}), "  track 6 ");
  EXPECT_NE(line.find("R 8 has C 7 H 0; and 4 more like it"), std::string::npos) << line;
  EXPECT_EQ(line.find("R 9 has"), std::string::npos) << line;
}

// Each kind of mark is capped on its own, its count right behind its last
// note: ten sectors both single-density and deleted, four read with a status.
TEST_F(D88info, EachKindOfMarkIsCountedOnItsOwn) {
  // R 1 to 10 are single density and deleted. Their status 0x10 confirms the mark, so it is no
  // note. R 9 to 12 read 0xB0 instead, which gives four status notes, below the cap of eight.
  // Density and deleted data, with ten each, both stop at R 8 followed by "and 2 more".
  std::vector<Sector> track = fixture::standardTrack(6, 1, 12);
  for (Sector& s : track) {
    if (s.r <= 10) {
      s.density = 0x40;
      s.deletedMark = 0x10;
      s.status = 0x10;
    }
    if (s.r >= 9) s.status = 0xB0;
  }
  const std::string line =
      lineStarting(outputFor(Image().track(6, track).bytes(), {"-t"}), "  track 6 ");
  std::string marks;
  for (int r = 1; r <= 8; ++r) {
    const std::string sector = "R " + std::to_string(r);
    const std::string more = r == 8 ? "and 2 more like it; " : "";
    marks += sector + " is single density; " + more + sector + " holds deleted data; " + more;
  }
  for (int r = 9; r <= 12; ++r) {
    marks +=
        "R " + std::to_string(r) + " was read with status 0xB0 (CRC error in the data field); ";
  }
  // substr drops the last "; ", since the line has nothing after the final note.
  EXPECT_NE(line.find("| unusual: " + marks.substr(0, marks.size() - 2)), std::string::npos)
      << line;
}

// Every status in the controller's words; a good read with a deleted-data
// mark that its status confirms is no note, one that it contradicts is.
TEST_F(D88info, StatusesAreWordedAndGoodReadsAreNoNote) {
  struct Case {
    std::uint8_t status, mark;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {0x00, 0x00, ""},
      {0x10, 0x10, ""},
      {0x00, 0x10, "R 1 was read with status 0x00 (normal), though it holds deleted data"},
      {0x10, 0x00,
       "R 1 was read with status 0x10 (normal, deleted-data mark), though it holds no "
       "deleted-data mark"},
      {0xA0, 0x00, "R 1 was read with status 0xA0 (CRC error in the ID field)"},
      {0xB0, 0x10, "R 1 was read with status 0xB0 (CRC error in the data field)"},
      {0xC0, 0x00, "R 1 was read with status 0xC0 (no data, sector not found)"},
      {0xE0, 0x00, "R 1 was read with status 0xE0 (no ID address mark)"},
      {0xF0, 0x00, "R 1 was read with status 0xF0 (no data address mark)"},
      {0x20, 0x00, "R 1 was read with status 0x20 (controller error)"},
      {0xD0, 0x00, "R 1 was read with status 0xD0 (controller error)"},
      {0xB1, 0x00, "R 1 was read with status 0xB1 (controller error)"},
      {0x11, 0x00, "R 1 was read with status 0x11 (controller error)"},
  };
  for (const Case& c : cases) {
    std::vector<Sector> track = fixture::standardTrack(0, 1, 1);
    track[0].status = c.status;
    track[0].deletedMark = c.mark;
    const std::string line =
        lineStarting(outputFor(Image().track(0, track).bytes(), {"-t"}), "  track 0 ");
    std::vector<std::string> notes;
    // The deleted-data note always comes before the status note for the same sector.
    if (c.mark != 0) notes.push_back("R 1 holds deleted data");
    if (*c.note != '\0') notes.push_back(c.note);
    std::string expected = "  track 0 (C 0 H 0): 1 sector of 256 bytes (N 1), R 1";
    for (std::size_t i = 0; i < notes.size(); ++i) {
      expected += (i == 0 ? " | unusual: " : "; ") + notes[i];
    }
    // On failure the status and mark are printed in hex.
    EXPECT_EQ(line, expected) << std::hex << int{c.status} << " " << int{c.mark};
  }
}

// Missing and repeated R's are capped each on its own too: ten missing, then
// a repeat.
TEST_F(D88info, MissingAndRepeatedRsAreCountedEachOnItsOwn) {
  // R 1 and then R 12 twice on track 6 (C 3 H 0): R 2 to 11 are the ten missing. Eight are named,
  // the remaining two are counted, and the repeat comes after them.
  std::vector<Sector> track = fixture::standardTrack(6, 1, 1);
  for (const std::uint8_t r : {12, 12}) {
    track.push_back(fixture::makeSector(3, 0, r, 1, fixture::sectorData(6, r)));
  }
  const std::string line =
      lineStarting(outputFor(Image().track(6, track).bytes(), {"-t"}), "  track 6 ");
  EXPECT_NE(line.find("| unusual: R 2 missing; R 3 missing; R 4 missing; R 5 missing; R 6 "
                      "missing; R 7 missing; R 8 missing; R 9 missing; and 2 more like it; R 12 "
                      "repeated"),
            std::string::npos)
      << line;
}

TEST_F(D88info, ATrackListingStopsAtItsBoundAndSaysSoOnlyPastIt) {
  // Empty sectors all with one ID: 1,024 are listed whole, 1,025 are cut.
  const auto track = [](std::size_t sectors) {
    // Every sector is an empty R 1 whose header count matches the run's length, so the walk takes
    // all of them.
    std::vector<Sector> run(sectors, fixture::makeSector(0, 0, 1, 1, {}));
    for (Sector& s : run) s.sectorCount = static_cast<std::uint16_t>(sectors);
    return run;
  };
  const std::string out =
      outputFor(Image().track(0, track(1024)).track(2, track(1025)).bytes(), {"-t"}, 0);
  const std::string whole = lineStarting(out, "  track 0 ");
  const std::string cut = lineStarting(out, "  track 2 ");
  EXPECT_EQ(whole.find("listing stops here"), std::string::npos);
  EXPECT_NE(whole.find("1024 sectors"), std::string::npos);
  EXPECT_NE(cut.find("1024 sectors"), std::string::npos) << cut.substr(0, 40);
  EXPECT_NE(cut.find(" 1 (listing stops here)"), std::string::npos);
  EXPECT_NE(cut.find("problem: more than 1024 sectors: the listing stops there"),
            std::string::npos);
  // Repeated R's are said once, and the line stays short.
  EXPECT_LT(cut.size(), 3 * 1024 + 300);
}

// ---- the variants other writers produce ----

TEST_F(D88info, A2HDDiskStoredAs2DIsNamedByItsGeometry) {
  // 154 tracks, each with eight 1024-byte sectors (N 3) and its cylinder and side from t / 2 and t
  // % 2, all under media 0x00. The geometry contradicts the media byte.
  Image image = Image().name("HD").media(0x00);
  for (int t = 0; t < 154; ++t) {
    std::vector<Sector> sectors;
    for (int r = 1; r <= 8; ++r) {
      sectors.push_back(fixture::makeSector(static_cast<std::uint8_t>(t / 2),
                                            static_cast<std::uint8_t>(t % 2),
                                            static_cast<std::uint8_t>(r), 3, Bytes(1024, 0)));
    }
    image.track(t, sectors);
  }
  const std::string out = outputFor(image.bytes(), {"-t"});
  EXPECT_EQ(lineStarting(out, "  note: "),
            "  note: media says 2D, but 8 sectors of 1024 bytes a track on 154 tracks is 2HD "
            "geometry");
  EXPECT_EQ(lineStarting(out, "  track 0 "),
            "  track 0 (C 0 H 0): 8 sectors of 1024 bytes (N 3), R 1 2 3 4 5 6 7 8");
}

TEST_F(D88info, AShortTrackTableShowsNoPhantomTracks) {
  // The track table has 160 entries instead of the full length, so the count stops at 160 tracks
  // and track 160 onward is never listed.
  const std::string out =
      outputFor(Image().shortTrackTable().standardTracks(0, 159).bytes(), {"-t"});
  EXPECT_EQ(lineStarting(out, "  note: "),
            "  note: the track table has 160 entries (the first track starts at 0x2A0): tracks "
            "160 to 163 are not listed");
  EXPECT_NE(lineStarting(out, "image 1: ").find(", 160 tracks"), std::string::npos);
  EXPECT_NE(lineStarting(out, "  track 159 "), "");
  EXPECT_EQ(lineStarting(out, "  track 160 "), "");
  EXPECT_EQ(lineStarting(out, "  track 161 "), "");
}

TEST_F(D88info, SectorCountsStoredHighByteFirstAreNamed) {
  Image image;
  for (int t = 0; t < 4; ++t) {
    std::vector<Sector> sectors = fixture::standardTrack(t);
    // 0x1000 is 16 with its two bytes swapped. The walk does not trust that count, and the output
    // stays short for four 16-sector tracks.
    for (Sector& s : sectors) s.sectorCount = 0x1000;
    image.track(t, sectors);
  }
  const std::string out = outputFor(image.bytes(), {"-t"});
  EXPECT_EQ(lineStarting(out, "  track 1 "),
            "  track 1 (C 0 H 1): 16 sectors of 256 bytes (N 1), R 1 2 3 4 5 6 7 8 9 10 11 12 13 "
            "14 15 16 | problem: sector counts are stored high byte first (0x1000 for 16): a "
            "walk runs on past the track's sectors");
  EXPECT_LT(out.size(), 2000u);
}

TEST_F(D88info, AOneSidedDiskIsDescribedByCylinder) {
  // The same note is given for 1D (0x30) and for 1DD (0x40).
  const std::string note =
      "  note: a one-sided 1D disk's tracks are its cylinders; the cutters look for cylinder C "
      "side H at track 2 x C + H, which doesn't fit it";
  EXPECT_EQ(
      lineStarting(outputFor(Image().media(0x30).standardTracks(0, 0).bytes(), {}), "  note: "),
      note);
  Image image = Image().media(0x40);
  // On a one-sided disk, track t holds cylinder t with side 0. Three tracks of sixteen 256-byte
  // sectors, each with a 16-byte header, come to 688 + 3 x 16 x 272 bytes. The track line shows C
  // without H.
  for (int cylinder = 0; cylinder < 3; ++cylinder) {
    std::vector<Sector> sectors;
    for (int r = 1; r <= 16; ++r) {
      sectors.push_back(fixture::makeSector(static_cast<std::uint8_t>(cylinder), 0,
                                            static_cast<std::uint8_t>(r), 1, Bytes(256, 0)));
    }
    image.track(cylinder, sectors);
  }
  const std::string out = outputFor(image.bytes(), {"-t"});
  EXPECT_EQ(lineStarting(out, "image 1: "), "image 1: name \"\", media 0x40 (1DD), " +
                                                std::to_string(688 + 3 * 16 * 272) +
                                                " bytes, 3 tracks");
  EXPECT_EQ(lineStarting(out, "  note: "),
            "  note: a one-sided 1DD disk's tracks are its cylinders; the cutters look for "
            "cylinder C side H at track 2 x C + H, which doesn't fit it");
  EXPECT_EQ(lineStarting(out, "  track 2 "),
            "  track 2 (C 2): 16 sectors of 256 bytes (N 1), R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 "
            "15 16");
}

// ---- the chain of images and the file's length ----

TEST_F(D88info, ABrokenChainOfImagesIsSaid) {
  struct Case {
    std::string what;
    Bytes file;
    std::vector<std::string> problems;
  };
  const Bytes one = Image().name("A").standardTracks(0, 0).bytes();
  const std::string oneSize = sizeText(one);
  // Each case lists problems that must appear as whole lines in the output, among any others.
  const std::vector<Case> cases{
      {"disk size 0",
       Image().standardTracks(0, 0).diskSize(0).bytes(),
       {"  problem: disk size 0: the next image is this one again"}},
      {"disk size below the header",
       fixture::join({Image().diskSize(100).bytes(), Bytes(700, 0)}),
       {"  problem: disk size 100 is below the 688-byte header: the next image starts inside "
        "this one"}},
      {"truncated",
       fixture::firstBytes(one, one.size() - 1000),
       {"  problem: truncated: the file ends 1000 bytes short of the disk size",
        "  problem: track 0: runs 184 bytes past the end of the file"}},
      {"trailing bytes",
       fixture::join({one, Bytes(500, 0)}),
       {"problem: 500 bytes after the last image form no image"}},
      {"one trailing byte",
       fixture::join({one, Bytes(1, 0)}),
       {"problem: 1 byte after the last image forms no image"}},
      {"as many trailing bytes as a header holds, but one",
       fixture::join({one, Bytes(687, 0)}),
       {"problem: 687 bytes after the last image form no image"}},
      {"more than 64 images",
       [] {
         // 65 empty images one after another, one more than the 64 that are read.
         Bytes images;
         for (int k = 0; k < 65; ++k) images = fixture::join({images, Image().bytes()});
         return images;
       }(),
       {"problem: more than 64 images: the rest are never read"}},
      {"offset beyond the image",
       Image().standardTracks(0, 0).trackOffset(7, 0x7FFFFFFF).bytes(),
       {"  problem: track 7: its offset 2147483647 lies beyond the image's size"}},
  };
  for (const Case& c : cases) {
    const std::string out = outputFor(c.file, {});
    for (const std::string& problem : c.problems) {
      EXPECT_NE(out.find(problem + "\n"), std::string::npos) << c.what << "\n" << out;
    }
  }
}

TEST_F(D88info, ATruncatedFileShowsWhereItsTracksEnd) {
  const Bytes whole = Image().standardTracks(0, 5).bytes();
  // Inside the data of R 3 of track 2, then nothing of tracks 3 to 5.
  const Bytes cut = fixture::firstBytes(whole, 688 + 2 * 16 * 272 + 2 * 272 + 16 + 100);
  const std::string listing = outputFor(cut, {});
  EXPECT_NE(listing.find("  problem: track 2: runs 156 bytes past the end of the file\n"
                         "  problem: tracks 3 to 5, each: starts past the end of the file\n"),
            std::string::npos)
      << listing;
  const std::string tracks = outputFor(cut, {"-t"});
  EXPECT_EQ(lineStarting(tracks, "  track 4 "),
            "  track 4 (C 2 H 0): 0 sectors | problem: starts past the end of the file");
  // Cut inside a sector header: the walk ends there.
  const std::string inHeader =
      outputFor(fixture::firstBytes(whole, 688 + 2 * 16 * 272 + 2 * 272 + 8), {"-t"});
  EXPECT_EQ(lineStarting(inHeader, "  track 2 "),
            "  track 2 (C 1 H 0): 2 sectors of 256 bytes (N 1), R 1 2 | problem: the file ends "
            "inside it: 2 of 16 sectors there");
}

// ---- --check ----

TEST_F(D88info, CheckSaysOKOrTheProblemsOfEachFile) {
  dir.write("good.d88", Image().standardTracks(0, 3).bytes());
  dir.write("empty.d88", Bytes{});
  dir.write("zero.d88", Image().standardTracks(0, 0).diskSize(0).bytes());
  const auto good = run({"--check", "good.d88"});
  EXPECT_EQ(good.exitStatus, 0);
  EXPECT_EQ(good.out, "good.d88: OK\n");

  // --check counts wherever it stands among the arguments. A file with a problem gives status 2.
  // For zero.d88 the first three problems are named and the rest are only counted.
  const auto all = run({"good.d88", "--check", "empty.d88", "zero.d88"});
  EXPECT_EQ(all.exitStatus, 2);
  EXPECT_EQ(all.out,
            "good.d88: OK\n"
            "empty.d88: no disk image: the file holds fewer than 688 bytes\n"
            "zero.d88: image 1: disk size 0: the next image is this one again; image 1: track 0: "
            "its offset 688 lies beyond the image's size; image 2: disk size 0: the next image "
            "is this one again; and 125 more problems\n");
  EXPECT_EQ(all.err, "");

  // A file that cannot be opened gives status 1, even though zero.d88 after it is damaged.
  const auto missing = run({"--check", "good.d88", "missing.d88", "zero.d88"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "d88info: cannot open missing.d88\n");
}

TEST_F(D88info, CheckFailsWhereverTheDamagedFileStands) {
  dir.write("good.d88", Image().standardTracks(0, 3).bytes());
  dir.write("other.d88", Image().standardTracks(10, 12).bytes());
  dir.write("bad.d88", Image().standardTracks(0, 0).diskSize(0).bytes());
  struct Case {
    std::vector<std::string> files;
    int status;
  };
  const Case cases[] = {
      {{"bad.d88"}, 2},
      {{"bad.d88", "good.d88", "other.d88"}, 2},
      {{"good.d88", "bad.d88", "other.d88"}, 2},
      {{"good.d88", "other.d88", "bad.d88"}, 2},
      {{"good.d88", "other.d88"}, 0},
      {{"good.d88"}, 0},
      // A file that cannot be opened outweighs a damaged one, wherever it stands.
      {{"missing.d88", "bad.d88"}, 1},
      {{"bad.d88", "missing.d88"}, 1},
      {{"good.d88", "missing.d88"}, 1},
  };
  for (const Case& c : cases) {
    // The statuses must be the same with and without --json.
    for (const bool json : {false, true}) {
      std::vector<std::string> args{"--check"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.files.begin(), c.files.end());
      EXPECT_EQ(run(args).exitStatus, c.status)
          << (json ? "--json " : "") << ::testing::PrintToString(c.files);
    }
  }
}

TEST_F(D88info, BothStreamsInOneFileComeInTheOrderWritten) {
  dir.write("a.d88", Image().name("A").bytes());
  dir.write("b.d88", Image().name("B").bytes());
  // oneStream sends both streams into one output, so the error for missing.d88 shows where it was
  // written, between the two files.
  rip_test::RunOptions oneStream;
  oneStream.oneStream = true;
  EXPECT_EQ(run({"a.d88", "missing.d88", "b.d88"}, oneStream).out,
            "a.d88: 1 image, 688 bytes\n"
            "image 1: name \"A\", media 0x00 (2D), 688 bytes, 0 tracks\n"
            "d88info: cannot open missing.d88\n"
            "b.d88: 1 image, 688 bytes\n"
            "image 1: name \"B\", media 0x00 (2D), 688 bytes, 0 tracks\n");
  EXPECT_EQ(run({"--check", "a.d88", "missing.d88", "b.d88"}, oneStream).out,
            "a.d88: OK\nd88info: cannot open missing.d88\nb.d88: OK\n");
}

}  // namespace
