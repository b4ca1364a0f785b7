// quenrip run as a program: which disks it recognises, what it announces and
// cuts, and that nothing left behind by one disk can make another recognised.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::withDataStart;
using rip_test::campaignDisk;
using rip_test::campaignDiskLine;
using rip_test::gameDisk;
using rip_test::kCampaignCuts;
using rip_test::kCampaignSignature;
using rip_test::kProgramCuts;
using rip_test::kProgramSignature;
using rip_test::programDisk;
using rip_test::programDiskLine;
using rip_test::progress;

// The arguments read as track, first R, sector count and disk number: five 256-byte sectors from
// track 5 R 2 make the 1,280 bytes that ProgramDiskThenCampaignDisk checks.
Bytes driverOf(int disk) {
  return fixture::standardRun(5, 2, 5, disk);
}
// 27 sectors from track 48 R 5 make 27 × 256 = 6,912 bytes. Track 48 holds only R 5 to R 16, so
// the run goes on into track 49.
Bytes mus00Of(int disk) {
  return fixture::standardRun(48, 5, 27, disk);
}
Bytes mus01Of(int disk) {
  return fixture::standardRun(50, 1, 19, disk);
}
// The campaign disk's one output: 19 sectors from track 56 R 1, all 16 of track 56 and then three
// of track 57.
Bytes mus02Of(int disk) {
  return fixture::standardRun(56, 1, 19, disk);
}

// Joins the images end to end into one D88 file holding several disks; an empty list gives an
// empty file.
Bytes imagesOf(const std::vector<Image>& images) {
  Bytes bytes;
  for (const Image& image : images) bytes = fixture::join({bytes, image.bytes()});
  return bytes;
}

class Quenrip : public rip_test::ProgramTest {
 protected:
  Quenrip() : ProgramTest("quenrip") {}

  // Each output must hold the data of the given disk number, which tells which of several program
  // disks was cut.
  void expectProgramFiles(int disk) const {
    EXPECT_EQ(dir.read("DRIVER"), driverOf(disk));
    EXPECT_EQ(dir.read("MUS00"), mus00Of(disk));
    EXPECT_EQ(dir.read("MUS01"), mus01Of(disk));
  }
};

TEST_F(Quenrip, ProgramDiskThenCampaignDisk) {
  const auto result = runOn(imagesOf({programDisk(1), campaignDisk(2)}));
  EXPECT_EQ(result.exitStatus, 0);
  // Disk lines count images from 1 in file order, and each disk's line comes right before its own
  // cuts.
  EXPECT_EQ(result.out, programDiskLine(1) + kProgramCuts + campaignDiskLine(2) + kCampaignCuts);
  EXPECT_EQ(result.err, "");
  expectEntries({"DRIVER", "MUS00", "MUS01", "MUS02"});
  expectProgramFiles(1);
  EXPECT_EQ(dir.read("MUS02"), mus02Of(2));
  EXPECT_EQ(dir.read("DRIVER").size(), 1280u);
  EXPECT_EQ(dir.read("MUS00").size(), 6912u);
}

TEST_F(Quenrip, CampaignDiskFirstAndProgramDiskThird) {
  // gameDisk(2) has no signature and gets no line, yet it still counts, so the program disk is
  // announced as the third.
  const auto result = runOn(imagesOf({campaignDisk(1), gameDisk(2), programDisk(3)}));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, campaignDiskLine(1) + kCampaignCuts + programDiskLine(3) + kProgramCuts);
  EXPECT_EQ(result.err, "");
  expectProgramFiles(3);
  EXPECT_EQ(dir.read("MUS02"), mus02Of(1));
}

TEST_F(Quenrip, EachDiskAlone) {
  auto result = runOn(programDisk(1).bytes());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, programDiskLine(1) + kProgramCuts);
  expectEntries({"DRIVER", "MUS00", "MUS01"});
  expectProgramFiles(1);

  // The first run's outputs are removed so the folder shows that a campaign disk alone writes only
  // MUS02; runOn writes disk.d88 anew.
  for (const char* name : {"DRIVER", "MUS00", "MUS01"}) std::filesystem::remove(dir / name);
  result = runOn(campaignDisk(1).bytes());
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, campaignDiskLine(1) + kCampaignCuts);
  expectEntries({"MUS02"});
  EXPECT_EQ(dir.read("MUS02"), mus02Of(1));
}

TEST_F(Quenrip, OnlyTheFirstDiskOfAKindIsCut) {
  // Later disks of a kind already seen get no line, so the outputs hold the data of disks 1 and 3,
  // not 2 and 4.
  const auto result =
      runOn(imagesOf({programDisk(1), programDisk(2), campaignDisk(3), campaignDisk(4)}));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, programDiskLine(1) + kProgramCuts + campaignDiskLine(3) + kCampaignCuts);
  expectProgramFiles(1);
  EXPECT_EQ(dir.read("MUS02"), mus02Of(3));
}

TEST_F(Quenrip, ASignatureOutsideItsSectorIsNotRecognised) {
  // Index 3 is R 4 of track 0. N 2 declares 512 bytes, so the data is padded to 512 with the
  // program signature at its start.
  auto sizeCode2 = fixture::standardTrack(0);
  sizeCode2[3].n = 2;
  sizeCode2[3].data = kProgramSignature;
  sizeCode2[3].data.resize(512);
  struct Case {
    const char* what;
    Image image;
  };
  const Case cases[] = {
      {"R 3 of track 0",
       gameDisk(1).track(0, withDataStart(fixture::standardTrack(0), 3, kProgramSignature))},
      {"R 4 of track 1",
       gameDisk(1).track(1, withDataStart(fixture::standardTrack(1), 4, kCampaignSignature))},
      {"R 4 of track 0 with N 2", gameDisk(1).track(0, sizeCode2)},
      {"the signature one byte in",
       gameDisk(1).track(
           0, withDataStart(fixture::standardTrack(0), 4, Bytes{0x00, 0x07, 0xD5, 0xCD, 0x41}))},
  };
  // Each case replaces disk.d88, and the folder must then hold only the image: nothing was cut.
  for (const Case& c : cases) {
    const auto result = runOn(c.image.bytes());
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    expectEntries({});
  }
}

// The signature sector may hold fewer than its 256 bytes: the signature is
// recognised in as many bytes as it has, not in one fewer.
TEST_F(Quenrip, ASignatureInASectorOfJustItsLengthIsRecognised) {
  struct Case {
    const char* what;
    Image disk;
    Bytes signature;
    std::string recognised;
  };
  const Case cases[] = {
      {"the program disk", programDisk(1), kProgramSignature, programDiskLine(1) + kProgramCuts},
      {"the campaign disk", campaignDisk(1), kCampaignSignature,
       campaignDiskLine(1) + kCampaignCuts},
  };
  for (const Case& c : cases) {
    // With missing at 1 the sector holds 3 of the program signature's 4 bytes, or 6 of the
    // campaign's 7, and neither may be recognised.
    for (const std::size_t missing : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + (missing == 0 ? ", whole" : ", a byte short"));
      auto track0 = fixture::standardTrack(0);
      track0[3].data.assign(c.signature.begin(), c.signature.end() - static_cast<long>(missing));
      Image disk = c.disk;
      // Each pass starts from an empty folder, with no outputs left by the pass before.
      for (const auto& name : dir.entries()) std::filesystem::remove(dir / name);
      const auto result = runOn(disk.track(0, track0).bytes());
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.out, missing == 0 ? c.recognised : "");
    }
  }
}

TEST_F(Quenrip, ASignatureWrongInAnyOneByteIsNotRecognised) {
  // One image for each byte of each signature, with that byte one off.
  std::vector<Image> nearMisses;
  for (const Bytes& signature : {kProgramSignature, kCampaignSignature}) {
    for (std::size_t i = 0; i < signature.size(); ++i) {
      Bytes nearly = signature;
      // Flipping the lowest bit changes exactly that byte, for example 0x07 to 0x06.
      nearly[i] ^= 0x01;
      // 11 images in all, 4 for the program signature and 7 for the campaign's, with disk numbers
      // 0 to 10 to keep their data apart.
      nearMisses.push_back(gameDisk(static_cast<int>(nearMisses.size()), nearly));
    }
  }
  // All near misses share one file, so a single run examines every one of them and must recognise
  // none.
  const auto result = runOn(imagesOf(nearMisses));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  expectEntries({});
}

TEST_F(Quenrip, BytesLeftInTheBufferByAnEarlierCutNeverMakeADiskRecognised) {
  // The campaign disk's MUS02 starts with the program signature, so its cut
  // leaves that signature at the start of the working buffer.
  Image campaign = campaignDisk(1);
  campaign.track(56, withDataStart(fixture::standardTrack(56, 1, 16, 1), 1, kProgramSignature));

  auto sizeCode2 = fixture::standardTrack(0);
  sizeCode2[3].n = 2;
  auto twoBytes = fixture::standardTrack(0);
  twoBytes[3].data = Bytes{0x07, 0xD5};  // only the first half of the signature
  struct Case {
    const char* what;
    Image image;
  };
  // Each second image has no R 4 of track 0 that holds a whole signature in a 256-byte sector.
  // Recognising any of them would print a program disk line and write DRIVER, MUS00 and MUS01.
  const Case cases[] = {
      {"no track 0", Image().standardTracks(1, 60)},
      {"R 4 with N 2", Image().standardTracks(1, 60).track(0, sizeCode2)},
      {"R 4 holding two bytes", Image().standardTracks(1, 60).track(0, twoBytes)},
  };
  for (const Case& c : cases) {
    const auto result = runOn(imagesOf({campaign, c.image}));
    EXPECT_EQ(result.exitStatus, 0) << c.what;
    EXPECT_EQ(result.out, campaignDiskLine(1) + kCampaignCuts) << c.what;
    expectEntries({"MUS02"});
  }
}

TEST_F(Quenrip, ImagesPastThe64thAreNeverExamined) {
  // Sixty-three empty images fill positions 1 to 63. The program disk is then 64th, the last one
  // examined, and the campaign disk 65th, which must get no line and no MUS02.
  std::vector<Image> images(63, Image());
  images.push_back(programDisk(64));
  images.push_back(campaignDisk(65));
  const auto result = runOn(imagesOf(images));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, programDiskLine(64) + kProgramCuts);
  expectEntries({"DRIVER", "MUS00", "MUS01"});
  expectProgramFiles(64);
}

TEST_F(Quenrip, AProgramDiskWithoutTrack48KeepsTheOldMus00) {
  const Bytes old(100, 0x55);
  dir.write("MUS00", old);
  Image disk = programDisk(1);
  // An offset of 0 leaves the image without track 48, where MUS00's run begins.
  disk.trackOffset(48, 0);
  const auto result = runOn(disk.bytes());
  EXPECT_EQ(result.exitStatus, 0);
  // MUS00 gets no progress line, while DRIVER and MUS01, on tracks 5 and 50, are cut as usual.
  EXPECT_EQ(result.out, programDiskLine(1) + progress({"DRIVER", "MUS01"}));
  EXPECT_EQ(dir.read("DRIVER"), driverOf(1));
  EXPECT_EQ(dir.read("MUS00"), old);
  EXPECT_EQ(dir.read("MUS01"), mus01Of(1));
}

TEST_F(Quenrip, AShortRunNeverCarriesBytesOfAnEarlierCut) {
  // Without track 57 MUS02 gets 16 of its 19 sectors; the 768 bytes behind
  // them held the end of MUS01 from the program disk's cuts.
  Image campaign = campaignDisk(2);
  // Track 57 holds the last three of MUS02's 19 sectors.
  campaign.trackOffset(57, 0);
  const auto result = runOn(imagesOf({programDisk(1), campaign}));
  EXPECT_EQ(result.exitStatus, 0);
  // The short run is still announced like a whole cut of MUS02.
  EXPECT_EQ(result.out, programDiskLine(1) + kProgramCuts + campaignDiskLine(2) + kCampaignCuts);
  // Disk 2's 16 sectors, then zeros up to 19 × 256 = 4,864 bytes: the missing tail must be zeros
  // rather than MUS01's.
  Bytes expected = fixture::standardRun(56, 1, 16, 2);
  expected.resize(4864, 0);
  EXPECT_EQ(dir.read("MUS02"), expected);
}

}  // namespace
