// d88merge run as a program: which copy of each sector it writes and in what
// order, checked against the image the fixture builder makes of the chosen
// copies byte for byte; what it reports; its exit statuses; and that a failed
// run loses nothing.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fixture/disks.h"
#include "tests/programs/golden_files.h"
#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;
using rip_test::RunResult;
using Json = nlohmann::ordered_json;

// A dump by its file name.
struct Dump {
  std::string name;
  Bytes bytes;
};

class D88merge : public rip_test::ProgramTest {
 protected:
  D88merge() : ProgramTest("d88merge") {}

  // Writes the dumps and merges them, in their order, into merged.d88.
  RunResult merge(const std::vector<Dump>& dumps, std::vector<std::string> options = {}) {
    std::vector<std::string> args = std::move(options);
    if (std::find(args.begin(), args.end(), "-o") == args.end()) {
      args.insert(args.end(), {"-o", kMerged});
    }
    for (const Dump& d : dumps) {
      dir.write(d.name, d.bytes);
      args.push_back(d.name);
    }
    return run(args);
  }
  Bytes merged() const { return dir.read(kMerged); }

  static inline const std::string kMerged = "merged.d88";
};

// One track of one sector, R 1 of track 0.
Bytes oneSector(const Sector& s) {
  return Image().track(0, {s}).bytes();
}

Sector sectorR1(std::uint8_t status = 0, int disk = 0) {
  Sector s = fixture::makeSector(0, 0, 1, 1, fixture::sectorData(0, 1, 256, disk));
  s.status = status;
  return s;
}

// A dump of one sector whose data the file cuts short, `held` bytes kept.
Bytes cutShort(const Sector& s, std::size_t held) {
  const Bytes whole = oneSector(s);
  return fixture::firstBytes(whole, whole.size() - (s.data.size() - held));
}

// The sector as a merge writes a copy the file cuts short: the bytes held,
// and a data size that says so.
Sector asHeld(Sector s, std::size_t held) {
  s.data.resize(held);
  return s;
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// ---- which copy is written ----

// Each rank against each, in both orders: the better one is written, and
// the outcome says what became of the sector.
TEST_F(D88merge, TheBestRankIsWritten) {
  struct Copy {
    const char* what;
    Bytes dump;
    Sector written;  // as the merged image holds it
  };
  const Copy good{"good", oneSector(sectorR1(0x00)), sectorR1(0x00)};
  const Copy crc{"CRC error", oneSector(sectorR1(0xB0)), sectorR1(0xB0)};
  const Copy other{"no data mark", oneSector(sectorR1(0xF0)), sectorR1(0xF0)};
  const Copy mostHeld{"200 bytes held", cutShort(sectorR1(), 200), asHeld(sectorR1(), 200)};
  const Copy fewerHeld{"100 bytes held", cutShort(sectorR1(), 100), asHeld(sectorR1(), 100)};
  const std::vector<const Copy*> ranks{&good, &crc, &other, &mostHeld, &fewerHeld};
  for (std::size_t better = 0; better < ranks.size(); ++better) {
    for (std::size_t worse = better + 1; worse < ranks.size(); ++worse) {
      for (const bool betterFirst : {true, false}) {
        const Copy& a = betterFirst ? *ranks[better] : *ranks[worse];
        const Copy& b = betterFirst ? *ranks[worse] : *ranks[better];
        const RunResult result = merge({{"a.d88", a.dump}, {"b.d88", b.dump}});
        const std::string what = std::string(a.what) + " then " + b.what;
        EXPECT_EQ(merged(), oneSector(ranks[better]->written)) << what;
        const std::string from = betterFirst ? "a.d88" : "b.d88";
        const bool repaired = better == 0;
        EXPECT_EQ(result.exitStatus, repaired ? 0 : 1) << what;
        EXPECT_NE(result.out.find(repaired ? ": repaired from " + from
                                           : ": still damaged, written from " + from),
                  std::string::npos)
            << what << "\n"
            << result.out;
      }
    }
  }
}

// Among equals the copy most dumps hold wins, and of a tie the earliest's.
TEST_F(D88merge, TheMajorityWinsAndTiesGoToTheEarliest) {
  const Bytes x = oneSector(sectorR1(0, 1));
  const Bytes y = oneSector(sectorR1(0, 2));
  struct Case {
    std::vector<Bytes> dumps;
    Bytes written;
    std::string from;
  };
  const Case cases[] = {
      {{x, y, y}, y, "b.d88"},
      {{x, y}, x, "a.d88"},
      {{y, x, x, y, y}, y, "a.d88"},
      {{x, y, y, x}, x, "a.d88"},
  };
  for (const Case& c : cases) {
    std::vector<Dump> dumps;
    for (std::size_t i = 0; i < c.dumps.size(); ++i) {
      dumps.push_back({std::string(1, static_cast<char>('a' + i)) + ".d88", c.dumps[i]});
    }
    const RunResult result = merge(dumps);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(merged(), c.written) << c.from;
    EXPECT_NE(result.out.find("R 1: conflict, written from " + c.from), std::string::npos)
        << result.out;
  }
}

// Good copies that differ in any one field are in conflict; the status is
// the one field where 0x00 and 0x10 both count as good.
TEST_F(D88merge, GoodCopiesThatDifferInAnyFieldConflict) {
  struct Case {
    const char* field;
    void (*change)(Sector&);
    const char* says;
  };
  const Case cases[] = {
      {"data", [](Sector& s) { s.data[7] ^= 1; }, "data differs from byte 7"},
      {"data size", [](Sector& s) { s.data.resize(128); }, "data size 128"},
      {"status", [](Sector& s) { s.status = 0x10; }, "0x10 (normal, deleted-data mark)"},
      {"deleted mark", [](Sector& s) { s.deletedMark = 0x10; },
       "deleted-data mark 0x10 (deleted data)"},
      {"density", [](Sector& s) { s.density = 0x40; }, "density 0x40 (single)"},
  };
  for (const Case& c : cases) {
    Sector changed = sectorR1();
    c.change(changed);
    const RunResult result =
        merge({{"a.d88", oneSector(sectorR1())}, {"b.d88", oneSector(changed)}});
    EXPECT_EQ(result.exitStatus, 1) << c.field;
    EXPECT_EQ(merged(), oneSector(sectorR1())) << c.field;
    EXPECT_NE(
        result.out.find("R 1: conflict, written from a.d88 (b.d88: " + std::string(c.says) + ")"),
        std::string::npos)
        << c.field << "\n"
        << result.out;
    EXPECT_NE(result.out.find(", 1 conflict, "), std::string::npos) << result.out;
  }
}

// A sector no dump read well is written as the best dump read it, and the
// other bytes of its header (the uninterpreted ones) come with it.
TEST_F(D88merge, AStatusIsNeverImproved) {
  const RunResult result =
      merge({{"a.d88", oneSector(sectorR1(0xF0))}, {"b.d88", oneSector(sectorR1(0xA0))}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(merged(), oneSector(sectorR1(0xA0)));
  EXPECT_EQ(firstLine(result.out),
            "merged.d88 written: 1 sector, 0 repaired, 0 added, 0 conflicts, 1 still damaged");
  EXPECT_NE(result.out.find("  track 0 (C 0 H 0) R 1: still damaged, written from b.d88: 0xA0 (CRC "
                            "error in the ID field) (a.d88: 0xF0 (no data address mark))"),
            std::string::npos)
      << result.out;
}

// ---- order and frame ----

std::vector<Sector> sectorsR(int track, std::initializer_list<int> rs, int disk = 0) {
  std::vector<Sector> sectors;
  for (const int r : rs) {
    sectors.push_back(fixture::makeSector(
        static_cast<std::uint8_t>(track / 2), static_cast<std::uint8_t>(track % 2),
        static_cast<std::uint8_t>(r), 1, fixture::sectorData(track, r, 256, disk)));
  }
  return sectors;
}

// The first dump's sectors in their order; then each sector a later dump
// adds goes after the one it follows there, past what earlier dumps added
// behind that one, or at the front past what they put there.
TEST_F(D88merge, SectorsOnlyLaterDumpsHoldGoWhereTheyFollow) {
  const RunResult result =
      merge({{"a.d88", Image().track(2, sectorsR(2, {5, 1, 3})).bytes()},
             {"b.d88", Image().track(2, sectorsR(2, {9, 5, 6, 1, 3, 4})).bytes()},
             {"c.d88", Image().track(2, sectorsR(2, {8, 5, 7, 3, 2})).bytes()}});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(merged(), Image().track(2, sectorsR(2, {9, 8, 5, 6, 7, 1, 3, 4, 2})).bytes());
  EXPECT_EQ(firstLine(result.out),
            "merged.d88 written: 9 sectors, 0 repaired, 7 added (1 from a.d88, 3 from b.d88, 3 "
            "from c.d88), "
            "0 conflicts, 0 still damaged");
}

// A track or an image only later dumps hold takes its frame from the first
// of them; a track no walk finds a sector on is written absent.
TEST_F(D88merge, TracksAndImagesOnlyLaterDumpsHold) {
  const Image second = Image().name("SECOND").track(0, sectorsR(0, {1}));
  const Bytes a = Image().name("A").track(0, sectorsR(0, {1, 2})).track(3, {}).bytes();
  const Bytes b = fixture::join(
      {Image().name("B").track(0, sectorsR(0, {1, 2})).track(5, sectorsR(5, {2, 1})).bytes(),
       second.bytes()});
  const Bytes c = Image().track(5, sectorsR(5, {3, 1})).bytes();
  const RunResult result = merge({{"a.d88", a}, {"b.d88", b}, {"c.d88", c}});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  const Bytes expected = fixture::join(
      {Image().name("A").track(0, sectorsR(0, {1, 2})).track(5, sectorsR(5, {3, 2, 1})).bytes(),
       second.bytes()});
  EXPECT_EQ(merged(), expected) << result.out;
  EXPECT_NE(result.out.find("  header: name \"A\" in a.d88, \"B\" in b.d88, \"\" in c.d88; a.d88's "
                            "is written\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("image 2:\n  track 0 (C 0 H 0) R 1: added from b.d88 (a.d88: no such "
                            "sector; c.d88: no such sector)\n"),
            std::string::npos)
      << result.out;
}

// Sectors with one ID pair by which of them they are; a second with the ID
// that only one dump holds is added behind the first.
TEST_F(D88merge, RepeatedIdsPairByOccurrence) {
  std::vector<Sector> twice = sectorsR(0, {1, 1});
  twice[1].data[0] = 0xEE;
  std::vector<Sector> thrice = twice;
  thrice.push_back(twice[1]);
  thrice[2].data[0] = 0xDD;
  thrice[1].status = 0xB0;
  const RunResult result = merge(
      {{"a.d88", Image().track(0, twice).bytes()}, {"b.d88", Image().track(0, thrice).bytes()}});
  EXPECT_EQ(merged(), Image().track(0, {twice[0], twice[1], thrice[2]}).bytes());
  EXPECT_NE(
      result.out.find("R 1, the 2nd with this ID: repaired from a.d88 (b.d88: 0xB0 (CRC error "
                      "in the data field))"),
      std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("R 1, the 3rd with this ID: added from b.d88 (a.d88: no such sector)"),
            std::string::npos)
      << result.out;
}

// Media types that differ are merged and said; the first dump's header is written.
TEST_F(D88merge, HeadersThatDifferAreSaid) {
  const Image a = Image().name("DISK").track(0, sectorsR(0, {1}));
  const Bytes b =
      Image().name("DISK").media(0x10).writeProtect(0x10).track(0, sectorsR(0, {1})).bytes();
  const RunResult result = merge({{"a.d88", a.bytes()}, {"b.d88", b}}, {"--json"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(merged(), a.bytes());
  const Json document = Json::parse(result.out);
  EXPECT_EQ(document["merge"]["images"][0]["header"], Json::parse(R"(["media", "writeProtect"])"));
  const RunResult text = merge({{"a.d88", a.bytes()}, {"b.d88", b}});
  EXPECT_NE(text.out.find("  header: media 0x00 (2D) in a.d88, 0x10 (2DD) in b.d88; a.d88's is "
                          "written\n  header: write protection 0x00 (none) in a.d88, 0x10 "
                          "(write-protected) in b.d88; a.d88's is written\n"),
            std::string::npos)
      << text.out;
}

// An image the first dump lacks: its header is said among the dumps that hold it.
TEST_F(D88merge, AHeaderIsSaidAmongTheDumpsThatHoldTheImage) {
  const Bytes first = Image().name("ONE").track(0, sectorsR(0, {1})).bytes();
  const auto twoImages = [&](const char* name) {
    return fixture::join({first, Image().name(name).track(0, sectorsR(0, {1})).bytes()});
  };
  const RunResult result =
      merge({{"a.d88", first}, {"b.d88", twoImages("TWO")}, {"c.d88", twoImages("OTHER")}});
  EXPECT_NE(result.out.find("image 2:\n  header: name \"TWO\" in b.d88, \"OTHER\" in c.d88; "
                            "b.d88's is written\n"),
            std::string::npos)
      << result.out;
}

// Most sectors in conflict: the dumps look like dumps of different disks.
TEST_F(D88merge, DumpsOfDifferentDisksAreSaid) {
  const std::string says = "these look like dumps of different disks";
  const RunResult different = merge({{"a.d88", Image().standardTracks(0, 1, 1).bytes()},
                                     {"b.d88", Image().standardTracks(0, 1, 2).bytes()}});
  EXPECT_NE(different.out.find(says), std::string::npos) << different.out;
  std::vector<Sector> fewChanged = fixture::standardTrack(0);
  fewChanged[0].data[0] ^= 1;
  const RunResult same =
      merge({{"a.d88", Image().standardTracks(0, 1).bytes()},
             {"b.d88", Image().standardTracks(0, 1).track(0, fewChanged).bytes()}});
  EXPECT_EQ(same.out.find(says), std::string::npos) << same.out;
}

// A one-sided disk's tracks are its cylinders, and are named so; data that
// differs from its first byte says so.
TEST_F(D88merge, OneSidedTracksAndTheFirstByteAreNamed) {
  std::vector<Sector> track = sectorsR(3, {1});
  track[0].c = 3;
  track[0].h = 0;
  std::vector<Sector> changed = track;
  changed[0].data[0] ^= 1;
  const RunResult result = merge({{"a.d88", Image().media(0x30).track(3, track).bytes()},
                                  {"b.d88", Image().media(0x30).track(3, changed).bytes()}});
  EXPECT_NE(result.out.find("\n  track 3 (C 3) R 1: conflict, written from a.d88 (b.d88: data "
                            "differs from byte 0)\n"),
            std::string::npos)
      << result.out;
}

// A merged track may hold no more sectors than a sector count can say.
TEST_F(D88merge, ATrackOfMoreThan65535SectorsIsNotWritten) {
  Sector empty = fixture::makeSector(0, 0, 1, 1, {});
  empty.sectorCount = 0xFFFF;
  const std::vector<Sector> most(0xFFFF, empty);
  Sector other = empty;
  other.r = 2;
  const RunResult full = merge(
      {{"a.d88", Image().track(0, most).bytes()}, {"b.d88", Image().track(0, {other}).bytes()}});
  EXPECT_EQ(full.exitStatus, 2);
  EXPECT_EQ(firstLine(full.err),
            "d88merge: the merged image would pass what a D88 file can hold (2 GiB, 65,535 "
            "sectors a track): nothing written");
  EXPECT_FALSE(std::filesystem::exists(dir / kMerged));
  // Exactly 65,535 is written.
  const std::vector<Sector> fewer(0xFFFE, empty);
  EXPECT_EQ(merge({{"a.d88", Image().track(0, fewer).bytes()},
                   {"b.d88", Image().track(0, {other}).bytes()}})
                .exitStatus,
            0);
  EXPECT_EQ(merged().size(), 0x2B0 + 0xFFFFu * 16);
}

// Tracks that lead into the same bytes would make the merged file repeat
// them: it may grow to the dumps' size together, not past it.
TEST_F(D88merge, AnImageLargerThanTheDumpsTogetherIsNotWritten) {
  // Tracks 0 and 1 of a.d88 both stand on its one track of 3 sectors (816
  // bytes): the merge writes them twice, 688 + 2 * 816 = 2,320 bytes, from
  // dumps of 688 + 816 + 688 bytes and the bytes a.d88 holds past its image.
  const Bytes shared = Image().track(0, sectorsR(0, {1, 2, 3})).trackOffset(1, 0x2B0).bytes();
  const Bytes empty = Image().bytes();
  // The last bytes to pass the bound are a sector's, or (with an image of no
  // sectors after it, 688 bytes more on both sides) an image's header.
  for (const bool headerLast : {false, true}) {
    const Bytes images = headerLast ? fixture::join({shared, empty}) : shared;
    const std::size_t size = headerLast ? 3008 : 2320;
    for (const auto& [beyond, written] : {std::pair{std::size_t{128}, true}, {127, false}}) {
      SCOPED_TRACE(std::to_string(beyond) + (headerLast ? ", a header last" : ", a sector last"));
      std::filesystem::remove(dir / kMerged);
      const RunResult result =
          merge({{"a.d88", fixture::join({images, Bytes(beyond, 0)})}, {"b.d88", empty}});
      if (written) {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(merged().size(), size);
      } else {
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(firstLine(result.err),
                  "d88merge: the merged image would be larger than the dumps together (" +
                      std::to_string(size - 1) +
                      " bytes): their tracks share bytes, which it would repeat: nothing written");
        EXPECT_FALSE(std::filesystem::exists(dir / kMerged));
      }
    }
  }
}

// ---- the report ----

TEST_F(D88merge, TheJsonDocument) {
  std::vector<Sector> damaged = sectorsR(0, {1, 2});
  damaged[1].status = 0xB0;
  const RunResult result = merge({{"a.d88", Image().track(0, damaged).bytes()},
                                  {"b.d88", Image().track(0, sectorsR(0, {1, 2, 3})).bytes()}},
                                 {"--json"});
  EXPECT_EQ(result.exitStatus, 0);
  const Json document = Json::parse(result.out);
  EXPECT_EQ(document, Json::parse(R"json({"format": "d88merge-1", "merge": {
      "dumps": ["a.d88", "b.d88"], "output": "merged.d88",
      "counts": {"sectors": 3, "agreed": 1, "repaired": 1, "added": 1, "conflict": 0, "damaged": 0},
      "text": "3 sectors, 1 repaired from b.d88, 1 added from b.d88, 0 conflicts, 0 still damaged",
      "differentDisks": false,
      "images": [{"position": 1, "header": [], "tracks": [{"index": 0, "sectors": [
        {"c": 0, "h": 0, "r": 2, "n": 1, "occurrence": 1, "name": "track 0 (C 0 H 0) R 2",
         "sector": 2, "outcome": "repaired",
         "from": 2,
         "status": [176, 0],
         "text": "repaired from b.d88 (a.d88: 0xB0 (CRC error in the data field))"
},
        {"c": 0, "h": 0, "r": 3, "n": 1, "occurrence": 1, "name": "track 0 (C 0 H 0) R 3",
         "sector": 3, "outcome": "added",
         "from": 2,
         "status": [null, 0], "text": "added from b.d88 (a.d88: no such sector)"}],
        "leftOut": 0
}]
}]
}
})json"));
}

// A screenful of lines an image, then how many more; JSON lists as many
// sectors a track as the track listing does.
TEST_F(D88merge, ListingsAreBounded) {
  std::vector<Sector> many;
  for (int i = 0; i < 1026; ++i) {
    many.push_back(fixture::makeSector(static_cast<std::uint8_t>(i / 256), 0,
                                       static_cast<std::uint8_t>(i % 256), 0, Bytes(8, 1)));
  }
  const std::vector<Dump> dumps{{"a.d88", Image().track(0, {}).bytes()},
                                {"b.d88", Image().track(0, many).bytes()}};
  const RunResult text = merge(dumps);
  EXPECT_NE(text.out.find("  and 1006 more sectors\n"), std::string::npos) << text.out;
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1 + 1 + 20 + 1);
  const Json track = Json::parse(merge(dumps, {"--json"}).out)["merge"]["images"][0]["tracks"][0];
  EXPECT_EQ(track["sectors"].size(), 1024u);
  EXPECT_EQ(track["leftOut"], 2);
}

// not written, from each dump and from the merged image.
TEST_F(D88merge, CutsTellWhichFilesTheMergeMakesWhole) {
  namespace disks = fixture::disks;
  const std::vector<Dump> dumps{{"a.d88", disks::damagedSample()},
                                {"b.d88", disks::damagedElsewhereSample()}};
  const RunResult text = merge(dumps, {"--cuts", "marlrip"});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  const std::string lines = text.out.substr(text.out.find("what marlrip writes:"));
  EXPECT_EQ(lines,
            "what marlrip writes:\n"
            "DRIVER: whole in a.d88, damaged in b.d88 (track 45 R 13: 0xB0 (CRC error in the data "
            "field)); whole in the merged image\n"
            "MUS00: damaged in a.d88 (track 46 R 5: no such sector on track 46 (the track holds it "
            "with N 2 (512 bytes))), whole in b.d88; whole in the merged image\n"
            "MUS01: not written from a.d88, whole in b.d88; whole in the merged image\n");
  const RunResult json = merge(dumps, {"--json", "--cuts", "marlrip"});
  EXPECT_EQ(Json::parse(json.out)["merge"]["cuts"], Json::parse(R"([
      {"program": "marlrip", "file": "DRIVER", "dumps": ["whole", "damaged"], "merged": "whole",
       "mergedText": "whole in the merged image"},
      {"program": "marlrip", "file": "MUS00", "dumps": ["damaged", "whole"], "merged": "whole",
       "mergedText": "whole in the merged image"},
      {"program": "marlrip", "file": "MUS01", "dumps": ["absent", "whole"], "merged": "whole",
       "mergedText": "whole in the merged image"}])"));
  // A merge that can't mend a file says so.
  const RunResult still = merge({dumps[0], dumps[0]}, {"--cuts", "marlrip"});
  EXPECT_NE(still.out.find("MUS01: not written from a.d88, not written from a.d88; not written "
                           "from the merged image\n"),
            std::string::npos)
      << still.out;
  // quenrip's files from every disk it finds; a dump without them writes none.
  const Bytes game =
      fixture::join({disks::sample("CAMPAIGN", 2, rip_test::kCampaignSignature).bytes(),
                     disks::sample("PROGRAM", 3, rip_test::kProgramSignature).bytes()});
  const RunResult quenrip =
      merge({{"game.d88", game}, {"a.d88", disks::damagedSample()}}, {"--cuts", "quenrip"});
  EXPECT_NE(quenrip.out.find("what quenrip writes:\nDRIVER: whole in game.d88, not written from "
                             "a.d88; whole in the merged image\n"),
            std::string::npos)
      << quenrip.out;
  EXPECT_NE(quenrip.out.find("\nMUS02: whole in game.d88, not written from a.d88; whole in the "
                             "merged image\n"),
            std::string::npos)
      << quenrip.out;
}

// The bundled samples the README merges: every file whole in the merge.
TEST_F(D88merge, TheDamagedSamplesMergeIntoEveryFileWhole) {
  const std::filesystem::path samples = rip_test::programFile("d88merge").parent_path() / "samples";
  if (!std::filesystem::exists(samples / "damaged.d88"))
    GTEST_SKIP() << "no samples beside the programs";
  for (const char* name : {"damaged.d88", "damaged-elsewhere.d88"}) {
    std::filesystem::copy_file(samples / name, dir / name);
  }
  const RunResult result = run({"--cuts", "marlrip", "damaged.d88", "damaged-elsewhere.d88"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // Neither dump gives every file whole; their merge does.
  std::set<std::string> notWhole;
  for (const char* file : {"DRIVER", "MUS00", "MUS01"}) {
    const std::size_t line = result.out.find(std::string("\n") + file + ": ");
    ASSERT_NE(line, std::string::npos) << file;
    const std::string text =
        result.out.substr(line + 1, result.out.find('\n', line + 1) - line - 1);
    EXPECT_TRUE(text.ends_with("; whole in the merged image")) << text;
    for (const char* dump : {"damaged.d88", "damaged-elsewhere.d88"}) {
      if (text.find(std::string("whole in ") + dump) == std::string::npos) notWhole.insert(dump);
    }
  }
  EXPECT_EQ(notWhole, (std::set<std::string>{"damaged.d88", "damaged-elsewhere.d88"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "damaged-merged.d88"));
}

// A file quenrip cuts from an image before others is judged by that image's
// sectors, whichever image its scan ends on.
TEST_F(D88merge, AFileIsJudgedByTheImageItIsCutFrom) {
  namespace disks = fixture::disks;
  Image program = disks::sample("PROGRAM", 3, rip_test::kProgramSignature);
  std::vector<Sector> track5 = fixture::standardTrack(5, 1, 16, 3);
  track5[1].status = 0xB0;  // R 2, DRIVER's first sector
  program.track(5, track5);
  const Bytes game = fixture::join({program.bytes(), disks::sample("USER DISK", 1).bytes()});
  const RunResult result = merge({{"a.d88", game}, {"b.d88", game}}, {"--cuts", "quenrip"});
  EXPECT_NE(result.out.find("DRIVER: damaged in a.d88 (track 5 R 2: 0xB0 (CRC error in the data "
                            "field)), damaged in b.d88"),
            std::string::npos)
      << result.out;
}

// Many damaged sectors of one file: eight are named, the rest counted.
TEST_F(D88merge, ADamagedFileNamesEightSectors) {
  Image crc = fixture::disks::sample("DISK", 0);
  for (const int t : {45, 46}) {
    auto track = fixture::standardTrack(t);
    for (Sector& s : track) s.status = 0xB0;
    crc.track(t, track);
  }
  const RunResult result =
      merge({{"a.d88", crc.bytes()}, {"b.d88", crc.bytes()}}, {"--cuts", "marlrip"});
  EXPECT_EQ(result.exitStatus, 1);
  const std::string crcError = ": 0xB0 (CRC error in the data field)";
  // MUS00 reads R 16 of track 45, then all of track 46: 17 sectors read badly.
  std::string mus00 = "MUS00: damaged in a.d88 (track 45 R 16" + crcError;
  for (int r = 1; r <= 7; ++r) mus00 += ", track 46 R " + std::to_string(r) + crcError;
  mus00 += ", and 9 more), damaged in b.d88 (";
  EXPECT_NE(result.out.find(mus00), std::string::npos) << result.out;
}

// ---- the reports, as reviewed ----

// Three dumps whose merge meets every rule: track 0 sets the ranks, the
// majority, ties and each field against each other; track 1 only the second
// holds; track 2 repeats an ID; track 3 orders sectors later dumps add;
// track 9 ends the first dump's file inside its last sector; the headers
// differ; a second image only the third holds.
std::vector<Dump> everyRule() {
  std::vector<std::vector<Sector>> track0(3, fixture::standardTrack(0, 1, 8));
  std::vector<Sector>& a = track0[0];
  std::vector<Sector>& b = track0[1];
  std::vector<Sector>& c = track0[2];
  a[0].status = 0xB0;  // R 1: repaired from b
  b[1].status = 0xA0;  // R 2: repaired from a
  c[1].status = 0xE0;
  a[2].status = 0xE0;  // R 3: damaged, b's CRC error the best
  b[2].status = 0xB0;
  c[2].status = 0xF0;
  a[3].status = 0x10;  // R 4: a deleted-data sector in a, b and c agree
  a[3].deletedMark = 0x10;
  a[4].data[0] ^= 1;    // R 5: b and c outvote the earlier a
  a[5].data[1] = 0xA1;  // R 6: three copies, a tie: a's
  b[5].data[1] = 0xB1;
  c[5].data[1] = 0xC1;
  b[6].data.resize(128);  // R 7: a's size against b's, c holds none
  c.erase(c.begin() + 6);
  b[7].density = 0x40;  // R 8: b and c say single density
  c[6].density = 0x40;
  c.push_back(fixture::makeSector(0, 0, 9, 1, fixture::sectorData(0, 9)));  // R 9: only c
  // Track 2: R 1 three times, a's third read badly; c holds two of them.
  std::vector<Sector> repeated;
  for (int i = 0; i < 3; ++i) {
    repeated.push_back(fixture::makeSector(1, 0, 1, 1, fixture::sectorData(2, 1, 256, i)));
  }
  std::vector<Sector> badThird = repeated;
  badThird[2].status = 0xB0;
  const std::vector<Sector> firstTwo(repeated.begin(), repeated.begin() + 2);
  // Track 3: R 1 and R 4 in a; b adds R 2 and c R 3 between them.
  const auto track3 = [](std::initializer_list<int> rs) {
    std::vector<Sector> t;
    for (const int r : rs) t.push_back(fixture::standardTrack(3, r, r)[0]);
    return t;
  };
  const auto image = [&](std::size_t d) {
    Image i;
    i.name(d == 2 ? "DISK COPY" : "DISK").writeProtect(d == 1 ? 0x10 : 0x00).track(0, track0[d]);
    if (d == 1) i.track(1, fixture::standardTrack(1, 1, 2));
    i.track(2, d == 0 ? badThird : d == 1 ? repeated : firstTwo);
    i.track(3, d == 0 ? track3({1, 4}) : d == 1 ? track3({1, 2, 4}) : track3({1, 3, 4}));
    i.track(9, fixture::standardTrack(9, 1, 2));
    return i.bytes();
  };
  const Bytes first = image(0);
  return {{"a.d88", fixture::firstBytes(first, first.size() - 100)},
          {"b.d88", image(1)},
          {"c.d88",
           fixture::join({image(2), Image().track(0, fixture::standardTrack(0, 1, 2)).bytes()})}};
}

// R 2 of track 0, the last sector of each file: cut short after 100 bytes in
// a, after 200 in b, whole but unreadable (0xE0) in c.
std::vector<Dump> lastSectorsCutShort() {
  const Bytes whole = Image().track(0, fixture::standardTrack(0, 1, 2)).bytes();
  auto unreadable = fixture::standardTrack(0, 1, 2);
  unreadable[1].status = 0xE0;
  return {{"a.d88", fixture::firstBytes(whole, whole.size() - 156)},
          {"b.d88", fixture::firstBytes(whole, whole.size() - 56)},
          {"c.d88", Image().track(0, unreadable).bytes()}};
}

// Four tracks of other data, on another medium.
std::vector<Dump> differentDisks() {
  return {{"a.d88", Image().standardTracks(0, 3, 0).bytes()},
          {"b.d88", Image().media(0x10).standardTracks(0, 3, 1).bytes()}};
}

std::vector<Dump> damagedSamples() {
  return {{"damaged.d88", fixture::disks::damagedSample()},
          {"damaged-elsewhere.d88", fixture::disks::damagedElsewhereSample()}};
}

std::vector<Dump> noImage() {
  return {{"a.d88", Bytes(100, 0)}, {"b.d88", {}}};
}

struct MergeSet {
  std::string name;
  std::function<std::vector<Dump>()> dumps;
  std::vector<std::string> cutters;  // the --cuts the set is merged with too
  int exitStatus;
};

void PrintTo(const MergeSet& set, std::ostream* out) {
  *out << set.name;
}

const std::vector<MergeSet> kMergeSets{
    {"every-rule", everyRule, {}, 1},
    {"cut-short", lastSectorsCutShort, {}, 1},
    {"different-disks", differentDisks, {}, 1},
    {"damaged-samples", damagedSamples, {"marlrip"}, 0},
    {"no-image", noImage, {}, 2},
};

class MergeSets : public D88merge, public ::testing::WithParamInterface<MergeSet> {
 protected:
  // Each mode: its command line, what it printed and its status; the merge
  // of the first two dumps too, where there are three.
  std::string output(bool json) {
    const std::vector<Dump> dumps = GetParam().dumps();
    std::vector<std::vector<Dump>> merges{dumps};
    if (dumps.size() > 2) merges.emplace_back(dumps.begin(), dumps.begin() + 2);
    std::vector<std::vector<std::string>> modes{{}};
    for (const std::string& cutter : GetParam().cutters) modes.push_back({"--cuts", cutter});
    std::string all;
    for (const std::vector<Dump>& merged : merges) {
      for (std::vector<std::string> mode : modes) {
        if (json) mode.insert(mode.begin(), "--json");
        const RunResult result = merge(merged, mode);
        std::string command = "d88merge";
        for (const std::string& arg : mode) command += " " + arg;
        command += " -o " + kMerged;
        for (const Dump& d : merged) command += " " + d.name;
        all += rip_test::transcript(command, result.out, result.err, result.exitStatus, json);
        if (merged.size() == dumps.size()) {
          EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
        }
      }
    }
    return all;
  }
};

TEST_P(MergeSets, D88mergeSaysWhatWasReviewed) {
  rip_test::expectGolden(output(false), "merge-" + GetParam().name + ".txt");
  rip_test::expectGolden(output(true), "merge-" + GetParam().name + ".json");
}

INSTANTIATE_TEST_SUITE_P(Dumps, MergeSets, ::testing::ValuesIn(kMergeSets),
                         [](const ::testing::TestParamInfo<MergeSet>& info) {
                           return rip_test::testName(info.param.name);
                         });

// ---- the written file ----

// A dump merged with itself is the same image again, as d88info compares it;
// the merged image merged again with a dump is written anew unchanged.
TEST_F(D88merge, MergingAgainChangesNothing) {
  std::vector<Sector> damaged = fixture::standardTrack(3);
  damaged[4].status = 0xB0;
  const Bytes a = Image().name("GAME").standardTracks(0, 5).track(3, damaged).bytes();
  const Bytes b = Image().name("GAME").standardTracks(0, 2).track(7, sectorsR(7, {2, 1})).bytes();
  ASSERT_EQ(merge({{"a.d88", a}, {"b.d88", a}}).exitStatus, 1);
  EXPECT_EQ(rip_test::runProgram("d88info", {"--compare", "a.d88", kMerged}, dir.path()).exitStatus,
            0);
  ASSERT_EQ(merge({{"a.d88", a}, {"b.d88", b}}).exitStatus, 1);
  const Bytes once = merged();
  for (const char* dump : {"a.d88", "b.d88"}) {
    dir.write("once.d88", once);
    const RunResult again = run({"-o", kMerged, "once.d88", dump});
    EXPECT_EQ(again.exitStatus, 1) << dump;
    EXPECT_EQ(merged(), once) << dump;
  }
}

// ---- the output, the command line and failures ----

TEST_F(D88merge, TheOutputGoesBesideTheFirstDump) {
  std::filesystem::create_directory(dir / "dumps");
  const Bytes image = Image().track(0, sectorsR(0, {1})).bytes();
  dir.write("dumps/game.d88", image);
  dir.write("other.d88", image);
  const RunResult result = run({"dumps/game.d88", "other.d88"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(dir.read("dumps/game-merged.d88"), image);
  EXPECT_EQ(firstLine(result.out),
            "dumps/game-merged.d88 written: 1 sector, 0 repaired, 0 added, 0 conflicts, 0 still "
            "damaged");
  // Not over a file that is there already.
  const RunResult again = run({"dumps/game.d88", "other.d88"});
  EXPECT_EQ(again.exitStatus, 2);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "d88merge: dumps/game-merged.d88 exists already: give -o to name the merged file\n");
  // A name without an extension, and one that only starts with a dot.
  dir.write("plain", image);
  dir.write(".d88", image);
  EXPECT_EQ(run({"plain", ".d88"}).exitStatus, 0);
  EXPECT_EQ(dir.read("plain-merged"), image);
  EXPECT_EQ(run({".d88", "plain"}).exitStatus, 0);
  EXPECT_EQ(dir.read(".d88-merged"), image);
}

TEST_F(D88merge, DashOReplacesAFileButNeverADump) {
  const Bytes a = Image().track(0, sectorsR(0, {1})).bytes();
  const Bytes b = Image().track(0, sectorsR(0, {1, 2})).bytes();
  dir.write(kMerged, {1, 2, 3});
  ASSERT_EQ(merge({{"a.d88", a}, {"b.d88", b}}).exitStatus, 0);
  EXPECT_EQ(merged(), b);
  std::filesystem::create_symlink("a.d88", dir / "link.d88");
  std::filesystem::create_hard_link(dir / "b.d88", dir / "hard.d88");
  for (const std::string output : {"a.d88", "./b.d88", "link.d88", "hard.d88"}) {
    const RunResult result = run({"-o", output, "a.d88", "b.d88"});
    EXPECT_EQ(result.exitStatus, 2) << output;
    EXPECT_NE(result.err.find("d88merge: " + output + " is the dump "), std::string::npos)
        << result.err;
    EXPECT_EQ(dir.read("a.d88"), a);
    EXPECT_EQ(dir.read("b.d88"), b);
  }
}

// A write that fails leaves no new file, no temporary one, and an existing
// output as it was.
TEST_F(D88merge, AFailedWriteLosesNothing) {
  const Bytes a = Image().standardTracks(0, 3).bytes();
  dir.write("a.d88", a);
  dir.write("b.d88", a);
  const RunResult fresh = run({"-o", kMerged, "a.d88", "b.d88"}, {.fileSizeLimit = 1000});
  EXPECT_EQ(fresh.exitStatus, 2);
  EXPECT_EQ(fresh.err, "d88merge: cannot write merged.d88\n");
  EXPECT_EQ(fresh.out, "");
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.d88", "b.d88"}));
  dir.write(kMerged, {9, 9});
  EXPECT_EQ(run({"-o", kMerged, "a.d88", "b.d88"}, {.fileSizeLimit = 1000}).exitStatus, 2);
  EXPECT_EQ(merged(), (Bytes{9, 9}));
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.d88", "b.d88", kMerged}));
  // The rename fails: the output is a folder.
  std::filesystem::create_directory(dir / "folder.d88");
  dir.write("folder.d88/inside", {1});
  const RunResult intoFolder = run({"-o", "folder.d88", "a.d88", "b.d88"});
  EXPECT_EQ(intoFolder.exitStatus, 2);
  EXPECT_EQ(intoFolder.err, "d88merge: cannot write folder.d88\n");
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.d88", "b.d88", kMerged, "folder.d88"}));
}

TEST_F(D88merge, AFolderWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  const Bytes image = Image().track(0, sectorsR(0, {1})).bytes();
  dir.write("a.d88", image);
  std::filesystem::create_directory(dir / "out");
  std::filesystem::permissions(
      dir / "out", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const RunResult result = run({"-o", "out/m.d88", "a.d88", "a.d88"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.err, "d88merge: cannot write out/m.d88\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
  std::filesystem::permissions(dir / "out", std::filesystem::perms::owner_all);
}

TEST_F(D88merge, NothingWrittenExitsWithTwoAndNamesTheFile) {
  const Bytes image = Image().track(0, sectorsR(0, {1})).bytes();
  dir.write("a.d88", image);
  dir.write("empty.d88", {});
  struct Case {
    std::vector<std::string> args;
    std::string err;  // its first line
  };
  const std::vector<std::string> seventeen(17, "a.d88");
  std::vector<std::string> tooMany{"-o", "m.d88"};
  tooMany.insert(tooMany.end(), seventeen.begin(), seventeen.end());
  const Case cases[] = {
      {{"a.d88"}, "d88merge: takes 2 to 16 dumps, not 1"},
      {tooMany, "d88merge: takes 2 to 16 dumps, not 17"},
      {{"--tracks", "a.d88", "a.d88"}, "d88merge: unknown option --tracks"},
      {{"a.d88", "a.d88", "-o"}, "d88merge: -o needs a file name"},
      {{"-o", "m.d88", "a.d88", "missing.d88"}, "d88merge: cannot open missing.d88"},
      {{"-o", "m.d88", "empty.d88", "empty.d88"},
       "d88merge: no dump holds a disk image: nothing written"},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.args);
    EXPECT_EQ(result.exitStatus, 2) << c.err;
    EXPECT_EQ(firstLine(result.err), c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"a.d88", "empty.d88"}));
  // Sixteen are taken.
  std::vector<std::string> sixteen{"-o", "16.d88"};
  sixteen.insert(sixteen.end(), seventeen.begin() + 1, seventeen.end());
  EXPECT_EQ(run(sixteen).exitStatus, 0);
  EXPECT_EQ(dir.read("16.d88"), image);
  std::filesystem::remove(dir / "16.d88");
  // A script still gets its document, with no output.
  const RunResult json = run({"--json", "-o", "m.d88", "empty.d88", "empty.d88"});
  EXPECT_EQ(json.exitStatus, 2);
  EXPECT_EQ(Json::parse(json.out)["merge"]["output"], nullptr);
  EXPECT_EQ(Json::parse(json.out)["merge"]["counts"]["sectors"], 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "m.d88"));
  // A file with no image beside one that has: the image is written.
  EXPECT_EQ(run({"-o", "m.d88", "empty.d88", "a.d88"}).exitStatus, 0);
  EXPECT_EQ(dir.read("m.d88"), image);
  // A dump named like an option, after --.
  dir.write("-dash.d88", image);
  EXPECT_EQ(run({"-o", "n.d88", "--", "-dash.d88", "a.d88"}).exitStatus, 0);
}

TEST_F(D88merge, HelpAndVersion) {
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("Usage: d88merge ", 0), 0u) << help.out;
  const RunResult version = run({"--version"});
  EXPECT_EQ(version.out, "d88merge " RIP_VERSION "\n");
}

}  // namespace
