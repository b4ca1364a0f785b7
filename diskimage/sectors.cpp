// Sector access: walks over the selected image's tracks, and the reads,
// listings and passes made of them.
//
// A track is a run of sectors from imageBase + trackOffset[track], each a
// 16-byte SectorHeader followed at once by dataSize bytes of data. The walk
// finds the next header by skipping the data of the current one, and ends at a
// header whose sector count is 0, after the header at position count - 1, at
// a header that the file can't deliver whole, or after 65,535 headers.
#include <algorithm>
#include <array>

#include "diskimage/diskimage.h"

namespace {

// Keeps a requested byte count within the caller's buffer; negative is none.
std::size_t boundedCount(std::int32_t wanted, std::span<std::uint8_t> dest) {
  return wanted <= 0 ? 0 : std::min(static_cast<std::size_t>(wanted), dest.size());
}

bool matches(const SectorHeader& header, std::int32_t c, std::int32_t h, std::int32_t r,
             std::int32_t n) {
  return header.c() == c && header.h() == h && header.r() == r && header.n() == n;
}

}  // namespace

StopReason DiskImage::trackStart(std::int32_t track, std::int64_t& position) const {
  if (file == nullptr || current < 0) return StopReason::noImage;
  if (track < 0 || track > kLastTrack) return StopReason::trackOutsideTable;
  return placeTrack(imageBase, diskSize, trackOffset[track], position);
}

StopReason DiskImage::placeTrack(std::int64_t base, std::int32_t size, std::int32_t offset,
                                 std::int64_t& position) {
  if (offset == 0) return StopReason::trackAbsent;
  if (offset > size) return StopReason::trackBeyondImage;
  position = base + offset;
  return StopReason::none;
}

// Orders the walks by position, and joins each to the one before where they
// stand at the same header with as many behind them. Returns how many are left.
template <std::size_t N>
std::size_t DiskImage::joinWalks(std::array<Walker<N>, N>& walkers, std::size_t active) {
  const auto before = [](const Walker<N>& a, const Walker<N>& b) {
    return a.position < b.position || (a.position == b.position && a.p < b.p);
  };
  // In order of position, the walks mostly are already: then this costs a
  // comparison each.
  for (std::size_t i = 1; i < active; ++i) {
    for (std::size_t j = i; j > 0 && before(walkers[j], walkers[j - 1]); --j) {
      std::swap(walkers[j], walkers[j - 1]);
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < active; ++i) {
    Walker<N>& last = walkers[kept > 0 ? kept - 1 : 0];
    if (kept > 0 && last.position == walkers[i].position && last.p == walkers[i].p) {
      last.followers |= walkers[i].followers;
      last.followers.set(walkers[i].entry);
    } else {
      if (kept != i) walkers[kept] = walkers[i];
      ++kept;
    }
  }
  return kept;
}

// The walks take each header from the memory where it holds one, and else
// from the window, where they keep it in the memory. Each refill of the
// window starts at the lowest position a walk waits at, and every walk takes
// the headers that lie whole inside it: the file is then read about once,
// however many walks there are and however their headers interleave. Walks
// that stand at one header with as many behind them go on as one: the rest
// of their walks are the same.
template <std::size_t N, typename Visit>
void DiskImage::walkTogether(std::array<Walker<N>, N>& walkers, std::size_t active,
                             std::array<WalkResult, N>& walks, Visit visit) {
  // The walk and its followers, each as a walk of its own.
  const auto eachOf = [](const Walker<N>& w, auto act) {
    act(w.entry);
    if (w.followers.none()) return;
    for (std::size_t e = 0; e < N; ++e) {
      if (w.followers[e]) act(e);
    }
  };
  const auto end = [&](const Walker<N>& w, WalkEnd how) {
    eachOf(w, [&](std::size_t e) {
      walks[e].end = how;
      walks[e].anyHeader = w.p > 0;
    });
    return false;
  };
  // The walk takes `like` like headers in a row, the first at its position,
  // as far as its sector count or the bound ends it; false once it has ended.
  const auto take = [&](Walker<N>& w, const SectorHeader& header, std::int32_t like) {
    const std::int32_t sectors = header.sectorCount();
    if (sectors == 0) return end(w, WalkEnd::track);
    // The place in the walk of the header that ends it.
    const std::int32_t last =
        sectors > w.p ? std::min(sectors, kMaxWalkHeaders) - 1 : kMaxWalkHeaders - 1;
    const std::int32_t taken = std::min(like, last - w.p + 1);
    const std::int64_t dataPosition = w.position + static_cast<std::int64_t>(SectorHeader::kSize);
    Walk next = Walk::next;
    eachOf(w, [&](std::size_t e) { next = visit(e, header, dataPosition, taken); });
    w.p += taken;
    if (next == Walk::stop) return end(w, WalkEnd::visitStopped);
    w.position += taken * (static_cast<std::int64_t>(SectorHeader::kSize) + header.dataSize());
    w.longData = header.dataSize() >= kLongData;
    return w.p > last ? end(w, WalkEnd::track) : true;
  };
  // Takes the headers the memory or the window holds for the walk; true while
  // it goes on and waits for the file.
  const auto advance = [&](Walker<N>& w) {
    while (true) {
      // Nothing lies before the file's start, and nothing past what a read
      // reaches (a window may hold bytes of a longer file).
      if (w.position < 0 || w.position > kMaxFilePosition) return end(w, WalkEnd::fileEnds);
      // A walk that reads from the file waits for the refill that reaches its
      // next header, and looks for it in the memory then.
      if (w.fromWindow && w.position >= windowStart + static_cast<std::int64_t>(windowAsked)) {
        return true;
      }
      // It reads on in the window first where the header may be one more of
      // the like headers it read last; a walk that takes headers from the
      // memory looks there first.
      const bool inWindow = windowHolds(w.position, SectorHeader::kSize);
      SectorHeader header;
      std::int32_t room = 0;
      if (inWindow && w.fromWindow) {
        header = headerInWindow(w.position);
        room = memory.roomBehind(w.run, w.position, header);
      }
      if (room == 0) {
        if (const std::uint32_t run = memory.find(w.position, w.run); run != HeaderMemory::kNone) {
          w.run = run;
          w.fromWindow = false;
          if (!take(w, memory[run].header, memory[run].count)) return false;
          continue;
        }
        if (!inWindow) {
          if (!windowEndedAt(w.position)) return true;
          return end(w, windowFailed ? WalkEnd::readError : WalkEnd::fileEnds);
        }
        if (!w.fromWindow) {
          header = headerInWindow(w.position);
          room = memory.roomBehind(w.run, w.position, header);
        }
      }
      std::int32_t like = 0;
      if (room > 0) {
        // More like headers right behind those the walk stands among.
        like = likeInWindow(w.position, header, room);
        memory.grow(w.run, like);
      } else {
        like = likeInWindow(w.position, header, HeaderMemory::kMostLike);
        w.run = memory.add(w.position, header, like);
      }
      w.fromWindow = true;
      if (!take(w, header, like)) return false;
    }
  };

  while (true) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < active; ++i) {
      // A lone walk, the reads' own, goes on a copy that the compiler can keep
      // in registers while the visits write elsewhere.
      bool goesOn = false;
      if constexpr (N == 1) {
        Walker<N> w = walkers[i];
        goesOn = advance(w);
        walkers[i] = w;
      } else {
        goesOn = advance(walkers[i]);
      }
      if (!goesOn) continue;
      if (kept != i) walkers[kept] = walkers[i];
      ++kept;
    }
    active = kept;
    if (active == 0) return;
    const Walker<N>& lowest = walkers[0];
    // A walk that strides over long data, with no other walk near it, would
    // find little else in a whole window.
    bool alone = true;
    if constexpr (N > 1) {
      active = joinWalks(walkers, active);
      alone = active == 1 ||
              walkers[1].position >= lowest.position + static_cast<std::int64_t>(kWindowSize);
    }
    fillWindowFrom(lowest.position, lowest.longData && alone ? SectorHeader::kSize : kWindowSize);
  }
}

template <typename Visit>
DiskImage::WalkResult DiskImage::walkTrack(std::int32_t track, Visit visit) {
  std::array<WalkResult, 1> walks{};
  walks[0].track = trackStart(track, walks[0].start);
  if (walks[0].track != StopReason::none) return walks[0];
  std::array<Walker<1>, 1> walker{{{0, walks[0].start, 0}}};
  walkTogether(walker, 1, walks,
               [visit](std::size_t, const SectorHeader& header, std::int64_t dataPosition,
                       std::int32_t like) { return visit(header, dataPosition, like); });
  return walks[0];
}

StopReason DiskImage::notFound(const WalkResult& walk) const {
  if (walk.track != StopReason::none) return walk.track;
  if (walk.end == WalkEnd::readError) return StopReason::readError;
  // Nothing of the track is in the file: not even its first header.
  const bool startsPastEnd =
      !walk.anyHeader && walk.end == WalkEnd::fileEnds && length >= 0 && walk.start >= length;
  return startsPastEnd ? StopReason::trackPastFileEnd : StopReason::noSuchSector;
}

StopReason DiskImage::dataStop(std::int32_t dataSize, std::int32_t wanted,
                               std::int32_t delivered) const {
  const std::int32_t stored = std::min(dataSize, wanted);
  if (delivered < stored && readFailed) return StopReason::readError;
  if (dataSize < wanted) return StopReason::shortData;
  if (delivered < stored) return StopReason::fileEnds;
  return StopReason::none;
}

DiskImage::Located DiskImage::locate(std::int32_t track, std::int32_t c, std::int32_t h,
                                     std::int32_t r, std::int32_t n) {
  Located located;
  located.walk =
      walkTrack(track, [&](const SectorHeader& header, std::int64_t dataPosition, std::int32_t) {
        if (!matches(header, c, h, r, n)) return Walk::next;
        located.found = true;
        located.place = {dataPosition, header.dataSize()};
        return Walk::stop;
      });
  return located;
}

std::int32_t DiskImage::readSector(std::int32_t track, std::int32_t c, std::int32_t h,
                                   std::int32_t r, std::int32_t n, std::span<std::uint8_t> dest,
                                   std::int32_t size) {
  const std::size_t wanted = boundedCount(size, dest);
  stop = {StopReason::none, {track, c, h, r}, n, static_cast<std::int32_t>(wanted)};
  const Located sector = locate(track, c, h, r, n);
  if (!sector.found) {
    stop.position = sector.walk.start;
    stop.reason = notFound(sector.walk);
    return 0;
  }
  // Counts what the file really delivered: a file that ends inside the data
  // gives a short sector.
  const std::size_t copySize = std::min<std::size_t>(sector.place.dataSize, wanted);
  readFailed = false;
  const std::size_t copied =
      copySize > 0 ? readAt(sector.place.dataPosition, dest.first(copySize)) : 0;
  stop.dataSize = sector.place.dataSize;
  stop.position = sector.place.dataPosition;
  stop.delivered = static_cast<std::int32_t>(copied);
  stop.reason = dataStop(stop.dataSize, stop.wanted, stop.delivered);
  return static_cast<std::int32_t>(copied);
}

std::int32_t DiskImage::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                    std::int32_t r, std::int32_t n, std::span<std::uint8_t> dest,
                                    std::int32_t total) {
  const auto wanted = static_cast<std::int32_t>(boundedCount(total, dest));
  stop = {StopReason::none, {track, c, h, r}, n, 0};
  if (wanted == 0) return 0;
  if (n < 0 || n > SectorHeader::kMaxSizeCode) {
    stop.reason = StopReason::sizeCode;
    return 0;
  }
  const std::int32_t sectorLength = 128 << n;

  // Where the run's track holds each R with the run's C, H and N: one walk per
  // track instead of one per sector. The first header in stored order with an
  // ID is the one a walk for that ID stops at, so every result is the same.
  TrackSectors sectors;
  RunPosition at{track, c, h, r};
  findSectors(at.track, at.c, at.h, n, sectors);
  std::int32_t done = 0;
  while (done < wanted) {
    const std::int32_t chunk = std::min(sectorLength, wanted - done);
    // A sector not found, short, or cut off by the end of the file ends the run.
    if (at.r < 0 || at.r >= static_cast<std::int32_t>(sectors.held.size()) ||
        !sectors.held[static_cast<std::size_t>(at.r)]) {
      stop = {notFound(sectors.walk), at, n, chunk};
      stop.position = sectors.walk.start;
      return done;
    }
    const SectorPlace& place = sectors.places[static_cast<std::size_t>(at.r)];
    const auto copySize = std::min<std::size_t>(place.dataSize, static_cast<std::size_t>(chunk));
    const auto into = dest.subspan(static_cast<std::size_t>(done), copySize);
    readFailed = false;
    const auto delivered = static_cast<std::int32_t>(readAt(place.dataPosition, into));
    if (const StopReason reason = dataStop(place.dataSize, chunk, delivered);
        reason != StopReason::none) {
      stop = {reason, at, n, chunk, delivered, place.dataSize, place.dataPosition};
      return done;
    }
    done += chunk;
    // A sector was found, so C, H and R are 0 to 255 and the track at most
    // 163: no step can overflow.
    const RunPosition next = nextInRun(at);
    if (next.track != at.track && done < wanted)
      findSectors(next.track, next.c, next.h, n, sectors);
    at = next;
  }
  stop = {StopReason::none, at, n, 0};
  return done;
}

RunPosition DiskImage::nextInRun(RunPosition at) const {
  if (at.r != lastSector) return {at.track, at.c, at.h, at.r + 1};
  if (at.h == 0) return {at.track + 1, at.c, 1, firstSector};
  return {at.track + 1, at.c + 1, 0, firstSector};
}

void DiskImage::findSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t n,
                            TrackSectors& sectors) {
  sectors.held.reset();
  // The ID goes by value, so that the walk's loop keeps it at hand.
  sectors.walk = walkTrack(track, [&sectors, c, h, n](const SectorHeader& header,
                                                      std::int64_t dataPosition, std::int32_t) {
    const std::uint8_t r = header.r();
    if (!sectors.held[r] && header.c() == c && header.h() == h && header.n() == n) {
      sectors.held[r] = true;
      sectors.places[r] = {dataPosition, header.dataSize()};
    }
    return Walk::next;
  });
}

std::int32_t DiskImage::listSectorIds(std::int32_t track, std::span<std::uint8_t> dest,
                                      std::int32_t budget) {
  const std::size_t capacity = boundedCount(budget, dest) / kSectorIdSize;
  if (capacity == 0) return 0;
  std::size_t listed = 0;
  walkTrack(track, [&](const SectorHeader& header, std::int64_t, std::int32_t like) {
    const std::size_t entries = std::min(static_cast<std::size_t>(like), capacity - listed);
    for (std::size_t i = 0; i < entries; ++i, ++listed) {
      std::copy_n(header.bytes.begin(), kSectorIdSize, dest.begin() + listed * kSectorIdSize);
    }
    return listed == capacity ? Walk::stop : Walk::next;
  });
  return static_cast<std::int32_t>(listed * kSectorIdSize);
}

std::int32_t DiskImage::listSectorHeaders(std::int32_t track, std::span<SectorHeader> dest) {
  if (dest.empty()) return 0;
  std::size_t listed = 0;
  walkTrack(track, [&](const SectorHeader& header, std::int64_t, std::int32_t like) {
    const std::size_t entries = std::min(static_cast<std::size_t>(like), dest.size() - listed);
    std::fill_n(dest.begin() + static_cast<std::ptrdiff_t>(listed), entries, header);
    listed += entries;
    return listed == dest.size() ? Walk::stop : Walk::next;
  });
  return static_cast<std::int32_t>(listed);
}

std::int32_t DiskImage::listSectorRuns(std::int32_t track, std::span<SectorRun> dest) {
  if (dest.empty()) return 0;
  std::size_t listed = 0;
  walkTrack(track, [&](const SectorHeader& header, std::int64_t dataPosition, std::int32_t like) {
    // The walk may hand over one row of like headers in several pieces.
    if (listed > 0) {
      SectorRun& last = dest[listed - 1];
      if (last.header.bytes == header.bytes && last.dataOf(last.count) == dataPosition) {
        last.count += like;
        return Walk::next;
      }
    }
    if (listed == dest.size()) return Walk::stop;
    dest[listed++] = {header, dataPosition, like};
    return Walk::next;
  });
  return static_cast<std::int32_t>(listed);
}

std::size_t DiskImage::readData(std::int64_t position, std::span<std::uint8_t> dest) {
  return dest.empty() ? 0 : readAt(position, dest);
}

void DiskImage::findSectorInEachImage(std::int32_t track, std::int32_t c, std::int32_t h,
                                      std::int32_t r, std::int32_t n) {
  if (file == nullptr || track < 0 || track > kLastTrack) return;
  constexpr auto kImages = static_cast<std::size_t>(kMaxImages);
  std::array<Walker<kImages>, kImages> walkers;
  std::array<WalkResult, kImages> walks{};
  // Images whose header or track can't be read get no walk: readSector tells
  // them apart as it would anyway.
  std::size_t active = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    ImageHeader header;
    std::int64_t start = 0;
    if (!readWholeAt(imageOffset[k], header.bytes) ||
        placeTrack(imageOffset[k], header.diskSize(), header.trackOffset(track), start) !=
            StopReason::none)
      continue;
    walkers[active] = {active, start, 0};
    ++active;
  }
  walkTogether(walkers, active, walks,
               [&](std::size_t, const SectorHeader& header, std::int64_t, std::int32_t) {
                 return matches(header, c, h, r, n) ? Walk::stop : Walk::next;
               });
}

void DiskImage::findRunsTogether(std::span<const RunStart> runs) {
  std::array<Walker<kMaxTracksTogether>, kMaxTracksTogether> walkers;
  std::array<WalkResult, kMaxTracksTogether> walks{};
  std::size_t active = 0;
  std::bitset<kTrackCount> taken;
  // The tracks each run can reach, as readSectors steps: a sector whose R
  // no header can hold ends a run, and so does a track past the table.
  const auto take = [&](std::int32_t track) {
    std::int64_t start = 0;
    if (active == kMaxTracksTogether || trackStart(track, start) != StopReason::none ||
        taken[static_cast<std::size_t>(track)])
      return;
    taken.set(static_cast<std::size_t>(track));
    walkers[active] = {active, start, 0};
    ++active;
  };
  constexpr std::int32_t kLastR = 255;
  for (const RunStart& run : runs) {
    if (run.total <= 0 || run.n < 0 || run.n > SectorHeader::kMaxSizeCode) continue;
    const std::int64_t sectorLength = std::int64_t{128} << run.n;
    // The sectors of the run behind its first one.
    std::int64_t behind = (run.total + sectorLength - 1) / sectorLength - 1;
    RunPosition at{run.track, run.c, run.h, run.r};
    take(at.track);
    // A run steps on to the next track after lastSector; one that starts
    // past it, or before 0, or that no header's R can take to it, never
    // leaves its track.
    while (at.r >= 0 && at.r <= lastSector && lastSector <= kLastR && at.track < kLastTrack &&
           behind > lastSector - at.r) {
      behind -= lastSector - at.r + 1;
      at = nextInRun({at.track, at.c, at.h, lastSector});
      take(at.track);
    }
  }
  walkTogether(
      walkers, active, walks,
      [](std::size_t, const SectorHeader&, std::int64_t, std::int32_t) { return Walk::next; });
}

void DiskImage::listSectorHeadersOfEachTrack(std::span<SectorHeader> dest, std::size_t perTrack,
                                             std::span<std::int32_t, kTrackCount> counts) {
  std::fill(counts.begin(), counts.end(), 0);
  if (perTrack == 0 || dest.size() / perTrack < static_cast<std::size_t>(kTrackCount)) return;
  constexpr auto kTracks = static_cast<std::size_t>(kTrackCount);
  std::array<Walker<kTracks>, kTracks> walkers;
  std::array<WalkResult, kTracks> walks{};
  std::size_t active = 0;
  for (std::int32_t t = 0; t < kTrackCount; ++t) {
    std::int64_t start = 0;
    if (trackStart(t, start) == StopReason::none) {
      walkers[active++] = {static_cast<std::size_t>(t), start, 0};
    }
  }
  walkTogether(walkers, active, walks,
               [&](std::size_t t, const SectorHeader& header, std::int64_t, std::int32_t like) {
                 const auto listed = static_cast<std::size_t>(counts[t]);
                 const std::size_t entries =
                     std::min(static_cast<std::size_t>(like), perTrack - listed);
                 std::fill_n(dest.begin() + static_cast<std::ptrdiff_t>(t * perTrack + listed),
                             entries, header);
                 counts[t] += static_cast<std::int32_t>(entries);
                 return listed + entries == perTrack ? Walk::stop : Walk::next;
               });
}

void DiskImage::walkEveryTrack() {
  if (file == nullptr) return;
  constexpr auto kTracks = static_cast<std::size_t>(kTrackCount);
  std::array<std::int64_t, kMaxImages * kTracks> starts;
  std::size_t distinct = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    ImageHeader header;
    if (!readWholeAt(imageOffset[k], header.bytes)) continue;
    for (std::int32_t t = 0; t < kTrackCount; ++t) {
      if (placeTrack(imageOffset[k], header.diskSize(), header.trackOffset(t), starts[distinct]) ==
          StopReason::none)
        ++distinct;
    }
  }
  std::sort(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(distinct));
  distinct = static_cast<std::size_t>(
      std::unique(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(distinct)) -
      starts.begin());
  for (std::size_t first = 0; first < distinct; first += kTracks) {
    std::array<Walker<kTracks>, kTracks> walkers;
    std::array<WalkResult, kTracks> walks{};
    const std::size_t active = std::min(kTracks, distinct - first);
    for (std::size_t i = 0; i < active; ++i) walkers[i] = {i, starts[first + i], 0};
    walkTogether(
        walkers, active, walks,
        [](std::size_t, const SectorHeader&, std::int64_t, std::int32_t) { return Walk::next; });
  }
}
