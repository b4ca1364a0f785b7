// Sector access: finding sectors by ID in the selected image's tracks.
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

std::size_t DiskImage::knownIndex(std::int64_t position) const {
  const auto chain = std::span(known).first(chainLength);
  const auto at = std::lower_bound(
      chain.begin(), chain.end(), position,
      [](const KnownHeader& k, std::int64_t p) { return std::int64_t{k.position} < p; });
  return at != chain.end() && at->position == position
             ? static_cast<std::size_t>(at - chain.begin())
             : kNotKnown;
}

void DiskImage::forgetHeaders() {
  chainLength = 0;
  chainEndsFile = false;
  foundCount = 0;
  foundTrackCount = 0;
}

template <typename Visit>
DiskImage::WalkResult DiskImage::walkTrack(std::int32_t track, Visit visit) {
  WalkResult walk;
  walk.track = trackStart(track, walk.start);
  if (walk.track != StopReason::none) return walk;
  readFailed = false;
  std::int64_t position = walk.start;
  // Where the walk stands on the chain; chainLength right behind its end.
  std::size_t onChain = knownIndex(position);
  // Headers read off the chain, kept behind it while there is room.
  std::size_t fresh = 0;
  bool freshWhole = true;
  // Headers whose counts never end the walk would otherwise lead it through
  // the whole rest of the file.
  Refill refill = Refill::window;
  for (std::int32_t p = 0; p < kMaxWalkHeaders; ++p) {
    SectorHeader header;
    if (onChain < chainLength) {
      header.bytes = known[onChain].bytes;
    } else if (onChain == chainLength && chainEndsFile) {
      walk.end = WalkEnd::fileEnds;
      break;
    } else {
      if (readAt(position, header.bytes, refill) != header.bytes.size()) {
        walk.end = readFailed ? WalkEnd::readError : WalkEnd::fileEnds;
        if (onChain == chainLength && !readFailed) chainEndsFile = true;
        break;
      }
      const KnownHeader read{static_cast<std::uint32_t>(position), header.bytes};
      if (onChain == chainLength) {
        // Right behind the chain's end: the chain grows.
        if (chainLength + fresh < known.size()) {
          known[chainLength++] = read;
          onChain = chainLength - 1;
        } else {
          onChain = kNotKnown;
        }
      } else if (chainLength + fresh < known.size()) {
        known[chainLength + fresh++] = read;
      } else {
        freshWhole = false;
      }
    }
    if (header.sectorCount() == 0) break;
    ++walk.headers;
    const std::int64_t dataPosition = position + static_cast<std::int64_t>(SectorHeader::kSize);
    if (visit(header, dataPosition) == Walk::stop) {
      walk.end = WalkEnd::visitStopped;
      break;
    }
    position = dataPosition + header.dataSize();
    if (p == header.sectorCount() - 1) break;
    // Behind long data a whole window would mostly hold bytes the walk skips.
    refill = header.dataSize() >= kLongData ? Refill::exact : Refill::window;
    if (onChain < chainLength && onChain + 1 < chainLength &&
        known[onChain + 1].position == position) {
      ++onChain;
    } else if (onChain < chainLength && onChain + 1 == chainLength) {
      onChain = chainLength;
    } else if (const std::size_t joined = knownIndex(position); joined != kNotKnown) {
      // The walk has met the chain: what it read before is not kept.
      onChain = joined;
      fresh = 0;
      freshWhole = true;
    } else {
      onChain = kNotKnown;
    }
  }
  // A walk that read more headers off the chain than it holds becomes the chain.
  if (fresh > 0 && fresh >= chainLength) {
    std::copy_n(known.begin() + static_cast<std::ptrdiff_t>(chainLength), fresh, known.begin());
    chainLength = fresh;
    chainEndsFile = freshWhole && walk.end == WalkEnd::fileEnds;
  }
  return walk;
}

StopReason DiskImage::notFound(const WalkResult& walk) const {
  if (walk.track != StopReason::none) return walk.track;
  if (walk.end == WalkEnd::readError) return StopReason::readError;
  // Nothing of the track is in the file: not even its first header.
  const bool startsPastEnd =
      walk.headers == 0 && walk.end == WalkEnd::fileEnds && length >= 0 && walk.start >= length;
  return startsPastEnd ? StopReason::trackPastFileEnd : StopReason::noSuchSector;
}

StopReason DiskImage::dataStop(std::int32_t dataSize, std::int32_t delivered) const {
  const std::int32_t stored = std::min(dataSize, stop.wanted);
  if (delivered < stored && readFailed) return StopReason::readError;
  if (dataSize < stop.wanted) return StopReason::shortData;
  if (delivered < stored) return StopReason::fileEnds;
  return StopReason::none;
}

DiskImage::Located DiskImage::locate(std::int32_t track, std::int32_t c, std::int32_t h,
                                     std::int32_t r, std::int32_t n) {
  std::int64_t start = 0;
  if (trackStart(track, start) == StopReason::none) {
    const std::array<std::int32_t, kSectorIdSize> id{c, h, r, n};
    for (const FoundSector& sector : std::span(foundSectors).first(foundCount)) {
      if (sector.start == start && sector.id == id) return sector.located;
    }
  }
  Located located;
  located.walk = walkTrack(track, [&](const SectorHeader& header, std::int64_t dataPosition) {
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
  stop.reason = dataStop(stop.dataSize, stop.delivered);
  return static_cast<std::int32_t>(copied);
}

// The walks go forward through the file together: each refill of the window
// starts at the lowest position a walk stands at, and every walk takes the
// headers that lie whole inside it. The file is then read about once, however
// many walks there are and however their headers interleave. Walks that stand
// at one header with as many behind them go on as one: the rest of their
// walks are the same.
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
    eachOf(w, [&](std::size_t e) { walks[e].end = how; });
    return false;
  };
  // Takes the headers of a walk that lie whole in the window; false once the
  // walk has ended.
  std::size_t asked = kWindowSize;
  const auto advance = [&](Walker<N>& w) {
    while (w.position < windowStart + static_cast<std::int64_t>(asked)) {
      // A window may hold bytes of a longer file that no read reaches.
      if (w.position > kMaxFilePosition) return end(w, WalkEnd::fileEnds);
      if (!windowHolds(w.position, SectorHeader::kSize)) {
        // Across the edge of a full window: the next refill starts with it.
        if (windowLength == asked) return true;
        return end(w, readFailed ? WalkEnd::readError : WalkEnd::fileEnds);
      }
      SectorHeader header;
      std::copy_n(window.begin() + (w.position - windowStart), SectorHeader::kSize,
                  header.bytes.begin());
      if (header.sectorCount() == 0) return end(w, WalkEnd::track);
      const std::int64_t dataPosition = w.position + static_cast<std::int64_t>(SectorHeader::kSize);
      Walk next = Walk::next;
      eachOf(w, [&](std::size_t e) {
        ++walks[e].headers;
        next = visit(e, header, dataPosition);
      });
      if (next == Walk::stop) return end(w, WalkEnd::visitStopped);
      w.position = dataPosition + header.dataSize();
      w.longData = header.dataSize() >= kLongData;
      if (w.p == header.sectorCount() - 1 || ++w.p == kMaxWalkHeaders) {
        return end(w, WalkEnd::track);
      }
    }
    return true;
  };
  const auto before = [](const Walker<N>& a, const Walker<N>& b) {
    return a.position < b.position || (a.position == b.position && a.p < b.p);
  };
  while (active > 0) {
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
        walkers[kept++] = walkers[i];
      }
    }
    active = kept;
    // Nothing lies before the file's start: such walks end where they stand,
    // and no window may start there, or it would hide the file's first bytes.
    std::size_t first = 0;
    while (first < active && walkers[first].position < 0) end(walkers[first++], WalkEnd::fileEnds);
    if (first == active) break;
    // A walk that strides over long data, with no other walk near it, would
    // find little else in a whole window.
    const Walker<N>& lowest = walkers[first];
    const bool alone =
        first + 1 == active ||
        walkers[first + 1].position >= lowest.position + static_cast<std::int64_t>(kWindowSize);
    asked = lowest.longData && alone ? SectorHeader::kSize : kWindowSize;
    readFailed = false;
    fillWindowFrom(lowest.position, asked);
    kept = 0;
    for (std::size_t i = first; i < active; ++i) {
      if (advance(walkers[i])) walkers[kept++] = walkers[i];
    }
    active = kept;
  }
}

void DiskImage::findSectorInEachImage(std::int32_t track, std::int32_t c, std::int32_t h,
                                      std::int32_t r, std::int32_t n, WalkWatcher* watcher) {
  foundCount = 0;
  if (file == nullptr || track < 0 || track > kLastTrack) return;
  std::array<Walker<kMaxImages>, kMaxImages> walkers;
  std::array<WalkResult, kMaxImages> walks{};
  // Images whose header or track can't be read get no walk: readSector tells
  // them apart as it would anyway.
  for (std::int32_t k = 0; k < count; ++k) {
    ImageHeader header;
    std::int64_t start = 0;
    if (!readWholeAt(imageOffset[k], header.bytes) ||
        placeTrack(imageOffset[k], header.diskSize(), header.trackOffset(track), start) !=
            StopReason::none)
      continue;
    if (watcher != nullptr) watcher->begin(k);
    foundSectors[foundCount] = {k, start, {c, h, r, n}, {}};
    walks[foundCount].start = start;
    walkers[foundCount] = {foundCount, start, 0, {}};
    ++foundCount;
  }
  walkTogether(walkers, foundCount, walks,
               [&](std::size_t e, const SectorHeader& header, std::int64_t dataPosition) {
                 FoundSector& sector = foundSectors[e];
                 if (watcher != nullptr) watcher->visit(sector.image, header);
                 if (!matches(header, c, h, r, n)) return Walk::next;
                 sector.located.found = true;
                 sector.located.place = {dataPosition, header.dataSize()};
                 return Walk::stop;
               });
  for (std::size_t e = 0; e < foundCount; ++e) foundSectors[e].located.walk = walks[e];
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
      walkers[active++] = {static_cast<std::size_t>(t), start, 0, {}};
    }
  }
  walkTogether(walkers, active, walks,
               [&](std::size_t t, const SectorHeader& header, std::int64_t) {
                 auto& listed = counts[t];
                 dest[t * perTrack + static_cast<std::size_t>(listed++)] = header;
                 return static_cast<std::size_t>(listed) == perTrack ? Walk::stop : Walk::next;
               });
}

std::int32_t DiskImage::readSectors(std::int32_t track, std::int32_t c, std::int32_t h,
                                    std::int32_t r, std::int32_t n, std::span<std::uint8_t> dest,
                                    std::int32_t total) {
  const auto wanted = static_cast<std::int32_t>(boundedCount(total, dest));
  stop = {StopReason::none, {track, c, h, r}, n, 0};
  if (wanted == 0) return 0;
  if (n < 0 || n > kMaxRunSizeCode) {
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
    stop = {StopReason::none, at, n, chunk};
    // A sector not found, short, or cut off by the end of the file ends the run.
    if (at.r < 0 || at.r >= static_cast<std::int32_t>(sectors.held.size()) ||
        !sectors.held[static_cast<std::size_t>(at.r)]) {
      stop.position = sectors.walk.start;
      stop.reason = notFound(sectors.walk);
      return done;
    }
    const SectorPlace& place = sectors.places[static_cast<std::size_t>(at.r)];
    const auto copySize = std::min<std::size_t>(place.dataSize, static_cast<std::size_t>(chunk));
    const auto into = dest.subspan(static_cast<std::size_t>(done), copySize);
    readFailed = false;
    stop.delivered = static_cast<std::int32_t>(readAt(place.dataPosition, into));
    stop.dataSize = place.dataSize;
    stop.position = place.dataPosition;
    stop.reason = dataStop(place.dataSize, stop.delivered);
    if (stop.reason != StopReason::none) return done;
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

void DiskImage::noteSector(TrackSectors& sectors, const SectorHeader& header,
                           std::int64_t dataPosition, std::int32_t c, std::int32_t h,
                           std::int32_t n) {
  const std::uint8_t r = header.r();
  if (!sectors.held[r] && header.c() == c && header.h() == h && header.n() == n) {
    sectors.held[r] = true;
    sectors.places[r] = {dataPosition, header.dataSize()};
  }
}

void DiskImage::findSectors(std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t n,
                            TrackSectors& sectors) {
  std::int64_t start = 0;
  if (trackStart(track, start) == StopReason::none) {
    const std::array<std::int32_t, 3> chn{c, h, n};
    for (const FoundTrack& found : std::span(foundTracks).first(foundTrackCount)) {
      if (found.start == start && found.chn == chn) {
        sectors = found.sectors;
        return;
      }
    }
  }
  sectors.held.reset();
  sectors.walk = walkTrack(track, [&](const SectorHeader& header, std::int64_t dataPosition) {
    noteSector(sectors, header, dataPosition, c, h, n);
    return Walk::next;
  });
}

void DiskImage::findRunsTogether(std::span<const RunStart> runs, WalkWatcher* watcher) {
  foundTrackCount = 0;
  std::array<Walker<kMaxTracksTogether>, kMaxTracksTogether> walkers;
  std::array<WalkResult, kMaxTracksTogether> walks{};
  // The tracks each run can reach, as readSectors steps: a sector whose R
  // no header can hold ends a run, and so does a track past the table.
  const auto take = [&](std::int32_t track, std::int32_t c, std::int32_t h, std::int32_t n) {
    std::int64_t start = 0;
    if (foundTrackCount == kMaxTracksTogether || trackStart(track, start) != StopReason::none)
      return;
    const std::array<std::int32_t, 3> chn{c, h, n};
    bool trackTaken = false;
    for (const FoundTrack& found : std::span(foundTracks).first(foundTrackCount)) {
      if (found.start == start && found.chn == chn) return;
      trackTaken = trackTaken || found.track == track;
    }
    // The watcher sees each track once, whatever IDs its runs look for.
    if (watcher != nullptr && !trackTaken) watcher->begin(track);
    FoundTrack& found = foundTracks[foundTrackCount];
    found.watched = !trackTaken;
    found.track = track;
    found.start = start;
    found.chn = chn;
    found.sectors.held.reset();
    walks[foundTrackCount].start = start;
    walkers[foundTrackCount] = {foundTrackCount, start, 0, {}};
    ++foundTrackCount;
  };
  constexpr std::int32_t kLastR = 255;
  for (const RunStart& run : runs) {
    if (run.total <= 0 || run.n < 0 || run.n > kMaxRunSizeCode) continue;
    const std::int64_t sectorLength = std::int64_t{128} << run.n;
    RunPosition at{run.track, run.c, run.h, run.r};
    take(at.track, at.c, at.h, run.n);
    for (std::int64_t done = sectorLength;
         done < run.total && at.r >= 0 && at.r <= kLastR && at.track <= kLastTrack;
         done += sectorLength) {
      const RunPosition next = nextInRun(at);
      if (next.track != at.track) take(next.track, next.c, next.h, run.n);
      at = next;
    }
  }
  walkTogether(walkers, foundTrackCount, walks,
               [&](std::size_t e, const SectorHeader& header, std::int64_t dataPosition) {
                 FoundTrack& found = foundTracks[e];
                 if (watcher != nullptr && found.watched) watcher->visit(found.track, header);
                 noteSector(found.sectors, header, dataPosition, found.chn[0], found.chn[1],
                            found.chn[2]);
                 return Walk::next;
               });
  for (std::size_t e = 0; e < foundTrackCount; ++e) foundTracks[e].sectors.walk = walks[e];
}

std::int32_t DiskImage::listSectorIds(std::int32_t track, std::span<std::uint8_t> dest,
                                      std::int32_t budget) {
  const std::size_t capacity = boundedCount(budget, dest) / kSectorIdSize;
  if (capacity == 0) return 0;
  std::size_t listed = 0;
  walkTrack(track, [&](const SectorHeader& header, std::int64_t) {
    const auto entry = dest.subspan(listed * kSectorIdSize, kSectorIdSize);
    std::copy_n(header.bytes.begin(), kSectorIdSize, entry.begin());
    ++listed;
    return listed == capacity ? Walk::stop : Walk::next;
  });
  return static_cast<std::int32_t>(listed * kSectorIdSize);
}

std::int32_t DiskImage::listSectorHeaders(std::int32_t track, std::span<SectorHeader> dest) {
  if (dest.empty()) return 0;
  std::size_t listed = 0;
  walkTrack(track, [&](const SectorHeader& header, std::int64_t) {
    dest[listed++] = header;
    return listed == dest.size() ? Walk::stop : Walk::next;
  });
  return static_cast<std::int32_t>(listed);
}
