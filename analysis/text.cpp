/*
 * Formats numbers, hex bytes, ordinals, plurals and header bytes with their meanings, and names
 * tracks and sectors from their indexes. Track naming rests on trackPlace: on a two-sided disk a
 * track index splits into cylinder index / 2 and side index % 2, and on a one-sided disk the index
 * is the cylinder itself. trackText and sectorOnTrackText build on that.
 */
#include "analysis/text.h"

#include "diskimage/diskimage.h"

namespace analysis {

std::string number(std::int64_t value) {
  return std::to_string(value);
}

std::string hexDigits(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Walks the nibbles from the highest wanted down: hexDigits(0xB0, 2) gives "B0" and
  // hexDigits(0x5, 3) gives "005"; bits above the digits asked for are dropped, and 0 digits gives
  // "".
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    text += kDigits[(value >> shift) & 0xF];
  return text;
}

std::string hex(unsigned value, int digits) {
  return "0x" + hexDigits(value, digits);
}

std::string hexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) text += hexDigits(b, 2);
  return text;
}

std::string ordinal(std::int64_t n) {
  // The tens are checked first so 11, 12 and 13 take "th": 112 gives "112th", 21 gives "21st", 23
  // gives "23rd".
  const std::int64_t tens = n % 100;
  const std::int64_t ones = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : ones == 1              ? "st"
                       : ones == 2              ? "nd"
                       : ones == 3              ? "rd"
                                                : "th";
  return number(n) + suffix;
}

std::string plural(std::int64_t count, const char* one, const char* many) {
  // Only exactly 1 is singular, so 0 gives "0 sectors".
  return number(count) + " " + (count == 1 ? one : many);
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  // The separator goes before a part only once the text so far is not empty.
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

std::int64_t sectorBytes(std::int32_t n) {
  // Codes 0 to kMaxSizeCode double from 128, so code 3 gives 1024; negative or larger codes give
  // 0, which sizeOf turns into "an impossible size".
  return n >= 0 && n <= SectorHeader::kMaxSizeCode ? std::int64_t{128} << n : 0;
}

std::string sizeOf(std::int32_t n) {
  return sectorBytes(n) > 0 ? number(sectorBytes(n)) + " bytes" : "an impossible size";
}

std::string trackText(std::int32_t track, std::int32_t cylinder, std::int32_t side, bool oneSided) {
  std::string text = "track " + number(track) + " (C " + number(cylinder);
  if (!oneSided) text += " H " + number(side);
  return text + ")";
}

bool isOneSided(std::int32_t media) {
  return media == ImageHeader::kMedia1D || media == ImageHeader::kMedia1DD;
}

TrackPlace trackPlace(std::int32_t track, bool oneSided) {
  // On a two-sided disk track 47 is C 23 H 1.
  return oneSided ? TrackPlace{track, 0} : TrackPlace{track / 2, track % 2};
}

std::string trackText(std::int32_t track, bool oneSided) {
  const TrackPlace place = trackPlace(track, oneSided);
  return trackText(track, place.cylinder, place.side, oneSided);
}

std::string sectorOnTrackText(std::int32_t track, bool oneSided, std::int32_t c, std::int32_t h,
                              std::int32_t r, std::string_view more, std::int64_t occurrence) {
  const TrackPlace place = trackPlace(track, oneSided);
  std::string text = trackText(track, oneSided) + " R " + number(r) + std::string(more);
  // The ID's own C and H are added only where they differ from the track's place.
  if (c != place.cylinder || h != place.side) {
    text += " (its ID says C " + number(c) + " H " + number(h) + ")";
  }
  // The first sector with an ID gets no ordinal; the third gets ", the 3rd with this ID".
  if (occurrence > 1) text += ", the " + ordinal(occurrence) + " with this ID";
  return text;
}

std::string heldText(std::int64_t held, std::int64_t dataSize) {
  return "the file holds " + number(held) + " of its " + number(dataSize) + " bytes";
}

std::string byteValue(unsigned value, const char* meaning) {
  std::string text = hex(value, 2);
  // An empty meaning, as mediaName gives for an unnamed code or densityText for other values,
  // leaves the byte alone.
  if (*meaning != '\0') text += std::string(" (") + meaning + ")";
  return text;
}

std::string statusText(std::uint8_t status) {
  return byteValue(status, SectorHeader::statusMeaning(status));
}

std::string deletedMarkText(std::uint8_t mark) {
  return byteValue(mark, mark == 0 ? "none" : "deleted data");
}

std::string densityText(std::uint8_t density) {
  // Densities other than 0 and kSingleDensity print as the bare byte.
  return byteValue(density, density == 0                              ? "double"
                            : density == SectorHeader::kSingleDensity ? "single"
                                                                      : "");
}

std::string mediaText(std::int32_t media) {
  return byteValue(static_cast<unsigned>(media), mediaName(media));
}

std::string protectionText(std::int32_t writeProtect) {
  return byteValue(static_cast<unsigned>(writeProtect),
                   writeProtect == 0 ? "none" : "write-protected");
}

const char* mediaName(std::int32_t media) {
  switch (media) {
    case ImageHeader::kMedia2D:
      return "2D";
    case ImageHeader::kMedia2DD:
      return "2DD";
    case ImageHeader::kMedia2HD:
      return "2HD";
    case ImageHeader::kMedia1D:
      return "1D";
    case ImageHeader::kMedia1DD:
      return "1DD";
    // Unnamed codes give "", so mediaText shows only the byte.
    default:
      return "";
  }
}

}  // namespace analysis
