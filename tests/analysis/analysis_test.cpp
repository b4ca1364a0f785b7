// d88info's analysis as a library: every threshold of its rules just below
// and at the bound, and the folding of long lists of problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "analysis/cut_analysis.h"
#include "analysis/disk_analysis.h"
#include "analysis/findings.h"
#include "analysis/text.h"
#include "analysis/text_report.h"
#include "analysis/track_runs.h"
#include "tests/fixture/d88_builder.h"
#include "tests/support/workspace.h"

namespace {

using analysis::Finding;
using analysis::FindingKind;
using fixture::Bytes;
using fixture::Image;
using fixture::Sector;

// Everything found in a file: the file's, every image's and every track's
// findings, problems and notes alike.
struct Analysed {
  analysis::FileReport file;
  std::vector<analysis::ImageReport> images;

  // Collects the file's problems, then for each image its notes and problems, then for each of its
  // tracks the unusual findings and problems, in that order.
  std::vector<Finding> all() const {
    std::vector<Finding> found = file.problems;
    for (const analysis::ImageReport& image : images) {
      found.insert(found.end(), image.notes.begin(), image.notes.end());
      found.insert(found.end(), image.problems.begin(), image.problems.end());
      for (const analysis::TrackReport& t : image.tracks) {
        found.insert(found.end(), t.unusual.begin(), t.unusual.end());
        found.insert(found.end(), t.problems.begin(), t.problems.end());
      }
    }
    return found;
  }
  // Keeps all()'s order, so index 0 is the first finding of that kind met in the walk above.
  std::vector<Finding> of(FindingKind kind) const {
    std::vector<Finding> found;
    for (const Finding& f : all()) {
      if (f.kind == kind) found.push_back(f);
    }
    return found;
  }
};

// Each test gets its own workspace and reader; analyse may be called many times in one test, each
// call rewriting disk.d88 and reopening it with the same reader.
class Analysis : public ::testing::Test {
 protected:
  Analysed analyse(const Bytes& bytes) {
    dir.write("disk.d88", bytes);
    EXPECT_TRUE(disk->open((dir / "disk.d88").string().c_str()));
    // analyseFile lists the images found; each one is then analysed against the file's size.
    Analysed result{analysis::analyseFile(*disk), {}};
    for (const std::int32_t k : result.file.images) {
      result.images.push_back(analysis::analyseImage(*disk, k, result.file.fileSize));
    }
    return result;
  }

  rip_test::Workspace dir;
  std::unique_ptr<DiskImage> disk = std::make_unique<DiskImage>();
};

// n sectors R 1 to n of 256 bytes for track t.
std::vector<Sector> sectors(int t, int n) {
  return fixture::standardTrack(t, 1, n);
}

// One rule's bound: the finding of kind must be absent for below and present for at.
struct Threshold {
  std::string what;
  Bytes below, at;  // just below the bound: no finding; at it: the finding
  FindingKind kind;
};

// count blank images back to back, then trailing zero bytes; the cases below treat 688 bytes as a
// whole header, so 687 trailing bytes are not quite another image.
Bytes images(int count, std::size_t trailing = 0) {
  Bytes all;
  for (int k = 0; k < count; ++k) all = fixture::join({all, Image().bytes()});
  return fixture::join({all, Bytes(trailing, 0)});
}

TEST_F(Analysis, EveryRuleFindsNothingJustBelowItsBoundAndFindsItAtTheBound) {
  const Bytes one = Image().track(0, sectors(0, 2)).bytes();
  // Only track 1's offset is set by hand and the disk size is raised to 0x10000, so the offset
  // lies inside the image and only the file's end decides the finding.
  const auto withTrackAt = [&](std::uint32_t offset) {
    return Image().track(0, sectors(0, 2)).trackOffset(1, offset).diskSize(0x10000).bytes();
  };
  std::vector<Sector> nine = sectors(0, 9);
  // Nine sectors with the same deleted mark give nine notes of one kind, eight give eight; only
  // nine brings the moreLikeIt finding.
  for (Sector& s : nine) s.deletedMark = 0x10;
  std::vector<Sector> eight(nine.begin(), nine.end() - 1);
  // 17 sectors that all store the same count; 0x1010 reads the same with its bytes either way
  // round, so it cannot show the order, while 0x1000 can.
  const auto highByteFirst = [](std::uint16_t stored) {
    std::vector<Sector> track = sectors(0, 17);
    for (Sector& s : track) s.sectorCount = stored;
    return track;
  };
  std::vector<Sector> oneSaysOtherwise = highByteFirst(0x1000);
  // One sector out of 17 storing another count still leaves the finding.
  oneSaysOtherwise[3].sectorCount = 0x1001;
  const std::vector<Threshold> cases{
      // A high-density track holds more than 5,120 bytes: 20 sectors of 256 do not.
      {"high density by the bytes a track holds",
       Image().media(0x00).track(0, sectors(0, 20)).bytes(),
       Image().media(0x00).track(0, sectors(0, 21)).bytes(), FindingKind::geometry},
      {"a 2HD disk with double-density tracks",
       Image().media(0x20).track(0, sectors(0, 21)).bytes(),
       Image().media(0x20).track(0, sectors(0, 20)).bytes(), FindingKind::geometry},
      {"a 2D disk reaches track 83", Image().media(0x00).standardTracks(83, 83).bytes(),
       Image().media(0x00).standardTracks(84, 84).bytes(), FindingKind::geometry},
      {"eight notes of a kind are all said", Image().track(0, eight).bytes(),
       Image().track(0, nine).bytes(), FindingKind::moreLikeIt},
      {"a disk size of a whole header", Image().diskSize(688).bytes(),
       Image().diskSize(687).bytes(), FindingKind::diskSizeBelowHeader},
      {"a file as long as the disk size", one, fixture::firstBytes(one, one.size() - 1),
       FindingKind::truncated},
      {"a whole image after the last one", images(1, 688), images(1, 687),
       FindingKind::bytesAfterLastImage},
      {"nothing after the last image", images(1), images(1, 1), FindingKind::bytesAfterLastImage},
      {"64 images and not quite another", images(64, 687), images(64, 688),
       FindingKind::tooManyImages},
      {"a track starting in the file's last byte", withTrackAt(one.size() - 1),
       withTrackAt(one.size()), FindingKind::startsPastFileEnd},
      {"a table of 160 entries ends at 0x2A0",
       Image().track(0, sectors(0, 2)).trackOffset(0, 0x2B0).bytes(),
       Image().shortTrackTable().track(0, sectors(0, 2)).bytes(), FindingKind::shortTrackTable},
      {"counts stored high byte first", Image().track(0, highByteFirst(0x1010)).bytes(),
       Image().track(0, highByteFirst(0x1000)).bytes(), FindingKind::countsHighByteFirst},
      {"counts stored high byte first but in one of the sectors meant",
       Image().track(0, oneSaysOtherwise).bytes(), Image().track(0, highByteFirst(0x1000)).bytes(),
       FindingKind::countsHighByteFirst},
  };
  // Each case is analysed twice with the same reader; the message names the case that failed.
  for (const Threshold& c : cases) {
    EXPECT_TRUE(analyse(c.below).of(c.kind).empty()) << c.what;
    EXPECT_FALSE(analyse(c.at).of(c.kind).empty()) << c.what;
  }
}

TEST_F(Analysis, ATrackRunsPastTheEndOfTheFileByTheBytesMissing) {
  // Cutting one byte off the file leaves track 0 short by exactly that byte, so the finding counts
  // 1.
  const Bytes whole = Image().track(0, sectors(0, 2)).bytes();
  EXPECT_TRUE(analyse(whole).of(FindingKind::runsPastFileEnd).empty());
  const auto past = analyse(fixture::firstBytes(whole, whole.size() - 1));
  ASSERT_EQ(past.of(FindingKind::runsPastFileEnd).size(), 1u);
  EXPECT_EQ(past.of(FindingKind::runsPastFileEnd)[0].bytes, 1);
}

TEST_F(Analysis, AGeometryNoteSaysWhatTheTracksLookLike) {
  const auto note =
      analyse(Image().media(0x00).track(0, sectors(0, 21)).bytes()).of(FindingKind::geometry);
  ASSERT_EQ(note.size(), 1u);
  EXPECT_EQ(std::string(note[0].looksLike), "2HD");
  EXPECT_EQ(note[0].count, 21);
  EXPECT_EQ(note[0].n, 1);
  EXPECT_EQ(analysis::findingText(note[0]),
            "media says 2D, but 21 sectors of 256 bytes a track on 1 tracks is 2HD geometry");
}

// ---- long lists of problems ----

// An image whose tracks 0 to count - 1 all lie beyond its size, each at
// another offset.
Bytes tracksBeyond(int count) {
  // Offsets start at 0x10000 = 65536 and step by 0x100, so track 22 lies at 65536 + 22 × 256 =
  // 71168 and track 23 at 71424, as the listings expect; a disk size of 688 puts every one beyond.
  Image image;
  for (int t = 0; t < count; ++t) image.trackOffset(t, 0x10000 + 0x100 * static_cast<unsigned>(t));
  return image.diskSize(688).bytes();
}

std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Analysis, AnImageFillingAScreenIsListedWholeAndOneLineMoreIsFolded) {
  // The image's line and 23 problems: 24 lines, a screenful.
  const auto whole = analyse(tracksBeyond(23));
  // false is the listing without --tracks, where long runs of problems may fold.
  const std::string full = analysis::imageListing(whole.images[0], false);
  EXPECT_EQ(lines(full), 24u);
  EXPECT_NE(full.find("  problem: track 22: its offset 71168 lies beyond the image's size\n"),
            std::string::npos);

  // 24 problems and the image's line would be 25 lines, one past a screenful, so the problems fold
  // into one line with the offset range.
  const auto folded = analyse(tracksBeyond(24));
  EXPECT_EQ(analysis::imageListing(folded.images[0], false),
            "image 1: name \"\", media 0x00 (2D), 688 bytes, 0 tracks\n"
            "  problem: tracks 0 to 23: their offsets lie beyond the image's size (offset 65536 "
            "to 71424)\n");
  // With --tracks every track has its line, whatever their number.
  EXPECT_EQ(lines(analysis::imageListing(folded.images[0], true)), 25u);
}

TEST_F(Analysis, FoldedProblemsShowTheFirstRunOfEachKindAndCountTheRest) {
  // Tracks 0 to 29 beyond the image, tracks 40 to 49 and 60 too; tracks 30
  // to 33 hold 3 sectors whose first header says 4 to 7.
  Image image;
  // 30 + 10 + 1 = 41 tracks; the first run, 0 to 29, is shown and the other 11 are counted.
  std::vector<int> beyond;
  for (int t = 0; t < 30; ++t) beyond.push_back(t);
  for (int t = 40; t < 50; ++t) beyond.push_back(t);
  beyond.push_back(60);
  for (int t = 30; t < 34; ++t) {
    std::vector<Sector> track = sectors(t, 3);
    // t - 26 makes track 30's first header say 4 and track 33's say 7, while each holds 3 sectors.
    track[0].sectorCount = static_cast<std::uint16_t>(t - 26);
    image.track(t, track);
  }
  // A track whose header matches its 3 sectors ends the run of mismatches at track 33.
  image.track(34, sectors(34, 3));
  Bytes bytes = image.bytes();
  // The table of track offsets starts at 0x20 with four bytes each, so track 60's entry is at
  // 0x110; 0x7FFFFF00 lies far past the image.
  for (const int t : beyond)
    fixture::putLe32(bytes, 0x20 + 4 * static_cast<std::size_t>(t), 0x7FFFFF00);
  const std::string listing = analysis::imageListing(analyse(bytes).images[0], false);
  EXPECT_NE(listing.find("  problem: tracks 0 to 29: their offsets lie beyond the image's size\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  problem: and 11 more tracks like it, from track 40 to track 60\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  problem: tracks 30 to 33: their headers say other sector counts than "
                         "are found\n"),
            std::string::npos)
      << listing;
}

// A console shows each piece of the listing in its own encoding: the disk's
// name, and nothing else, goes as Shift-JIS.
TEST_F(Analysis, AListingWrittenInPiecesGivesTheNameAPieceOfItsOwn) {
  // "ゲーム" (game) in Shift-JIS, and a name of one half-width katakana.
  for (const char* name : {"\x83\x51\x81\x5b\x83\x80", "\xb1", ""}) {
    analysis::ImageReport image =
        analyse(Image().name(name).standardTracks(0, 1).bytes()).images[0];
    // Set by hand so the listing's "image 12" shows the report's position is what it prints.
    image.position = 12;
    std::string utf8, shiftJis;
    // The sink splits pieces by encoding and marks the end of each UTF-8 piece with '|', so the
    // piece boundaries can be checked.
    analysis::writeImageListing(image, true, [&](std::string_view text, TextEncoding encoding) {
      (encoding == TextEncoding::shiftJis ? shiftJis : utf8) += text;
      if (encoding == TextEncoding::utf8) utf8 += '|';
    });
    EXPECT_EQ(shiftJis, name);
    const std::string listing = analysis::imageListing(image, true);
    // The UTF-8 text is exactly two pieces, the one ending at the opening quote and the one from
    // the closing quote on, with the name alone between them.
    EXPECT_EQ(utf8, "image 12: name \"|" + listing.substr(listing.find("\", media")) + "|");
  }
}

// ---- the fixed words of --json, as the README lists them ----

// Each value of a table says its word.
template <typename Value, std::size_t N>
void expectWords(const std::pair<Value, const char*> (&table)[N], const char* (*wordOf)(Value)) {
  // Fails on any value whose word differs from the table's, naming both strings.
  for (const auto& [value, word] : table) EXPECT_STREQ(wordOf(value), word);
}

// A track's runs of like sectors, each sector by its stored place from 1.
TEST(TrackRuns, EachSectorHasItsPlaceAcrossTheRuns) {
  // Track 0 holds R1 and R2, three like sectors of R9, then R3 with status 0xB0: four runs over
  // six sectors, so the R9 run starts at place 3 and its third copy is at 5.
  std::vector<Sector> track = fixture::standardTrack(0, 1, 2);
  Sector like = fixture::makeSector(0, 0, 9, 1, Bytes(256, 7));
  for (int i = 0; i < 3; ++i) track.push_back(like);  // one run of three
  track.push_back(fixture::makeSector(0, 0, 3, 1, Bytes(256, 1)));
  track.back().status = 0xB0;
  rip_test::Workspace dir;
  std::vector<Sector> another(3, like);
  // Track 1 holds the three like sectors and one other, two runs over four sectors.
  another.push_back(fixture::makeSector(0, 1, 1, 1, Bytes(256, 2)));
  dir.write("disk.d88", Image().track(0, track).track(1, another).bytes());
  DiskImage disk;
  ASSERT_TRUE(disk.open((dir / "disk.d88").string().c_str()));
  ASSERT_TRUE(disk.selectImage(0));
  analysis::TrackRuns runs;
  runs.list(&disk, 0);
  ASSERT_EQ(runs.runs().size(), 4u);
  EXPECT_EQ(runs.sectorCount(), 6);
  EXPECT_EQ(runs.placeOf(0, 0), 1);
  EXPECT_EQ(runs.placeOf(2, 0), 3);
  EXPECT_EQ(runs.placeOf(2, 2), 5);
  EXPECT_EQ(runs.placeOf(3, 0), 6);
  for (std::size_t run = 0; run < 4; ++run) {
    EXPECT_EQ(runs.placeOfData(runs.runs()[run].dataPosition), runs.placeOf(run, 0));
  }
  // Only a run's first data position maps to a place; a later copy's gives 0.
  EXPECT_EQ(runs.placeOfData(runs.runs()[2].dataOf(1)), 0);  // not a run's first
  // Places count from 1 to sectorCount(), so 0 and 7 have no header.
  EXPECT_EQ(runs.headerAt(0), nullptr);
  EXPECT_EQ(runs.headerAt(5)->r(), 9);
  EXPECT_EQ(runs.headerAt(6)->status(), 0xB0);
  EXPECT_EQ(runs.headerAt(7), nullptr);
  // Another track's walk counts anew.
  runs.list(&disk, 1);
  ASSERT_EQ(runs.runs().size(), 2u);
  EXPECT_EQ(runs.sectorCount(), 4);
  EXPECT_EQ(runs.placeOf(1, 0), 4);
  EXPECT_EQ(runs.headerAt(4)->h(), 1);
  // A null disk leaves no runs and no places.
  runs.list(nullptr, 0);
  EXPECT_TRUE(runs.runs().empty());
  EXPECT_EQ(runs.sectorCount(), 0);
  EXPECT_EQ(runs.headerAt(1), nullptr);
}

TEST(Words, OrdinalsTakeTheirEnglishEndings) {
  // 11, 12 and 13 take "th" though they end in 1, 2 and 3, and so do 111 to 113; 21, 101 and the
  // like take the usual endings.
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "1st"},     {2, "2nd"},        {3, "3rd"},     {4, "4th"},     {10, "10th"},
      {11, "11th"},   {12, "12th"},      {13, "13th"},   {14, "14th"},   {21, "21st"},
      {22, "22nd"},   {23, "23rd"},      {101, "101st"}, {111, "111th"}, {112, "112th"},
      {113, "113th"}, {65535, "65535th"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(analysis::ordinal(n), text);
}

TEST(FixedWords, EveryStopReasonKindVerdictAndLookHasItsWord) {
  using K = FindingKind;
  using analysis::HeldInstead;
  using analysis::Verdict;
  // The words --json writes for each value; a word changed in the code fails here.
  const std::pair<StopReason, const char*> reasons[] = {
      {StopReason::none, "none"},
      {StopReason::noImage, "noImage"},
      {StopReason::trackOutsideTable, "trackOutsideTable"},
      {StopReason::trackAbsent, "trackAbsent"},
      {StopReason::trackBeyondImage, "trackBeyondImage"},
      {StopReason::trackPastFileEnd, "trackPastFileEnd"},
      {StopReason::noSuchSector, "noSuchSector"},
      {StopReason::sizeCode, "sizeCode"},
      {StopReason::shortData, "shortData"},
      {StopReason::fileEnds, "fileEnds"},
      {StopReason::readError, "readError"}};
  expectWords(reasons, analysis::reasonWord);
  const std::pair<K, const char*> kinds[] = {{K::noImage, "noImage"},
                                             {K::imageUnreadable, "imageUnreadable"},
                                             {K::tooManyImages, "tooManyImages"},
                                             {K::bytesAfterLastImage, "bytesAfterLastImage"},
                                             {K::diskSizeZero, "diskSizeZero"},
                                             {K::diskSizeHuge, "diskSizeHuge"},
                                             {K::diskSizeBelowHeader, "diskSizeBelowHeader"},
                                             {K::truncated, "truncated"},
                                             {K::trackBeyondImage, "trackBeyondImage"},
                                             {K::shortTrackTable, "shortTrackTable"},
                                             {K::oneSided, "oneSided"},
                                             {K::geometry, "geometry"},
                                             {K::countsHighByteFirst, "countsHighByteFirst"},
                                             {K::listingStops, "listingStops"},
                                             {K::startsPastFileEnd, "startsPastFileEnd"},
                                             {K::runsPastFileEnd, "runsPastFileEnd"},
                                             {K::fileEndsInside, "fileEndsInside"},
                                             {K::countMismatch, "countMismatch"},
                                             {K::otherCylinderOrSide, "otherCylinderOrSide"},
                                             {K::otherSize, "otherSize"},
                                             {K::singleDensity, "singleDensity"},
                                             {K::deletedData, "deletedData"},
                                             {K::status, "status"},
                                             {K::repeatedR, "repeatedR"},
                                             {K::missingR, "missingR"},
                                             {K::moreLikeIt, "moreLikeIt"}};
  expectWords(kinds, analysis::kindWord);
  const std::pair<HeldInstead, const char*> looks[] = {{HeldInstead::otherN, "otherN"},
                                                       {HeldInstead::otherId, "otherId"},
                                                       {HeldInstead::noR, "noR"},
                                                       {HeldInstead::nothing, "nothing"}};
  expectWords(looks, analysis::heldInsteadWord);
  const std::pair<Verdict, const char*> verdicts[] = {{Verdict::program, "program"},
                                                      {Verdict::campaign, "campaign"},
                                                      {Verdict::taken, "taken"},
                                                      {Verdict::neither, "neither"},
                                                      {Verdict::unread, "unread"}};
  expectWords(verdicts, analysis::verdictWord);
}

}  // namespace
