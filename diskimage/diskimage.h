// Reader for D88 floppy disk image files.
//
// A D88 file holds one or more disk images back to back. `DiskImage` lists the
// images of one file, loads the header of the selected one and reads its
// sectors by ID. It only reads, prints nothing, allocates nothing and reports
// every failure through its results; lastStop() tells where and why a read
// delivered less than it was asked for.
//
// A track is a chain of sectors, each a 16-byte header followed by its data.
// Every sector operation is a walk: it reads the headers from the track's
// start, each behind the data of the one before, until the track ends, and
// never more than 65,535 of them. Two things keep walks cheap on any file:
//
// - The window: the file is read 16 KiB at a time into the object, so that
//   stepping from header to header costs no system call.
// - The memory of headers: every header a walk reads is kept, by its
//   position in the file, in one memory that serves every later walk, of any
//   image or track. A walk takes from it each header it holds and reads from
//   the file only what it lacks, so no header is read twice while the file is
//   open. Like headers in a row (the same 16 bytes, each behind the data of
//   the one before) are held once, with their number. The memory holds 65,536
//   such runs, one more than the longest walk has headers, so that any one
//   walk fits in it whole; once it is full, walks read on from the file.
//
// Walks that lead far into the file, one for each image or track, can go
// through it side by side in one pass (findSectorInEachImage,
// findRunsTogether, listSectorHeadersOfEachTrack): each refill of the window
// then serves them all, and the memory keeps what they read for the reads
// that follow. A pass changes no result, only how often the file is read.
//
// Headers are taken as unchanging while the file is open. Sector data comes
// from the window where it holds the bytes, and is read from the file where
// it doesn't: within one selection an operation may be served bytes read
// earlier by it. A new selection drops the window, so that it reads the data
// the file holds then; operations may come in any order. The object is about
// 2.4 MB, of which construction sets a few hundred bytes and walks write what
// they use: keep it in static storage or on the heap.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

// Little-endian numbers, assembled byte by byte whatever the host's byte
// order; inline, as every step of a walk reads two.
inline std::int32_t readLe32(std::span<const std::uint8_t, 4> bytes) {
  const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                              std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(value);
}
inline std::uint16_t readLe16(std::span<const std::uint8_t, 2> bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}
inline void writeLe32(std::span<std::uint8_t, 4> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void writeLe16(std::span<std::uint8_t, 2> bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

// Image header, at the start of every image (all numbers little-endian):
//   0x00  16 bytes   name, a zero byte ends it early
//   0x10  10 bytes   not interpreted
//   0x1A  u8         write protection: 0x00 none, 0x10 protected
//   0x1B  u8         media type: 0x00 2D, 0x10 2DD, 0x20 2HD, 0x30 1D, 0x40 1DD
//   0x1C  u32        disk size: the whole image, this header included
//   0x20  164 x u32  track offsets from the image's first byte; 0 = no track
// Some writers make a table of only 160 entries: the first track then starts
// at 0x2A0, and what entries 160 to 163 would be is its first sector header.
struct ImageHeader {
  static constexpr std::size_t kSize = 0x2B0;
  static constexpr std::size_t kNameOffset = 0x00;
  static constexpr std::size_t kNameLength = 16;
  static constexpr std::size_t kWriteProtectOffset = 0x1A;
  static constexpr std::size_t kMediaTypeOffset = 0x1B;
  static constexpr std::size_t kDiskSizeOffset = 0x1C;
  static constexpr std::size_t kTrackTableOffset = 0x20;
  static constexpr std::int32_t kTrackCount = 164;
  static constexpr std::int32_t kShortTableLength = 160;
  static constexpr std::int32_t kShortTableEnd = 0x2A0;
  static constexpr std::uint8_t kMedia2D = 0x00, kMedia2DD = 0x10, kMedia2HD = 0x20,
                                kMedia1D = 0x30, kMedia1DD = 0x40;

  std::array<std::uint8_t, kSize> bytes{};

  std::uint8_t writeProtect() const { return bytes[kWriteProtectOffset]; }
  std::uint8_t mediaType() const { return bytes[kMediaTypeOffset]; }
  std::int32_t diskSize() const;
  std::int32_t trackOffset(std::int32_t track) const;
};
static_assert(ImageHeader::kTrackTableOffset + 4 * ImageHeader::kTrackCount == ImageHeader::kSize);
static_assert(ImageHeader::kTrackTableOffset + 4 * ImageHeader::kShortTableLength ==
              ImageHeader::kShortTableEnd);

// Sector header, in front of every sector's data:
//   0  u8  C    1  u8  H    2  u8  R    3  u8  N (the sector holds 128 << N bytes;
//                                                 23 is the largest N whose length
//                                                 is a positive 32-bit number)
//   4  u16 sector count of the track
//   6  u8  density: 0x00 double, 0x40 single
//   7  u8  deleted-data mark: 0x10 when the sector holds deleted data
//   8  u8  status the controller reported on reading it (below)
//   9  5 bytes, not interpreted
//   14 u16 data size: the data bytes that follow this header
//
// The status is the PC-98 disk BIOS's, as the dumping machine's controller
// reported it:
//   0x00  normal                                     good
//   0x10  normal, the sector holds a deleted-data    good
//         mark (control mark)
//   0xA0  CRC error in the ID field                  doubtful
//   0xB0  CRC error in the data field                doubtful
//   0xC0  no data (sector not found)                 unusable
//   0xE0  no ID address mark                         unusable
//   0xF0  no data address mark                       unusable
//   any other                                        unusable: another controller error
enum class ReadQuality : std::uint8_t { good, doubtful, unusable };

struct SectorHeader {
  static constexpr std::size_t kSize = 16;
  static constexpr std::int32_t kMaxSizeCode = 23;
  static constexpr std::uint8_t kSingleDensity = 0x40;
  static constexpr std::size_t kSectorCountOffset = 4;
  static constexpr std::size_t kDensityOffset = 6;
  static constexpr std::size_t kDeletedMarkOffset = 7;
  static constexpr std::size_t kStatusOffset = 8;
  static constexpr std::size_t kDataSizeOffset = 14;

  // Left as it is by default construction, so that room for many headers
  // costs nothing until a walk writes it; SectorHeader{} is all zeros.
  std::array<std::uint8_t, kSize> bytes;

  std::uint8_t c() const { return bytes[0]; }
  std::uint8_t h() const { return bytes[1]; }
  std::uint8_t r() const { return bytes[2]; }
  std::uint8_t n() const { return bytes[3]; }
  std::uint16_t sectorCount() const {
    return readLe16(std::span(bytes).subspan<kSectorCountOffset, 2>());
  }
  std::uint8_t density() const { return bytes[kDensityOffset]; }
  std::uint8_t deletedMark() const { return bytes[kDeletedMarkOffset]; }
  std::uint8_t status() const { return bytes[kStatusOffset]; }
  std::uint16_t dataSize() const {
    return readLe16(std::span(bytes).subspan<kDataSizeOffset, 2>());
  }

  static constexpr std::uint8_t kStatusNormal = 0x00, kStatusDeletedMark = 0x10,
                                kStatusIdCrc = 0xA0, kStatusDataCrc = 0xB0, kStatusNoData = 0xC0,
                                kStatusNoIdMark = 0xE0, kStatusNoDataMark = 0xF0;
  static constexpr ReadQuality readQuality(std::uint8_t status) {
    switch (status) {
      case kStatusNormal:
      case kStatusDeletedMark:
        return ReadQuality::good;
      case kStatusIdCrc:
      case kStatusDataCrc:
        return ReadQuality::doubtful;
      default:
        return ReadQuality::unusable;
    }
  }
  // The status in the controller's words: "CRC error in the data field".
  static constexpr const char* statusMeaning(std::uint8_t status) {
    switch (status) {
      case kStatusNormal:
        return "normal";
      case kStatusDeletedMark:
        return "normal, deleted-data mark";
      case kStatusIdCrc:
        return "CRC error in the ID field";
      case kStatusDataCrc:
        return "CRC error in the data field";
      case kStatusNoData:
        return "no data, sector not found";
      case kStatusNoIdMark:
        return "no ID address mark";
      case kStatusNoDataMark:
        return "no data address mark";
      default:
        return "controller error";
    }
  }
  bool readGood() const { return readQuality(status()) == ReadQuality::good; }
};

// A sector's place in a run of sectors: its track index and the C, H and R
// of its ID.
struct RunPosition {
  std::int32_t track, c, h, r;
  bool operator==(const RunPosition&) const = default;
};

// Like sectors in a row, as a walk over a track meets them: `count` sectors
// with the same 16-byte header, the first one's data at dataPosition, each
// next one's header right behind the data of the one before. Left as it is
// by default construction, as SectorHeader is: room for many costs nothing
// until a walk writes it.
struct SectorRun {
  SectorHeader header;
  std::int64_t dataPosition;
  std::int32_t count;
  std::int64_t stride() const { return std::int64_t{SectorHeader::kSize} + header.dataSize(); }
  // Where the data of the i-th sector of the run starts.
  std::int64_t dataOf(std::int32_t i) const { return dataPosition + i * stride(); }
};

// Why the last sector operation delivered less than it was asked for.
enum class StopReason : std::uint8_t {
  none,               // it delivered all it was asked for
  noImage,            // no image is selected
  trackOutsideTable,  // the track index is outside 0 to 163
  trackAbsent,        // the track table has no offset for the track
  trackBeyondImage,   // the track's offset lies beyond the image's size
  trackPastFileEnd,   // the track starts at or past the end of the file
  noSuchSector,       // no sector of the track has the ID
  sizeCode,           // a run can't step by sectors of this size code
  shortData,          // the sector's stored data is shorter than asked
  fileEnds,           // the file ends inside the sector's data
  readError,          // the file could not be read
};

// The start of a run of sectors, as readSectors takes it.
struct RunStart {
  std::int32_t track, c, h, r, n, total;
};

// Where and why the last sector operation stopped. For a run, `at` is the
// sector after the whole ones it delivered.
struct ReadStop {
  StopReason reason = StopReason::none;
  RunPosition at{};
  std::int32_t n = 0;
  std::int32_t wanted = 0;     // bytes asked of that sector
  std::int32_t delivered = 0;  // of them, the bytes the file gave
  std::int32_t dataSize = 0;   // the sector's stored data size, where it was found
  std::int64_t position = -1;  // where its track, or once found its data, starts in the file
  bool operator==(const ReadStop&) const = default;
};

// The differential fuzz target builds the reader with a tiny read window and
// memory, so that small inputs cross the window's edges and fill the memory.
#ifndef RIP_READ_WINDOW
#define RIP_READ_WINDOW 16384
#endif
#ifndef RIP_MEMORY_RUNS
#define RIP_MEMORY_RUNS 65536
#endif

// The memory of the headers walks have read, by their position in the file.
// A run is `count` like headers in a row: the same 16 bytes, each right behind
// the data of the one before, the first at `position`. Runs are found by a
// hash of their position, in at least twice as many slots as runs, so that a
// lookup mostly finds its slot at once; the slots in use grow with the runs,
// from 4,096 (a quarter of them in a small memory) to all of them, so that a
// small file's walks touch little of the memory. The runs a walk adds stand
// one after another, so that a walk over headers held before mostly finds the
// next run beside the last one. Nothing is set on construction but the count
// of runs and the size of the slots: the runs, the slots and the bits that
// say which slots are taken are read only where they were written.
class HeaderMemory {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::uint32_t kRuns = RIP_MEMORY_RUNS;
  // A walk takes no more headers than this: neither does a run.
  static constexpr std::int32_t kMostLike = 0xFFFF;
  static_assert(kRuns >= 8 && (kRuns & (kRuns - 1)) == 0, "the slots are a power of two");

  struct Run {
    std::uint32_t position;  // a header read lies within 0 to 2^31 - 1
    std::uint32_t end;       // where the header behind the last one stands
    std::uint16_t count;
    SectorHeader header;
  };

  HeaderMemory() { clearSlots(); }
  HeaderMemory(const HeaderMemory&) = delete;
  HeaderMemory& operator=(const HeaderMemory&) = delete;

  void forget() {
    used = 0;
    farthestStart = -1;
    slotBits = kFirstSlotBits;
    clearSlots();
  }
  const Run& operator[](std::uint32_t run) const { return runs[run]; }
  // The run that starts at the position, or kNone. `after` is the run the
  // walk's header before came from: the run added after it is tried first.
  std::uint32_t find(std::int64_t position, std::uint32_t after) const {
    if (after != kNone && after + 1 < used && runs[after + 1].position == position)
      return after + 1;
    // A walk into new ground would look for every header in vain.
    if (position > farthestStart) return kNone;
    for (std::uint32_t slot = home(position); taken(slot); slot = next(slot)) {
      if (runs[slots[slot]].position == position) return slots[slot];
    }
    return kNone;
  }
  // How many more like headers the run can count where the position and the
  // header follow it: 0 unless the header is like the run's and stands right
  // behind them.
  std::int32_t roomBehind(std::uint32_t run, std::int64_t position,
                          const SectorHeader& header) const {
    if (run == kNone || runs[run].end != position || runs[run].header.bytes != header.bytes)
      return 0;
    return kMostLike - runs[run].count;
  }
  void grow(std::uint32_t run, std::int32_t like) {
    Run& r = runs[run];
    r.count = static_cast<std::uint16_t>(r.count + like);
    r.end += static_cast<std::uint32_t>(like) * (SectorHeader::kSize + r.header.dataSize());
  }
  // Keeps `like` like headers the memory does not hold, the first at the
  // position, as a run of their own; kNone when the memory is full.
  std::uint32_t add(std::int64_t position, const SectorHeader& header, std::int32_t like) {
    if (used == kRuns) return kNone;
    const std::int64_t end =
        position +
        std::int64_t{like} * static_cast<std::int64_t>(SectorHeader::kSize + header.dataSize());
    runs[used] = {static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(end),
                  static_cast<std::uint16_t>(like), header};
    // At most half the slots in use are taken: past that they double.
    if (2 * (used + 1) > (1u << slotBits)) doubleSlots();
    take(home(position), used);
    farthestStart = std::max(farthestStart, position);
    return used++;
  }

 private:
  static constexpr int kLastSlotBits = std::bit_width(kRuns);  // twice the runs
  static constexpr int kFirstSlotBits = std::min(12, kLastSlotBits - 2);
  static constexpr std::uint32_t kSlots = std::uint32_t{1} << kLastSlotBits;
  // Fibonacci hashing: the high bits of the product.
  std::uint32_t home(std::int64_t position) const {
    return static_cast<std::uint32_t>(position) * 0x9E3779B1u >> (32 - slotBits);
  }
  std::uint32_t next(std::uint32_t slot) const { return (slot + 1) & ((1u << slotBits) - 1); }
  bool taken(std::uint32_t slot) const { return (takenBits[slot / 64] >> (slot % 64) & 1) != 0; }
  void take(std::uint32_t slot, std::uint32_t run) {
    // Half the slots are free, so the probe meets one.
    while (taken(slot)) slot = next(slot);
    slots[slot] = run;
    takenBits[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  // Every run takes its slot anew among twice the slots.
  void doubleSlots();
  void clearSlots();

  std::array<Run, kRuns> runs;  // runs[0, used) are the memory's
  std::uint32_t used = 0;
  std::int64_t farthestStart = -1;          // where the farthest run starts
  int slotBits = kFirstSlotBits;            // the slots in use are slots[0, 2^slotBits)
  std::array<std::uint32_t, kSlots> slots;  // a run's index, where taken
  std::array<std::uint64_t, (kSlots + 63) / 64> takenBits;
};

class DiskImage {
 public:
  static constexpr std::int32_t kMaxImages = 64;
  static constexpr std::int32_t kTrackCount = ImageHeader::kTrackCount;
  static constexpr std::int32_t kLastTrack = kTrackCount - 1;
  static constexpr std::int32_t kSectorIdSize = 4;
  // A walk over a track reads at most this many headers: the most that any
  // header's sector count can announce.
  static constexpr std::int32_t kMaxWalkHeaders = 65535;
  // Bytes of the file held at once; a standard track is 4,352 bytes.
  static constexpr std::size_t kWindowSize = RIP_READ_WINDOW;
  // The most tracks findRunsTogether walks.
  static constexpr std::size_t kMaxTracksTogether = 32;

  DiskImage();
  ~DiskImage();
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // Opens a D88 file and lists its images. A null name only closes.
  // Any file opened before is closed and its selection forgotten first.
  bool open(const char* fileName);
  bool close();
  bool selectImage(std::int32_t k);
  void setSectorRange(std::int32_t first, std::int32_t last);

  std::int32_t imageCount() const { return count; }
  std::int32_t currentImage() const { return current; }
  std::int32_t mediaType() const { return media; }
  const char* diskName() const { return name.data(); }
  // The selected image's size from its header; 0 while no image is selected.
  std::int32_t imageSize() const { return diskSize; }
  // The selected image's write-protect byte; -1 while no image is selected.
  std::int32_t writeProtect() const { return protect; }
  // The selected image's track table entry as stored; 0 for an index outside it.
  std::int32_t trackTableEntry(std::int32_t track) const {
    return track < 0 || track > kLastTrack ? 0 : trackOffset[static_cast<std::size_t>(track)];
  }
  // Where image k begins in the file; -1 for an index that was not listed.
  std::int64_t imageStart(std::int32_t k) const {
    return k < 0 || k >= count ? -1 : imageOffset[static_cast<std::size_t>(k)];
  }
  // The file's length when it was opened; -1 when no file is open or the
  // length can't be told.
  std::int64_t fileSize() const { return length; }
  // The sector that follows `at` in a run: the next R, or after lastSector
  // the firstSector of the next side, and after side 1 of the next cylinder.
  RunPosition nextInRun(RunPosition at) const;
  // True when the selected image holds the track, as the sector operations see it.
  bool hasTrack(std::int32_t track) const {
    std::int64_t position = 0;
    return trackStart(track, position) == StopReason::none;
  }
  // Where and why the last readSector or readSectors stopped; reason none
  // when it delivered everything asked.
  const ReadStop& lastStop() const { return stop; }

  // Copies the data of sector (c, h, r, n) of a track into dest, at most size
  // bytes; returns the bytes the file delivered, 0 when there is no such sector.
  std::int32_t readSector(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                          std::int32_t n, std::span<std::uint8_t> dest, std::int32_t size);
  // Reads total bytes of the run of sectors that starts at (c, h, r, n), stepping
  // through the sector range and on to the next side and cylinder. Returns the
  // bytes of the whole sectors read before the first one that failed.
  std::int32_t readSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                           std::int32_t n, std::span<std::uint8_t> dest, std::int32_t total);
  // Writes the 4-byte IDs (C, H, R, N) of a track's sectors in stored order,
  // as many whole entries as budget takes; returns the bytes written.
  std::int32_t listSectorIds(std::int32_t track, std::span<std::uint8_t> dest, std::int32_t budget);
  // The same walk, giving whole sector headers: as many as dest takes.
  std::int32_t listSectorHeaders(std::int32_t track, std::span<SectorHeader> dest);
  // The same walk as runs of like sectors, with where their data lies: as
  // many runs as dest takes. Returns the runs listed; a walk of 65,535
  // headers never lists more runs than that.
  std::int32_t listSectorRuns(std::int32_t track, std::span<SectorRun> dest);
  // Copies the file's bytes from a position, such as a listed sector's data,
  // as many as dest takes; returns the bytes the file delivered, fewer where
  // it ends.
  std::size_t readData(std::int64_t position, std::span<std::uint8_t> dest);

  // The passes. Each makes the walks that the reads named after it would
  // make, side by side in one pass over the file, and leaves what they read
  // in the memory: the reads that follow take it from there.
  //
  // The walks readSector makes for sector (c, h, r, n) of the track in every
  // image, each as far as the sector.
  void findSectorInEachImage(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                             std::int32_t n);
  // The walks readSectors makes for the runs in the selected image, with the
  // sector range as set: each track a run can reach, whole. Tracks past the
  // first kMaxTracksTogether are left to the runs themselves.
  void findRunsTogether(std::span<const RunStart> runs);
  // The headers of every track of the selected image, as listSectorHeaders
  // gives them: track t's go to dest[t * perTrack, (t + 1) * perTrack) and
  // their number to counts[t]. Tracks the image doesn't hold list none; so
  // does every track when dest has no room for perTrack headers of each.
  void listSectorHeadersOfEachTrack(std::span<SectorHeader> dest, std::size_t perTrack,
                                    std::span<std::int32_t, kTrackCount> counts);
  // The walks listSectorRuns makes for every track of every image, whole.
  // Walks that start at one place are made once, and up to kTrackCount of
  // them go through the file together.
  void walkEveryTrack();

 private:
  enum class Walk { next, stop };
  // How a walk ended: after its last header, at a header the file ended in
  // or could not be read, or because the visit stopped it.
  enum class WalkEnd { track, fileEnds, readError, visitStopped };
  // What a walk found out, for telling why a sector was not found.
  struct WalkResult {
    StopReason track = StopReason::none;  // why there was nothing to walk
    std::int64_t start = -1;              // the track's first header
    bool anyHeader = false;               // it visited a header
    WalkEnd end = WalkEnd::track;
  };
  // A walk of walkTogether: its entry in the caller's tables, where it
  // stands, and the walks that go on as it.
  template <std::size_t N>
  struct Walker {
    std::size_t entry;
    std::int64_t position;  // of its next header
    std::int32_t p;         // that header's place in the walk
    std::bitset<N> followers{};
    std::uint32_t run = HeaderMemory::kNone;  // the memory's run its header before is in
    bool fromWindow = false;                  // that header came from the window
    bool longData = false;                    // and had long data
  };
  // Walks that start at walkers[0, active), side by side in one pass over the
  // file. visit(entry, header, dataPosition, like) sees each header of each
  // walk, with the number of like headers the walk takes there in a row (the
  // first of them at dataPosition); walks[entry] says how each ended.
  template <std::size_t N, typename Visit>
  void walkTogether(std::array<Walker<N>, N>& walkers, std::size_t active,
                    std::array<WalkResult, N>& walks, Visit visit);
  template <std::size_t N>
  static std::size_t joinWalks(std::array<Walker<N>, N>& walkers, std::size_t active);
  // One walk over a track: visit(header, dataPosition, like) as above.
  template <typename Visit>
  WalkResult walkTrack(std::int32_t track, Visit visit);
  // Where a sector's data lies, as a walk over its track found it.
  struct SectorPlace {
    std::int64_t dataPosition;
    std::uint16_t dataSize;
  };
  // What a walk looking for one sector found.
  struct Located {
    WalkResult walk;
    bool found = false;
    SectorPlace place{};
  };
  Located locate(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t r,
                 std::int32_t n);
  // The sectors of one track with one C, H and N, by R: which the track
  // holds, and where the first of each in stored order lies.
  struct TrackSectors {
    std::bitset<256> held;
    std::array<SectorPlace, 256> places;
    WalkResult walk;
  };
  void findSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t n,
                   TrackSectors& sectors);

  void forgetSelection();
  StopReason trackStart(std::int32_t track, std::int64_t& position) const;
  // Where a track starts, from its image's start and size and its table entry.
  static StopReason placeTrack(std::int64_t base, std::int32_t size, std::int32_t offset,
                               std::int64_t& position);
  // The stop for a sector the walk did not find, or for one found whose data
  // came out short (dataSize and delivered of the bytes wanted).
  StopReason notFound(const WalkResult& walk) const;
  StopReason dataStop(std::int32_t dataSize, std::int32_t wanted, std::int32_t delivered) const;

  // Header values are signed 32-bit numbers, so positions are worked out in
  // 64 bits and any position outside 0 to 2^31 - 1 is treated as lying past
  // the end of the file: the read comes back short. The bound is also the
  // largest offset that std::fseek takes on every platform (its long is 32
  // bits on Windows).
  static constexpr std::int64_t kMaxFilePosition = 0x7FFFFFFF;
  // Behind sector data this long or longer a lone walk reads the next header
  // alone: a whole window would mostly hold bytes it skips.
  static constexpr std::size_t kLongData = kWindowSize / 4;
  // The file's bytes from the position, as many as dest takes; fewer where
  // the file ends. Mostly the window holds them all.
  std::size_t readAt(std::int64_t position, std::span<std::uint8_t> dest) {
    if (position > kMaxFilePosition || !windowHolds(position, dest.size()))
      return readBeyondWindow(position, dest);
    std::copy_n(window.begin() + (position - windowStart), dest.size(), dest.begin());
    return dest.size();
  }
  std::size_t readBeyondWindow(std::int64_t position, std::span<std::uint8_t> dest);
  std::size_t readFromFile(std::int64_t position, std::span<std::uint8_t> dest);
  // The window from the position on, `size` bytes of it at most: empty where
  // the file can't be read there.
  void fillWindowFrom(std::int64_t position, std::size_t size = kWindowSize);
  void dropWindow() { windowLength = windowAsked = 0; }
  bool windowHolds(std::int64_t position, std::size_t size) const {
    return position >= windowStart && position + static_cast<std::int64_t>(size) <=
                                          windowStart + static_cast<std::int64_t>(windowLength);
  }
  // True when the last refill asked for the bytes at the position, but the
  // file ended (or could not be read) before them.
  bool windowEndedAt(std::int64_t position) const {
    return windowLength < windowAsked && position >= windowStart &&
           position < windowStart + static_cast<std::int64_t>(windowAsked);
  }
  SectorHeader headerInWindow(std::int64_t position) const {
    SectorHeader header;
    std::copy_n(window.begin() + (position - windowStart), SectorHeader::kSize,
                header.bytes.begin());
    return header;
  }
  // How many headers like this one stand in a row from the position on, each
  // behind the data of the one before, whole in the window: at most `most`,
  // and at least 1, this one at the position.
  std::int32_t likeInWindow(std::int64_t position, const SectorHeader& header,
                            std::int32_t most) const {
    // Mostly the next header lies past the window, or is another one.
    const std::int64_t next = position + SectorHeader::kSize + header.dataSize();
    if (most <= 1 || !windowHoldsLike(next, header)) return 1;
    return likeInWindowBehind(next, header, most);
  }
  // The same, from the second of them, at the position.
  std::int32_t likeInWindowBehind(std::int64_t position, const SectorHeader& header,
                                  std::int32_t most) const;
  bool windowHoldsLike(std::int64_t position, const SectorHeader& header) const {
    return windowHolds(position, SectorHeader::kSize) &&
           std::memcmp(header.bytes.data(), window.data() + (position - windowStart),
                       SectorHeader::kSize) == 0;
  }
  bool readWholeAt(std::int64_t position, std::span<std::uint8_t> dest) {
    return readAt(position, dest) == dest.size();
  }

  std::FILE* file = nullptr;
  std::int32_t current = -1;
  std::int32_t count = 0;
  std::int32_t firstSector = 1;
  std::int32_t lastSector = 16;
  std::array<std::int32_t, kMaxImages> imageOffset{};
  std::int32_t diskSize = 0;
  std::int32_t imageBase = 0;
  std::array<std::int32_t, kTrackCount> trackOffset{};
  std::int32_t media = -1;
  std::array<char, ImageHeader::kNameLength + 1> name{};
  std::int32_t protect = -1;
  std::int64_t length = -1;
  ReadStop stop;
  // Set when a read from the file failed, rather than found its end.
  bool readFailed = false;

  HeaderMemory memory;

  // The file's bytes from windowStart on, as the last refill found them:
  // windowLength of the windowAsked bytes it asked for (fewer where the file
  // ended, or could not be read when windowFailed); 0 when nothing is held.
  std::array<std::uint8_t, kWindowSize> window;
  std::int64_t windowStart = 0;
  std::size_t windowLength = 0;
  std::size_t windowAsked = 0;
  bool windowFailed = false;
};
