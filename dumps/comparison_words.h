// The comparison's words, which its text and its JSON both say: what differs
// between two sectors that pair, and what is so of a track as a whole.
#pragma once

#include <string>

#include "dumps/comparison.h"

namespace dumps {

const char* cutterName(Cutter cutter);
// "name", "media", "write protection", "disk size".
const char* headerFieldText(HeaderField field);
// "the first", "the second".
std::string sideText(Side side);
// A track as the listing names it: "track 46 (C 23 H 0)", or "track 46 (C 46)"
// on a one-sided disk.
std::string trackName(const ImageDifference& image, std::int32_t index);
// "track 46 (C 23 H 0) R 5 N 1", with the ID's own C and H where they are
// not the track's, and which of the sectors with the ID it is.
std::string sectorName(const ImageDifference& image, std::int32_t track,
                       const SectorDifference& sector);
// "data differs from byte 100; status 0x00 (normal) and 0xB0 (CRC error in
// the data field)", "only in the second".
std::string sectorSentence(const SectorDifference& sector);
// What is so of the track as a whole: "only in the second (16 sectors)",
// "no sector in the first (16 in the second)", "sectors stored in another
// order"; "" where nothing is.
std::string trackSentence(const TrackDifference& track);
// True where the track's sentence says all there is: one dump holds none of
// its sectors, and they are not listed one by one.
bool sentenceIsWhole(const TrackDifference& track);

}  // namespace dumps
