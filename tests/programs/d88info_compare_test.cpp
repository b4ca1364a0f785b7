// d88info --compare run as a program: for pairs of dumps built to tell every
// kind of difference apart, its whole text and JSON in both orders, compared
// with the reviewed output in tests/programs/golden/compare-NAME.txt and
// .json (write them anew with RIP_UPDATE_GOLDEN=1, as the golden disks');
// its exit statuses; and the traps that are no difference.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fixture/disks.h"
#include "tests/programs/golden_files.h"
#include "tests/programs/program_test_support.h"
#include "tools/cut_tables.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;
namespace disks = fixture::disks;
using Json = nlohmann::ordered_json;

// ---- the pairs ----

// Track 1 of the first dump, sectors R 1 to 8, each of which the second
// changes in one way.
std::vector<Sector> markedTrack() {
  return fixture::standardTrack(1, 1, 8);
}

// The second dump's track 1: R 1's data, R 2's data size, R 3's status,
// R 4's deleted-data mark, R 5's density changed; R 6 left out; R 7 stored
// with N 2 as well; R 8 as it was.
std::vector<Sector> changedTrack() {
  std::vector<Sector> t = markedTrack();
  t[0].data[100] ^= 0xFF;
  t[1].data.resize(128);
  t[2].status = 0xB0;
  t[3].deletedMark = 0x10;
  t[4].density = 0x40;
  t.erase(t.begin() + 5);
  Sector other = t[5];
  other.n = 2;
  t.insert(t.begin() + 6, other);
  return t;
}

// R 1 three times in the first (the second one changed in the second dump),
// twice in the second... and once more than the first holds in the second.
std::vector<Sector> repeated(bool second) {
  std::vector<Sector> t;
  for (int i = 0; i < 3; ++i)
    t.push_back(fixture::makeSector(2, 1, 1, 1, fixture::sectorData(5, i)));
  if (second) {
    t[1].data[0] ^= 0xFF;
    t.push_back(fixture::makeSector(2, 1, 1, 1, fixture::sectorData(5, 3)));
  }
  return t;
}

// Two dumps that differ in every way a sector, a track, a header or an
// image can: the first holds two images, the second one, whose file ends
// inside the last sector of track 9 (the last in the file).
Bytes everyDifference(bool second) {
  Image image;
  image.name(second ? "SECOND" : "FIRST")
      .media(second ? 0x10 : 0x00)
      .writeProtect(second ? 0x10 : 0x00)
      .track(1, second ? changedTrack() : markedTrack())
      .track(4, fixture::standardTrack(4, 1, 4))
      .track(5, repeated(second))
      .track(9, fixture::standardTrack(9, 1, 2));
  // Track 8's first header ends its walk in the second: no sector there.
  auto track8 = fixture::standardTrack(8, 1, 2);
  if (second) track8.front().sectorCount = 0;
  image.track(8, track8);
  // Track 4's sectors in another order; track 6 only in the first, 7 only in the second.
  if (second) {
    image.track(4, fixture::interleaved(fixture::standardTrack(4, 1, 4), 3))
        .track(7, fixture::standardTrack(7, 1, 2));
  } else {
    image.track(6, fixture::standardTrack(6, 1, 2));
  }
  if (!second) {
    return fixture::join({image.bytes(), Image().name("ONLY FIRST").standardTracks(0, 0).bytes()});
  }
  const Bytes bytes = image.bytes();
  return fixture::firstBytes(bytes, bytes.size() - 56);
}

// The program disk, and a copy whose tracks stand in another order in the
// file, whose name has other bytes after its zero byte, and whose header's
// uninterpreted bytes are set: none of it is a difference.
Bytes programDisk(bool second) {
  Image image = disks::program(disks::cutTracks());
  if (second) {
    image.tracksInDescendingOrder()
        .name(std::string("PROGRAM\0COPY 2", 14))
        .unusedHeaderBytes(Bytes(10, 0xA5));
  }
  return image.bytes();
}

// The program disk, and a copy whose track 46 R 5 to R 13 hold other data
// (marlrip's MUS00 runs through them) and whose track 48 is lost (its MUS01
// starts there).
Bytes marlripFiles(bool second) {
  Image image = disks::program(disks::cutTracks());
  if (second) {
    auto track46 = fixture::standardTrack(46);
    for (int r = 5; r <= 13; ++r) track46 = fixture::withDataStart(track46, r, Bytes{1, 2, 3});
    image.track(46, track46).trackOffset(48, 0);
  }
  return image.bytes();
}

// A game: the first file holds the user, campaign and program disks, the
// second the program disk and a campaign disk whose MUS02 run holds other
// data at track 56 R 3, and no user disk.
Bytes gameFiles(bool second) {
  const auto tracks = disks::cutTracks();
  const Image program = disks::sample("PROGRAM", 3, kProgramSignature, tracks);
  Image campaign = disks::sample("CAMPAIGN", 2, kCampaignSignature, tracks);
  if (!second) {
    return fixture::join(
        {disks::sample("USER DISK", 1, {}, tracks).bytes(), campaign.bytes(), program.bytes()});
  }
  auto track56 = fixture::interleaved(fixture::standardTrack(56, 1, 16, 2), 3);
  for (Sector& s : track56) {
    if (s.r == 3) s.data[7] ^= 0x55;
  }
  campaign.track(56, track56);
  return fixture::join({program.bytes(), campaign.bytes()});
}

struct Pair {
  std::string name;
  std::function<Bytes(bool second)> dump;
  std::vector<std::string> cutters;  // the --cuts the pair is compared with
};

void PrintTo(const Pair& pair, std::ostream* out) {
  *out << pair.name;
}

const std::vector<Pair> kPairs{
    {"every-difference", everyDifference, {}},
    {"same-disk", programDisk, {"marlrip"}},
    {"marlrip-files", marlripFiles, {"marlrip"}},
    {"game-files", gameFiles, {"quenrip"}},
};

class ComparePairs : public rip_test::ProgramTest, public ::testing::WithParamInterface<Pair> {
 protected:
  ComparePairs() : ProgramTest("d88info") {}

  // Each mode in both orders: its command line, what it printed and its status.
  std::string output(bool json) const {
    std::vector<std::vector<std::string>> modes{{"--compare"}};
    for (const std::string& cutter : GetParam().cutters)
      modes.push_back({"--compare", "--cuts", cutter});
    std::string all;
    for (auto mode : modes) {
      if (json) mode.insert(mode.begin(), "--json");
      for (const auto& files : {std::vector<std::string>{"first.d88", "second.d88"},
                                std::vector<std::string>{"second.d88", "first.d88"}}) {
        std::vector<std::string> args = mode;
        args.insert(args.end(), files.begin(), files.end());
        const rip_test::RunResult result = run(args);
        std::string command = "d88info";
        for (const std::string& arg : args) command += " " + arg;
        all += rip_test::transcript(command, result.out, result.err, result.exitStatus, json);
        EXPECT_EQ(result.exitStatus, GetParam().name == "same-disk" ? 0 : 1);
      }
    }
    return all;
  }
};

TEST_P(ComparePairs, D88infoSaysWhatWasReviewed) {
  dir.write("first.d88", GetParam().dump(false));
  dir.write("second.d88", GetParam().dump(true));
  rip_test::expectGolden(output(false), "compare-" + GetParam().name + ".txt");
  rip_test::expectGolden(output(true), "compare-" + GetParam().name + ".json");
}

INSTANTIATE_TEST_SUITE_P(Dumps, ComparePairs, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                           return rip_test::testName(info.param.name);
                         });

// ---- statuses, the command line, and what is no difference ----

class Compare : public rip_test::ProgramTest {
 protected:
  Compare() : ProgramTest("d88info") {}
};

TEST_F(Compare, ExitStatusIsThatOfCmp) {
  const Bytes disk = disks::program(disks::cutTracks()).bytes();
  dir.write("a.d88", disk);
  dir.write("b.d88", disk);
  Bytes changed = disk;
  changed.back() ^= 1;
  dir.write("changed.d88", changed);
  std::filesystem::create_directory(dir / "folder.d88");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--compare", "a.d88", "b.d88"}, 0, ""},
      {{"--compare", "--cuts", "quenrip", "a.d88", "b.d88"}, 0, ""},
      {{"--compare", "a.d88", "changed.d88"}, 1, ""},
      {{"--json", "--compare", "a.d88", "changed.d88"}, 1, ""},
      {{"--compare", "a.d88", "missing.d88"}, 2, "d88info: cannot open missing.d88\n"},
      {{"--compare", "missing.d88", "a.d88"}, 2, "d88info: cannot open missing.d88\n"},
      {{"--compare", "folder.d88", "a.d88"}, 2, "d88info: cannot open folder.d88\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    const std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.exitStatus, c.status) << line;
    EXPECT_EQ(result.err, c.err) << line;
    EXPECT_EQ(result.out.empty(), c.status == 2) << line;
  }
}

TEST_F(Compare, AWrongCommandLineIsRefusedWithStatus2) {
  dir.write("a.d88", Bytes(100, 0));
  const std::string notWith = "d88info: --compare goes with --json and --cuts only\n";
  const struct {
    std::vector<std::string> args;
    std::string complaint;
  } cases[] = {
      {{"--compare"}, "d88info: --compare takes two files, not 0\n"},
      {{"--compare", "a.d88"}, "d88info: --compare takes two files, not 1\n"},
      {{"--compare", "a.d88", "a.d88", "a.d88"}, "d88info: --compare takes two files, not 3\n"},
      {{"--compare", "--check", "a.d88", "a.d88"}, notWith},
      {{"--tracks", "--compare", "a.d88", "a.d88"}, notWith},
      {{"--json", "--tracks", "--compare", "a.d88", "a.d88"}, notWith},
      {{"--compare", "--bogus", "a.d88", "a.d88"}, "d88info: unknown option --bogus\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    const std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.exitStatus, 2) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_EQ(result.err.substr(0, c.complaint.size()), c.complaint) << line;
    EXPECT_NE(result.err.find("Usage: d88info"), std::string::npos) << line;
  }
}

// A file with no image compares as one with no images: against a disk, the
// disk's images are the other file's only.
TEST_F(Compare, AFileWithNoImageHoldsNoImages) {
  dir.write("empty.d88", Bytes(100, 0));
  dir.write("disk.d88", Image().name("DISK").standardTracks(0, 0).bytes());
  const auto none = run({"--compare", "empty.d88", "empty.d88"});
  EXPECT_EQ(none.exitStatus, 0);
  EXPECT_EQ(none.out, "empty.d88 and empty.d88: the same\n");
  const auto one = run({"--json", "--compare", "empty.d88", "disk.d88"});
  EXPECT_EQ(one.exitStatus, 1);
  const Json images = Json::parse(one.out)["comparison"]["images"];
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0]["in"], "second");
}

// A sector whose data is at the same place in both files but one file ends
// inside it differs; where both end at the same byte it doesn't.
TEST_F(Compare, AFileThatEndsInsideASectorDiffersFromAWholeOne) {
  const Bytes whole = Image().name("DISK").standardTracks(0, 0).bytes();
  dir.write("whole.d88", whole);
  dir.write("cut-too.d88", fixture::firstBytes(whole, whole.size() - 10));
  // Ten bytes short, and a single byte short.
  for (const std::size_t missing : {std::size_t{10}, std::size_t{1}}) {
    dir.write("cut.d88", fixture::firstBytes(whole, whole.size() - missing));
    const auto cut = run({"--json", "--compare", "whole.d88", "cut.d88"});
    const Json track = Json::parse(cut.out)["comparison"]["images"][0]["tracks"][0];
    const std::string held = std::to_string(256 - missing);
    const std::string expected =
        R"x([{"c":0,"h":0,"r":16,"n":1,"occurrence":1,"name":"track 0 (C 0 H 0) R 16 N 1",)x"
        R"x("firstSector":16,"secondSector":16,)x"
        R"x("in":"both","text":"data differs from byte )x" +
        held + " (the files hold 256 and " + held + R"x( bytes of it)","differs":["data"]}])x";
    EXPECT_EQ(track["sectors"].dump(), expected) << missing;
  }
  EXPECT_EQ(run({"--compare", "cut.d88", "cut-too.d88"}).exitStatus, 1);
  dir.write("cut.d88", fixture::firstBytes(whole, whole.size() - 10));
  EXPECT_EQ(run({"--compare", "cut.d88", "cut-too.d88"}).exitStatus, 0);
  // A sector only one dump holds, cut short by the end of its file.
  auto more = fixture::standardTrack(0);
  more.push_back(fixture::makeSector(0, 0, 17, 1, fixture::sectorData(0, 17)));
  const Bytes longer = Image().name("DISK").track(0, more).bytes();
  dir.write("longer.d88", fixture::firstBytes(longer, longer.size() - 156));
  dir.write("shorter.d88", Image().name("DISK").track(0, fixture::standardTrack(0)).bytes());
  const auto only = run({"--compare", "shorter.d88", "longer.d88"});
  EXPECT_NE(only.out.find("  track 0 (C 0 H 0) R 17 N 1: only in the second (the file holds 100 "
                          "of its 256 bytes)\n"),
            std::string::npos)
      << only.out;
}

// Like sectors in a row that only one dump holds, its file ending inside the
// second of them: each says what its file holds of it.
TEST_F(Compare, LikeSectorsOnlyOneDumpHoldsSayWhatTheFileHolds) {
  std::vector<Sector> track = fixture::standardTrack(0, 1, 2);
  for (int i = 0; i < 2; ++i) track.push_back(fixture::makeSector(0, 0, 9, 1, Bytes(256, 0x33)));
  const Bytes whole = Image().track(0, track).bytes();
  dir.write("a.d88", fixture::firstBytes(whole, whole.size() - 56));
  dir.write("b.d88", Image().track(0, fixture::standardTrack(0, 1, 2)).bytes());
  const auto text = run({"--compare", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("  track 0 (C 0 H 0) R 9 N 1: only in the first\n"
                          "  track 0 (C 0 H 0) R 9 N 1, the 2nd with this ID: only in the first "
                          "(the file holds 200 of its 256 bytes)\n"),
            std::string::npos)
      << text.out;
}

// Like sectors in a row at the same places in both files: the one whose data
// differs is named by its place among them.
TEST_F(Compare, ASectorAmongLikeOnesIsNamedByItsOccurrence) {
  const std::vector<Sector> like(4, fixture::makeSector(0, 0, 1, 1, Bytes(256, 0x11)));
  const Bytes first = Image().track(0, like).bytes();
  Bytes second = first;
  // The third sector's data, byte 10.
  second[fixture::kImageHeaderSize + 2 * (fixture::kSectorHeaderSize + 256) +
         fixture::kSectorHeaderSize + 10] = 0x22;
  dir.write("a.d88", first);
  dir.write("b.d88", second);
  const auto text = run({"--compare", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("  track 0 (C 0 H 0) R 1 N 1, the 3rd with this ID: data differs from "
                          "byte 10\n"),
            std::string::npos)
      << text.out;
  const auto json = run({"--json", "--compare", "a.d88", "b.d88"});
  EXPECT_EQ(Json::parse(json.out)["comparison"]["images"][0]["tracks"][0]["sectors"].dump(),
            R"([{"c":0,"h":0,"r":1,"n":1,"occurrence":3,)"
            R"("name":"track 0 (C 0 H 0) R 1 N 1, the 3rd with this ID",)"
            R"("firstSector":3,"secondSector":3,"in":"both",)"
            R"("text":"data differs from byte 10","differs":["data"]}])");
}

// Like sectors over more than 2 MiB at the same places in both files, which
// the comparison passes a MiB at a time where they are the same: each
// difference is found, the one at the second MiB's first byte too.
TEST_F(Compare, DifferencesDeepInALongRunAreEachFound) {
  constexpr std::size_t kSize = 8192;  // N 6
  const std::vector<Sector> like(300, fixture::makeSector(0, 0, 1, 6, Bytes(kSize, 0x11)));
  const Bytes first = Image().track(0, like).bytes();
  const auto dataOf = [](std::size_t k) {
    return fixture::kImageHeaderSize + k * (fixture::kSectorHeaderSize + kSize) +
           fixture::kSectorHeaderSize;
  };
  constexpr std::size_t kMiB = 1 << 20;
  // Sector 128 (from 1) holds the second MiB's first byte.
  ASSERT_LT(dataOf(127), kMiB);
  ASSERT_GT(dataOf(128), kMiB);
  Bytes second = first;
  second[kMiB] ^= 1;
  second[dataOf(200)] ^= 1;
  second[dataOf(299) + kSize - 1] ^= 1;
  dir.write("a.d88", first);
  dir.write("b.d88", second);
  const auto json = run({"--json", "--compare", "a.d88", "b.d88"});
  const Json document = Json::parse(json.out);
  std::vector<std::string> found;
  for (const Json& sector : document["comparison"]["images"][0]["tracks"][0]["sectors"]) {
    found.push_back(std::to_string(sector["occurrence"].get<int>()) + ": " +
                    sector["text"].get<std::string>());
  }
  const std::string atTheMiB = std::to_string(kMiB - dataOf(127));
  EXPECT_EQ(found, (std::vector<std::string>{"128: data differs from byte " + atTheMiB,
                                             "201: data differs from byte 0",
                                             "300: data differs from byte 8191"}));
}

// A track is reordered where the sectors both dumps hold stand in another
// order, not where one dump holds in two runs what the other holds in one.
TEST_F(Compare, ATrackIsReorderedOnlyWhereItsOrderDiffers) {
  const auto track = [](std::initializer_list<std::pair<int, std::uint8_t>> sectors) {
    std::vector<Sector> t;
    for (const auto& [r, status] : sectors) {
      Sector s = fixture::makeSector(0, 0, static_cast<std::uint8_t>(r), 1, Bytes(16, 0x11));
      s.status = status;
      t.push_back(s);
    }
    return Image().track(0, t).bytes();
  };
  struct Case {
    const char* what;
    Bytes first, second;
    bool reordered;
  };
  const Case cases[] = {
      {"one run against two", track({{1, 0}, {1, 0xB0}, {2, 0}}), track({{1, 0}, {1, 0}, {2, 0}}),
       false},
      {"two runs against one", track({{1, 0}, {1, 0}, {2, 0}}), track({{1, 0}, {1, 0xB0}, {2, 0}}),
       false},
      {"R 2 before R 1", track({{1, 0}, {2, 0}, {3, 0xB0}}), track({{2, 0}, {1, 0}, {3, 0}}), true},
  };
  for (const Case& c : cases) {
    dir.write("a.d88", c.first);
    dir.write("b.d88", c.second);
    const Json document = Json::parse(run({"--json", "--compare", "a.d88", "b.d88"}).out);
    EXPECT_EQ(document["comparison"]["images"][0]["tracks"][0]["reordered"], c.reordered) << c.what;
  }
}

// Where each dump stores a sector: its place among the track's stored sectors,
// counted on each track anew.
TEST_F(Compare, EachSectorSaysWhereEachDumpStoresIt) {
  // Track 0 is the same in both: three like sectors, then R 2 to 4. On
  // track 1 the second dump stores R 15 down to R 1, then R 17; its R 5
  // differs.
  std::vector<Sector> same(3, fixture::makeSector(0, 0, 1, 1, Bytes(256, 0x11)));
  for (const std::uint8_t r : {2, 3, 4}) same.push_back(fixture::makeSector(0, 0, r, 1, {}));
  const std::vector<Sector> track = fixture::standardTrack(1);
  std::vector<Sector> other(track.rbegin() + 1, track.rend());
  other[10].data[0] ^= 0xFF;
  // R 17 three times, like sectors only the second holds: a run of them.
  other.insert(other.end(), 3, fixture::makeSector(0, 1, 17, 1, Bytes(256, 0x17)));
  dir.write("a.d88", Image().track(0, same).track(1, track).bytes());
  dir.write("b.d88", Image().track(0, same).track(1, other).bytes());
  const Json tracks = Json::parse(
      run({"--json", "--compare", "a.d88", "b.d88"}).out)["comparison"]["images"][0]["tracks"];
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]["index"], 1);
  std::vector<std::string> places;
  for (const Json& sector : tracks[0]["sectors"]) {
    places.push_back("R " + std::to_string(sector["r"].get<int>()) + ": " +
                     std::to_string(sector.value("firstSector", 0)) + " " +
                     std::to_string(sector.value("secondSector", 0)));
  }
  EXPECT_EQ(places, (std::vector<std::string>{"R 5: 5 11", "R 16: 16 0", "R 17: 0 16", "R 17: 0 17",
                                              "R 17: 0 18"}));
}

// A one-sided disk's tracks are its cylinders, and so they are named.
TEST_F(Compare, AOneSidedDisksSectorsAreNamedByCylinder) {
  const auto disk = [](std::uint8_t mark) {
    std::vector<Sector> track{fixture::makeSector(2, 0, 1, 1, Bytes(256, mark))};
    return Image().media(0x40).track(2, track).bytes();
  };
  dir.write("a.d88", disk(0x11));
  dir.write("b.d88", disk(0x22));
  const auto text = run({"--compare", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("\n  track 2 (C 2) R 1 N 1: data differs from byte 0\n"),
            std::string::npos)
      << text.out;
}

// A file cut from a one-sided disk names its run's sectors so too, with the
// ID the run reads.
TEST_F(Compare, AOneSidedDisksCutSectorsAreNamedByCylinder) {
  const Image first = Image().media(0x30).standardTracks(44, 49);
  std::vector<Sector> changed = fixture::standardTrack(45);
  changed[12].data[0] ^= 0xFF;  // R 13, in DRIVER's run
  // A two-sided image behind each, and a second dump whose image is two-sided:
  // the names follow the image the first dump's file is cut from.
  const Bytes behind = Image().standardTracks(0, 1).bytes();
  dir.write("a.d88", fixture::join({first.bytes(), behind}));
  dir.write("b.d88",
            fixture::join({Image().standardTracks(44, 49).track(45, changed).bytes(), behind}));
  const auto text = run({"--compare", "--cuts", "marlrip", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("\nDRIVER: differs in 1 sector: track 45 (C 45) R 13 (its ID says C 22 "
                          "H 1)\n"),
            std::string::npos)
      << text.out;
}

// quenrip's files too: the names follow the image quenrip cuts them from,
// whichever image its scan looked at last.
TEST_F(Compare, QuenripsCutSectorsAreNamedAsTheirImagesTracks) {
  const std::vector<int> tracks{0, 5, 6};
  const Image program = fixture::disks::program(tracks).media(0x30);
  Image changed = fixture::disks::program(tracks).media(0x30);
  std::vector<Sector> track5 = fixture::standardTrack(5);
  track5[1].data[0] ^= 0xFF;  // R 2, DRIVER's first sector
  changed.track(5, track5);
  const Bytes behind = Image().standardTracks(0, 1).bytes();
  dir.write("a.d88", fixture::join({program.bytes(), behind}));
  dir.write("b.d88", fixture::join({changed.bytes(), behind}));
  const auto text = run({"--compare", "--cuts", "quenrip", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("\nDRIVER: differs in 1 sector: track 5 (C 5) R 2 (its ID says C 2 H "
                          "1)\n"),
            std::string::npos)
      << text.out;
}

// Every difference past the listing's bound is counted, not listed.
TEST_F(Compare, ATrackListsAtMostTheBoundAndCountsTheRest) {
  std::vector<Sector> many;
  for (int i = 0; i < 1030; ++i) {
    many.push_back(fixture::makeSector(0, 0, static_cast<std::uint8_t>(i % 256), 0, Bytes(4, 1)));
  }
  std::vector<Sector> changed = many;
  for (Sector& s : changed) s.status = 0xB0;
  dir.write("a.d88", Image().track(0, many).bytes());
  dir.write("b.d88", Image().track(0, changed).bytes());
  const auto json = run({"--json", "--compare", "a.d88", "b.d88"});
  const Json track = Json::parse(json.out)["comparison"]["images"][0]["tracks"][0];
  EXPECT_EQ(track["sectors"].size(), 1024u);
  EXPECT_EQ(track["leftOut"], 6);
  EXPECT_EQ(track["sectors"][1023]["occurrence"], 4);  // the 1,024th: R 255, its 4th
  const auto text = run({"--compare", "a.d88", "b.d88"});
  EXPECT_NE(text.out.find("a.d88 and b.d88 differ: 1030 sectors on 1 track of image 1\n"),
            std::string::npos);
  EXPECT_NE(text.out.find("  and 1010 more differences\n"), std::string::npos);
}

// Three or more images in a row are named as a range on the first line.
TEST_F(Compare, ImagesInARowAreNamedAsARange) {
  const auto file = [](const std::vector<std::string>& names) {
    Bytes all;
    for (const std::string& name : names) {
      const Bytes image = Image().name(name).bytes();
      all.insert(all.end(), image.begin(), image.end());
    }
    return all;
  };
  dir.write("a.d88", file({"A", "B", "C", "D", "E", "F", "G"}));
  dir.write("b.d88", file({"a", "b", "c", "D", "e", "f", "G", "H"}));
  const auto result = run({"--compare", "a.d88", "b.d88"});
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            "a.d88 and b.d88 differ: the headers of images 1 to 3, 5 and 6; image 8 only in the "
            "second");
}

TEST_F(Compare, ADoubleDashEndsTheOptions) {
  const Bytes disk = Image().name("DASH").standardTracks(0, 0).bytes();
  dir.write("-disk.d88", disk);
  dir.write("--compare", disk);
  const auto listing = run({"--", "-disk.d88"});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_EQ(listing.out.rfind("-disk.d88: 1 image", 0), 0u) << listing.out;
  const auto compared = run({"--compare", "--", "-disk.d88", "--compare"});
  EXPECT_EQ(compared.exitStatus, 0);
  EXPECT_EQ(compared.out, "-disk.d88 and --compare: the same\n");
}

}  // namespace
