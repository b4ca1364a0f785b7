// d88info's whole output for each golden disk in every mode, compared with
// the reviewed output kept in tests/programs/golden/: NAME.txt holds what the
// text modes print, NAME.json the JSON documents. The disks are built here by
// the fixture builder, each to show something d88info says.
//
// After an intended change to what d88info prints, write the golden files
// anew and review the difference:
//   RIP_UPDATE_GOLDEN=1 build/tests/programs_tests --gtest_filter='Disks/Golden.*'
//   git diff tests/programs/golden/
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/findings.h"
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

constexpr std::size_t kStoredSector = fixture::kSectorHeaderSize + 256;

// ---- the golden disks ----

// The user, campaign and program disk of a game, each with the tracks the
// programs read, and a second program disk, which quenrip passes over.
Bytes game() {
  const auto tracks = disks::cutTracks();
  return fixture::join({disks::sample("USER DISK", 1, {}, tracks).bytes(),
                        disks::sample("CAMPAIGN", 2, kCampaignSignature, tracks).bytes(),
                        disks::sample("PROGRAM", 3, kProgramSignature, tracks).bytes(),
                        disks::sample("PROGRAM COPY", 4, kProgramSignature, tracks).bytes()});
}

// The sample disk damaged: track 48 lost, R 5 of track 46 with N 2, and the
// file cut short in the middle of track 57.
Bytes damaged() {
  const auto tracks = disks::cutTracks();
  Image image = disks::sample("DAMAGED DISK", 0, {}, tracks);
  auto odd = fixture::standardTrack(46);
  odd[4].n = 2;
  image.track(46, fixture::interleaved(odd, 3)).trackOffset(48, 0);
  // Tracks 0, 5, 45 to 51 and 56 stand before track 57.
  const std::size_t track57 = fixture::kImageHeaderSize + 10 * 16 * kStoredSector;
  return fixture::firstBytes(image.bytes(), track57 + 7 * kStoredSector + 100);
}

// The program disk with R 5 of track 48 changed, and the file cut `intoData`
// bytes into its data.
Bytes damagedAtR5(void (*change)(Sector&), std::size_t intoData) {
  const auto tracks = disks::cutTracks();
  auto track48 = fixture::standardTrack(48);
  change(track48[4]);
  const Bytes bytes = disks::program(tracks).track(48, track48).bytes();
  // Tracks 0, 5 and 45 to 47 stand before track 48.
  const std::size_t r5 = fixture::kImageHeaderSize + 5 * 16 * kStoredSector + 4 * kStoredSector;
  return fixture::firstBytes(bytes, r5 + fixture::kSectorHeaderSize + intoData);
}

// R 5's data is shorter than asked, and the file ends inside it too.
Bytes shortAndCut() {
  return damagedAtR5([](Sector& s) { s.data.resize(200); }, 100);
}

// R 5 says N 1 but holds 512 bytes, and the file ends 100 bytes into them:
// of the 256 bytes a run asks of it, 100 are there.
Bytes longSectorCut() {
  return damagedAtR5([](Sector& s) { s.data.resize(512); }, 100);
}

// Track 45 holds R 12 only with other cylinders, C 9 first and then C 8:
// marlrip's DRIVER stops there.
Bytes heldInstead() {
  auto track45 = fixture::standardTrack(45);
  track45[11].c = 9;
  Sector later = fixture::makeSector(8, 1, 12, 1, fixture::sectorData(45, 12));
  track45.push_back(later);
  return disks::program(disks::cutTracks()).track(45, track45).bytes();
}

// Sectors R first to last of track t, each saying the count given for it.
std::vector<Sector> saying(int t, std::vector<std::uint16_t> counts) {
  std::vector<Sector> sectors = fixture::standardTrack(t, 1, static_cast<int>(counts.size()));
  for (std::size_t i = 0; i < counts.size(); ++i) sectors[i].sectorCount = counts[i];
  return sectors;
}

// Tracks whose headers say other counts than are found: track 0's say 16,
// then 1 twice, then 18 (18 found); track 1's 3, 1 and 3 (3 found); track
// 2's counts are stored high byte first, so its walk runs on through tracks 3
// and 4; the file ends inside track 4, after 10 of its 16 sectors.
Bytes counts() {
  std::vector<std::uint16_t> track0(15, 16);
  track0.insert(track0.end(), {1, 1, 18});
  const Bytes bytes = Image()
                          .name("COUNTS")
                          .track(0, saying(0, track0))
                          .track(1, saying(1, {3, 1, 3}))
                          .track(2, saying(2, std::vector<std::uint16_t>(16, 0x1000)))
                          .standardTracks(3, 4)
                          .bytes();
  const std::size_t track4 = fixture::kImageHeaderSize + (18 + 3 + 16 + 16) * kStoredSector;
  return fixture::firstBytes(bytes, track4 + 10 * kStoredSector + 8);
}

// Ties: image 1's track holds four sectors of N 3, four of N 1 and four of
// N 2, and the smallest size code counts as the track's, neither the first
// nor the last; image 2, a 2HD disk, has two tracks of sixteen sectors of N 1
// and two of eight of N 3, and the smaller of each counts as the disk's.
Bytes ties() {
  auto mixed = fixture::standardTrack(0, 1, 12);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    const std::uint8_t n = i < 4 ? 3 : i < 8 ? 1 : 2;
    mixed[i].n = n;
    mixed[i].data = fixture::sectorData(0, mixed[i].r, std::size_t{128} << n);
  }
  Image geometry;
  geometry.name("GEOMETRY TIE").media(0x20).standardTracks(0, 1);
  for (int t = 2; t <= 3; ++t) {
    std::vector<Sector> large;
    for (std::uint8_t r = 1; r <= 8; ++r) {
      large.push_back(fixture::makeSector(static_cast<std::uint8_t>(t / 2), t % 2, r, 3,
                                          fixture::sectorData(t, r, 1024)));
    }
    geometry.track(t, large);
  }
  return fixture::join({Image().name("SIZE TIE").track(0, mixed).bytes(), geometry.bytes()});
}

// Images whose sector sizes and track counts say another media type than
// their header, a one-sided disk, and a track table of 160 entries.
Bytes geometry() {
  Image extraTracks;
  extraTracks.name("2D WITH TRACK 84").media(0x00).standardTracks(0, 1).standardTracks(84, 85);
  return fixture::join(
      {extraTracks.bytes(), disks::ofSize("2D OF 2HD TRACKS", 0x00, 2, 8, 3),
       disks::ofSize("2HD OF 2D TRACKS", 0x20, 2, 16, 1),
       Image().name("ONE-SIDED").media(0x40).standardTracks(0, 1).bytes(),
       Image().name("SHORT TABLE").shortTrackTable().standardTracks(0, 1).bytes()});
}

// More problems than a screen holds, so that they are folded by kind: the
// offsets of tracks 50 and 52 to 55 lie beyond the image (a finding that
// names its track, first alone); tracks 0 to 29 and 40 to 43 say other
// counts than are found, two or three sectors a track; track 30 stores its
// counts high byte first, the one track of its kind.
Bytes folded() {
  Image image;
  image.name("FOLDED");
  for (int t = 0; t < 30; ++t) {
    image.track(t, t % 2 == 0 ? saying(t, {5, 2}) : saying(t, {5, 9, 3}));
  }
  image.track(30, saying(30, std::vector<std::uint16_t>(16, 0x1000)));
  for (int t = 40; t <= 43; ++t) image.track(t, saying(t, {5, 2}));
  image.standardTracks(44, 44);
  for (const int t : {50, 52, 53, 54, 55}) {
    image.trackOffset(t, 0x00100000 + 0x100 * static_cast<std::uint32_t>(t));
  }
  return image.bytes();
}

// The one problem is on track 0.
Bytes problemOnTrack0() {
  return Image().name("TRACK 0").track(0, saying(0, {5, 2})).standardTracks(1, 2).bytes();
}

// More images than a file is read for: 65, each one small track.
Bytes tooManyImages() {
  Bytes file;
  for (int k = 1; k <= 65; ++k) {
    const Bytes image = Image()
                            .name("DISK " + std::to_string(k))
                            .track(0, fixture::standardTrack(0, 1, 2, k))
                            .bytes();
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

struct GoldenDisk {
  std::string name;              // of the golden files
  std::string fileName;          // of the disk, as d88info is given it
  std::function<Bytes()> bytes;  // none: the file does not exist
  bool windowsNames = true;      // false: a name Windows can't give a file
};

// Tests name a golden disk by its name.
void PrintTo(const GoldenDisk& disk, std::ostream* out) {
  *out << disk.name;
}

std::vector<GoldenDisk> goldenDisks() {
  std::vector<GoldenDisk> all{
      {"program", "program.d88", [] { return disks::program(disks::cutTracks()).bytes(); }},
      {"game", "game.d88", game},
      {"damaged", "damaged.d88", damaged},
      {"short-and-cut", "short-and-cut.d88", shortAndCut},
      {"long-sector-cut", "long-sector-cut.d88", longSectorCut},
      {"held-instead", "held-instead.d88", heldInstead},
      {"marks", "marks.d88", [] { return disks::marked(disks::cutTracks()); }},
      {"counts", "counts.d88", counts},
      {"ties", "ties.d88", ties},
      {"geometry", "geometry.d88", geometry},
      {"folded", "folded.d88", folded},
      {"problem-on-track-0", "track0.d88", problemOnTrack0},
      {"too-many-images", "images.d88", tooManyImages},
      {"no-image", "no-image.d88", [] { return Bytes(100, 0); }},
      // "ゲーム" (game): the file's name in UTF-8, the disk's in Shift-JIS.
      {"japanese-names", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.d88",
       [] { return disks::program(disks::cutTracks()).name("\x83\x51\x81\x5b\x83\x80").bytes(); }},
      // Names JSON must escape: a backslash, and a control character.
      {"backslash-name", "back\\slash.d88", [] { return Bytes(100, 0); }, false},
      {"control-name", "control\x01.d88", [] { return Bytes(100, 0); }, false},
      {"missing", "missing.d88", nullptr},
  };
  for (const StopReason reason : disks::kCutStops) {
    all.push_back({std::string("stop-") + analysis::reasonWord(reason), "stop.d88",
                   [reason] { return disks::programStoppedBy(reason, disks::cutTracks()); }});
  }
  return all;
}

// ---- the output, laid out for reading ----

const std::vector<std::vector<std::string>> kTextModes{
    {}, {"--tracks"}, {"--check"}, {"--cuts", "marlrip"}, {"--cuts", "quenrip"}};
const std::vector<std::vector<std::string>> kJsonModes{{"--json"},
                                                       {"--json", "--tracks"},
                                                       {"--json", "--check"},
                                                       {"--json", "--cuts", "marlrip"},
                                                       {"--json", "--cuts", "quenrip"}};

std::string commandLine(const std::vector<std::string>& args, const std::string& fileName) {
  std::string line = "d88info";
  for (const std::string& arg : args) line += " " + arg;
  return line + " " + fileName;
}

class Golden : public rip_test::ProgramTest, public ::testing::WithParamInterface<GoldenDisk> {
 protected:
  Golden() : ProgramTest("d88info") {}

  // What the text modes print, each after its command line; the exit status
  // and standard error where they say anything.
  std::string textOutput() const {
    std::string text;
    for (const auto& args : kTextModes) {
      const std::string& fileName = GetParam().fileName;
      std::vector<std::string> all = args;
      all.push_back(fileName);
      const rip_test::RunResult result = run(all);
      text += "$ " + commandLine(args, fileName) + "\n" + result.out;
      if (!result.err.empty()) text += "(standard error)\n" + result.err;
      if (result.exitStatus != 0)
        text += "(exit status " + std::to_string(result.exitStatus) + ")\n";
    }
    return text;
  }

  // The JSON documents by command line, each with its exit status. Each
  // document must be exactly what the library writes of it, too.
  std::string jsonOutput() const {
    Json all = Json::object();
    for (const auto& args : kJsonModes) {
      const std::string& fileName = GetParam().fileName;
      std::vector<std::string> withFile = args;
      withFile.push_back(fileName);
      const rip_test::RunResult result = run(withFile);
      const Json document = Json::parse(result.out);
      EXPECT_EQ(result.out, document.dump() + "\n") << commandLine(args, fileName);
      all[commandLine(args, fileName)] = {{"status", result.exitStatus}, {"document", document}};
    }
    std::string out;
    rip_test::layOut(all, out, 0);
    return out.append("\n");
  }
};

TEST_P(Golden, D88infoSaysInEveryModeWhatWasReviewed) {
  const GoldenDisk& disk = GetParam();
  if (!disk.windowsNames && rip_test::programsAreEmulated()) {
    GTEST_SKIP() << "Windows gives no file such a name";
  }
  if (disk.bytes) dir.write(disk.fileName, disk.bytes());
  rip_test::expectGolden(textOutput(), disk.name + ".txt");
  rip_test::expectGolden(jsonOutput(), disk.name + ".json");
}

INSTANTIATE_TEST_SUITE_P(Disks, Golden, ::testing::ValuesIn(goldenDisks()),
                         [](const ::testing::TestParamInfo<GoldenDisk>& info) {
                           std::string name;
                           for (const char c : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

}  // namespace
