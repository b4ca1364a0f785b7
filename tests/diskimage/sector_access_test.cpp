// Finding sectors by ID, reading runs of sectors and listing a track's IDs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "diskimage/diskimage.h"
#include "tests/fixture/d88_builder.h"
#include "tests/support/workspace.h"

namespace {

using fixture::Bytes;
using fixture::Image;
using fixture::Sector;

constexpr std::uint8_t kUntouched = 0xCC;

class SectorAccess : public ::testing::Test {
 protected:
  // Writes the bytes as a D88 file, opens it and selects image 0.
  void load(const Bytes& bytes) {
    dir.write("disk.d88", bytes);
    ASSERT_TRUE(disk.open((dir / "disk.d88").string().c_str()));
    disk.selectImage(0);
  }
  void load(const Image& image) { load(image.bytes()); }

  Bytes buffer(std::size_t size) const { return Bytes(size, kUntouched); }

  std::int32_t readSector(int track, int c, int h, int r, int n, Bytes& dest, std::int32_t size) {
    return disk.readSector(track, c, h, r, n, dest, size);
  }

  rip_test::Workspace dir;
  DiskImage disk;
};

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// ---- readSector ----

TEST_F(SectorAccess, ReadSectorFindsTheSectorByIdInAnyStoredOrder) {
  load(Image().track(45, fixture::interleaved(fixture::standardTrack(45), 5)));
  for (int r = 1; r <= 16; ++r) {
    Bytes dest = buffer(256);
    ASSERT_EQ(readSector(45, 22, 1, r, 1, dest, 256), 256) << r;
    EXPECT_EQ(dest, fixture::sectorData(45, r)) << r;
  }
}

TEST_F(SectorAccess, ReadSectorCopiesAtMostTheSizeAskedAndTheDataStored) {
  load(Image().track(45, fixture::standardTrack(45)));
  const Bytes data = fixture::sectorData(45, 3);
  struct Case {
    std::int32_t size;
    std::int32_t copied;
  };
  for (const Case& c : {Case{100, 100}, Case{256, 256}, Case{300, 256}, Case{0, 0}, Case{-5, 0}}) {
    Bytes dest = buffer(300);
    ASSERT_EQ(readSector(45, 22, 1, 3, 1, dest, c.size), c.copied) << c.size;
    EXPECT_EQ(slice(dest, 0, c.copied), slice(data, 0, c.copied)) << c.size;
    EXPECT_EQ(dest[c.copied], kUntouched) << c.size;
  }
}

TEST_F(SectorAccess, ReadSectorNeverWritesPastTheDestination) {
  load(Image().track(45, fixture::standardTrack(45)));
  Bytes dest = buffer(10);
  EXPECT_EQ(disk.readSector(45, 22, 1, 3, 1, std::span(dest).first(4), 256), 4);
  EXPECT_EQ(dest[4], kUntouched);
}

TEST_F(SectorAccess, ReadSectorMatchesAllFourIdBytes) {
  load(Image().track(10, {fixture::makeSector(5, 0, 1, 2, Bytes(512, 0x11)),
                          fixture::makeSector(5, 0, 1, 1, Bytes(256, 0x22))}));
  Bytes dest = buffer(512);
  ASSERT_EQ(readSector(10, 5, 0, 1, 1, dest, 512), 256);
  EXPECT_EQ(dest[0], 0x22);
  const std::array<std::array<int, 4>, 6> misses{
      {{4, 0, 1, 1}, {5, 1, 1, 1}, {5, 0, 2, 1}, {5, 0, 1, 3}, {5 + 256, 0, 1, 1}, {-1, 0, 1, 1}}};
  for (const auto& id : misses) {
    EXPECT_EQ(readSector(10, id[0], id[1], id[2], id[3], dest, 512), 0)
        << id[0] << id[1] << id[2] << id[3];
  }
}

TEST_F(SectorAccess, OfTwoSectorsWithOneIdTheFirstStoredIsRead) {
  load(Image().track(0, {fixture::makeSector(0, 0, 1, 1, Bytes(256, 0xAA)),
                         fixture::makeSector(0, 0, 1, 1, Bytes(256, 0xBB))}));
  Bytes dest = buffer(256);
  ASSERT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  EXPECT_EQ(dest[0], 0xAA);
}

TEST_F(SectorAccess, ARunTakesTheFirstStoredOfTwoSectorsWithOneId) {
  // R 2 twice, and R 1 with another N before the one the run wants.
  load(Image().track(0, {fixture::makeSector(0, 0, 1, 2, Bytes(512, 0x10)),
                         fixture::makeSector(0, 0, 2, 1, Bytes(256, 0xAA)),
                         fixture::makeSector(0, 0, 1, 1, Bytes(256, 0x11)),
                         fixture::makeSector(0, 0, 2, 1, Bytes(256, 0xBB))}));
  Bytes dest = buffer(512);
  ASSERT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, 512), 512);
  EXPECT_EQ(dest, fixture::join({Bytes(256, 0x11), Bytes(256, 0xAA)}));
}

TEST_F(SectorAccess, AHeaderWithSectorCountZeroEndsTheWalk) {
  Sector ended = fixture::makeSector(0, 0, 1, 1, Bytes(256, 0xAA));
  ended.sectorCount = 0;
  load(Image()
           .track(0, {ended, fixture::makeSector(0, 0, 2, 1, Bytes(256, 0xBB))})
           .track(1, {fixture::makeSector(0, 0, 1, 1, Bytes(256, 0xCC)), ended}));
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 0);
  EXPECT_EQ(readSector(0, 0, 0, 2, 1, dest, 256), 0);
  std::array<std::uint8_t, 64> ids{};
  EXPECT_EQ(disk.listSectorIds(0, ids, 64), 0);
  EXPECT_EQ(disk.listSectorIds(1, ids, 64), 4);
}

TEST_F(SectorAccess, TheWalkEndsAfterTheHeaderAtPositionCountMinusOne) {
  // The headers say one sector a track: the second stored sector is never seen.
  Sector first = fixture::makeSector(0, 0, 1, 1, Bytes(256, 1));
  Sector second = fixture::makeSector(0, 0, 2, 1, Bytes(256, 2));
  first.sectorCount = second.sectorCount = 1;
  load(Image().track(0, {first, second}));
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  EXPECT_EQ(readSector(0, 0, 0, 2, 1, dest, 256), 0);
}

TEST_F(SectorAccess, TheCountOfEachHeaderDecidesWhereTheWalkEnds) {
  // A count of 1 at position 1 is already behind: the walk goes on into the
  // following track's sectors, and stops at the first header of count 3.
  std::vector<Sector> sectors;
  for (std::uint8_t r = 1; r <= 4; ++r)
    sectors.push_back(fixture::makeSector(0, 0, r, 1, Bytes(16, r)));
  sectors[0].sectorCount = 4;
  sectors[1].sectorCount = 1;
  sectors[2].sectorCount = 3;
  sectors[3].sectorCount = 4;
  load(Image().track(0, {sectors[0], sectors[1]}).track(1, {sectors[2], sectors[3]}));
  Bytes dest = buffer(16);
  EXPECT_EQ(readSector(0, 0, 0, 3, 1, dest, 16), 16);
  EXPECT_EQ(dest[0], 3);
  EXPECT_EQ(readSector(0, 0, 0, 4, 1, dest, 16), 0);
}

TEST_F(SectorAccess, TracksOutsideTheTableOrTheImageAreRefused) {
  Image image = Image().track(0, fixture::standardTrack(0)).track(163, fixture::standardTrack(163));
  load(image);
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(163, 81, 1, 1, 1, dest, 256), 256);
  EXPECT_EQ(readSector(-1, 0, 0, 1, 1, dest, 256), 0);
  EXPECT_EQ(readSector(164, 82, 0, 1, 1, dest, 256), 0);
  EXPECT_EQ(readSector(1, 0, 1, 1, 1, dest, 256), 0);  // absent: offset 0
}

TEST_F(SectorAccess, ATrackOffsetBeyondTheDiskSizeIsRefusedAndOneEqualToItPasses) {
  // Image 0 ends where its track 1 is said to start; the bytes there belong to
  // image 1 and are read as a sector header all the same.
  const Bytes zero = Image().track(0, fixture::standardTrack(0)).bytes();
  const auto size = static_cast<std::uint32_t>(zero.size());
  const Bytes first = Image()
                          .track(0, fixture::standardTrack(0))
                          .trackOffset(1, size)
                          .trackOffset(2, size + 1)
                          .bytes();
  const Bytes behind = fixture::join({Image().bytes(), Bytes(256, 0x5A)});
  Bytes bytes = fixture::join({first, behind});
  // Make the 16 bytes behind image 0 a header of sector (0, 1, 1, 1) with 256 data bytes.
  bytes[size + 0] = 0;
  bytes[size + 1] = 1;
  bytes[size + 2] = 1;
  bytes[size + 3] = 1;
  fixture::putLe16(bytes, size + 4, 1);
  fixture::putLe16(bytes, size + 14, 256);
  load(bytes);
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(1, 0, 1, 1, 1, dest, 256), 256);
  EXPECT_EQ(readSector(2, 0, 1, 1, 1, dest, 256), 0);
}

TEST_F(SectorAccess, ADiskSizeOfZeroRefusesEveryTrack) {
  load(Image().track(0, fixture::standardTrack(0)).diskSize(0));
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 0);
}

TEST_F(SectorAccess, OffsetsOf2GiBOrMoreNeverReadOutsideTheFile) {
  // Negative offsets pass the size test; the position they give lies before
  // the file. Large offsets lie far behind it.
  const Bytes data = Image().track(0, fixture::standardTrack(0)).bytes();
  for (std::uint32_t offset : {0x80000000u, 0xFFFFFFF0u, 0xFFFFFD50u, 0x7FFFFFFFu}) {
    load(Image().track(0, fixture::standardTrack(0)).trackOffset(0, offset).diskSize(0x7FFFFFFF));
    Bytes dest = buffer(256);
    EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 0) << offset;
    std::array<std::uint8_t, 64> ids{};
    EXPECT_EQ(disk.listSectorIds(0, ids, 64), 0) << offset;
    EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, 256), 0) << offset;
  }
}

TEST_F(SectorAccess, AFileEndingInsideTheDataGivesWhatTheFileDelivered) {
  const Bytes whole = Image().track(0, fixture::standardTrack(0, 1, 2)).bytes();
  load(fixture::firstBytes(whole, whole.size() - 156));  // R 2 keeps 100 of its 256 bytes
  Bytes dest = buffer(256);
  ASSERT_EQ(readSector(0, 0, 0, 2, 1, dest, 256), 100);
  EXPECT_EQ(slice(dest, 0, 100), slice(fixture::sectorData(0, 2), 0, 100));
  EXPECT_EQ(dest[100], kUntouched);
}

TEST_F(SectorAccess, AHeaderCutShortEndsTheWalk) {
  const Bytes whole = Image().track(0, fixture::standardTrack(0, 1, 2)).bytes();
  for (std::size_t missing : {std::size_t{256 + 1}, std::size_t{256 + 15}, std::size_t{256 + 16}}) {
    load(fixture::firstBytes(whole, whole.size() - missing));
    Bytes dest = buffer(256);
    EXPECT_EQ(readSector(0, 0, 0, 2, 1, dest, 256), 0) << missing;
    // The track is there, only the sector is not.
    EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector) << missing;
    std::array<std::uint8_t, 64> ids{};
    EXPECT_EQ(disk.listSectorIds(0, ids, 64), 4) << missing;
  }
}

TEST_F(SectorAccess, SectorOperationsNeedAnOpenFile) {
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 0);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, 256), 0);
  EXPECT_EQ(disk.listSectorIds(0, dest, 64), 0);
}

// ---- readSectors ----

struct RunCase {
  std::string what;
  int track, c, h, r;
  std::int32_t total;
  int firstTrack, firstR;  // where the expected data starts
  std::int32_t result;
};

TEST_F(SectorAccess, RunsStepThroughTheSectorRangeAndOnToTheNextSide) {
  load(Image().standardTracks(45, 49));
  const RunCase cases[] = {
      {"four sectors of one track", 45, 22, 1, 12, 1024, 45, 12, 1024},
      {"from side 1 to the next cylinder", 45, 22, 1, 16, 9216, 45, 16, 9216},
      {"from side 0 to side 1", 48, 24, 0, 16, 512, 48, 16, 512},
      {"a last chunk shorter than a sector", 45, 22, 1, 1, 600, 45, 1, 600},
      {"past the last track present", 48, 24, 0, 1, 9000, 48, 1, 32 * 256},
  };
  for (const RunCase& c : cases) {
    Bytes dest = buffer(static_cast<std::size_t>(c.total) + 1);
    ASSERT_EQ(disk.readSectors(c.track, c.c, c.h, c.r, 1, dest, c.total), c.result) << c.what;
    const Bytes expected = fixture::standardRun(c.firstTrack, c.firstR, (c.result + 255) / 256);
    EXPECT_EQ(slice(dest, 0, c.result), slice(expected, 0, c.result)) << c.what;
    EXPECT_EQ(dest[c.total], kUntouched) << c.what;
  }
}

TEST_F(SectorAccess, ARunEndsAtTheFirstSectorItCannotReadWhole) {
  std::vector<Sector> gap = fixture::standardTrack(45);
  gap.erase(gap.begin() + 2);  // no R 3
  std::vector<Sector> shortData = fixture::standardTrack(46);
  shortData[2].data.resize(128);  // R 3 holds 128 bytes, though N says 256
  load(Image().track(45, gap).track(46, shortData));

  Bytes dest = buffer(1024);
  EXPECT_EQ(disk.readSectors(45, 22, 1, 1, 1, dest, 1024), 512);
  EXPECT_EQ(disk.readSectors(45, 22, 1, 3, 1, dest, 1024), 0);
  dest = buffer(1024);
  EXPECT_EQ(disk.readSectors(46, 23, 0, 1, 1, dest, 1024), 512);
  // The short sector's bytes landed, but are not counted.
  EXPECT_EQ(slice(dest, 512, 128), slice(fixture::sectorData(46, 3), 0, 128));
  EXPECT_EQ(dest[640], kUntouched);
}

TEST_F(SectorAccess, ARunFollowsTheSectorRangeAsSet) {
  load(Image().standardTracks(45, 46));
  Bytes dest = buffer(512);
  disk.setSectorRange(4, 15);  // after R 15 of track 45 comes R 4 of track 46
  ASSERT_EQ(disk.readSectors(45, 22, 1, 15, 1, dest, 512), 512);
  EXPECT_EQ(dest, fixture::join({fixture::sectorData(45, 15), fixture::sectorData(46, 4)}));
  // Starting above the last sector the run never changes track: R 10 to 16
  // of track 45, then R 17, which no track holds, ends it.
  disk.setSectorRange(1, 8);
  Bytes above = buffer(4096);
  ASSERT_EQ(disk.readSectors(45, 22, 1, 10, 1, above, 4096), 7 * 256);
  EXPECT_EQ(slice(above, 0, 7 * 256), fixture::standardRun(45, 10, 7));
  EXPECT_EQ(above[7 * 256], kUntouched);
  // A first sector above the last one is stored as it is.
  disk.setSectorRange(16, 1);
  ASSERT_EQ(disk.readSectors(45, 22, 1, 1, 1, dest, 512), 512);
  EXPECT_EQ(slice(dest, 256, 256), fixture::sectorData(46, 16));
}

TEST_F(SectorAccess, ARunPastTrack163Ends) {
  load(Image().track(163, fixture::standardTrack(163)));
  Bytes dest = buffer(512);
  EXPECT_EQ(disk.readSectors(163, 81, 1, 16, 1, dest, 512), 256);
}

TEST_F(SectorAccess, RunsWithNothingToReadOrAnUnusableSizeCodeReturnZero) {
  load(Image().track(0, fixture::standardTrack(0)));
  Bytes dest = buffer(256);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, 0), 0);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, -256), 0);
  EXPECT_EQ(dest[0], kUntouched);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, -1, dest, 256), 0);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 24, dest, 256), 0);
}

TEST_F(SectorAccess, TheLargestSizeCodeARunTakesIs23) {
  // 128 << 23 is the largest sector length that is a positive 32-bit count.
  load(Image().track(0, {fixture::makeSector(0, 0, 1, 23, Bytes(256, 0x23)),
                         fixture::makeSector(0, 0, 1, 24, Bytes(256, 0x24))}));
  Bytes dest = buffer(256);
  ASSERT_EQ(disk.readSectors(0, 0, 0, 1, 23, dest, 256), 256);
  EXPECT_EQ(dest, Bytes(256, 0x23));
  dest = buffer(256);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 24, dest, 256), 0);
  EXPECT_EQ(dest[0], kUntouched);
}

TEST_F(SectorAccess, ARunNeverWritesPastTheDestination) {
  load(Image().track(0, fixture::standardTrack(0)));
  Bytes dest = buffer(600);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, std::span(dest).first(300), 1024), 300);
  EXPECT_EQ(dest[300], kUntouched);
}

TEST_F(SectorAccess, ARunWithSizeCodeZeroStepsBy128Bytes) {
  std::vector<Sector> sectors;
  for (std::uint8_t r = 1; r <= 3; ++r)
    sectors.push_back(fixture::makeSector(0, 0, r, 0, Bytes(128, r)));
  load(Image().track(0, sectors));
  Bytes dest = buffer(384);
  ASSERT_EQ(disk.readSectors(0, 0, 0, 1, 0, dest, 384), 384);
  EXPECT_EQ(dest[127], 1);
  EXPECT_EQ(dest[128], 2);
  EXPECT_EQ(dest[383], 3);
}

// ---- bounded walks, and the read window ----

// A track whose headers never end a walk: the first says 65,535 sectors, all
// others 1 (each stands behind position 0). R 1 stands at position 65,534,
// the last a walk reads, and R 2 right behind it.
std::vector<Sector> endlessTrack() {
  std::vector<Sector> sectors(65536, fixture::makeSector(0, 0, 0xEE, 1, {}));
  for (Sector& s : sectors) s.sectorCount = 1;
  sectors[0].sectorCount = 0xFFFF;
  sectors[65534] = fixture::makeSector(0, 0, 1, 1, Bytes(256, 0xA1));
  sectors[65535] = fixture::makeSector(0, 0, 2, 1, Bytes(256, 0xA2));
  sectors[65534].sectorCount = sectors[65535].sectorCount = 1;
  return sectors;
}

// More like headers in a row than a walk reads, and more than one window
// holds: the memory counts them in runs of at most 65,535.
TEST_F(SectorAccess, LikeHeadersBeyondWhatAWalkReadsAreReadTheSameEachTime) {
  Sector like = fixture::makeSector(0, 0, 0xEE, 1, {});
  like.sectorCount = 0xFFFF;
  load(Image().track(0, std::vector<Sector>(70000, like)));
  std::vector<SectorHeader> headers(65536);
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    std::fill(headers.begin(), headers.end(), SectorHeader{});
    ASSERT_EQ(disk.listSectorHeaders(0, headers), 65535);
    EXPECT_EQ(headers[65534].r(), 0xEE);
    EXPECT_EQ(headers[65534].sectorCount(), 0xFFFF);
  }
}

TEST_F(SectorAccess, AWalkEndsAfter65535Headers) {
  load(Image().track(0, endlessTrack()));
  Bytes dest = buffer(512);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  EXPECT_EQ(dest[0], 0xA1);
  EXPECT_EQ(readSector(0, 0, 0, 2, 1, dest, 256), 0);
  dest = buffer(512);
  EXPECT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, 512), 256);
  EXPECT_EQ(dest[256], kUntouched);

  Bytes ids(4 * 65536, kUntouched);
  ASSERT_EQ(disk.listSectorIds(0, ids, static_cast<std::int32_t>(ids.size())), 4 * 65535);
  EXPECT_EQ(slice(ids, 4 * 65534, 4), (Bytes{0, 0, 1, 1}));
  std::vector<SectorHeader> headers(65536);
  EXPECT_EQ(disk.listSectorHeaders(0, headers), 65535);
}

TEST_F(SectorAccess, SectorsLargerThanTheReadWindowAreReadWhole) {
  const std::size_t large = DiskImage::kWindowSize + 3000;
  load(Image().track(0, {fixture::makeSector(0, 0, 1, 7, fixture::sectorData(0, 1, large)),
                         fixture::makeSector(0, 0, 2, 7, fixture::sectorData(0, 2, large)),
                         fixture::makeSector(0, 0, 3, 1, fixture::sectorData(0, 3))}));
  Bytes dest = buffer(large + 1);
  ASSERT_EQ(readSector(0, 0, 0, 2, 7, dest, static_cast<std::int32_t>(large)), large);
  EXPECT_EQ(slice(dest, 0, large), fixture::sectorData(0, 2, large));
  EXPECT_EQ(dest[large], kUntouched);
  // A run takes 128 << 7 bytes of each.
  dest = buffer(2 * 16384);
  disk.setSectorRange(1, 2);
  ASSERT_EQ(disk.readSectors(0, 0, 0, 1, 7, dest, 2 * 16384), 2 * 16384);
  EXPECT_EQ(dest, fixture::join({slice(fixture::sectorData(0, 1, large), 0, 16384),
                                 slice(fixture::sectorData(0, 2, large), 0, 16384)}));
  EXPECT_EQ(readSector(0, 0, 0, 3, 1, dest, 256), 256);
}

TEST_F(SectorAccess, SectorsAcrossTheEdgesOfTheReadWindowReadAsStored) {
  // Sizes that put headers and data astride every edge of the window, and
  // long data behind which the walk reads the next header alone.
  std::vector<Sector> sectors;
  for (int r = 1; r <= 200; ++r) {
    const std::size_t size = 256 + static_cast<std::size_t>(r * 1237 % 9000);
    sectors.push_back(fixture::makeSector(0, 0, static_cast<std::uint8_t>(r), 1,
                                          fixture::sectorData(0, r, size)));
  }
  load(Image().track(0, sectors));
  Bytes run;
  for (const Sector& s : sectors) {
    Bytes dest = buffer(s.data.size());
    ASSERT_EQ(readSector(0, 0, 0, s.r, 1, dest, 9999), s.data.size()) << int{s.r};
    EXPECT_EQ(dest, s.data) << int{s.r};
    run = fixture::join({run, slice(s.data, 0, 256)});
  }
  Bytes ids = buffer(4 * 200);
  ASSERT_EQ(disk.listSectorIds(0, ids, 4 * 200), 4 * 200);
  EXPECT_EQ(slice(ids, 4 * 199, 4), (Bytes{0, 0, 200, 1}));
  disk.setSectorRange(1, 200);
  Bytes dest = buffer(run.size());
  ASSERT_EQ(disk.readSectors(0, 0, 0, 1, 1, dest, static_cast<std::int32_t>(run.size())),
            run.size());
  EXPECT_EQ(dest, run);
}

// Within one selection, data the read window holds is served from it; a new
// selection reads what the file holds then.
TEST_F(SectorAccess, DataComesFromTheWindowUntilANewSelectionReadsTheFileAnew) {
  const Bytes bytes = Image().track(0, fixture::standardTrack(0)).bytes();
  load(bytes);
  Bytes dest = buffer(256);
  ASSERT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  Bytes changed = bytes;
  std::fill_n(changed.begin() + fixture::kImageHeaderSize + fixture::kSectorHeaderSize, 256, 0x77);
  dir.write("disk.d88", changed);
  ASSERT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  EXPECT_EQ(dest, fixture::sectorData(0, 1));
  ASSERT_TRUE(disk.selectImage(0));
  ASSERT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  EXPECT_EQ(dest, Bytes(256, 0x77));
}

// ---- listSectorIds ----

TEST_F(SectorAccess, ListSectorIdsGivesTheIdsInStoredOrder) {
  const auto track = fixture::interleaved(fixture::standardTrack(45), 5);
  load(Image().track(45, track));
  Bytes expected;
  for (const Sector& s : track) expected.insert(expected.end(), {s.c, s.h, s.r, s.n});

  struct Case {
    std::int32_t budget;
    std::int32_t written;
  };
  for (const Case& c :
       {Case{8, 8}, Case{64, 64}, Case{100, 64}, Case{6, 4}, Case{3, 0}, Case{0, 0}, Case{-4, 0}}) {
    Bytes dest = buffer(100);
    ASSERT_EQ(disk.listSectorIds(45, dest, c.budget), c.written) << c.budget;
    EXPECT_EQ(slice(dest, 0, c.written), slice(expected, 0, c.written)) << c.budget;
    EXPECT_EQ(dest[c.written], kUntouched) << c.budget;
  }
}

TEST_F(SectorAccess, ListSectorIdsRefusesMissingTracks) {
  load(Image().track(0, fixture::standardTrack(0)));
  Bytes dest = buffer(64);
  EXPECT_EQ(disk.listSectorIds(1, dest, 64), 0);
  EXPECT_EQ(disk.listSectorIds(-1, dest, 64), 0);
  EXPECT_EQ(disk.listSectorIds(164, dest, 64), 0);
  EXPECT_EQ(dest[0], kUntouched);
}

TEST_F(SectorAccess, ListSectorHeadersGivesWholeHeadersInStoredOrder) {
  auto track = fixture::interleaved(fixture::standardTrack(45), 5);
  track[2].sectorCount = 20;  // read as stored, not checked
  load(Image().track(45, track));
  std::array<SectorHeader, 20> headers{};
  ASSERT_EQ(disk.listSectorHeaders(45, headers), 16);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(headers[i].r(), track[i].r) << i;
    EXPECT_EQ(headers[i].c(), 22);
    EXPECT_EQ(headers[i].dataSize(), 256);
    EXPECT_EQ(headers[i].sectorCount(), i == 2 ? 20 : 16) << i;
  }
  EXPECT_EQ(disk.listSectorHeaders(45, std::span(headers).first(3)), 3);
  EXPECT_EQ(disk.listSectorHeaders(45, std::span(headers).first(0)), 0);
  EXPECT_EQ(disk.listSectorHeaders(46, headers), 0);
}

TEST_F(SectorAccess, SectorHeadersGiveDensityDeletedMarkAndStatus) {
  Sector marked = fixture::makeSector(0, 0, 2, 1, Bytes(256, 0));
  marked.density = 0x40;
  marked.deletedMark = 0x10;
  marked.status = 0xB0;
  load(Image().track(0, {fixture::makeSector(0, 0, 1, 1, Bytes(256, 0)), marked}));
  std::array<SectorHeader, 2> headers{};
  ASSERT_EQ(disk.listSectorHeaders(0, headers), 2);
  EXPECT_EQ(headers[0].density(), 0x00);
  EXPECT_EQ(headers[0].deletedMark(), 0x00);
  EXPECT_EQ(headers[0].status(), 0x00);
  EXPECT_EQ(headers[1].density(), 0x40);
  EXPECT_EQ(headers[1].deletedMark(), 0x10);
  EXPECT_EQ(headers[1].status(), 0xB0);
}

TEST_F(SectorAccess, NextInRunStepsThroughTheSectorRange) {
  disk.setSectorRange(1, 16);
  EXPECT_EQ(disk.nextInRun({45, 22, 1, 12}), (RunPosition{45, 22, 1, 13}));
  EXPECT_EQ(disk.nextInRun({45, 22, 1, 16}), (RunPosition{46, 23, 0, 1}));
  EXPECT_EQ(disk.nextInRun({48, 24, 0, 16}), (RunPosition{49, 24, 1, 1}));
  EXPECT_EQ(disk.nextInRun({45, 22, 1, 17}), (RunPosition{45, 22, 1, 18}));
  disk.setSectorRange(4, 8);
  EXPECT_EQ(disk.nextInRun({3, 1, 1, 8}), (RunPosition{4, 2, 0, 4}));
}

TEST_F(SectorAccess, HasTrackTellsWhichTracksTheSectorOperationsReach) {
  load(Image()
           .track(0, fixture::standardTrack(0))
           .track(2, fixture::standardTrack(2))
           .trackOffset(3, 0x7FFFFFFF));
  EXPECT_TRUE(disk.hasTrack(0));
  EXPECT_FALSE(disk.hasTrack(1));
  EXPECT_TRUE(disk.hasTrack(2));
  EXPECT_FALSE(disk.hasTrack(3));  // beyond the image
  EXPECT_FALSE(disk.hasTrack(-1));
  EXPECT_FALSE(disk.hasTrack(164));
  disk.selectImage(1);
  EXPECT_FALSE(disk.hasTrack(0));
}

}  // namespace

// ---- where and why an operation stopped ----

namespace stops {

// Track 45 standard; track 46 with R 3 holding 100 bytes; track 47 with no
// R 5; track 48 beyond the image; track 49 inside the image's size but past
// the end of the file. The file ends inside R 16 of track 163 (100 of its 256
// bytes), the last sector of the image.
constexpr std::size_t kCutFromR16 = 256 - 100;

Bytes stopsDisk() {
  std::vector<Sector> shortR3 = fixture::standardTrack(46);
  shortR3[2].data.resize(100);
  std::vector<Sector> noR5 = fixture::standardTrack(47);
  noR5.erase(noR5.begin() + 4);
  const Bytes whole = Image()
                          .track(45, fixture::standardTrack(45))
                          .track(46, shortR3)
                          .track(47, noR5)
                          .track(163, fixture::standardTrack(163))
                          .trackOffset(48, 0x30000)
                          .trackOffset(49, 0x10000)
                          .diskSize(0x20000)
                          .bytes();
  return fixture::firstBytes(whole, whole.size() - kCutFromR16);
}

struct StopCase {
  std::string what;
  bool run;  // readSectors, else readSector
  int track, c, h, r, n;
  std::int32_t asked;
  std::int32_t result;
  StopReason reason;
  RunPosition at;
  std::int32_t wanted, delivered, dataSize;
};

}  // namespace stops

TEST_F(SectorAccess, EveryOperationSaysWhereAndWhyItStopped) {
  using stops::StopCase;
  const Bytes bytes = stops::stopsDisk();
  load(bytes);
  const StopCase cases[] = {
      {"a whole sector",
       false,
       45,
       22,
       1,
       3,
       1,
       256,
       256,
       StopReason::none,
       {45, 22, 1, 3},
       256,
       256,
       256},
      {"a whole run", true, 45, 22, 1, 1, 1, 1024, 1024, StopReason::none, {45, 22, 1, 5}, 0, 0, 0},
      {"no such sector",
       false,
       47,
       23,
       1,
       5,
       1,
       256,
       0,
       StopReason::noSuchSector,
       {47, 23, 1, 5},
       256,
       0,
       0},
      {"a run into a missing R",
       true,
       47,
       23,
       1,
       3,
       1,
       1024,
       512,
       StopReason::noSuchSector,
       {47, 23, 1, 5},
       256,
       0,
       0},
      {"short data",
       false,
       46,
       23,
       0,
       3,
       1,
       256,
       100,
       StopReason::shortData,
       {46, 23, 0, 3},
       256,
       100,
       100},
      {"a run into short data",
       true,
       46,
       23,
       0,
       2,
       1,
       768,
       256,
       StopReason::shortData,
       {46, 23, 0, 3},
       256,
       100,
       100},
      {"short data, but not shorter than asked",
       false,
       46,
       23,
       0,
       3,
       1,
       100,
       100,
       StopReason::none,
       {46, 23, 0, 3},
       100,
       100,
       100},
      {"the file ends in the data",
       false,
       163,
       81,
       1,
       16,
       1,
       256,
       100,
       StopReason::fileEnds,
       {163, 81, 1, 16},
       256,
       100,
       256},
      {"a run into the end of the file",
       true,
       163,
       81,
       1,
       15,
       1,
       512,
       256,
       StopReason::fileEnds,
       {163, 81, 1, 16},
       256,
       100,
       256},
      {"a track absent",
       false,
       44,
       22,
       0,
       1,
       1,
       256,
       0,
       StopReason::trackAbsent,
       {44, 22, 0, 1},
       256,
       0,
       0},
      {"a run into a track beyond the image",
       true,
       47,
       23,
       1,
       16,
       1,
       512,
       256,
       StopReason::trackBeyondImage,
       {48, 24, 0, 1},
       256,
       0,
       0},
      {"a track beyond the image's size",
       true,
       48,
       24,
       0,
       1,
       1,
       256,
       0,
       StopReason::trackBeyondImage,
       {48, 24, 0, 1},
       256,
       0,
       0},
      {"a track past the end of the file",
       false,
       49,
       24,
       1,
       1,
       1,
       256,
       0,
       StopReason::trackPastFileEnd,
       {49, 24, 1, 1},
       256,
       0,
       0},
      {"a track index outside the table",
       false,
       164,
       82,
       0,
       1,
       1,
       256,
       0,
       StopReason::trackOutsideTable,
       {164, 82, 0, 1},
       256,
       0,
       0},
      {"a size code no run steps by",
       true,
       45,
       22,
       1,
       1,
       24,
       256,
       0,
       StopReason::sizeCode,
       {45, 22, 1, 1},
       0,
       0,
       0},
  };
  for (const StopCase& c : cases) {
    Bytes dest = buffer(static_cast<std::size_t>(c.asked));
    const std::int32_t result = c.run ? disk.readSectors(c.track, c.c, c.h, c.r, c.n, dest, c.asked)
                                      : readSector(c.track, c.c, c.h, c.r, c.n, dest, c.asked);
    EXPECT_EQ(result, c.result) << c.what;
    const ReadStop& stop = disk.lastStop();
    EXPECT_EQ(stop.reason, c.reason) << c.what;
    EXPECT_EQ(stop.at, c.at) << c.what;
    EXPECT_EQ(stop.n, c.n) << c.what;
    EXPECT_EQ(stop.wanted, c.wanted) << c.what;
    EXPECT_EQ(stop.delivered, c.delivered) << c.what;
    EXPECT_EQ(stop.dataSize, c.dataSize) << c.what;
  }
  // After R 15 of track 163 a run of R 1 to 15 steps out of the table.
  disk.setSectorRange(1, 15);
  Bytes dest = buffer(512);
  EXPECT_EQ(disk.readSectors(163, 81, 1, 15, 1, dest, 512), 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::trackOutsideTable);
  EXPECT_EQ(disk.lastStop().at, (RunPosition{164, 82, 0, 1}));
}

TEST_F(SectorAccess, AStopGivesWhereItsTrackOrDataLies) {
  load(stops::stopsDisk());
  Bytes dest = buffer(256);
  disk.readSector(49, 24, 1, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().position, 0x10000);
  EXPECT_GE(disk.lastStop().position, disk.fileSize());
  // The data of R 16 of track 163 starts 100 bytes before the end of the file.
  disk.readSector(163, 81, 1, 16, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().position, disk.fileSize() - 100);
}

TEST_F(SectorAccess, ATrackPastTheEndOfTheFileWhenItWasOpenedIsReadOnceTheFileGrows) {
  // Track 1 starts where the file ends; the file then grows by a sector
  // there, which says its track holds two: the walk runs into the file's end.
  Bytes bytes = Image().track(0, fixture::standardTrack(0)).bytes();
  fixture::putLe32(bytes, 0x20 + 4 * 1, static_cast<std::uint32_t>(bytes.size()));
  load(bytes);
  Bytes dest = buffer(256);
  EXPECT_EQ(readSector(1, 0, 1, 1, 1, dest, 256), 0);
  EXPECT_EQ(disk.lastStop().reason, StopReason::trackPastFileEnd);
  fixture::appendSector(bytes, fixture::makeSector(0, 1, 1, 1, fixture::sectorData(1, 1)), 2);
  dir.write("disk.d88", bytes);
  disk.selectImage(0);
  EXPECT_EQ(readSector(1, 0, 1, 2, 1, dest, 256), 0);
  EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector);
  EXPECT_EQ(readSector(1, 0, 1, 1, 1, dest, 256), 256);
  EXPECT_EQ(dest, fixture::sectorData(1, 1));
}

TEST_F(SectorAccess, ATrackStartingAtTheEndOfTheFileIsPastItAndOneByteBeforeIsNot) {
  const Bytes bytes = stops::stopsDisk();
  const auto end = static_cast<std::uint32_t>(bytes.size());
  Bytes edges = bytes;
  fixture::putLe32(edges, 0x20 + 4 * 43, end);
  fixture::putLe32(edges, 0x20 + 4 * 44, end - 1);
  load(edges);
  Bytes dest = buffer(256);
  disk.readSector(43, 21, 1, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::trackPastFileEnd);
  disk.readSector(44, 22, 0, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector);
}

TEST_F(SectorAccess, WithoutAnImageEveryOperationSaysSo) {
  Bytes dest = buffer(256);
  readSector(0, 0, 0, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::noImage);
  load(stops::stopsDisk());
  disk.selectImage(1);
  disk.readSectors(45, 22, 1, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::noImage);
  disk.selectImage(0);
  disk.readSectors(45, 22, 1, 1, 1, dest, 256);
  EXPECT_EQ(disk.lastStop().reason, StopReason::none);
}

// ---- headers remembered between walks ----

// Two images whose track 0 lead into one run of sectors R 1 to 17, each
// saying 17 sectors. Image 1's walk starts with a sector of its own whose data
// reaches over image 2's header, so it meets R 1 to 16 at positions 1 to 16
// and ends there; image 2's track starts at the run itself, and its walk
// reaches R 17.
Bytes twoImagesSharingOneRun() {
  constexpr std::uint32_t kSecondImage = fixture::kImageHeaderSize + fixture::kSectorHeaderSize;
  constexpr std::uint32_t kRun = kSecondImage + fixture::kImageHeaderSize + 16;
  Bytes file(fixture::kImageHeaderSize, 0);
  fixture::putLe32(file, 0x1C, kSecondImage);
  fixture::putLe32(file, 0x20, fixture::kImageHeaderSize);
  Sector own = fixture::makeSector(9, 9, 9, 1, {});
  own.dataSize = kRun - kSecondImage;
  fixture::appendSector(file, own, 17);
  Bytes second(fixture::kImageHeaderSize + 16, 0);
  fixture::putLe32(second, 0x20, kRun - kSecondImage);
  Bytes run;
  for (const Sector& sector : fixture::standardTrack(0, 1, 17))
    fixture::appendSector(run, sector, 17);
  fixture::putLe32(second, 0x1C, static_cast<std::uint32_t>(second.size() + run.size()));
  return fixture::join({file, second, run});
}

TEST_F(SectorAccess, TracksOfImagesThatShareOneRunReadTheSameInEitherOrder) {
  const Bytes bytes = twoImagesSharingOneRun();
  for (const bool firstImageFirst : {true, false}) {
    load(bytes);
    ASSERT_EQ(disk.imageCount(), 2);
    std::array<std::uint8_t, 4 * 20> ids{};
    Bytes dest = buffer(256);
    for (const std::int32_t image : firstImageFirst ? std::array{0, 1} : std::array{1, 0}) {
      disk.selectImage(image);
      const bool second = image == 1;
      EXPECT_EQ(disk.listSectorIds(0, ids, 80), 4 * 17) << image;
      EXPECT_EQ(ids[0], second ? 0 : 9) << image;
      EXPECT_EQ(readSector(0, 0, 0, 16, 1, dest, 256), 256) << image;
      EXPECT_EQ(dest, fixture::sectorData(0, 16)) << image;
      EXPECT_EQ(readSector(0, 0, 0, 17, 1, dest, 256), second ? 256 : 0) << image;
      EXPECT_EQ(disk.lastStop().reason, second ? StopReason::none : StopReason::noSuchSector);
    }
  }
}

TEST_F(SectorAccess, OpeningTheFileAgainReadsTheHeadersItHoldsNow) {
  const Bytes bytes = Image().track(0, fixture::standardTrack(0)).bytes();
  load(bytes);
  Bytes dest = buffer(256);
  ASSERT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 256);
  Bytes renumbered = bytes;
  renumbered[fixture::kImageHeaderSize + 2] = 99;  // the first sector becomes R 99
  load(renumbered);
  EXPECT_EQ(readSector(0, 0, 0, 99, 1, dest, 256), 256);
  EXPECT_EQ(readSector(0, 0, 0, 1, 1, dest, 256), 0);
}

// ---- one sector looked for in every image in one pass ----

namespace one_pass {

// Each image's track 0 in stopsDisk's manner: before the file, the sector found, missing,
// short, the track absent, beyond the image, past the end of the file, a
// file ending inside the data, and a walk ending at its bound.
Bytes everyKindOfTrack() {
  std::vector<Sector> noR4 = fixture::standardTrack(0);
  noR4.erase(noR4.begin() + 3);
  std::vector<Sector> shortR4 = fixture::standardTrack(0);
  shortR4[3].data.resize(100);
  const Bytes lastImage =
      Image().track(0, fixture::standardTrack(0)).trackOffset(1, 0x9000).diskSize(0xA000).bytes();
  return fixture::join({
      // A track 16 bytes before the start of the file, whose walk ends at
      // once: the file's first bytes still serve the walks of the others.
      Image().trackOffset(0, 0xFFFFFFF0).bytes(),
      Image().track(0, fixture::standardTrack(0)).bytes(),
      Image().track(1, fixture::standardTrack(1)).bytes(),
      Image().track(0, noR4).bytes(),
      Image().track(0, shortR4).bytes(),
      Image().track(0, fixture::standardTrack(0)).trackOffset(0, 0x7FFFFFFF).bytes(),
      Image().track(0, endlessTrack()).bytes(),
      // The file ends inside R 4's data, and track 1 starts past it.
      fixture::firstBytes(lastImage, fixture::kImageHeaderSize + 3 * (16 + 256) + 16 + 100),
  });
}

// Images whose track 0 lead into runs of headers interleaved in the same
// bytes: run j's headers stand at j x 16 in blocks of kBlock bytes, so every
// walk crosses the whole file, and the lowest run's next header lies across
// the edge of each window. Image k leads into run leadsTo[k] through one
// sector of its own, or two with a long lead, which puts its walk one header
// behind another image's in the same run. Run j holds R 4 in block foundAt[j]
// and ends with a count of 0 in block endsAt[j] (-1: never); the file ends
// inside run 0's header in the last block. In block 10, run 3's header says 12
// sectors: image 3's walk stands at its 12th header there and ends, while
// image 7's, one behind, goes on to R 4.
constexpr std::size_t kBlock = DiskImage::kWindowSize - 8;
constexpr std::size_t kBlocks = 24;
constexpr std::array kLeadsTo{0, 1, 2, 3, 4, 5, 2, 3};
constexpr std::array kLongLead{false, false, false, false, false, false, false, true};
constexpr std::array kFoundAt{5, -1, 20, 15, 12, -1};
constexpr std::array kEndsAt{-1, 9, -1, -1, -1, 17};
constexpr std::size_t kCountRun = 3, kCountBlock = 10;
constexpr std::uint16_t kCount = 12;

Bytes interleavedRuns() {
  Bytes images;
  std::vector<std::size_t> leadEnds;
  for (std::size_t k = 0; k < kLeadsTo.size(); ++k) {
    const std::size_t leads = kLongLead[k] ? 2 : 1;
    Bytes image(fixture::kImageHeaderSize, 0);
    fixture::putLe32(image, 0x1C, static_cast<std::uint32_t>(image.size() + 16 * leads));
    fixture::putLe32(image, 0x20, static_cast<std::uint32_t>(image.size()));
    images = fixture::join({images, image, Bytes(16 * leads, 0)});
    leadEnds.push_back(images.size());
  }
  const std::size_t runsStart = images.size();
  for (std::size_t k = 0; k < kLeadsTo.size(); ++k) {
    // Every lead says 65,535 sectors; the last one's data reaches its run.
    for (std::size_t at = leadEnds[k] - (kLongLead[k] ? 32 : 16); at < leadEnds[k]; at += 16) {
      std::fill_n(images.begin() + static_cast<std::ptrdiff_t>(at), 4, std::uint8_t{0xEE});
      fixture::putLe16(images, at + 4, 0xFFFF);
    }
    const std::size_t dataSize =
        runsStart + 16 * static_cast<std::size_t>(kLeadsTo[k]) - leadEnds[k];
    fixture::putLe16(images, leadEnds[k] - 2, static_cast<std::uint16_t>(dataSize));
  }
  Bytes file = images;
  file.resize(runsStart + kBlocks * kBlock, 0);
  for (std::size_t j = 0; j < kFoundAt.size(); ++j) {
    for (std::size_t b = 0; b < kBlocks; ++b) {
      const std::size_t at = runsStart + b * kBlock + 16 * j;
      const bool found = kFoundAt[j] == static_cast<int>(b);
      const std::array<std::uint8_t, 4> id =
          found ? std::array<std::uint8_t, 4>{0, 0, 4, 1}
                : std::array<std::uint8_t, 4>{0xFE, 0xFE, 0xFE, 0xFE};
      std::copy(id.begin(), id.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
      const std::uint16_t count = kEndsAt[j] == static_cast<int>(b)    ? 0
                                  : j == kCountRun && b == kCountBlock ? kCount
                                                                       : 1;
      fixture::putLe16(file, at + 4, count);
      fixture::putLe16(file, at + 14, static_cast<std::uint16_t>(found ? 256 : kBlock - 16));
    }
  }
  return fixture::firstBytes(file, runsStart + (kBlocks - 1) * kBlock + 8);
}

// Sectors of 5,000 bytes on track 0 and on track 1, from where the walk
// reads each header alone; the file ends inside the header of track 1's R 6.
Bytes longSectors() {
  std::vector<Sector> sectors;
  for (std::uint8_t r = 1; r <= 6; ++r)
    sectors.push_back(fixture::makeSector(0, 0, r, 1, Bytes(5000, r)));
  std::vector<Sector> side1 = sectors;
  for (Sector& sector : side1) sector.h = 1;
  const Bytes whole = Image().track(0, sectors).track(1, side1).bytes();
  return fixture::firstBytes(whole, whole.size() - 5000 - 8);
}

struct Answer {
  std::int32_t result;
  Bytes data;
  ReadStop stop;
  bool operator==(const Answer&) const = default;
};

Answer read(DiskImage& disk, std::int32_t image, const std::array<int, 5>& sought) {
  disk.selectImage(image);
  Bytes data(300, kUntouched);
  const auto [track, c, h, r, n] = sought;
  const std::int32_t result = disk.readSector(track, c, h, r, n, data, 256);
  return {result, data, disk.lastStop()};
}

// One image whose tracks' walks meet while they wait for the file: tracks 0
// and 1 start at X, tracks 2 and 3 at Y, both past the first window, which
// track 5's one header at the image's end of the header fills. From X and Y
// one header each leads to Z, past the next window: the two pairs meet
// there, both at their second header, and go on as one to W. Track 6 starts
// at Z itself, so it waits there at its first header beside them and must go
// on alone, to V behind W. Every header says 3 sectors.
Bytes tracksThatMeet() {
  constexpr std::size_t kX = 20000, kY = 21000, kZ = 40000, kW = kZ + 16 + 1000, kV = kW + 16;
  Bytes image(kV + 16, 0);
  const auto header = [&](std::size_t at, std::uint8_t r, std::size_t dataSize) {
    image[at + 2] = r;
    image[at + 3] = 1;
    fixture::putLe16(image, at + 4, 3);
    fixture::putLe16(image, at + 14, static_cast<std::uint16_t>(dataSize));
  };
  header(fixture::kImageHeaderSize, 9, 0);
  header(kX, 1, kZ - kX - 16);
  header(kY, 2, kZ - kY - 16);
  header(kZ, 3, kW - kZ - 16);
  header(kW, 4, 0);
  header(kV, 5, 0);
  fixture::putLe32(image, 0x1C, static_cast<std::uint32_t>(image.size()));
  const std::pair<int, std::size_t> starts[] = {
      {0, kX}, {1, kX}, {2, kY}, {3, kY}, {5, fixture::kImageHeaderSize}, {6, kZ}};
  for (const auto& [track, at] : starts) {
    fixture::putLe32(image, 0x20 + 4 * static_cast<std::size_t>(track),
                     static_cast<std::uint32_t>(at));
  }
  return image;
}

}  // namespace one_pass

TEST_F(SectorAccess, ASectorLookedForInEveryImageReadsAsItsOwnWalkFindsIt) {
  const std::array<int, 5> kSought[] = {{0, 0, 0, 4, 1},  {0, 0, 0, 1, 1},  {0, 0, 0, 2, 1},
                                        {0, 0, 0, 4, 2},  {0, 0, 0, 17, 1}, {1, 0, 1, 1, 1},
                                        {200, 0, 0, 4, 1}};
  for (const Bytes& bytes :
       {one_pass::everyKindOfTrack(), one_pass::interleavedRuns(), one_pass::longSectors()}) {
    load(bytes);
    const auto own = std::make_unique<DiskImage>();
    ASSERT_TRUE(own->open((dir / "disk.d88").string().c_str()));
    for (const auto& sought : kSought) {
      const auto [track, c, h, r, n] = sought;
      disk.findSectorInEachImage(track, c, h, r, n);
      for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
        EXPECT_EQ(one_pass::read(disk, k, sought), one_pass::read(*own, k, sought))
            << "image " << k << ", track " << track << " R " << r << " N " << n;
      }
    }
  }
}

TEST_F(SectorAccess, TheOnePassFindsWhatEachRunHolds) {
  load(one_pass::interleavedRuns());
  // The runs' first bytes read as one more image, whose track 0 is absent.
  ASSERT_EQ(disk.imageCount(), 9);
  disk.findSectorInEachImage(0, 0, 0, 4, 1);
  // Runs 0, 2, 3 and 4 hold R 4; runs 1 and 5 end first, and so does image
  // 3's walk in run 3, but not image 7's.
  const StopReason expected[] = {
      StopReason::none, StopReason::noSuchSector, StopReason::none, StopReason::noSuchSector,
      StopReason::none, StopReason::noSuchSector, StopReason::none, StopReason::none};
  for (std::int32_t k = 0; k < 8; ++k) {
    const one_pass::Answer answer = one_pass::read(disk, k, {0, 0, 0, 4, 1});
    EXPECT_EQ(answer.stop.reason, expected[k]) << k;
    EXPECT_EQ(answer.result, expected[k] == StopReason::none ? 256 : 0) << k;
  }
}

TEST_F(SectorAccess, AfterThePassEveryWalkTakesTheHeadersItReadUntilTheFileIsOpenedAgain) {
  const Bytes bytes = Image().track(0, fixture::standardTrack(0)).bytes();
  load(bytes);
  disk.findSectorInEachImage(0, 0, 0, 4, 1);
  // R 4 and R 6 are renumbered on disk: headers are taken as unchanging while
  // the file is open, so the pass's R 4 stands, and a walk past it reads R 6
  // from the file, as the pass never reached it.
  Bytes renumbered = bytes;
  renumbered[fixture::kImageHeaderSize + 3 * (16 + 256) + 2] = 99;
  renumbered[fixture::kImageHeaderSize + 5 * (16 + 256) + 2] = 98;
  dir.write("disk.d88", renumbered);
  Bytes dest = buffer(256);
  disk.selectImage(0);
  EXPECT_EQ(readSector(0, 0, 0, 4, 1, dest, 256), 256);
  EXPECT_EQ(readSector(0, 0, 0, 99, 1, dest, 256), 0);
  EXPECT_EQ(readSector(0, 0, 0, 98, 1, dest, 256), 256);
  EXPECT_EQ(readSector(0, 0, 0, 6, 1, dest, 256), 0);
  load(renumbered);
  EXPECT_EQ(readSector(0, 0, 0, 4, 1, dest, 256), 0);
  EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector);
  EXPECT_EQ(readSector(0, 0, 0, 99, 1, dest, 256), 256);
}

TEST_F(SectorAccess, EveryTrackListedInOnePassListsAsItsOwnWalk) {
  // The first image of the interleaved runs leads all its tracks into run 0;
  // stopsDisk's tracks end in every way; a track before the file's start must
  // not hide its first bytes from track 0; the endless track reaches the bound.
  const Bytes files[] = {
      one_pass::everyKindOfTrack(),
      one_pass::interleavedRuns(),
      one_pass::longSectors(),
      stops::stopsDisk(),
      Image().track(0, fixture::standardTrack(0)).trackOffset(1, 0xFFFFFFF0).bytes(),
      Image()
          .track(0, endlessTrack())
          .track(1, fixture::standardTrack(1))
          .track(2, fixture::standardTrack(2))
          .bytes()};
  const auto bytesOf = [](std::span<const SectorHeader> headers) {
    Bytes out;
    for (const SectorHeader& header : headers)
      out.insert(out.end(), header.bytes.begin(), header.bytes.end());
    return out;
  };
  for (const Bytes& bytes : files) {
    load(bytes);
    for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
      disk.selectImage(k);
      for (const std::size_t perTrack : {std::size_t{1}, std::size_t{3}, std::size_t{1025}}) {
        std::vector<SectorHeader> all(perTrack * DiskImage::kTrackCount);
        std::array<std::int32_t, DiskImage::kTrackCount> counts{};
        disk.listSectorHeadersOfEachTrack(all, perTrack, counts);
        for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
          std::vector<SectorHeader> own(perTrack);
          own.resize(static_cast<std::size_t>(disk.listSectorHeaders(t, own)));
          const auto listed = std::span(all).subspan(static_cast<std::size_t>(t) * perTrack,
                                                     static_cast<std::size_t>(counts[t]));
          ASSERT_EQ(bytesOf(listed), bytesOf(own))
              << "image " << k << ", track " << t << ", " << perTrack << " a track";
        }
      }
    }
  }
}

// Walks that meet while they wait for the file go on as one only where they
// stand at the same header of their walks; each lists its own headers. The
// file is fresh, so that no header is known before the pass.
TEST_F(SectorAccess, WalksThatMeetInOnePassListTheirOwnHeaders) {
  load(one_pass::tracksThatMeet());
  std::vector<SectorHeader> all(16 * DiskImage::kTrackCount);
  std::array<std::int32_t, DiskImage::kTrackCount> counts{};
  disk.listSectorHeadersOfEachTrack(all, 16, counts);
  const auto rs = [&](std::size_t t) {
    std::vector<int> listed;
    for (std::int32_t i = 0; i < counts[t]; ++i)
      listed.push_back(all[t * 16 + static_cast<std::size_t>(i)].r());
    return listed;
  };
  const std::pair<std::size_t, std::vector<int>> expected[] = {
      {0, {1, 3, 4}}, {1, {1, 3, 4}}, {2, {2, 3, 4}}, {3, {2, 3, 4}}, {5, {9}}, {6, {3, 4, 5}}};
  for (const auto& [track, headers] : expected) EXPECT_EQ(rs(track), headers) << "track " << track;
}

TEST_F(SectorAccess, EveryTrackListedInOnePassNeedsRoomForEachTrack) {
  load(Image().track(0, fixture::standardTrack(0)).bytes());
  std::vector<SectorHeader> all(16 * DiskImage::kTrackCount - 1);
  std::array<std::int32_t, DiskImage::kTrackCount> counts;
  counts.fill(-1);
  disk.listSectorHeadersOfEachTrack(all, 16, counts);
  EXPECT_EQ(counts[0], 0);
  all.push_back({});
  disk.listSectorHeadersOfEachTrack(all, 16, counts);
  EXPECT_EQ(counts[0], 16);
  EXPECT_EQ(counts[1], 0);
  disk.selectImage(1);
  disk.listSectorHeadersOfEachTrack(all, 16, counts);
  EXPECT_EQ(counts[0], 0);
}

// ---- runs whose tracks are walked together first ----

namespace runs_together {

struct RunAnswer {
  std::int32_t result;
  Bytes data;
  ReadStop stop;
  bool operator==(const RunAnswer&) const = default;
};

RunAnswer readRun(DiskImage& disk, const RunStart& run) {
  Bytes data(static_cast<std::size_t>(run.total) + 1, kUntouched);
  const std::int32_t result =
      disk.readSectors(run.track, run.c, run.h, run.r, run.n, data, run.total);
  return {result, data, disk.lastStop()};
}

}  // namespace runs_together

TEST_F(SectorAccess, RunsWhoseTracksWereWalkedTogetherReadAsTheirOwnWalksFindThem) {
  const Bytes files[] = {stops::stopsDisk(), Image().standardTracks(0, 79).bytes(),
                         one_pass::longSectors()};
  // One sector, a whole side, runs across several tracks, one across more
  // tracks than are walked together, and runs that start where nothing is.
  const std::vector<RunStart> starts{
      {45, 22, 1, 1, 1, 256},      {45, 22, 1, 3, 1, 4096},    {44, 22, 0, 1, 1, 3 * 4096},
      {10, 5, 0, 7, 1, 40 * 4096}, {2, 1, 0, 1, 1, 70 * 4096}, {0, 0, 0, 1, 1, 20000},
      {46, 23, 0, 1, 1, 2 * 4096}, {47, 23, 1, 4, 1, 2048},    {162, 81, 0, 16, 1, 1024},
      {49, 24, 1, 1, 1, 512},      {0, 0, 0, 1, 2, 1024},      {45, 22, 1, 1, 24, 256},
      {-1, 0, 0, 1, 1, 256},       {45, 22, 1, 300, 1, 512}};
  const std::pair<int, int> ranges[] = {{1, 16}, {3, 5}, {9, 2}};
  for (const Bytes& bytes : files) {
    load(bytes);
    const auto own = std::make_unique<DiskImage>();
    ASSERT_TRUE(own->open((dir / "disk.d88").string().c_str()));
    for (const auto& [first, last] : ranges) {
      for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
        disk.selectImage(k);
        own->selectImage(k);
        disk.setSectorRange(first, last);
        own->setSectorRange(first, last);
        for (const RunStart& run : starts) {
          // Each run alone, then all of them together.
          disk.findRunsTogether(std::span(&run, 1));
          EXPECT_EQ(runs_together::readRun(disk, run), runs_together::readRun(*own, run))
              << "track " << run.track << " R " << run.r << ", range " << first << "-" << last;
        }
        disk.findRunsTogether(starts);
        for (const RunStart& run : starts) {
          EXPECT_EQ(runs_together::readRun(disk, run), runs_together::readRun(*own, run))
              << "track " << run.track << " R " << run.r << ", range " << first << "-" << last;
        }
      }
    }
  }
}

TEST_F(SectorAccess, ARunWhoseTracksWereWalkedTogetherTakesThemFromThatWalk) {
  // A run reaches into a later track, and that track's header of the sector
  // it reads there is renumbered on disk after the pass: headers are taken as
  // unchanging while the file is open, so the run still reads it whole only
  // where the pass walked that track. Tracks 0 to 2, R 1 to 16 unless the
  // range says otherwise.
  struct Case {
    const char* what;
    std::pair<int, int> range;
    RunStart run;
    int renumberedTrack, renumberedR;
  };
  const Case cases[] = {
      {"two whole tracks", {1, 16}, {0, 0, 0, 1, 1, 2 * 4096}, 1, 16},
      {"one sector into the next track", {1, 16}, {0, 0, 0, 1, 1, 17 * 256}, 1, 1},
      {"from the last R into the next track", {1, 16}, {0, 0, 0, 16, 1, 2 * 256}, 1, 1},
      {"one sector into the track after next", {1, 16}, {0, 0, 0, 1, 1, 33 * 256}, 2, 1},
      {"a part sector into the next track", {1, 16}, {0, 0, 0, 15, 1, 2 * 256 + 1}, 1, 1},
      {"a narrower range", {3, 5}, {0, 0, 0, 3, 1, 4 * 256}, 1, 3},
  };
  const Bytes bytes = Image().standardTracks(0, 2).bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(bytes);
    disk.setSectorRange(c.range.first, c.range.second);
    disk.findRunsTogether(std::span(&c.run, 1));
    Bytes renumbered = bytes;
    renumbered[fixture::kImageHeaderSize + c.renumberedTrack * 16 * (16 + 256) +
               (c.renumberedR - 1) * (16 + 256) + 2] = 99;
    dir.write("disk.d88", renumbered);
    disk.selectImage(0);  // drops the bytes held from before
    disk.setSectorRange(c.range.first, c.range.second);
    const std::int32_t whole = runs_together::readRun(disk, c.run).result;
    EXPECT_EQ(whole, c.run.total);
    load(renumbered);
    disk.setSectorRange(c.range.first, c.range.second);
    EXPECT_LT(runs_together::readRun(disk, c.run).result, whole);
  }
}

// ---- the memory of headers ----

namespace memory {

Bytes imageHeader(std::size_t diskSize, std::initializer_list<std::pair<int, std::size_t>> tracks) {
  Bytes header(fixture::kImageHeaderSize, 0);
  fixture::putLe32(header, 0x1C, static_cast<std::uint32_t>(diskSize));
  for (const auto& [track, offset] : tracks) {
    fixture::putLe32(header, 0x20 + 4 * static_cast<std::size_t>(track),
                     static_cast<std::uint32_t>(offset));
  }
  return header;
}

// The sectors as stored, each saying `count` sectors.
Bytes stored(std::vector<Sector> sectors, std::uint16_t count) {
  Bytes out;
  for (Sector& sector : sectors) {
    sector.sectorCount = count;
    fixture::appendSector(out, sector, sectors.size());
  }
  return out;
}

// Image 1's track 0 leads through a sector of its own into a run of sectors
// R 1 to 24 (C 0 H 0 N 1), each saying 20 sectors: its walk reads the lead
// and R 1 to 19. Image 2's track 0 starts with sectors of its own, R 101 to
// 103, the last of whose data reaches R 6 of the run: its walk meets the
// headers image 1's walk read at its fourth header, takes R 6 to 19 from
// them, and reads R 20 to 22 on from the file.
constexpr std::size_t kRunStart = 2 * fixture::kImageHeaderSize + 16 + 3 * (16 + 256);
constexpr std::size_t kSectorSize = 16 + 256;

Bytes joinAfterOwnHeaders() {
  Sector lead = fixture::makeSector(9, 9, 9, 1, {});
  lead.dataSize = static_cast<std::uint16_t>(kRunStart - fixture::kImageHeaderSize - 16);
  std::vector<Sector> own = fixture::standardTrack(0, 101, 103);
  own[2].dataSize =
      static_cast<std::uint16_t>(kRunStart + 5 * kSectorSize - (kRunStart - kSectorSize) - 16);
  const Bytes run = stored(fixture::standardTrack(0, 1, 24), 20);
  const std::size_t secondImage = fixture::kImageHeaderSize + 16;
  return fixture::join(
      {imageHeader(secondImage, {{0, fixture::kImageHeaderSize}}), stored({lead}, 20),
       imageHeader(kRunStart + run.size() - secondImage, {{0, fixture::kImageHeaderSize}}),
       stored(own, 20), run});
}

// One image whose tracks lead into like headers, L: twelve in a row, the same
// 16 bytes (C 0 H 0 R 7 N 1, 16 bytes of data), each saying 9 sectors. Its
// tracks start at L 1 (track 0: the walk ends at its ninth header), at L 5
// (track 1: it ends at R 2, its tenth header, behind them), behind nine
// sectors of its own (track 2: its walk is past its ninth header when it
// meets L 1, so L ends none of it) and at L 12 (track 3). Behind L stand R 1
// to 4 saying 10 sectors and a header saying 0. Track 4 meets five like
// headers saying 1 sector, and track 5 three saying 0.
struct LikeLayout {
  std::size_t own, like, rest, ones, zeros, end;
};
constexpr LikeLayout kLike{fixture::kImageHeaderSize,
                           fixture::kImageHeaderSize + 9 * 16,
                           fixture::kImageHeaderSize + 9 * 16 + 12 * 32,
                           fixture::kImageHeaderSize + 9 * 16 + 12 * 32 + 4 * 272 + 16,
                           fixture::kImageHeaderSize + 9 * 16 + 12 * 32 + 4 * 272 + 16 + 5 * 16,
                           fixture::kImageHeaderSize + 9 * 16 + 12 * 32 + 4 * 272 + 16 + 8 * 16};

Bytes likeHeaders() {
  std::vector<Sector> own;
  for (std::uint8_t r = 201; r <= 209; ++r) own.push_back(fixture::makeSector(0, 0, r, 1, {}));
  const Sector like = fixture::makeSector(0, 0, 7, 1, Bytes(16, 0x77));
  const Sector one = fixture::makeSector(0, 0, 8, 1, {});
  const Sector zero = fixture::makeSector(0, 0, 9, 1, {});
  return fixture::join({imageHeader(kLike.end, {{0, kLike.like},
                                                {1, kLike.like + 4 * 32},
                                                {2, kLike.own},
                                                {3, kLike.like + 11 * 32},
                                                {4, kLike.ones},
                                                {5, kLike.zeros}}),
                        stored(own, 0xFFFF), stored(std::vector<Sector>(12, like), 9),
                        stored(fixture::standardTrack(0, 1, 4), 10), stored({zero}, 0),
                        stored(std::vector<Sector>(5, one), 1),
                        stored(std::vector<Sector>(3, zero), 0)});
}

// Track 0 holds 65,535 headers no two alike, as many as a walk reads; with
// them the memory can hold one run more, the first sector of track 1, which
// holds R 1 to 16.
Bytes fullMemory() {
  std::vector<Sector> distinct;
  for (int i = 0; i < DiskImage::kMaxWalkHeaders; ++i) {
    distinct.push_back(fixture::makeSector(static_cast<std::uint8_t>(i / 256),
                                           static_cast<std::uint8_t>(i % 256), 1, 0, {}));
  }
  return Image().track(0, distinct).track(1, fixture::standardTrack(1)).bytes();
}

// One operation of the reader, and what it answers.
struct Op {
  enum class Kind { ids, headers, sector, run };
  Kind kind;
  std::int32_t image, track;
  std::array<int, 4> id{};
  std::int32_t size = 0;
};

struct Answer {
  std::int32_t result;
  Bytes data;
  ReadStop stop;
  bool operator==(const Answer&) const = default;
};

constexpr std::int32_t kMostListed = DiskImage::kMaxWalkHeaders + 1;

Answer make(DiskImage& disk, const Op& op) {
  disk.selectImage(op.image);
  const auto [c, h, r, n] = op.id;
  switch (op.kind) {
    case Op::Kind::ids: {
      Bytes ids(4 * kMostListed, kUntouched);
      const std::int32_t listed = disk.listSectorIds(op.track, ids, 4 * kMostListed);
      ids.resize(static_cast<std::size_t>(listed));
      return {listed, ids, {}};
    }
    case Op::Kind::headers: {
      std::vector<SectorHeader> headers(kMostListed);
      const std::int32_t listed = disk.listSectorHeaders(op.track, headers);
      Bytes bytes;
      for (std::int32_t i = 0; i < listed; ++i) {
        const auto& b = headers[static_cast<std::size_t>(i)].bytes;
        bytes.insert(bytes.end(), b.begin(), b.end());
      }
      return {listed, bytes, {}};
    }
    case Op::Kind::sector: {
      Bytes data(static_cast<std::size_t>(op.size) + 1, kUntouched);
      const std::int32_t result = disk.readSector(op.track, c, h, r, n, data, op.size);
      return {result, data, disk.lastStop()};
    }
    case Op::Kind::run: {
      Bytes data(static_cast<std::size_t>(op.size) + 1, kUntouched);
      const std::int32_t result = disk.readSectors(op.track, c, h, r, n, data, op.size);
      return {result, data, disk.lastStop()};
    }
  }
  return {};
}

// What a reader that remembers nothing answers: a fresh one for each operation.
Answer fresh(const std::filesystem::path& path, const Op& op) {
  const auto disk = std::make_unique<DiskImage>();
  EXPECT_TRUE(disk->open(path.string().c_str()));
  return make(*disk, op);
}

// Every listing of each image's tracks, readSector for the IDs a track holds
// (the first few) and for two it doesn't, and a run from each of them.
std::vector<Op> everyRead(const std::filesystem::path& path, std::span<const std::int32_t> tracks) {
  constexpr std::size_t kIdsRead = 24;
  const auto disk = std::make_unique<DiskImage>();
  EXPECT_TRUE(disk->open(path.string().c_str()));
  std::vector<Op> ops;
  for (std::int32_t k = 0; k < disk->imageCount(); ++k) {
    for (const std::int32_t t : tracks) {
      ops.push_back({Op::Kind::ids, k, t});
      ops.push_back({Op::Kind::headers, k, t});
      const Bytes ids = make(*disk, ops.back()).data;
      std::vector<std::array<int, 4>> wanted{{t / 2, t % 2, 1, 1}, {0, 0, 250, 1}};
      for (std::size_t i = 0; i < ids.size() && wanted.size() < kIdsRead; i += 16) {
        const std::array<int, 4> id{ids[i], ids[i + 1], ids[i + 2], ids[i + 3]};
        if (std::find(wanted.begin(), wanted.end(), id) == wanted.end()) wanted.push_back(id);
      }
      for (const auto& id : wanted) {
        ops.push_back({Op::Kind::sector, k, t, id, 256});
        ops.push_back({Op::Kind::run, k, t, id, 6 * 256 - 10});
      }
    }
  }
  return ops;
}

// The passes that walk ahead for the operations: every track of each image,
// the runs of each image, and each sector read in every image.
void passes(DiskImage& disk, const std::vector<Op>& ops) {
  std::vector<SectorHeader> all(4 * DiskImage::kTrackCount);
  std::array<std::int32_t, DiskImage::kTrackCount> counts{};
  for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
    disk.selectImage(k);
    disk.listSectorHeadersOfEachTrack(all, 4, counts);
    std::vector<RunStart> runs;
    for (const Op& op : ops) {
      if (op.image == k && op.kind == Op::Kind::run)
        runs.push_back({op.track, op.id[0], op.id[1], op.id[2], op.id[3], op.size});
    }
    disk.findRunsTogether(runs);
  }
  for (const Op& op : ops) {
    if (op.kind == Op::Kind::sector)
      disk.findSectorInEachImage(op.track, op.id[0], op.id[1], op.id[2], op.id[3]);
  }
}

}  // namespace memory

TEST_F(SectorAccess, AWalkThatMeetsTheHeadersReadBeforeAfterItsOwnReadsOnFromTheFile) {
  for (const bool firstImageFirst : {true, false}) {
    load(memory::joinAfterOwnHeaders());
    ASSERT_EQ(disk.imageCount(), 2);
    const auto idsOf = [&](std::int32_t image) {
      disk.selectImage(image);
      Bytes ids(4 * 64);
      ids.resize(static_cast<std::size_t>(disk.listSectorIds(0, ids, 4 * 64)));
      return ids;
    };
    Bytes first{9, 9, 9, 1};
    for (std::uint8_t r = 1; r <= 19; ++r) first.insert(first.end(), {0, 0, r, 1});
    Bytes second;
    for (const std::uint8_t r : {101, 102, 103}) second.insert(second.end(), {0, 0, r, 1});
    for (std::uint8_t r = 6; r <= 22; ++r) second.insert(second.end(), {0, 0, r, 1});
    if (firstImageFirst) {
      EXPECT_EQ(idsOf(0), first);
    }
    EXPECT_EQ(idsOf(1), second);
    EXPECT_EQ(idsOf(0), first);
    // More reads after both walks: what the second walk read from the file
    // is R 20 to 22, none of it the first walk's.
    disk.selectImage(1);
    Bytes dest = buffer(256);
    EXPECT_EQ(readSector(0, 0, 0, 22, 1, dest, 256), 256);
    EXPECT_EQ(dest, fixture::sectorData(0, 22));
    EXPECT_EQ(readSector(0, 0, 0, 23, 1, dest, 256), 0);
    EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector);
    disk.selectImage(0);
    EXPECT_EQ(readSector(0, 0, 0, 20, 1, dest, 256), 0);
    EXPECT_EQ(readSector(0, 0, 0, 19, 1, dest, 256), 256);
    EXPECT_EQ(dest, fixture::sectorData(0, 19));
    disk.selectImage(1);
    dest = buffer(5 * 256);
    EXPECT_EQ(disk.readSectors(0, 0, 0, 18, 1, dest, 5 * 256), 5 * 256);
    EXPECT_EQ(dest, fixture::standardRun(0, 18, 5));
  }
}

TEST_F(SectorAccess, LikeHeadersInARowEndEachWalkWhereItsOwnCountSays) {
  const auto like = [](std::size_t times) {
    Bytes ids;
    for (std::size_t i = 0; i < times; ++i) ids.insert(ids.end(), {0, 0, 7, 1});
    return ids;
  };
  Bytes own;
  for (std::uint8_t r = 201; r <= 209; ++r) own.insert(own.end(), {0, 0, r, 1});
  const Bytes rest{0, 0, 1, 1, 0, 0, 2, 1, 0, 0, 3, 1, 0, 0, 4, 1};
  const std::array<Bytes, 6> expected{
      like(9),
      fixture::join({like(8), Bytes(rest.begin(), rest.begin() + 8)}),
      fixture::join({own, like(12), rest}),
      fixture::join({like(1), rest}),
      Bytes{0, 0, 8, 1},
      Bytes{}};
  const auto listTrack = [&](std::int32_t t) {
    Bytes ids(4 * 64);
    ids.resize(static_cast<std::size_t>(disk.listSectorIds(t, ids, 4 * 64)));
    return ids;
  };
  for (const bool backwards : {false, true}) {
    load(memory::likeHeaders());
    for (std::int32_t i = 0; i < 6; ++i) {
      const std::int32_t t = backwards ? 5 - i : i;
      EXPECT_EQ(listTrack(t), expected[static_cast<std::size_t>(t)]) << "track " << t;
    }
    // The second walk over each takes it all from the memory.
    for (std::int32_t t = 0; t < 6; ++t) {
      EXPECT_EQ(listTrack(t), expected[static_cast<std::size_t>(t)]) << "track " << t;
    }
    Bytes dest = buffer(256);
    EXPECT_EQ(readSector(1, 0, 0, 2, 1, dest, 256), 256);
    EXPECT_EQ(readSector(1, 0, 0, 3, 1, dest, 256), 0);
    EXPECT_EQ(readSector(5, 0, 0, 9, 1, dest, 256), 0);
    EXPECT_EQ(disk.lastStop().reason, StopReason::noSuchSector);
  }
}

TEST_F(SectorAccess, EveryReadAnswersAsAReaderThatRemembersNothingInAnyOrder) {
  struct File {
    const char* what;
    Bytes bytes;
    std::vector<std::int32_t> tracks;
  };
  const File files[] = {
      {"join after own headers", memory::joinAfterOwnHeaders(), {0, 1}},
      {"like headers", memory::likeHeaders(), {0, 1, 2, 3, 4, 5, 6}},
      {"two images sharing one run", twoImagesSharingOneRun(), {0, 1}},
      {"every kind of track", one_pass::everyKindOfTrack(), {0, 1}},
      {"interleaved runs", one_pass::interleavedRuns(), {0}},
      {"long sectors", one_pass::longSectors(), {0, 1}},
      {"stops", stops::stopsDisk(), {44, 45, 46, 47, 48, 49, 163}},
      {"a full memory", memory::fullMemory(), {1, 0, 1}},
  };
  for (const File& file : files) {
    dir.write("disk.d88", file.bytes);
    const auto path = dir / "disk.d88";
    const std::vector<memory::Op> ops = memory::everyRead(path, file.tracks);
    std::vector<memory::Answer> answers;
    for (const memory::Op& op : ops) answers.push_back(memory::fresh(path, op));
    std::vector<std::size_t> inOrder(ops.size());
    std::iota(inOrder.begin(), inOrder.end(), std::size_t{0});
    std::vector<std::size_t> backwards(inOrder.rbegin(), inOrder.rend());
    std::vector<std::size_t> shuffled = inOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::pair<const char*, const std::vector<std::size_t>&> orders[] = {
        {"in order", inOrder}, {"backwards", backwards}, {"shuffled", shuffled}};
    for (const bool passesFirst : {false, true}) {
      for (const auto& [how, order] : orders) {
        ASSERT_TRUE(disk.open(path.string().c_str()));
        if (passesFirst) memory::passes(disk, ops);
        for (const std::size_t i : order) {
          const memory::Op& op = ops[i];
          ASSERT_EQ(memory::make(disk, op), answers[i])
              << file.what << ", " << how << (passesFirst ? " after the passes" : "") << ": image "
              << op.image << ", track " << op.track << ", operation " << static_cast<int>(op.kind)
              << ", R " << op.id[2];
        }
      }
    }
  }
}

// ---- listSectorRuns, readData and walkEveryTrack ----

// The runs, sector by sector, are the walk's headers; each sector's data
// stands where its run says, and like sectors in a row are one run, however
// the walk came to them (alone, or after a pass over every track).
TEST_F(SectorAccess, ListSectorRunsGivesTheWalkAsRunsOfLikeSectorsAndWhereTheirDataLies) {
  auto like = std::vector<Sector>(5, fixture::makeSector(0, 0, 1, 1, fixture::sectorData(0, 1)));
  like.push_back(fixture::makeSector(0, 0, 2, 1, fixture::sectorData(0, 2)));
  like.push_back(like.front());
  // A row of like sectors longer than the read window, which a walk meets in pieces.
  const std::vector<Sector> longRow(3000, fixture::makeSector(0, 0, 3, 0, Bytes(16, 0x5C)));
  const Bytes files[] = {one_pass::everyKindOfTrack(), one_pass::interleavedRuns(),
                         one_pass::longSectors(), stops::stopsDisk(),
                         Image().track(0, like).track(1, endlessTrack()).track(2, longRow).bytes()};
  for (const Bytes& bytes : files) {
    for (const bool passFirst : {false, true}) {
      load(bytes);
      for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
        disk.selectImage(k);
        if (passFirst && k == 0) disk.walkEveryTrack();
        for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
          // The runs first: without the pass, their walk is the first over the track.
          std::vector<SectorRun> runs(DiskImage::kMaxWalkHeaders);
          runs.resize(static_cast<std::size_t>(disk.listSectorRuns(t, runs)));
          std::vector<SectorHeader> headers(DiskImage::kMaxWalkHeaders);
          headers.resize(static_cast<std::size_t>(disk.listSectorHeaders(t, headers)));
          std::size_t i = 0;
          for (std::size_t run = 0; run < runs.size(); ++run) {
            const SectorRun& r = runs[run];
            ASSERT_GT(r.count, 0);
            if (run > 0) {
              const SectorRun& before = runs[run - 1];
              EXPECT_FALSE(before.header.bytes == r.header.bytes &&
                           before.dataOf(before.count) == r.dataPosition)
                  << "like sectors in a row split at run " << run << " of track " << t;
            }
            for (std::int32_t s = 0; s < r.count; ++s, ++i) {
              ASSERT_LT(i, headers.size());
              ASSERT_EQ(r.header.bytes, headers[i].bytes) << "track " << t << " sector " << i;
              // The data of the first few and the last of a long run tell its places.
              if (s > 2 && s + 1 < r.count) continue;
              const auto at = static_cast<std::size_t>(r.dataOf(s));
              ASSERT_EQ(Bytes(at - fixture::kSectorHeaderSize + bytes.begin(), at + bytes.begin()),
                        Bytes(r.header.bytes.begin(), r.header.bytes.end()))
                  << "the header stands right before the data, track " << t;
              Bytes data(r.header.dataSize(), kUntouched);
              const std::size_t held = std::min<std::size_t>(data.size(), bytes.size() - at);
              ASSERT_EQ(disk.readData(r.dataOf(s), data), held);
              EXPECT_EQ(slice(data, 0, held), slice(bytes, at, held));
            }
          }
          EXPECT_EQ(i, headers.size()) << "track " << t;
        }
      }
    }
  }
  load(Image().track(0, like));
  std::vector<SectorRun> room(2);
  EXPECT_EQ(disk.listSectorRuns(0, room), 2);
  EXPECT_EQ(room[0].count, 5);
  EXPECT_EQ(disk.listSectorRuns(0, {}), 0);
  EXPECT_EQ(disk.listSectorRuns(7, room), 0);
}

TEST_F(SectorAccess, ReadDataGivesTheFilesBytesUpToItsEnd) {
  const Bytes bytes = Image().track(0, fixture::standardTrack(0, 1, 2)).bytes();
  load(bytes);
  struct Case {
    std::int64_t position;
    std::size_t size, delivered;
  };
  for (const Case& c :
       {Case{0, 16, 16}, Case{700, 100, 100}, Case{std::int64_t(bytes.size()) - 5, 10, 5},
        Case{std::int64_t(bytes.size()), 10, 0}, Case{-1, 10, 0}, Case{0x80000000LL, 10, 0},
        Case{0, 0, 0}}) {
    Bytes dest = buffer(c.size);
    ASSERT_EQ(disk.readData(c.position, dest), c.delivered) << c.position;
    if (c.delivered > 0) {
      EXPECT_EQ(slice(dest, 0, c.delivered),
                slice(bytes, static_cast<std::size_t>(c.position), c.delivered));
    }
  }
  disk.close();
  Bytes dest = buffer(4);
  EXPECT_EQ(disk.readData(0, dest), 0u);
}

// The pass walks every track of every image: afterwards every walk takes its
// headers from it, until the file is opened again. The headers are changed
// on disk after the pass; the walks still see the ones the pass read.
TEST_F(SectorAccess, AfterWalkingEveryTrackEveryWalkTakesTheHeadersThatPassRead) {
  // More headers than the memory's first slots hold, so that they double
  // while the pass goes on; the file's last header is a track of its own, so
  // that a walk starts at the farthest header the memory holds.
  std::vector<Sector> lastHeader{fixture::standardTrack(163)[0]};
  lastHeader[0].sectorCount = 16;
  const Bytes bytes =
      fixture::join({Image().standardTracks(0, 160).track(163, fixture::standardTrack(163)).bytes(),
                     Image().standardTracks(5, 6, 1).track(163, lastHeader).bytes()});
  load(bytes);
  const auto listed = [&] {
    std::vector<std::vector<std::uint8_t>> ids;
    for (std::int32_t k = 0; k < disk.imageCount(); ++k) {
      disk.selectImage(k);
      for (std::int32_t t = 0; t < DiskImage::kTrackCount; ++t) {
        std::vector<std::uint8_t> track(4 * 16);
        track.resize(static_cast<std::size_t>(
            disk.listSectorIds(t, track, static_cast<std::int32_t>(track.size()))));
        ids.push_back(track);
      }
    }
    return ids;
  };
  const auto before = listed();
  Bytes renumbered = bytes;
  for (std::size_t at = 0; at + fixture::kSectorHeaderSize <= renumbered.size(); ++at) {
    // Every sector header: where a C, H, R, N of a standard track stands with N 1.
    if (renumbered[at + 3] == 1 && renumbered[at + 2] >= 1 && renumbered[at + 2] <= 16 &&
        renumbered[at + 4] == 16 && renumbered[at + 14] == 0 && renumbered[at + 15] == 1) {
      renumbered[at + 2] = static_cast<std::uint8_t>(renumbered[at + 2] + 100);
    }
  }
  load(bytes);
  disk.walkEveryTrack();
  dir.write("disk.d88", renumbered);
  EXPECT_EQ(listed(), before);
  load(renumbered);
  EXPECT_NE(listed(), before);
}
