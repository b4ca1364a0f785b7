/*
 * Turns a comparison's parts into the words its text and JSON both print: names for cutters,
 * sides, header fields, tracks and sectors, and sentences for a sector pair or a whole track. A
 * paired sector's sentence lists each differing field with both values, and a sector one dump
 * alone holds gets an "only in" sentence instead. The track sentence covers a track one dump
 * lacks, a side whose walk found no sector, and a changed stored order. sentenceIsWhole marks when
 * the track sentence alone suffices.
 */
#include "dumps/comparison_words.h"

#include <tuple>
#include <vector>

#include "analysis/text.h"

namespace dumps {

using namespace analysis;

namespace {

// Makes "what a and b", each value put into words by the given function: "status", then both
// statuses as statusText words them.
template <typename Value>
std::string both(const char* what, Value a, Value b, std::string (*text)(Value)) {
  return std::string(what) + " " + text(a) + " and " + text(b);
}

// What differs between two sectors that pair, with both values.
std::string sectorDifferences(const SectorDifference& s) {
  std::vector<std::string> parts;
  if (s.differs(SectorField::dataSize)) {
    parts.push_back("data size " + number(s.first.dataSize()) + " and " +
                    number(s.second.dataSize()));
  }
  if (s.differs(SectorField::data)) {
    std::string text = "data differs from byte " + number(s.dataDiffersAt);
    // The note is added only where either file cuts the sector's data short of its data size.
    if (s.firstHeld != s.first.dataSize() || s.secondHeld != s.second.dataSize()) {
      text += " (the files hold " + number(s.firstHeld) + " and " + number(s.secondHeld) +
              " bytes of it)";
    }
    parts.push_back(text);
  }
  if (s.differs(SectorField::status)) {
    parts.push_back(both("status", s.first.status(), s.second.status(), statusText));
  }
  if (s.differs(SectorField::deleted)) {
    parts.push_back(
        both("deleted-data mark", s.first.deletedMark(), s.second.deletedMark(), deletedMarkText));
  }
  if (s.differs(SectorField::density)) {
    parts.push_back(both("density", s.first.density(), s.second.density(), densityText));
  }
  return joined(parts);
}

std::string onlyInText(const SectorDifference& s) {
  // Only one side holds the sector, so only that side's header and held byte count are read.
  const SectorHeader& header = s.in == Side::first ? s.first : s.second;
  const std::int64_t held = s.in == Side::first ? s.firstHeld : s.secondHeld;
  std::string text = "only in " + sideText(s.in);
  // A whole copy gets no note; a cut-short one says how much of its data the file holds.
  if (held < header.dataSize()) {
    text += " (" + heldText(held, header.dataSize()) + ")";
  }
  return text;
}

}  // namespace

const char* cutterName(Cutter cutter) {
  // Any cutter other than marlrip is named quenrip.
  return cutter == Cutter::marlrip ? "marlrip" : "quenrip";
}

std::string sideText(Side side) {
  return side == Side::first ? "the first" : "the second";
}

const char* headerFieldText(HeaderField field) {
  switch (field) {
    case HeaderField::name:
      return "name";
    case HeaderField::media:
      return "media";
    case HeaderField::writeProtect:
      return "write protection";
    case HeaderField::diskSize:
      return "disk size";
  }
  // Reached only by a value outside the listed cases.
  return "";
}

std::string trackName(const ImageDifference& image, std::int32_t index) {
  // Of the image, only whether it is one-sided matters to how the track is named.
  return trackText(index, image.oneSided);
}

std::string sectorName(const ImageDifference& image, std::int32_t track,
                       const SectorDifference& s) {
  // The ID holds C, H, R, N in that order; N goes in as a ready-made suffix.
  return sectorOnTrackText(track, image.oneSided, s.id[0], s.id[1], s.id[2],
                           " N " + number(s.id[3]), s.occurrence);
}

std::string sectorSentence(const SectorDifference& s) {
  return s.in == Side::both ? sectorDifferences(s) : onlyInText(s);
}

std::string trackSentence(const TrackDifference& track) {
  // A track one dump lacks is said whole, with its sector count.
  if (track.in != Side::both) {
    return "only in " + sideText(track.in) + " (" + plural(track.sectorCount, "sector", "sectors") +
           ")";
  }
  // A walk that found nothing: its track's sectors are all the other's.
  for (const auto& [side, none, other] :
       {std::tuple{Side::second, track.secondHolds, track.firstHolds},
        std::tuple{Side::first, track.firstHolds, track.secondHolds}}) {
    // The second is tried first, so a track neither walk found sectors on reads "no sector in the
    // second (0 in the first)".
    if (none == 0) {
      return "no sector in " + sideText(side) + " (" + number(other) + " in " +
             sideText(side == Side::first ? Side::second : Side::first) + ")";
    }
  }
  return track.reordered ? "sectors stored in another order" : "";
}

bool sentenceIsWhole(const TrackDifference& track) {
  // True for exactly the cases trackSentence words before its reordering case.
  return track.in != Side::both || track.firstHolds == 0 || track.secondHolds == 0;
}

}  // namespace dumps
