// Opening D88 files, listing their images, selecting and closing.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "diskimage/diskimage.h"
#include "tests/fixture/d88_builder.h"
#include "tests/support/workspace.h"

namespace {

using fixture::Bytes;
using fixture::Image;

// Each test gets a fresh workspace directory and an unopened reader. Helpers open files through
// that same reader, so a second open in one test replaces the first file.
class ImageListing : public ::testing::Test {
 protected:
  // Writes the bytes as a D88 file and opens it.
  bool openBytes(const Bytes& bytes, const std::string& name = "disk.d88") {
    // The bytes are written before open runs, so open reads them. Writing the same name again
    // overwrites the earlier file, which later tests rely on to reopen changed bytes.
    dir.write(name, bytes);
    return disk.open((dir / name).string().c_str());
  }

  // True when sector R 1 of track 0 of the selected image can be read.
  bool canReadTrackZero() {
    // Asks for C 0 H 0 R 1 N 1 on track 0 of the selected image. Any positive count counts as
    // readable, so a short read still passes.
    std::array<std::uint8_t, 256> buffer{};
    return disk.readSector(0, 0, 0, 1, 1, buffer, 256) > 0;
  }

  void expectNoSelection() {
    // With nothing selected, each image getter answers -1 and the name reads as empty. This is
    // checked both before any selection and after one has been dropped.
    EXPECT_EQ(disk.currentImage(), -1);
    EXPECT_EQ(disk.mediaType(), -1);
    EXPECT_EQ(disk.writeProtect(), -1);
    EXPECT_STREQ(disk.diskName(), "");
  }

  rip_test::Workspace dir;
  DiskImage disk;
};

Image named(const std::string& name) {
  // Every image built here has a standard track 0, so canReadTrackZero succeeds once the image is
  // selected.
  return Image().name(name).track(0, fixture::standardTrack(0));
}

TEST_F(ImageListing, FreshReaderHasNothingOpenOrSelected) {
  // A reader that has never opened anything lists no images and refuses index 0.
  EXPECT_EQ(disk.imageCount(), 0);
  expectNoSelection();
  EXPECT_FALSE(disk.selectImage(0));
}

TEST_F(ImageListing, OpenFailsForAMissingFileOrAFolder) {
  EXPECT_FALSE(disk.open((dir / "missing.d88").string().c_str()));
  // A directory named like a D88 file fails to open, just as a missing path does, and the image
  // count stays 0.
  std::filesystem::create_directory(dir / "folder.d88");
  EXPECT_FALSE(disk.open((dir / "folder.d88").string().c_str()));
  EXPECT_EQ(disk.imageCount(), 0);
  EXPECT_FALSE(disk.selectImage(0));
}

TEST_F(ImageListing, FileWithoutAWholeHeaderHoldsNoImage) {
  const Bytes header = named("X").bytes();
  // Lengths 0, 1 and one byte short of an image header still open successfully but list nothing.
  // Only a whole header makes an image.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, fixture::kImageHeaderSize - 1}) {
    ASSERT_TRUE(openBytes(fixture::firstBytes(header, size))) << size;
    EXPECT_EQ(disk.imageCount(), 0) << size;
    EXPECT_FALSE(disk.selectImage(0)) << size;
  }
}

TEST_F(ImageListing, OneImageFillingTheFile) {
  const Bytes bytes = named("ONLY").media(0x10).bytes();
  ASSERT_TRUE(openBytes(bytes));
  EXPECT_EQ(disk.imageCount(), 1);
  // imageSize stays 0 until an image is selected, then gives that image's byte length.
  EXPECT_EQ(disk.imageSize(), 0);
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_EQ(disk.imageSize(), static_cast<std::int32_t>(bytes.size()));
  EXPECT_EQ(disk.currentImage(), 0);
  EXPECT_EQ(disk.mediaType(), 0x10);
  EXPECT_STREQ(disk.diskName(), "ONLY");
  EXPECT_TRUE(canReadTrackZero());
}

TEST_F(ImageListing, NextImageStartsWhereTheDiskSizeSays) {
  // The first image claims 100 bytes more than it holds; the second starts there.
  const Bytes first = named("FIRST").bytes();
  const Bytes firstClaimingMore =
      named("FIRST").diskSize(static_cast<std::uint32_t>(first.size() + 100)).bytes();
  ASSERT_TRUE(
      openBytes(fixture::join({firstClaimingMore, Bytes(100, 0xEE), named("SECOND").bytes()})));
  // The listing jumps by image 0's claimed size, past the 100 filler bytes of 0xEE, and does not
  // use where image 0's data really ends.
  EXPECT_EQ(disk.imageCount(), 2);
  ASSERT_TRUE(disk.selectImage(1));
  EXPECT_STREQ(disk.diskName(), "SECOND");
  EXPECT_TRUE(canReadTrackZero());
}

TEST_F(ImageListing, TrailingBytesCountAsAnImageOnlyWhenAWholeHeaderFits) {
  const Bytes image = named("A").bytes();
  const Bytes trailing = Image().name("TAIL").bytes();
  // A second header with no tracks is still listed as an image when all of its bytes are present.
  // One byte short drops it.
  ASSERT_TRUE(openBytes(fixture::join({image, trailing})));
  EXPECT_EQ(disk.imageCount(), 2);
  ASSERT_TRUE(
      openBytes(fixture::join({image, fixture::firstBytes(trailing, trailing.size() - 1)})));
  EXPECT_EQ(disk.imageCount(), 1);
}

TEST_F(ImageListing, DiskSizeZeroListsTheSameHeaderUpToTheLimit) {
  ASSERT_TRUE(openBytes(fixture::join({named("A").bytes(), named("LOOP").diskSize(0).bytes()})));
  // A disk size of 0 sends the next start back to the same offset. The header at that offset then
  // repeats until kMaxImages, and every index from 1 upward names LOOP.
  EXPECT_EQ(disk.imageCount(), DiskImage::kMaxImages);
  for (std::int32_t k = 1; k < DiskImage::kMaxImages; ++k) {
    ASSERT_TRUE(disk.selectImage(k));
    EXPECT_STREQ(disk.diskName(), "LOOP") << k;
  }
}

TEST_F(ImageListing, DiskSizeBelowTheHeaderReadsTheNextHeaderFromInsideIt) {
  // Image 1 starts 16 bytes in: its media byte is byte 0x2B of image 0, the
  // top byte of image 0's track offset 2; its disk size is image 0's track
  // offset 3, which points past the end of the file.
  const Bytes bytes = fixture::join(
      {Image().diskSize(16).trackOffset(2, 0xAB000000).trackOffset(3, 5000).bytes(), Bytes(16, 0)});
  ASSERT_TRUE(openBytes(bytes));
  // Image 1 is still listed, but its disk size of 5000 reaches past the file, so the listing stops
  // after it.
  EXPECT_EQ(disk.imageCount(), 2);
  ASSERT_TRUE(disk.selectImage(1));
  EXPECT_EQ(disk.mediaType(), 0xAB);
}

TEST_F(ImageListing, ListingEndsAtAnImageReachingPastTheFile) {
  ASSERT_TRUE(openBytes(fixture::join({named("A").diskSize(1 << 20).bytes(), named("B").bytes()})));
  // Image A's 1 MiB size reaches past the file, so A is listed and B is never reached.
  EXPECT_EQ(disk.imageCount(), 1);
}

TEST_F(ImageListing, NoMoreThan64ImagesAreListed) {
  Bytes bytes;
  for (int k = 0; k < 65; ++k)
    bytes = fixture::join({bytes, named("IMAGE" + std::to_string(k)).bytes()});
  ASSERT_TRUE(openBytes(bytes));
  // 65 images are written but only 64 are listed. Index 63 is the 64th image and index 64 is
  // refused.
  EXPECT_EQ(disk.imageCount(), 64);
  ASSERT_TRUE(disk.selectImage(63));
  EXPECT_STREQ(disk.diskName(), "IMAGE63");
  EXPECT_FALSE(disk.selectImage(64));
}

TEST_F(ImageListing, DiskSizesOf2GiBOrMoreEndTheListing) {
  // A size with the top bit set ends the listing as a negative value. 0x7FFFFFFF ends it because
  // it reaches past the file.
  for (std::uint32_t size : {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu}) {
    ASSERT_TRUE(openBytes(fixture::join({named("A").diskSize(size).bytes(), named("B").bytes()})));
    EXPECT_EQ(disk.imageCount(), 1) << size;
  }
}

TEST_F(ImageListing, NegativeDiskSizeStepsBackWithinTheFile) {
  // The second image points back at the first: the two alternate to the limit.
  const Bytes first = named("A").bytes();
  // This is the two's complement of A's length. Read as a signed 32-bit size it is -first.size(),
  // so B steps back to offset 0. A and B then alternate, giving A at even indices and B at odd
  // ones up to 63.
  const auto back = static_cast<std::uint32_t>(-static_cast<std::int64_t>(first.size()));
  ASSERT_TRUE(openBytes(fixture::join({first, named("B").diskSize(back).bytes()})));
  EXPECT_EQ(disk.imageCount(), 64);
  ASSERT_TRUE(disk.selectImage(62));
  EXPECT_STREQ(disk.diskName(), "A");
  ASSERT_TRUE(disk.selectImage(63));
  EXPECT_STREQ(disk.diskName(), "B");
}

TEST_F(ImageListing, SelectingOutOfRangeForgetsTheSelection) {
  ASSERT_TRUE(openBytes(fixture::join({named("A").bytes(), named("B").bytes()})));
  // These are all out of range for a two-image file, including the int32 extremes. Each refusal
  // drops the selection made just before it instead of keeping it.
  for (std::int32_t k : {-1, 2, INT32_MIN, INT32_MAX}) {
    ASSERT_TRUE(disk.selectImage(0));
    EXPECT_FALSE(disk.selectImage(k)) << k;
    expectNoSelection();
    EXPECT_EQ(disk.imageSize(), 0);
    EXPECT_FALSE(canReadTrackZero()) << k;
  }
}

TEST_F(ImageListing, SelectingIsRefusedWithoutAnOpenFile) {
  EXPECT_FALSE(disk.open((dir / "missing.d88").string().c_str()));
  EXPECT_FALSE(disk.selectImage(0));
  ASSERT_TRUE(openBytes(named("A").bytes()));
  // close succeeds on an open file, and selecting afterwards is refused.
  ASSERT_TRUE(disk.close());
  EXPECT_FALSE(disk.selectImage(0));
  expectNoSelection();
}

TEST_F(ImageListing, NameIsTheHeaderNameUpToItsFirstZeroByte) {
  ASSERT_TRUE(openBytes(Image().name("0123456789ABCDEF").bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_STREQ(disk.diskName(), "0123456789ABCDEF");

  Bytes bytes = Image().name("0123456789ABCDEF").bytes();
  // A zero at byte 5 of the header cuts the name to five characters, which shows the name field
  // starts at the header's first byte.
  bytes[5] = 0;
  ASSERT_TRUE(openBytes(bytes));
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_STREQ(disk.diskName(), "01234");
}

TEST_F(ImageListing, NameBytesAreKeptUnconverted) {
  // High bytes come back exactly as stored, with no character conversion.
  ASSERT_TRUE(openBytes(Image().name("\xB7\xAC\xDD\xCD\xDF\xB0\xDD").bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_STREQ(disk.diskName(), "\xB7\xAC\xDD\xCD\xDF\xB0\xDD");
}

TEST_F(ImageListing, MediaTypeIsAnUnsignedByte) {
  ASSERT_TRUE(openBytes(Image().media(0xFF).bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  // 0xFF is read as 255, not -1, so -1 stays reserved for "nothing selected".
  EXPECT_EQ(disk.mediaType(), 255);
}

TEST_F(ImageListing, EachSelectionReplacesTheOneBefore) {
  Image second = Image().name("SECOND").media(0x20).track(1, fixture::standardTrack(1));
  ASSERT_TRUE(openBytes(fixture::join({named("FIRST").media(0x10).bytes(), second.bytes()})));
  ASSERT_TRUE(disk.selectImage(0));
  ASSERT_TRUE(disk.selectImage(1));
  EXPECT_EQ(disk.currentImage(), 1);
  EXPECT_EQ(disk.mediaType(), 0x20);
  EXPECT_STREQ(disk.diskName(), "SECOND");
  // The second image stores only track 1. Track 0 failing shows that the first image's track table
  // does not linger after switching.
  EXPECT_FALSE(canReadTrackZero());
  std::array<std::uint8_t, 256> buffer{};
  EXPECT_EQ(disk.readSector(1, 0, 1, 1, 1, buffer, 256), 256);
}

TEST_F(ImageListing, SelectionIsRefusedWhenTheHeaderIsNoLongerThere) {
  // Image 1 lies well past what a stream might still hold buffered.
  const Bytes first =
      named("A").track(1, fixture::standardTrack(1)).track(2, fixture::standardTrack(2)).bytes();
  ASSERT_TRUE(openBytes(fixture::join({first, named("B").bytes()})));
  ASSERT_EQ(disk.imageCount(), 2);
  // The file is cut 100 bytes past image 0 after listing. Image 1's header is then gone, and the
  // refusal shows that selecting reads the header from the file again.
  std::filesystem::resize_file(dir / "disk.d88", first.size() + 100);
  EXPECT_FALSE(disk.selectImage(1));
  expectNoSelection();
}

TEST_F(ImageListing, OpeningAgainForgetsTheFormerFile) {
  ASSERT_TRUE(openBytes(named("A").bytes(), "a.d88"));
  ASSERT_TRUE(disk.selectImage(0));
  // Image() has no tracks, so the new file's images cannot serve track 0. This also shows nothing
  // of a.d88 carries over.
  ASSERT_TRUE(openBytes(fixture::join({Image().bytes(), Image().bytes()}), "b.d88"));
  EXPECT_EQ(disk.imageCount(), 2);
  expectNoSelection();
  EXPECT_FALSE(canReadTrackZero());
}

TEST_F(ImageListing, CloseForgetsTheFileAndTheSelection) {
  ASSERT_TRUE(openBytes(named("A").bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_TRUE(disk.close());
  EXPECT_EQ(disk.imageCount(), 0);
  expectNoSelection();
  EXPECT_FALSE(canReadTrackZero());
  // Nothing of the former image's track table survives into the next file.
  ASSERT_TRUE(openBytes(Image().bytes(), "other.d88"));
  EXPECT_FALSE(canReadTrackZero());
}

TEST_F(ImageListing, OpenWithoutANameOnlyCloses) {
  ASSERT_TRUE(openBytes(named("A").bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  // A null name gives true and acts as close, leaving no images and no selection.
  EXPECT_TRUE(disk.open(nullptr));
  EXPECT_EQ(disk.imageCount(), 0);
  expectNoSelection();
  EXPECT_FALSE(disk.selectImage(0));
}

TEST_F(ImageListing, WriteProtectionAndTrackTableEntriesAreGivenAsStored) {
  ASSERT_TRUE(openBytes(named("P").writeProtect(0x10).trackOffset(5, 0xFFFFFFF0).bytes()));
  ASSERT_TRUE(disk.selectImage(0));
  EXPECT_EQ(disk.writeProtect(), 0x10);
  // Track 0's data follows the header directly, so its entry equals the header size.
  EXPECT_EQ(disk.trackTableEntry(0), static_cast<std::int32_t>(fixture::kImageHeaderSize));
  EXPECT_EQ(disk.trackTableEntry(1), 0);
  // Entries are stored 32-bit values read as signed, so 0xFFFFFFF0 comes back as -16. Indexes -1
  // and 164 fall outside the table and give 0.
  EXPECT_EQ(disk.trackTableEntry(5), -16);
  EXPECT_EQ(disk.trackTableEntry(-1), 0);
  EXPECT_EQ(disk.trackTableEntry(164), 0);
}

TEST_F(ImageListing, ImageStartsAndTheFileSize) {
  const Bytes first = named("A").bytes();
  const Bytes bytes = fixture::join({first, named("B").bytes(), Bytes(10, 0)});
  EXPECT_EQ(disk.fileSize(), -1);
  ASSERT_TRUE(openBytes(bytes));
  EXPECT_EQ(disk.fileSize(), static_cast<std::int64_t>(bytes.size()));
  // imageStart gives each listed image's byte offset. Index 2 is -1 because the 10 trailing bytes
  // are too few for a header.
  EXPECT_EQ(disk.imageStart(0), 0);
  EXPECT_EQ(disk.imageStart(1), static_cast<std::int64_t>(first.size()));
  EXPECT_EQ(disk.imageStart(2), -1);
  EXPECT_EQ(disk.imageStart(-1), -1);
  disk.close();
  // After close, both fileSize and imageStart fall back to -1, as they were before any open.
  EXPECT_EQ(disk.fileSize(), -1);
  EXPECT_EQ(disk.imageStart(0), -1);
}

}  // namespace
