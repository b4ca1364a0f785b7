/*
 * Builds the reports on a D88 file. analyseFile walks the image chain through the reader's
 * selection and leaves no image selected. analyseImage selects one image, reads its header fields,
 * lists the sector headers of every track in one pass into a TrackWalks buffer, and turns each
 * track's walk into a TrackReport. Each track report first settles how many headers count as
 * listed, then checks where the track ends against the file size, and compares the headers' sector
 * counts only when no problem was found. Unusual headers pass through NoteList, which caps each
 * kind of note and records how many more there were.
 */
#include "analysis/disk_analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "analysis/text.h"

namespace analysis {

namespace {

constexpr std::int32_t kHeaderSize = static_cast<std::int32_t>(ImageHeader::kSize);
// Notes of one kind a track gets before the rest are only counted.
constexpr std::size_t kNotesOfAKind = 8;

// Notes in the order they come, each kind at most kNotesOfAKind times; the
// rest of a kind are only counted, and the count stands right behind the
// kind's last note.
class NoteList {
 public:
  // first_ marks where this list's notes begin, so the destructor reorders only what this list
  // added. A second list on the same vector must be built after the first is destroyed, or the
  // counts the first inserts would shift its recorded positions.
  explicit NoteList(std::vector<Finding>& out) : out_(out), first_(out.size()) {}
  ~NoteList() {
    // Nothing moves when no kind overflowed. Otherwise the notes are taken out and put back in
    // order, and a kind's count goes in right after the note at its recorded place; those places
    // are pre-reinsertion positions, matched as first_ + i. Example: ten otherSize notes keep
    // eight, then a moreLikeIt with count 2 follows the eighth.
    if (std::none_of(kinds_.begin(), kinds_.end(), [](const Kind& k) { return k.more > 0; })) {
      return;
    }
    std::vector<Finding> notes(std::make_move_iterator(out_.begin() + first_),
                               std::make_move_iterator(out_.end()));
    out_.resize(first_);
    for (std::size_t i = 0; i < notes.size(); ++i) {
      out_.push_back(std::move(notes[i]));
      for (const Kind& k : kinds_) {
        if (k.more > 0 && k.last == first_ + i) {
          out_.push_back({.kind = FindingKind::moreLikeIt, .count = k.more});
        }
      }
    }
  }
  // Copying is barred: the list holds a reference to out_ and its destructor rewrites it, so a
  // copy would rewrite the same notes twice.
  NoteList(const NoteList&) = delete;
  NoteList& operator=(const NoteList&) = delete;
  void add(Finding finding) {
    auto kind = std::find_if(kinds_.begin(), kinds_.end(),
                             [&](const Kind& k) { return k.kind == finding.kind; });
    // A kind gets its entry on its first note, so kinds_ keeps kinds in order of first appearance.
    if (kind == kinds_.end()) kind = kinds_.insert(kinds_.end(), {finding.kind});
    // Once eight are kept, later notes of the kind are only counted, and last stays on the eighth.
    if (kind->added == kNotesOfAKind) {
      ++kind->more;
      return;
    }
    kind->last = out_.size();
    ++kind->added;
    out_.push_back(std::move(finding));
  }

 private:
  struct Kind {
    FindingKind kind;
    std::size_t added = 0;
    std::int64_t more = 0;
    std::size_t last = 0;  // where its last note stands in out_
  };
  std::vector<Finding>& out_;
  std::size_t first_;  // where this list's notes start in out_
  std::vector<Kind> kinds_;
};

template <typename Key>
Key mostCommon(const std::map<Key, int>& counts, Key otherwise) {
  // max_element keeps the first of equal maxima, and the map is ordered by key, so a tie goes to
  // the smallest key; an empty map gives otherwise.
  const auto most =
      std::max_element(counts.begin(), counts.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == counts.end() ? otherwise : most->first;
}

// The smallest of the most common size codes; 0 for no sectors.
std::int32_t usualSizeCode(std::span<const SectorHeader> sectors) {
  std::array<int, 256> counts{};
  std::uint8_t usual = 0;
  for (const SectorHeader& s : sectors) {
    // usual starts at 0 with a count of 0, so the first sector always takes it. Example: N 1, 2,
    // 2, 1 gives usual 1, then keeps 1 on a tie, moves to 2 at count 2, and returns to 1 when 1
    // ties at 2.
    const int count = ++counts[s.n()];
    if (count > counts[usual] || (count == counts[usual] && s.n() < usual)) usual = s.n();
  }
  return usual;
}

// A read that was not good, or a good one whose status and deleted-data mark
// tell different things.
bool statusWorthNoting(const SectorHeader& s) {
  switch (s.status()) {
    case SectorHeader::kStatusNormal:
      return s.deletedMark() != 0;
    case SectorHeader::kStatusDeletedMark:
      return s.deletedMark() == 0;
    default:
      return true;
  }
}

Finding ofSector(FindingKind kind, const SectorHeader& s) {
  return {.kind = kind, .r = s.r()};
}

void noteSectors(TrackReport& track) {
  {
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      if (s.c() != track.cylinder || s.h() != track.side) {
        notes.add({.kind = FindingKind::otherCylinderOrSide, .r = s.r(), .c = s.c(), .h = s.h()});
      }
    }
  }
  {
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      if (s.n() != track.usualSizeCode) {
        notes.add({.kind = FindingKind::otherSize, .r = s.r(), .n = s.n()});
      }
    }
  }
  {
    // Density, deleted data and status share one list but are capped kind by kind, so their notes
    // stay interleaved in sector order.
    NoteList notes(track.unusual);
    for (const SectorHeader& s : track.sectors) {
      if (s.density() == SectorHeader::kSingleDensity) {
        notes.add(ofSector(FindingKind::singleDensity, s));
      }
      if (s.deletedMark() != 0) notes.add(ofSector(FindingKind::deletedData, s));
      if (statusWorthNoting(s))
        notes.add({.kind = FindingKind::status, .r = s.r(), .value = s.status()});
    }
  }
  std::array<int, 256> seen{};
  // With no sectors, lowest stays 255 above highest 0 and the R loop never runs; gaps are sought
  // only between the lowest and highest R present.
  int lowest = 255;
  int highest = 0;
  for (const SectorHeader& s : track.sectors) {
    ++seen[s.r()];
    lowest = std::min(lowest, int{s.r()});
    highest = std::max(highest, int{s.r()});
  }
  // This list lives to the end of the function, where its destructor places the counts.
  NoteList missing(track.unusual);
  for (int r = lowest; r <= highest; ++r) {
    if (seen[r] > 1) missing.add({.kind = FindingKind::repeatedR, .r = r});
    if (seen[r] == 0) missing.add({.kind = FindingKind::missingR, .r = r});
  }
}

// A count stored high byte first reads as 0x1000 for 16: the walk then runs
// on past the track. Returns the count meant, or 0 when the counts don't look so.
std::int32_t countStoredHighByteFirst(std::span<const SectorHeader> walked) {
  if (walked.empty()) return 0;
  const std::uint16_t stored = walked.front().sectorCount();
  // Example: 16 sectors with the count stored as 0x1000 (4096) give low byte 0 and meant 16; the
  // walk, trusting 4096, runs past the 16, and if the first 16 all say 0x1000 the result is 16.
  const std::int32_t meant = stored >> 8;
  // A listed header's count is not 0, so neither is what it means.
  if ((stored & 0xFF) != 0 || std::cmp_equal(walked.size(), stored) ||
      std::cmp_less_equal(walked.size(), meant)) {
    return 0;
  }
  const auto track = walked.first(static_cast<std::size_t>(meant));
  const bool allSay = std::all_of(track.begin(), track.end(),
                                  [&](const SectorHeader& s) { return s.sectorCount() == stored; });
  return allSay ? meant : 0;
}

void noteCounts(TrackReport& track) {
  // said is keyed by count, so each differing count appears once and in rising order, however many
  // headers give it.
  std::map<std::int32_t, int> said;
  for (const SectorHeader& s : track.sectors) {
    if (std::cmp_not_equal(s.sectorCount(), track.sectors.size())) ++said[s.sectorCount()];
  }
  // A track whose every header's count matches the listed number gets no finding.
  if (said.empty()) return;
  Finding mismatch{.kind = FindingKind::countMismatch,
                   .found = static_cast<std::int64_t>(track.sectors.size())};
  for (const auto& [count, times] : said) mismatch.said.push_back(count);
  track.problems.push_back(std::move(mismatch));
}

// Each track's walk, one header more than is listed, to tell a track cut at the bound.
constexpr std::size_t kWalked = kMaxListedSectors + 1;
struct TrackWalks {
  // Each track gets a fixed slot of kWalked headers; counts[t] tells how much of the slot its walk
  // filled, and of(t) gives only those.
  std::array<SectorHeader, DiskImage::kTrackCount * kWalked> headers;
  std::array<std::int32_t, DiskImage::kTrackCount> counts;
  std::span<const SectorHeader> of(std::int32_t t) const {
    return std::span(headers).subspan(
        static_cast<std::size_t>(t) * kWalked,
        static_cast<std::size_t>(counts[static_cast<std::size_t>(t)]));
  }
};

TrackReport analyseTrack(DiskImage& disk, const ImageReport& image, std::int32_t t,
                         std::int64_t fileSize, std::span<const SectorHeader> walked) {
  TrackReport track;
  track.index = t;
  const TrackPlace place = trackPlace(t, image.oneSided);
  track.cylinder = place.cylinder;
  track.side = place.side;
  // Table entries are offsets within the image, so the image's start is added.
  track.start = image.start + disk.trackTableEntry(t);
  // The walk holds at most one header past the bound; that extra one only sets cutAtBound and is
  // never listed.
  std::size_t listed = std::min(walked.size(), kMaxListedSectors);
  // A high-byte-first count cuts the listing to the meant count and leaves cutAtBound false, so
  // the run past the track is reported only as that problem.
  if (const std::int32_t meant = countStoredHighByteFirst(walked); meant > 0) {
    listed = static_cast<std::size_t>(meant);
    track.problems.push_back({.kind = FindingKind::countsHighByteFirst,
                              .count = meant,
                              .value = walked.front().sectorCount()});
  } else {
    track.cutAtBound = walked.size() > kMaxListedSectors;
  }
  track.sectors.assign(walked.begin(), walked.begin() + static_cast<std::ptrdiff_t>(listed));
  track.usualSizeCode = usualSizeCode(track.sectors);

  if (track.cutAtBound) {
    track.problems.push_back(
        {.kind = FindingKind::listingStops, .count = static_cast<std::int64_t>(kMaxListedSectors)});
  }
  std::int64_t end = track.start;
  for (const SectorHeader& s : track.sectors) end += SectorHeader::kSize + s.dataSize();
  // True when the file has no room for one more whole header after the listed sectors.
  const bool fileEndsWalk =
      fileSize >= 0 && end + static_cast<std::int64_t>(SectorHeader::kSize) > fileSize;
  // Only the first of these position problems is kept. fileEndsInside needs the walk stopped by
  // the file end with fewer sectors than the first header's count, and counts are compared only on
  // a track with no problem yet.
  if (fileSize >= 0 && track.start >= fileSize) {
    track.problems.push_back({.kind = FindingKind::startsPastFileEnd, .start = track.start});
  } else if (fileSize >= 0 && end > fileSize) {
    track.problems.push_back({.kind = FindingKind::runsPastFileEnd, .bytes = end - fileSize});
  } else if (fileEndsWalk && !track.sectors.empty() &&
             std::cmp_less(track.sectors.size(), track.sectors.front().sectorCount())) {
    track.problems.push_back({.kind = FindingKind::fileEndsInside,
                              .count = track.sectors.front().sectorCount(),
                              .found = static_cast<std::int64_t>(track.sectors.size())});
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
  // Example: 16 × 256 = 4,096 and 9 × 512 = 4,608 stay within 5,120 bytes; 26 × 256 = 6,656 and 8
  // × 1,024 = 8,192 exceed it.
  constexpr std::int64_t kMostDoubleDensityBytes = 5 * 1024;
  // Two-sided tracks run two per cylinder, so an index of 84 or more lies on a 43rd cylinder or
  // later.
  constexpr std::int32_t kMost2DTracks = 84;
  const std::string said = mediaName(image.media);
  // One-sided images, images without tracks and media with no name are left unjudged.
  if (image.tracks.empty() || image.oneSided || said.empty()) return;
  std::map<std::int32_t, int> sizeCodes;
  std::map<std::size_t, int> sectorCounts;
  for (const TrackReport& t : image.tracks) {
    ++sizeCodes[t.usualSizeCode];
    ++sectorCounts[t.sectors.size()];
  }
  const std::int32_t n = mostCommon(sizeCodes, 0);
  const std::size_t perTrack = mostCommon(sectorCounts, std::size_t{0});
  const bool highDensity =
      static_cast<std::int64_t>(perTrack) * sectorBytes(n) > kMostDoubleDensityBytes;
  const char* seen = nullptr;
  if (highDensity && said != "2HD") {
    seen = "2HD";
  } else if (!highDensity && said == "2HD") {
    seen = "double-density";
  } else if (!highDensity && said == "2D" && image.tracks.back().index >= kMost2DTracks) {
    seen = "2DD";
  } else {
    return;
  }
  image.notes.push_back({.kind = FindingKind::geometry,
                         .n = n,
                         .count = static_cast<std::int64_t>(perTrack),
                         .tracks = static_cast<std::int64_t>(image.tracks.size()),
                         .media = image.media,
                         .looksLike = seen});
}

// A table of 160 entries: the first track starts right behind it, and what
// a full table would hold as entries 160 to 163 is its first sector header.
bool hasShortTrackTable(const DiskImage& disk) {
  std::int32_t lowest = 0;
  // Only the first kShortTableLength entries are searched, since in a short table the rest are
  // bytes of the first sector header.
  for (std::int32_t t = 0; t < ImageHeader::kShortTableLength; ++t) {
    const std::int32_t entry = disk.trackTableEntry(t);
    if (entry > 0 && (lowest == 0 || entry < lowest)) lowest = entry;
  }
  return lowest == ImageHeader::kShortTableEnd;
}

void checkChain(ImageReport& image, std::int64_t fileSize) {
  // diskSize is signed, so a stored size past its range reads negative and is reported as its
  // unsigned 32-bit value.
  const auto size = static_cast<std::uint32_t>(image.diskSize);
  if (image.diskSize == 0) {
    image.problems.push_back({.kind = FindingKind::diskSizeZero, .size = 0});
  } else if (image.diskSize < 0) {
    image.problems.push_back({.kind = FindingKind::diskSizeHuge, .size = size});
  } else if (image.diskSize < kHeaderSize) {
    image.problems.push_back({.kind = FindingKind::diskSizeBelowHeader, .size = size});
  }
  // Whatever the size problem, the image's end is checked against the file; the excess is how many
  // bytes it is cut short.
  const std::int64_t end = image.start + image.diskSize;
  if (fileSize >= 0 && end > fileSize) {
    image.problems.push_back({.kind = FindingKind::truncated, .bytes = end - fileSize});
  }
}

}  // namespace

ImageReport analyseImage(DiskImage& disk, std::int32_t k, std::int64_t fileSize) {
  ImageReport image;
  image.position = k + 1;
  image.start = disk.imageStart(k);
  // An image that cannot be selected keeps only its position and start.
  if (!disk.selectImage(k)) return image;
  image.name = disk.diskName();
  image.media = disk.mediaType();
  image.writeProtect = disk.writeProtect();
  image.diskSize = disk.imageSize();
  image.oneSided = isOneSided(image.media);
  checkChain(image, fileSize);
  if (hasShortTrackTable(disk)) {
    image.tableLength = ImageHeader::kShortTableLength;
    image.notes.push_back({.kind = FindingKind::shortTrackTable,
                           .count = ImageHeader::kShortTableLength,
                           .offset = ImageHeader::kShortTableEnd});
  }
  if (image.oneSided) image.notes.push_back({.kind = FindingKind::oneSided, .media = image.media});
  // All tracks in one pass: tracks that lead far into the file, each into
  // headers of its own, then cost one read of the file between them.
  // Left uncleared: the walks write what is read. (Not make_unique_for_overwrite:
  // emscripten's library lacks it.)
  const std::unique_ptr<TrackWalks> walks(new TrackWalks);
  // One call fills every track's walk; the loop below reads only the tracks within tableLength.
  disk.listSectorHeadersOfEachTrack(walks->headers, kWalked, walks->counts);
  for (std::int32_t t = 0; t < image.tableLength; ++t) {
    const std::int32_t entry = disk.trackTableEntry(t);
    // Entry 0 stands for no track and is passed over without a finding.
    if (entry == 0) continue;
    // A track the reader won't read is reported with its entry and not analysed.
    if (!disk.hasTrack(t)) {
      image.problems.push_back({.kind = FindingKind::trackBeyondImage,
                                .track = t,
                                .offset = static_cast<std::uint32_t>(entry)});
      continue;
    }
    image.tracks.push_back(analyseTrack(disk, image, t, fileSize, walks->of(t)));
  }
  // noteGeometry needs every track's report, so it runs last.
  noteGeometry(image);
  return image;
}

FileReport analyseFile(DiskImage& disk) {
  FileReport file;
  file.fileSize = disk.fileSize();
  const std::int32_t count = disk.imageCount();
  // No image gives noImage, carrying the header size; with count 0 the loop and tail checks do
  // nothing more.
  if (count == 0) file.problems.push_back({.kind = FindingKind::noImage, .size = kHeaderSize});
  std::int64_t lastStart = 0;
  std::int32_t lastSize = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    if (!disk.selectImage(k)) {
      file.problems.push_back({.kind = FindingKind::imageUnreadable, .image = k + 1});
      continue;
    }
    file.images.push_back(k);
    lastStart = disk.imageStart(k);
    lastSize = disk.imageSize();
  }
  // Selection -1 leaves no image selected, so analyseImage starts from a clean selection.
  disk.selectImage(-1);
  // The tail is judged only when the last image was readable, so lastStart and lastSize describe
  // it. Example: a last image at 100 of size 1,000 ends at 1,100; in a 1,150-byte file rest is 50.
  if (!file.images.empty() && file.images.back() == count - 1 && file.fileSize >= 0) {
    const std::int64_t next = lastStart + lastSize;
    const std::int64_t rest = file.fileSize - next;
    const bool chainGoesOn = lastSize > 0;
    // With kMaxImages images, a nonzero last size and room for another header, the chain would go
    // on past the limit.
    if (count == DiskImage::kMaxImages && chainGoesOn && rest >= kHeaderSize) {
      file.problems.push_back({.kind = FindingKind::tooManyImages, .count = DiskImage::kMaxImages});
    } else if (next >= 0 && rest > 0 && rest < kHeaderSize) {
      file.problems.push_back({.kind = FindingKind::bytesAfterLastImage, .bytes = rest});
    }
  }
  return file;
}

std::vector<PlacedProblem> imageProblems(const ImageReport& image) {
  std::vector<PlacedProblem> all;
  // Image-wide problems come first with track -1; each entry points into the report, so the report
  // must outlive the result.
  for (const Finding& p : image.problems) all.push_back({image.position, -1, &p});
  for (const TrackReport& t : image.tracks) {
    for (const Finding& p : t.problems) all.push_back({image.position, t.index, &p});
  }
  return all;
}

}  // namespace analysis
