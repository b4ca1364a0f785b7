// d88info --json: the document's shape, its values as numbers and fixed
// words, and --check's status kept.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;
using Json = nlohmann::json;

class D88infoJson : public rip_test::ProgramTest {
 protected:
  D88infoJson() : ProgramTest("d88info") {}

  // Runs d88info --json with the args on the image and parses what it wrote.
  Json document(const Bytes& image, std::vector<std::string> args, int status = 0) const {
    dir.write(kImage, image);
    args.insert(args.begin(), "--json");
    args.push_back(kImage);
    const auto result = run(args);
    EXPECT_EQ(result.exitStatus, status);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(Json::accept(result.out)) << result.out;
    return Json::parse(result.out, nullptr, false);
  }
};

// The image is 688 bytes of header followed by track 1 alone, so track 1's start is 688. By the 2
// x C + H rule, track 1 is cylinder 0, side 1. R 2 carries a deleted-data mark while its status
// stays 0x00. R 3 keeps its mark but reads with 0xB0 (176).
TEST_F(D88infoJson, AFileItsImagesTracksAndSectors) {
  std::vector<Sector> track1 = fixture::standardTrack(1, 1, 3);
  track1[1].deletedMark = 0x10;
  track1[2].status = 0xB0;
  const Bytes bytes =
      Image().name("\x83\x51").media(0x20).writeProtect(0x10).track(1, track1).bytes();
  const Json doc = document(bytes, {"--tracks"});
  EXPECT_EQ(doc["format"], "d88info-1");
  ASSERT_EQ(doc["files"].size(), 1u);
  const Json& file = doc["files"][0];
  EXPECT_EQ(file["file"], "disk.d88");
  EXPECT_EQ(file["fileSize"], bytes.size());
  EXPECT_EQ(file["problems"], Json::array());
  ASSERT_EQ(file["images"].size(), 1u);
  const Json& image = file["images"][0];
  EXPECT_EQ(image["position"], 1);
  EXPECT_EQ(image["start"], 0);
  // nameBytes gives the name's raw bytes as hex digits, two per byte, rather than as text.
  EXPECT_EQ(image["nameBytes"], "8351");
  EXPECT_EQ(image["media"], 0x20);
  EXPECT_EQ(image["mediaName"], "2HD");
  EXPECT_EQ(image["diskSize"], bytes.size());
  EXPECT_EQ(image["writeProtect"], 0x10);
  ASSERT_EQ(image["tracks"].size(), 1u);
  const Json& track = image["tracks"][0];
  EXPECT_EQ(track["index"], 1);
  EXPECT_EQ(track["cylinder"], 0);
  EXPECT_EQ(track["side"], 1);
  EXPECT_EQ(track["start"], 688);
  // R 2 gets two notes: one for its deleted-data mark, and one because status 0x00 contradicts
  // that mark. The JSON value field holds the status as a plain number (0xB0 is 176), while the
  // text keeps the hex.
  EXPECT_EQ(track["unusual"],
            Json::parse(R"json([{"kind": "deletedData", "text": "R 2 holds deleted data", "r": 2},
                {"kind": "status", "text": "R 2 was read with status 0x00 (normal), though it holds deleted data",
                 "r": 2, "value": 0},
                {"kind": "status", "text": "R 3 was read with status 0xB0 (CRC error in the data field)",
                 "r": 3, "value": 176}])json"));
  ASSERT_EQ(track["sectors"].size(), 3u);
  // The third sector's status 0xB0 shows as the number 176. Its count of 3 is the sector count its
  // header stores.
  EXPECT_EQ(track["sectors"][2], Json::parse(R"({"c": 0, "h": 1, "r": 3, "n": 1, "count": 3,
      "density": 0, "deleted": 0, "status": 176, "dataSize": 256})"));
}

// Without --tracks, each track keeps its entry but has no sectors key at all.
TEST_F(D88infoJson, WithoutTracksNoSectorsAreListed) {
  const Json doc = document(Image().standardTracks(0, 1).bytes(), {});
  for (const Json& track : doc["files"][0]["images"][0]["tracks"]) {
    EXPECT_FALSE(track.contains("sectors"));
  }
}

// Track 7's table offset is set to 0x7FFFFFFF, and five zero bytes follow the image. That gives
// one finding for the file and one for its image, each with its own particulars.
TEST_F(D88infoJson, EveryFindingHasItsKindItsTextAndItsParticulars) {
  const Bytes one = Image().standardTracks(0, 0).trackOffset(7, 0x7FFFFFFF).bytes();
  const Json file = document(fixture::join({one, Bytes(5, 0)}), {})["files"][0];
  EXPECT_EQ(file["problems"], Json::parse(R"([{"kind": "bytesAfterLastImage",
      "text": "5 bytes after the last image form no image", "bytes": 5}])"));
  EXPECT_EQ(file["images"][0]["problems"], Json::parse(R"([{"kind": "trackBeyondImage",
      "text": "track 7: its offset 2147483647 lies beyond the image's size", "track": 7,
      "offset": 2147483647}])"));
}

// A damaged file gives status 2 while the JSON still reports each file with an ok flag. The second
// run swaps the order of --check and --json to show the options are read in either order.
TEST_F(D88infoJson, CheckKeepsItsStatusAndSaysWhetherEachFileIsSound) {
  dir.write("good.d88", Image().standardTracks(0, 1).bytes());
  dir.write("zero.d88", Image().diskSize(0).bytes());
  const auto result = run({"--json", "--check", "good.d88", "zero.d88"});
  EXPECT_EQ(result.exitStatus, 2);
  const Json doc = Json::parse(result.out, nullptr, false);
  EXPECT_EQ(doc["files"][0]["ok"], true);
  EXPECT_EQ(doc["files"][1]["ok"], false);
  const auto good = run({"--check", "--json", "good.d88"});
  EXPECT_EQ(good.exitStatus, 0);
}

TEST_F(D88infoJson, AFileThatCannotBeOpenedHasAnError) {
  // "ゲーム.d88" in UTF-8: a name outside ASCII comes through as it is.
  const std::string game = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88";
  dir.write(game, Image().bytes());
  // The file that cannot be opened still gets an entry holding only its name and an error. It is
  // also reported on standard error, and it sets status 1, while the file after it is listed in
  // full.
  const auto result = run({"--json", "missing.d88", game});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.err, "d88info: cannot open missing.d88\n");
  const Json doc = Json::parse(result.out, nullptr, false);
  EXPECT_EQ(doc["files"][0], Json::parse(R"({"file": "missing.d88", "error": "cannot open"})"));
  EXPECT_EQ(doc["files"][1]["file"], game);
  EXPECT_EQ(doc["files"][1]["images"].size(), 1u);
}

// Track 46's R 5 is stored with N 2, so a read asking for N 1 finds no such sector there. In the
// stop, text is where the run stopped plus why, and instead names the sector the track holds under
// that ID.
TEST_F(D88infoJson, ACutSaysWhatItReadAndWhereAndWhyItsRunStopped) {
  std::vector<Sector> otherN = fixture::standardTrack(46);
  otherN[4].n = 2;
  const Json file = document(Image().standardTracks(44, 49).track(46, otherN).bytes(),
                             {"--cuts", "marlrip"})["files"][0];
  ASSERT_EQ(file["cuts"].size(), 3u);
  const Json& mus00 = file["cuts"][1];
  EXPECT_EQ(mus00["file"], "MUS00");
  EXPECT_EQ(mus00["written"], true);
  // Five 256-byte sectors were read before the stop: 5 x 256 = 1280. The rest of the 9216 bytes
  // are written as zeros.
  EXPECT_EQ(mus00["fromDisk"], 1280);
  EXPECT_EQ(mus00["zeros"], 9216 - 1280);
  EXPECT_EQ(mus00["read"].size(), 5u);
  EXPECT_EQ(mus00["read"][4],
            Json::parse(R"({"track": 46, "c": 23, "h": 0, "r": 4, "sector": 4})"));
  const Json& stop = mus00["stop"];
  EXPECT_EQ(stop["track"], 46);
  EXPECT_EQ(stop["r"], 5);
  EXPECT_EQ(stop["n"], 1);
  EXPECT_EQ(stop["reason"], "noSuchSector");
  EXPECT_EQ(stop["text"],
            "track 46 (C 23 H 0) R 5 N 1: no such sector on track 46 (the track holds it with N "
            "2 (512 bytes))");
  EXPECT_EQ(stop["why"], "no such sector on track 46 (the track holds it with N 2 (512 bytes))");
  EXPECT_EQ(stop["instead"], Json::parse(R"({"kind": "otherN", "c": 23, "h": 0, "r": 5,
      "n": 2})"));
  // The first cut reads all it needs, so it has no stop.
  EXPECT_FALSE(file["cuts"][0].contains("stop"));
}

TEST_F(D88infoJson, EachSectorACutReadsIsPlacedAmongTheSectorsItsTrackStores) {
  // Track 45 stores R 12 three times in a row, then R 16, R 13 to 15, R 1 to
  // 11 and R 13 again: a run reads the first stored with its ID. R 3 of
  // track 47 holds 128 bytes: MUS00 stops there.
  const std::vector<Sector> standard = fixture::standardTrack(45);
  const auto r = [&](int value) { return standard[static_cast<std::size_t>(value - 1)]; };
  std::vector<Sector> track45{r(12), r(12), r(12), r(16), r(13), r(14), r(15)};
  for (int value = 1; value <= 11; ++value) track45.push_back(r(value));
  track45.push_back(r(13));
  std::vector<Sector> track47 = fixture::standardTrack(47);
  track47[2].data.resize(128);
  const Json cuts =
      document(Image().standardTracks(44, 49).track(45, track45).track(47, track47).bytes(),
               {"--cuts", "marlrip"})["files"][0]["cuts"];
  // Collects each read's place, its position among the track's stored sectors counted from 1. A
  // read without one counts as 0.
  const auto places = [](const Json& cut) {
    std::vector<int> found;
    for (const Json& read : cut["read"]) found.push_back(read.value("sector", 0));
    return found;
  };
  // The first cut reads R 12, 13, 14 and 15 of track 45. R 12 takes the first of its three copies
  // (place 1), and R 13 takes place 5, not its later copy at place 19.
  EXPECT_EQ(places(cuts[0]), (std::vector<int>{1, 5, 6, 7}));
  const std::vector<int> mus00 = places(cuts[1]);
  // MUS00 reads R 16 at place 4, then 16 sectors of track 46, then R 1 and R 2 of track 47, and
  // stops at R 3. That R 3 holds only 128 bytes, so the reason is shortData with sector 3.
  ASSERT_EQ(mus00.size(), 1u + 16 + 2);
  EXPECT_EQ(mus00[0], 4);
  EXPECT_EQ(mus00[1], 1);
  EXPECT_EQ(mus00[16], 16);
  EXPECT_EQ(mus00[18], 2);
  EXPECT_EQ(cuts[1]["stop"]["reason"], "shortData");
  EXPECT_EQ(cuts[1]["stop"]["sector"], 3);
  // A stop where no sector has the ID has no place.
  EXPECT_FALSE(cuts[2].contains("stop"));
  // With tracks 48 and 49 left out, the third cut stops on a missing track, and such a stop has no
  // place to give.
  const Json absent = document(Image().standardTracks(44, 47).bytes(),
                               {"--cuts", "marlrip"})["files"][0]["cuts"][2]["stop"];
  EXPECT_EQ(absent["reason"], "trackAbsent");
  EXPECT_FALSE(absent.contains("sector"));
}

// Five images in one file: one holds no track, and the others come from the rip_test disk
// builders. Each image gets its own verdict from quenrip, and each cut names the image it came
// from.
TEST_F(D88infoJson, QuenripsVerdictOnEachImage) {
  const Bytes file = fixture::join(
      {rip_test::campaignDisk(1).bytes(), Image().bytes(), rip_test::programDisk(2).bytes(),
       rip_test::campaignDisk(3).bytes(), rip_test::gameDisk(4).bytes()});
  const Json doc = document(file, {"--cuts", "quenrip"})["files"][0];
  std::vector<std::string> verdicts;
  for (const Json& image : doc["images"]) verdicts.push_back(image["verdict"]);
  EXPECT_EQ(verdicts,
            (std::vector<std::string>{"campaign", "unread", "program", "taken", "neither"}));
  // The first 8 bytes, the campaign signature's 7 among them.
  const std::string signature = doc["images"][0]["signature"];
  // Eight bytes written as hex give 16 characters, and the 14 checked cover the first seven bytes.
  EXPECT_EQ(signature.size(), 16u);
  EXPECT_EQ(signature.substr(0, 14), "B7ACDDCDDFB0DD");
  EXPECT_EQ(doc["images"][1]["unread"]["reason"], "trackAbsent");
  std::vector<std::string> cuts;
  for (const Json& cut : doc["cuts"]) {
    cuts.push_back(cut["file"].get<std::string>() + "@" + std::to_string(cut["image"].get<int>()));
  }
  EXPECT_EQ(cuts, (std::vector<std::string>{"MUS02@1", "DRIVER@3", "MUS00@3", "MUS01@3"}));
}

}  // namespace
