// d88info --cuts: what each cutter would cut, and why a cut yields less. The
// agreement test runs the cutters and d88info on the same files and checks
// that what d88info says, in text and in JSON, is exactly what the cutters
// write.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;

// What d88info says of one output file.
struct Said {
  bool written = false;
  // fromDisk counts the bytes taken from the image and zeros the zero bytes padded after them, so
  // a written file should be fromDisk + zeros bytes long; "not written" lines leave both at 0.
  std::size_t fromDisk = 0;
  std::size_t zeros = 0;
  // The defaulted comparison lets EXPECT_EQ compare whole maps of Said.
  bool operator==(const Said&) const = default;
};

// Prints a Said for gtest's failure messages, e.g. "written 1280+7936".
std::ostream& operator<<(std::ostream& out, const Said& said) {
  return out << (said.written ? "written " : "not written ") << said.fromDisk << "+" << said.zeros;
}

// The same from the cuts of a --json document.
std::map<std::string, Said> jsonCuts(const std::string& out) {
  // Passing false turns off exceptions, so output that is not JSON yields a discarded value and an
  // empty map instead of throwing.
  const nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
  std::map<std::string, Said> said;
  if (doc.is_discarded()) return said;
  // Only the first entry of "files" is read, since each run is given one input file.
  for (const nlohmann::json& cut : doc["files"][0]["cuts"]) {
    said[cut["file"]] = {cut["written"], cut["fromDisk"], cut["zeros"]};
  }
  return said;
}

// Reads the cut lines ("NAME: written, ..." and "NAME: not written, ...").
std::map<std::string, Said> cutLines(const std::string& out) {
  // The trailing group is optional: a cut with no padding has no "and N zero bytes" clause, and
  // "bytes?" also accepts the singular.
  static const std::regex written(
      R"(^(\w+): written, (\d+) bytes? from the disk(?: and (\d+) zero bytes?)?)");
  static const std::regex notWritten(R"(^(\w+): not written, )");
  std::map<std::string, Said> said;
  std::size_t at = 0;
  while (at < out.size()) {
    // When no newline is left, end is npos and substr takes the rest, so a last line without a
    // newline is still read.
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    std::smatch m;
    if (std::regex_search(line, m, written)) {
      // m[3] is unmatched when there is no zeros clause, giving zeros 0; "DRIVER: written, 1024
      // bytes from the disk" becomes {true, 1024, 0}.
      said[m[1]] = {true, std::stoul(m[2]), m[3].matched ? std::stoul(m[3]) : 0};
    } else if (std::regex_search(line, m, notWritten)) {
      // A not-written cut maps to the default {false, 0, 0}, which the JSON side must match
      // exactly.
      said[m[1]] = {};
    }
    // Without this break, at would become npos + 1, which wraps to 0, and the loop would start
    // over forever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return said;
}

class D88infoCuts : public rip_test::ProgramTest {
 protected:
  D88infoCuts() : ProgramTest("d88info") {}

  // Writes the image under kImage and runs d88info on it. The checks do not stop the test, so the
  // output is still returned for the caller's comparison.
  std::string cuts(const std::string& program, const Bytes& image) const {
    dir.write(kImage, image);
    const auto result = run({"--cuts", program, kImage});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

Image marlripDisk() {
  return Image().standardTracks(44, 49);
}

TEST_F(D88infoCuts, MarlripOnAWholeDisk) {
  EXPECT_EQ(cuts("marlrip", marlripDisk().bytes()),
            "disk.d88: what marlrip cuts from image 1\n"
            "DRIVER: written, 1024 bytes from the disk\n"
            "MUS00: written, 9216 bytes from the disk\n"
            "MUS01: written, 2304 bytes from the disk\n");
}

// A one-sided disk's tracks are its cylinders: a run's sector is named as
// the listing names its track, with the ID the run looks for.
TEST_F(D88infoCuts, AOneSidedDisksStopIsNamedAsTheListingNamesItsTrack) {
  std::vector<Sector> track46 = fixture::standardTrack(46);
  track46.erase(track46.begin() + 4);  // R 5
  // On a one-sided disk, track 46 is cylinder 46; the run still asks for the ID it would have on a
  // two-sided disk, C 46 / 2 = 23, H 46 % 2 = 0.
  const Image oneSided = marlripDisk().media(0x30).track(46, track46);
  const std::string out = cuts("marlrip", oneSided.bytes());
  EXPECT_NE(out.find("the run stopped at track 46 (C 46) R 5 N 1 (its ID says C 23 H 0): no such "
                     "sector on track 46"),
            std::string::npos)
      << out;
  // The same disk, two-sided: the listing's C and H are the ID's.
  const std::string twoSided = cuts("marlrip", marlripDisk().track(46, track46).bytes());
  EXPECT_NE(twoSided.find("the run stopped at track 46 (C 23 H 0) R 5 N 1: no such sector"),
            std::string::npos)
      << twoSided;
}

TEST_F(D88infoCuts, EachReasonARunStopsIsSaid) {
  struct Case {
    std::string what;
    Image image;
    std::string mus00;  // the MUS00 line
  };
  std::vector<Sector> otherN = fixture::standardTrack(46);
  // Index 4 is R 5, since standardTrack numbers its sectors from R 1; N 2 means 128 << 2 = 512
  // bytes.
  otherN[4].n = 2;
  std::vector<Sector> noR5 = fixture::standardTrack(46);
  noR5.erase(noR5.begin() + 4);
  std::vector<Sector> shortR5 = fixture::standardTrack(46);
  shortR5[4].data.resize(128);
  std::vector<Sector> otherC = fixture::standardTrack(46);
  otherC[4].c = 9;
  // R 5 with another C comes first, then R 5 with the run's C and H: the
  // closer match is said.
  std::vector<Sector> otherCThenOtherN = otherN;
  // Putting the other-C copy of R 5 first checks that the report names the N 2 sector, which
  // matches more of the ID, rather than the first R 5 on the track.
  otherCThenOtherN.insert(otherCThenOtherN.begin(), otherC[4]);
  // One header whose count of 0 ends the walk before it: no sector at all.
  std::vector<Sector> none{fixture::makeSector(23, 0, 1, 1, Bytes(256, 0))};
  none[0].sectorCount = 0;
  // In each of these cases MUS00 keeps its full 9216 bytes: 1280 from the disk and 7936 zeros.
  // Only the reason after the colon differs.
  const std::string stopped =
      "MUS00: written, 1280 bytes from the disk and 7936 zero bytes; the run stopped at track 46 "
      "(C 23 H 0) R 5 N 1: ";
  const std::vector<Case> cases{
      {"track absent", Image().standardTracks(44, 47),
       "MUS00: written, 8448 bytes from the disk and 768 zero bytes; the run stopped at track 48 "
       "(C 24 H 0) R 1 N 1: track 48 is not in the image"},
      {"another N", marlripDisk().track(46, otherN),
       stopped + "no such sector on track 46 (the track holds it with N 2 (512 bytes))"},
      {"no such R", marlripDisk().track(46, noR5),
       stopped + "no such sector on track 46 (the track holds no R 5)"},
      {"short data", marlripDisk().track(46, shortR5),
       stopped + "its data is 128 bytes, fewer than the 256 asked"},
      {"R 5 with another C", marlripDisk().track(46, otherC),
       stopped + "no such sector on track 46 (the track holds R 5 as C 9 H 0 N 1)"},
      {"R 5 with another C before it with another N", marlripDisk().track(46, otherCThenOtherN),
       stopped + "no such sector on track 46 (the track holds it with N 2 (512 bytes))"},
      {"no sector on the track", marlripDisk().track(46, none),
       "MUS00: written, 256 bytes from the disk and 8960 zero bytes; the run stopped at track 46 "
       "(C 23 H 0) R 1 N 1: no such sector on track 46 (the track holds no sector)"},
      {"beyond the image", marlripDisk().trackOffset(46, 0x7FFFFFF0),
       "MUS00: written, 256 bytes from the disk and 8960 zero bytes; the run stopped at track 46 "
       "(C 23 H 0) R 1 N 1: track 46 lies beyond the image (its offset 2147483632 lies beyond "
       "the image's " +
           std::to_string(marlripDisk().bytes().size()) + " bytes)"},
  };
  for (const Case& c : cases) {
    const std::string out = cuts("marlrip", c.image.bytes());
    // The surrounding newlines make the expected text match a whole line, not the start of a
    // longer one.
    EXPECT_NE(out.find("\n" + c.mus00 + "\n"), std::string::npos) << c.what << "\n" << out;
  }
}

TEST_F(D88infoCuts, AFileThatEndsInsideASectorAndACutNothingCameOf) {
  const Bytes whole = Image().standardTracks(45, 48).bytes();
  // 100 bytes into the data of R 2 of track 47.
  const Bytes cut = fixture::firstBytes(whole, 688 + 2 * 16 * 272 + 272 + 16 + 100);
  EXPECT_EQ(cuts("marlrip", cut),
            "disk.d88: what marlrip cuts from image 1\n"
            "DRIVER: written, 1024 bytes from the disk\n"
            "MUS00: written, 4608 bytes from the disk and 4608 zero bytes; the run stopped at "
            "track 47 (C 23 H 1) R 2 N 1: the file ends inside its data (100 of 256 bytes are "
            "there)\n"
            "MUS01: not written, nothing read: track 48 (C 24 H 0) R 3 N 1: track 48 starts past "
            "the end of the file (it starts at " +
                std::to_string(688 + 3 * 16 * 272) + ", the file ends at " +
                std::to_string(cut.size()) + ")\n");
}

// The first 8 bytes of sector R 4 of track 0 of a game disk, as d88info shows them.
std::string signatureSector(int disk, const Bytes& signature) {
  // Builds the disk's own R 4 data and overwrites its start with the signature; an empty signature
  // leaves the data unchanged.
  Bytes bytes = fixture::sectorData(0, 4, 256, disk);
  std::copy(signature.begin(), signature.end(), bytes.begin());
  std::string text;
  // Four chars hold " %02X": a space, two hex digits and the terminator.
  char hex[4];
  for (std::size_t i = 0; i < 8; ++i) {
    std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
    text += hex;
  }
  return "signature sector" + text;
}

TEST_F(D88infoCuts, QuenripSaysWhatEachImageIs) {
  // Image 2 starts at track 1, so it has no track 0 to hold a signature sector.
  Image noTrack0 = Image().standardTracks(1, 2);
  std::vector<Sector> r4N2 = fixture::standardTrack(0);
  // Index 3 is R 4, so the signature sector exists only with the wrong size code.
  r4N2[3].n = 2;
  // Image 5 is a second campaign disk; quenrip takes only the first one it finds, so the expected
  // text says it was passed over.
  const Bytes file =
      fixture::join({rip_test::campaignDisk(1).bytes(), noTrack0.bytes(),
                     rip_test::programDisk(2).bytes(), Image().track(0, r4N2).bytes(),
                     rip_test::campaignDisk(3).bytes(), rip_test::gameDisk(4).bytes()});
  const std::string out = cuts("quenrip", file);
  EXPECT_EQ(
      out,
      "disk.d88: what quenrip finds and cuts\n"
      "image 1: " +
          signatureSector(1, rip_test::kCampaignSignature) +
          ": campaign disk\n"
          "MUS02: written, 4864 bytes from the disk\n"
          "image 2: no signature sector: track 0 (C 0 H 0) R 4 N 1: track 0 is not in the image\n"
          "image 3: " +
          signatureSector(2, rip_test::kProgramSignature) +
          ": program disk\n"
          "DRIVER: written, 1280 bytes from the disk\n"
          "MUS00: written, 6912 bytes from the disk\n"
          "MUS01: written, 4864 bytes from the disk\n"
          "image 4: no signature sector: track 0 (C 0 H 0) R 4 N 1: no such sector on track 0 "
          "(the track holds it with N 2 (512 bytes))\n"
          "image 5: " +
          signatureSector(3, rip_test::kCampaignSignature) +
          ": a campaign disk, but image 1 was taken as one already\n"
          "image 6: " +
          signatureSector(4, {}) + ": neither disk\n");
}

// ---- agreement with the programs ----

struct AgreementCase {
  std::string what;
  Bytes file;
};

std::vector<AgreementCase> agreementCases() {
  const Bytes program = rip_test::programDisk(1).bytes();
  const Bytes campaign = rip_test::campaignDisk(2).bytes();
  std::vector<Sector> wrongN = fixture::standardTrack(49);
  // Index 2 is R 3 of track 49, given size code 0.
  wrongN[2].n = 0;
  std::vector<Sector> shortData = fixture::standardTrack(46);
  shortData[7].data.resize(200);
  Image gaps = rip_test::programDisk(3);
  // An offset of 0 leaves track 51 out, as damaged() in the golden test does for track 48;
  // 0x7FFFFFFF puts track 5 beyond the file.
  gaps.track(49, wrongN).track(46, shortData).trackOffset(51, 0).trackOffset(5, 0x7FFFFFFF);
  const Bytes gapsBytes = gaps.bytes();
  return {
      {"program then campaign", fixture::join({program, campaign})},
      {"campaign, neither, program",
       fixture::join({campaign, rip_test::gameDisk(4).bytes(), program})},
      {"a program disk with gaps", gapsBytes},
      {"two program disks, the first with gaps", fixture::join({gapsBytes, program})},
      {"cut short in track 48", fixture::firstBytes(program, 688 + 48 * 16 * 272 + 5 * 272 + 40)},
      {"cut short in track 46", fixture::firstBytes(program, 688 + 46 * 16 * 272 + 3 * 272 + 8)},
      {"only a header", Image().bytes()},
      {"empty", Bytes{}},
  };
}

class Agreement : public ::testing::TestWithParam<std::string> {};

TEST_P(Agreement, D88infoSaysExactlyWhatTheProgramWrites) {
  const std::string program = GetParam();
  for (const AgreementCase& c : agreementCases()) {
    // Separate workspaces keep d88info's runs from seeing the cutter's output, so the directory
    // check below counts only what the cutter wrote.
    rip_test::Workspace cutDir;
    rip_test::Workspace infoDir;
    cutDir.write("disk.d88", c.file);
    infoDir.write("disk.d88", c.file);
    const auto cut = rip_test::runProgram(program, {"disk.d88"}, cutDir.path());
    const auto info =
        rip_test::runProgram("d88info", {"--cuts", program, "disk.d88"}, infoDir.path());
    const auto json =
        rip_test::runProgram("d88info", {"--json", "--cuts", program, "disk.d88"}, infoDir.path());
    // ASSERT ends the whole test, skipping the remaining cases, when any run fails.
    ASSERT_EQ(cut.exitStatus, 0) << c.what << "\n" << cut.err;
    ASSERT_EQ(info.exitStatus, 0) << c.what << "\n" << info.err;
    ASSERT_EQ(json.exitStatus, 0) << c.what << "\n" << json.err;
    // The text and JSON forms must say the same thing of every cut.
    EXPECT_EQ(jsonCuts(json.out), cutLines(info.out)) << c.what;
    // The input file is always in the cutter's directory, so it is expected alongside the written
    // cuts.
    std::set<std::string> expected{"disk.d88"};
    for (const auto& [name, said] : cutLines(info.out)) {
      if (!said.written) continue;
      expected.insert(name);
      ASSERT_TRUE(std::filesystem::exists(cutDir / name)) << c.what << ": " << name << "\n"
                                                          << info.out;
      const Bytes bytes = cutDir.read(name);
      EXPECT_EQ(bytes.size(), said.fromDisk + said.zeros) << c.what << ": " << name;
      // The last zeros bytes of the file must all be zero.
      EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(said.zeros), bytes.end()),
                Bytes(said.zeros, 0))
          << c.what << ": " << name;
      if (said.fromDisk > 0) {
        // The byte just before the padding must be non-zero. This pins the split between disk
        // bytes and zeros to where d88info puts it.
        EXPECT_NE(bytes[said.fromDisk - 1], 0) << c.what << ": " << name;
      }
    }
    // A file the cutter wrote that d88info calls not written, or does not name at all, makes the
    // directory listing differ.
    EXPECT_EQ(cutDir.entries(), expected) << c.what << "\n" << info.out;
  }
}

// Each instance is named by its cutter, e.g.
// Programs/Agreement.D88infoSaysExactlyWhatTheProgramWrites/marlrip.
INSTANTIATE_TEST_SUITE_P(Programs, Agreement, ::testing::Values("marlrip", "quenrip"),
                         [](const auto& info) { return info.param; });

}  // namespace
