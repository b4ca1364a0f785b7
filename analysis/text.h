// The small pieces of text d88info's findings and listings are made of.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

std::string number(std::int64_t value);

// A number in `digits` hexadecimal digits, upper case: "B0"; and with "0x" before it.
std::string hexDigits(unsigned value, int digits);
std::string hex(unsigned value, int digits);
// Bytes as hexadecimal digits, two a byte, with nothing between: "07D5CD41".
std::string hexBytes(std::span<const std::uint8_t> bytes);

// "1st", "2nd", "11th", "23rd".
std::string ordinal(std::int64_t n);

// "1 sector", "2 sectors".
std::string plural(std::int64_t count, const char* one, const char* many);
std::string joined(const std::vector<std::string>& parts, const char* separator = "; ");

// The bytes a sector of size code n holds (128 << n); 0 for a code no sector
// can have.
std::int64_t sectorBytes(std::int32_t n);
// The same as text: "256 bytes" for size code 1.
std::string sizeOf(std::int32_t n);

// 1D and 1DD disks index their tracks by cylinder, the others by 2 x C + H.
bool isOneSided(std::int32_t media);
// The cylinder and side a track index stands for on a disk.
struct TrackPlace {
  std::int32_t cylinder, side;
};
TrackPlace trackPlace(std::int32_t track, bool oneSided);

// A track as the listing names it: "track 46 (C 23 H 0)", or "track 46 (C 46)"
// on a one-sided disk, whose tracks are its cylinders.
std::string trackText(std::int32_t track, std::int32_t cylinder, std::int32_t side, bool oneSided);
// The same from the track's index alone.
std::string trackText(std::int32_t track, bool oneSided);
// A sector of a track, its track named as the listing names it, then `more`
// (such as " N 1"), then the ID's own C and H where they are not the track's,
// then which of the sectors with its ID it is, past the first:
// "track 46 (C 23 H 0) R 5", "track 46 (C 46) R 5 (its ID says C 23 H 0)",
// "track 2 (C 1 H 0) R 1 N 1, the 2nd with this ID".
std::string sectorOnTrackText(std::int32_t track, bool oneSided, std::int32_t c, std::int32_t h,
                              std::int32_t r, std::string_view more = {},
                              std::int64_t occurrence = 1);
// "the file holds 84 of its 256 bytes": of a sector's data cut short.
std::string heldText(std::int64_t held, std::int64_t dataSize);

// A header byte with its meaning: "0x40 (single)"; the byte alone where the
// meaning is "".
std::string byteValue(unsigned value, const char* meaning);
// A sector's status with its words: "0xB0 (CRC error in the data field)".
std::string statusText(std::uint8_t status);
// "0x10 (deleted data)", "0x00 (none)".
std::string deletedMarkText(std::uint8_t mark);
// "0x00 (double)", "0x40 (single)".
std::string densityText(std::uint8_t density);
// "0x10 (2DD)".
std::string mediaText(std::int32_t media);
// "0x00 (none)", "0x10 (write-protected)".
std::string protectionText(std::int32_t writeProtect);

// Lines a terminal shows at once: a listing longer than this is folded.
inline constexpr std::int64_t kScreenful = 24;
// Lines of items a report lists under its headings before it counts the
// rest: a screenful, with room for the headings.
inline constexpr std::int64_t kListedLines = kScreenful - 4;

// The lines of items one heading lists: kListedLines of them, then those
// left out are only counted.
class ListedLines {
 public:
  // True where the next item has a line of its own; false where it is counted.
  bool take() {
    if (shown_ < kListedLines) {
      ++shown_;
      return true;
    }
    ++leftOut_;
    return false;
  }
  void leaveOut(std::int64_t items) { leftOut_ += items; }
  std::int64_t leftOut() const { return leftOut_; }

 private:
  std::int64_t shown_ = 0;
  std::int64_t leftOut_ = 0;
};

// The name of a media type code, or "" for a code that has none.
const char* mediaName(std::int32_t media);

}  // namespace analysis
