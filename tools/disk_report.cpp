/*
 * Builds a report of a D88 file as the reader sees it. analyseFile selects each image in turn, and
 * analyseImage checks its size chain and track table and hands each present track to analyseTrack,
 * which copies the walked headers and records file-end and count problems, then unusual sectors.
 * noteGeometry weighs the media type against the tracks once all are analysed. Problems mark what
 * keeps data from being read, and allProblems flattens only those. One shared header array serves
 * every walk, so tracks are analysed one at a time.
 */
#include "tools/disk_report.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <utility>

namespace report {

namespace {

constexpr std::int32_t kHeaderSize = static_cast<std::int32_t>(ImageHeader::kSize);
// Where the first track starts when the track table has only 160 entries.
constexpr std::int32_t kShortTableEnd = 0x2A0;
constexpr std::int32_t kShortTableLength = 160;
// Notes of one kind a track gets before the rest are only counted.
constexpr std::size_t kNotesOfAKind = 8;
constexpr std::uint8_t kSingleDensity = 0x40;

// A track's walk, one header more than is listed.
std::array<SectorHeader, kMaxListedSectors + 1> walkHeaders;

std::string number(std::int64_t value) {
  return std::to_string(value);
}

// Notes of one kind, at most kNotesOfAKind of them, then how many more.
class NoteList {
 public:
  explicit NoteList(std::vector<std::string>& out) : out_(out) {}
  // The summary is added when the list goes out of scope, so each NoteList lives in its own block
  // to keep its summary right after its notes; with 11 notes, 8 are listed and then "and 3 more
  // like it".
  ~NoteList() {
    if (more_ > 0) out_.push_back("and " + number(more_) + " more like it");
  }
  NoteList(const NoteList&) = delete;
  NoteList& operator=(const NoteList&) = delete;
  void add(std::string text) {
    if (added_ < kNotesOfAKind) {
      out_.push_back(std::move(text));
      ++added_;
    } else {
      ++more_;
    }
  }

 private:
  std::vector<std::string>& out_;
  std::size_t added_ = 0;
  std::size_t more_ = 0;
};

template <typename Key>
Key mostCommon(const std::map<Key, int>& counts, Key otherwise) {
  // max_element keeps the first of equal counts, so a tie goes to the smallest key; an empty map
  // yields `otherwise`.
  const auto most =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? otherwise : most->first;
}

std::int32_t usualSizeCode(std::span<const SectorHeader> sectors) {
  std::map<std::int32_t, int> counts;
  for (const SectorHeader& s : sectors) ++counts[s.n()];
  return mostCommon(counts, 0);
}

void noteSectors(TrackReport& track) {
  const std::string where = "R ";
  {
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      // Checked against the cylinder and side the track index implies.
      if (s.c() != track.cylinder || s.h() != track.side) {
        notes.add(where + number(s.r()) + " has C " + number(s.c()) + " H " + number(s.h()));
      }
    }
  }
  {
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      if (s.n() != track.usualSizeCode) {
        notes.add(where + number(s.r()) + " has N " + number(s.n()) + " (" + sizeOf(s.n()) + ")");
      }
    }
  }
  {
    // Density, deleted data and status share one list, so eight of these notes in all are shown
    // before the rest are counted.
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      if (s.density() == kSingleDensity) notes.add(where + number(s.r()) + " is single density");
      if (s.deletedMark() != 0) notes.add(where + number(s.r()) + " holds deleted data");
      if (s.status() != 0) {
        notes.add(where + number(s.r()) + " was read with status " + hex(s.status(), 2));
      }
    }
  }
  std::array<int, 256> seen{};
  // Starting lowest above highest leaves the gap loop empty for a track with no sectors.
  int lowest = 255;
  int highest = 0;
  for (const SectorHeader& s : track.sectors) {
    ++seen[s.r()];
    lowest = std::min(lowest, int{s.r()});
    highest = std::max(highest, int{s.r()});
  }
  NoteList missing(track.unusual);
  // Only R values between the lowest and highest found are checked: R 1, 2, 2 and 4 give "R 2
  // repeated" and "R 3 missing", while a missing R 5 goes unseen.
  for (int r = lowest; r <= highest; ++r) {
    if (seen[r] > 1) missing.add("R " + number(r) + " repeated");
    if (seen[r] == 0) missing.add("R " + number(r) + " missing");
  }
}

// A count stored high byte first reads as 0x1000 for 16: the walk then runs
// on past the track. Returns the count meant, or 0 when the counts don't look so.
std::int32_t countStoredHighByteFirst(std::span<const SectorHeader> walked) {
  if (walked.empty()) return 0;
  const std::uint16_t stored = walked.front().sectorCount();
  // For 16 sectors stored as 0x1000, meant is 16; a nonzero low byte, a walk as long as the count
  // read, or a walk no longer than meant rules this reading out.
  const std::int32_t meant = stored >> 8;
  // A listed header's count is not 0, so neither is what it means.
  if ((stored & 0xFF) != 0 || std::cmp_equal(walked.size(), stored) ||
      std::cmp_less_equal(walked.size(), meant)) {
    return 0;
  }
  const auto track = walked.first(static_cast<std::size_t>(meant));
  // Each of the first meant headers must carry the same stored value.
  const bool allSay = std::all_of(track.begin(), track.end(),
                                  [&](const SectorHeader& s) { return s.sectorCount() == stored; });
  return allSay ? meant : 0;
}

void noteCounts(TrackReport& track) {
  std::map<std::int32_t, int> said;
  for (const SectorHeader& s : track.sectors) {
    // Only counts that disagree with the sectors found are gathered; the map keeps each once, in
    // ascending order.
    if (std::cmp_not_equal(s.sectorCount(), track.sectors.size())) ++said[s.sectorCount()];
  }
  if (said.empty()) return;
  std::string text = "headers say ";
  for (auto it = said.begin(); it != said.end(); ++it) {
    // Joins as "headers say 15, 16 and 18": a comma before each but the last, which gets "and".
    if (it != said.begin()) text += std::next(it) == said.end() ? " and " : ", ";
    text += number(it->first);
  }
  // Singular only when the one count said is 1.
  const bool one = said.size() == 1 && said.begin()->first == 1;
  track.problems.push_back(text + (one ? " sector, " : " sectors, ") +
                           number(static_cast<std::int64_t>(track.sectors.size())) + " found");
}

TrackReport analyseTrack(DiskImage& disk, const ImageReport& image, std::int32_t t,
                         std::int64_t fileSize) {
  TrackReport track;
  track.index = t;
  // A one-sided disk's track index is its cylinder; otherwise track 5 is cylinder 2 side 1.
  track.cylinder = image.oneSided ? t : t / 2;
  track.side = image.oneSided ? 0 : t % 2;
  track.start = image.start + disk.trackTableEntry(t);
  const auto walked = std::span<const SectorHeader>(walkHeaders)
                          .first(static_cast<std::size_t>(disk.listSectorHeaders(t, walkHeaders)));
  // walkHeaders holds one header more than kMaxListedSectors, so a walk past the limit shows as
  // longer.
  std::size_t listed = std::min(walked.size(), kMaxListedSectors);
  if (const std::int32_t meant = countStoredHighByteFirst(walked); meant > 0) {
    // A high-byte-first count replaces the limit with the meant count and leaves cutAtBound false.
    listed = static_cast<std::size_t>(meant);
    track.problems.push_back("sector counts are stored high byte first (" +
                             hex(walked.front().sectorCount(), 4) + " for " + number(meant) +
                             "): a walk runs on past the track's sectors");
  } else {
    track.cutAtBound = walked.size() > kMaxListedSectors;
  }
  track.sectors.assign(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(listed));
  track.usualSizeCode = usualSizeCode(track.sectors);

  if (track.cutAtBound) {
    track.problems.push_back("more than " + number(kMaxListedSectors) +
                             " sectors: the listing stops there");
  }
  std::int64_t end = track.start;
  // end is where the listed sectors stop, each taking its header and its data.
  for (const SectorHeader& s : track.sectors) end += SectorHeader::kSize + s.dataSize();
  // True when not even another header fits before the file's end.
  const bool fileEndsWalk =
      fileSize >= 0 && end + static_cast<std::int64_t>(SectorHeader::kSize) > fileSize;
  // Only the first of these file-end problems is reported, and header counts are compared only
  // when the track has no problem yet, so a track with a high-byte-first count or a listing cut at
  // the bound gets no count note.
  if (fileSize >= 0 && track.start >= fileSize) {
    track.problems.push_back("starts past the end of the file");
  } else if (fileSize >= 0 && end > fileSize) {
    track.problems.push_back("runs " + number(end - fileSize) + " bytes past the end of the file");
  } else if (fileEndsWalk && !track.sectors.empty() &&
             std::cmp_less(track.sectors.size(), track.sectors.front().sectorCount())) {
    track.problems.push_back(
        "the file ends inside it: " + number(static_cast<std::int64_t>(track.sectors.size())) +
        " of " + number(track.sectors.front().sectorCount()) + " sectors there");
  } else if (track.problems.empty()) {
    noteCounts(track);
  }
  noteSectors(track);
  return track;
}

// What the tracks' sectors say the disk is, where the media type says
// otherwise: a high-density track holds more than 5 KiB (8 sectors of 1,024
// bytes, 26 of 256), a double-density one 16 sectors of 256 bytes or 9 of
// 512; a 2D disk has at most 42 cylinders, a 2DD disk more.
void noteGeometry(ImageReport& image) {
  constexpr std::int64_t kMostDoubleDensityBytes = 5 * 1024;
  constexpr std::int32_t kMost2DTracks = 84;
  const std::string said = mediaName(image.media);
  // Nothing is compared for an empty image, a one-sided one, or a media type mediaName doesn't
  // name.
  if (image.tracks.empty() || image.oneSided || said.empty()) return;
  std::map<std::int32_t, int> sizeCodes;
  std::map<std::size_t, int> sectorCounts;
  for (const TrackReport& t : image.tracks) {
    ++sizeCodes[t.usualSizeCode];
    ++sectorCounts[t.sectors.size()];
  }
  const std::int32_t n = mostCommon(sizeCodes, 0);
  const std::size_t perTrack = mostCommon(sectorCounts, std::size_t{0});
  // 26 sectors of 256 bytes give 6,656 and 8 of 1,024 give 8,192, both high density; 16 of 256
  // give 4,096 and 9 of 512 give 4,608, both double density.
  const bool highDensity =
      static_cast<std::int64_t>(perTrack) * sectorBytes(n) > kMostDoubleDensityBytes;
  std::string seen;
  if (highDensity && said != "2HD") {
    seen = "2HD";
  } else if (!highDensity && said == "2HD") {
    seen = "double-density";
  } else if (!highDensity && said == "2D" && image.tracks.back().index >= kMost2DTracks) {
    seen = "2DD";
  } else {
    return;
  }
  image.notes.push_back("media says " + said + ", but " +
                        number(static_cast<std::int64_t>(perTrack)) + " sectors of " + sizeOf(n) +
                        " a track on " + number(static_cast<std::int64_t>(image.tracks.size())) +
                        " tracks is " + seen + " geometry");
}

// A table of 160 entries: the first track starts right behind it, and what
// a full table would hold as entries 160 to 163 is its first sector header.
bool hasShortTrackTable(const DiskImage& disk) {
  std::int32_t lowest = 0;
  // The lowest nonzero offset among the first 160 entries is where the first track starts; with no
  // entry it stays 0 and the table counts as full.
  for (std::int32_t t = 0; t < kShortTableLength; ++t) {
    const std::int32_t entry = disk.trackTableEntry(t);
    if (entry > 0 && (lowest == 0 || entry < lowest)) lowest = entry;
  }
  return lowest == kShortTableEnd;
}

void checkChain(ImageReport& image, std::int64_t fileSize) {
  if (image.diskSize == 0) {
    image.problems.push_back("disk size 0: the next image is this one again");
  } else if (image.diskSize < 0) {
    // A negative size is shown as its unsigned 32-bit value.
    image.problems.push_back("disk size " + number(static_cast<std::uint32_t>(image.diskSize)) +
                             " is 2 GiB or more: no image follows");
  } else if (image.diskSize < kHeaderSize) {
    image.problems.push_back("disk size " + number(image.diskSize) + " is below the " +
                             number(kHeaderSize) +
                             "-byte header: the next image starts inside this one");
  }
  const std::int64_t end = image.start + image.diskSize;
  if (fileSize >= 0 && end > fileSize) {
    image.problems.push_back("truncated: the file ends " + number(end - fileSize) +
                             " bytes short of the disk size");
  }
}

ImageReport analyseImage(DiskImage& disk, std::int32_t k, std::int64_t fileSize) {
  ImageReport image;
  image.position = k + 1;
  image.start = disk.imageStart(k);
  image.name = disk.diskName();
  image.media = disk.mediaType();
  image.writeProtect = disk.writeProtect();
  image.diskSize = disk.imageSize();
  image.oneSided = image.media == 0x30 || image.media == 0x40;
  checkChain(image, fileSize);
  if (hasShortTrackTable(disk)) {
    image.tableLength = kShortTableLength;
    image.notes.push_back("the track table has 160 entries (the first track starts at " +
                          hex(kShortTableEnd, 3) + "): tracks 160 to 163 are not listed");
  }
  if (image.oneSided) {
    image.notes.push_back(std::string("a one-sided ") + mediaName(image.media) +
                          " disk's tracks are its cylinders; the cutters look for cylinder C "
                          "side H at track 2 x C + H, which doesn't fit it");
  }
  for (std::int32_t t = 0; t < image.tableLength; ++t) {
    const std::int32_t entry = disk.trackTableEntry(t);
    if (entry == 0) continue;
    if (!disk.hasTrack(t)) {
      image.problems.push_back("track " + number(t) + ": its offset " +
                               number(static_cast<std::uint32_t>(entry)) +
                               " lies beyond the image's size");
      continue;
    }
    image.tracks.push_back(analyseTrack(disk, image, t, fileSize));
  }
  noteGeometry(image);
  return image;
}

}  // namespace

std::string hexDigits(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Emits `digits` hex digits from the most significant down, dropping higher bits:
  // hexDigits(0x1234, 2) is "34", and digits of 0 or less give an empty string.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    text += kDigits[(value >> shift) & 0xF];
  return text;
}

std::string hex(unsigned value, int digits) {
  return "0x" + hexDigits(value, digits);
}

std::int64_t sectorBytes(std::int32_t n) {
  // N 3 gives 1,024; a negative N or one above kMaxRunSizeCode gives 0, which sizeOf calls
  // impossible.
  return n >= 0 && n <= DiskImage::kMaxRunSizeCode ? std::int64_t{128} << n : 0;
}

std::string sizeOf(std::int32_t n) {
  return sectorBytes(n) > 0 ? number(sectorBytes(n)) + " bytes" : "an impossible size";
}

const char* mediaName(std::int32_t media) {
  switch (media) {
    case 0x00:
      return "2D";
    case 0x10:
      return "2DD";
    case 0x20:
      return "2HD";
    case 0x30:
      return "1D";
    case 0x40:
      return "1DD";
    default:
      // An unknown media type gets no name, which noteGeometry takes as a reason to skip.
      return "";
  }
}

FileReport analyseFile(DiskImage& disk) {
  FileReport file;
  file.fileSize = disk.fileSize();
  const std::int32_t count = disk.imageCount();
  if (count == 0) {
    file.problems.push_back("no disk image: the file holds fewer than " + number(kHeaderSize) +
                            " bytes");
  }
  for (std::int32_t k = 0; k < count; ++k) {
    // A failed select is reported and the image skipped, so the reported positions may have gaps.
    if (!disk.selectImage(k)) {
      file.problems.push_back("image " + number(k + 1) + " can no longer be read");
      continue;
    }
    file.images.push_back(analyseImage(disk, k, file.fileSize));
  }
  disk.selectImage(-1);
  // The tail is judged only when the last counted image was analysed and the file size is known.
  if (!file.images.empty() && file.images.back().position == count && file.fileSize >= 0) {
    const std::int64_t next = file.images.back().start + file.images.back().diskSize;
    const std::int64_t rest = file.fileSize - next;
    const bool chainGoesOn = file.images.back().diskSize > 0;
    // Reaching the image limit with a chain that goes on and room for another header means images
    // were left unread; otherwise leftover bytes shorter than a header form no image.
    if (count == DiskImage::kMaxImages && chainGoesOn && rest >= kHeaderSize) {
      file.problems.push_back("more than " + number(DiskImage::kMaxImages) +
                              " images: the rest are never read");
    } else if (next >= 0 && rest > 0 && rest < kHeaderSize) {
      file.problems.push_back(rest == 1
                                  ? "1 byte after the last image forms no image"
                                  : number(rest) + " bytes after the last image form no image");
    }
  }
  return file;
}

std::vector<std::string> FileReport::allProblems() const {
  // File problems come first, then each image's and its tracks', prefixed like "image 2 track 5:
  // "; notes and unusual sectors are left out.
  std::vector<std::string> all = problems;
  for (const ImageReport& image : images) {
    const std::string where = "image " + number(image.position);
    for (const std::string& p : image.problems) all.push_back(where + ": " + p);
    for (const TrackReport& t : image.tracks) {
      for (const std::string& p : t.problems) {
        all.push_back(where + " track " + number(t.index) + ": " + p);
      }
    }
  }
  return all;
}

}  // namespace report
