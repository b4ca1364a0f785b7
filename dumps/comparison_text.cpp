/*
 * Writes a Comparison as text to a Sink. It writes a first line that says the same or sums up what
 * differs, then each differing image's lines, then, with a cutter, one line per file. Text tags
 * each piece with its encoding so stored disk names reach the sink as Shift-JIS. ImageLines asks
 * its ListedLines for room before each line and ends with the count left out, while images() folds
 * runs of positions into ranges.
 */
#include "dumps/comparison_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/text.h"
#include "dumps/comparison_words.h"

namespace dumps {

using namespace analysis;

namespace {

// Sectors a file's line names before the rest are only counted.
constexpr std::size_t kCutSectorsNamed = 8;

// The text as pieces, each with its encoding: disk names are the stored
// Shift-JIS bytes, everything else is UTF-8.
class Text {
 public:
  explicit Text(const Sink& out) : out_(out) {}
  Text& operator<<(std::string_view text) {
    out_(text, TextEncoding::utf8);
    return *this;
  }
  // The quotes go out as UTF-8 around the stored bytes, which pass to the sink marked as
  // Shift-JIS.
  Text& name(std::string_view stored) {
    out_("\"", TextEncoding::utf8);
    out_(stored, TextEncoding::shiftJis);
    out_("\"", TextEncoding::utf8);
    return *this;
  }

 private:
  const Sink& out_;
};

// "image 1", "images 1 and 3", "images 1, 3 and 5 to 64": three or more in a
// row as a range.
std::string images(const std::vector<std::int32_t>& positions) {
  std::vector<std::string> parts;
  // For {1,3,4,5,7}: 1 has no successor in the run, so it is "1"; 3 runs to 5, and last - i = 2
  // makes "3 to 5"; then "7". Joined, this gives "images 1, 3 to 5 and 7". Two in a row, {1,2},
  // stay "images 1 and 2".
  for (std::size_t i = 0; i < positions.size();) {
    std::size_t last = i;
    while (last + 1 < positions.size() && positions[last + 1] == positions[last] + 1) ++last;
    if (last - i >= 2) {
      parts.push_back(number(positions[i]) + " to " + number(positions[last]));
      i = last + 1;
    } else {
      parts.push_back(number(positions[i]));
      ++i;
    }
  }
  // The noun follows the number of positions, not of parts: {4,5,6} is one part but still "images
  // 4 to 6".
  std::string text = positions.size() == 1 ? "image " : "images ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
    text += parts[i];
  }
  return text;
}

// "139 sectors on 11 tracks of image 1; the header of image 1; image 2 only in the second"
std::string summary(const Comparison& comparison) {
  std::vector<std::int32_t> withTracks, withHeader;
  // Indexed by Side's value; slot 0, both, stays empty because only one-sided images are filed.
  std::vector<std::int32_t> only[3];
  for (const ImageDifference& image : comparison.images) {
    if (image.in != Side::both) only[static_cast<std::size_t>(image.in)].push_back(image.position);
    if (!image.tracks.empty()) withTracks.push_back(image.position);
    if (!image.header.empty()) withHeader.push_back(image.position);
  }
  std::vector<std::string> parts;
  if (!withTracks.empty()) {
    parts.push_back(plural(comparison.sectorCount(), "sector", "sectors") + " on " +
                    plural(comparison.trackCount(), "track", "tracks") + " of " +
                    images(withTracks));
  }
  if (!withHeader.empty()) {
    parts.push_back(std::string(withHeader.size() == 1 ? "the header" : "the headers") + " of " +
                    images(withHeader));
  }
  for (const Side side : {Side::first, Side::second}) {
    const auto& positions = only[static_cast<std::size_t>(side)];
    if (!positions.empty()) parts.push_back(images(positions) + " only in " + sideText(side));
  }
  return joined(parts);
}

std::string diskSize(std::int32_t size) {
  // Read as unsigned, so a stored value of -1 prints as 4294967295, not as a negative number.
  return number(static_cast<std::uint32_t>(size));
}

// The lines of one image's differences, at most a screenful of them.
class ImageLines {
 public:
  ImageLines(Text& text, const ImageDifference& image) : text_(text), image_(image) {}

  void write() {
    text_ << "image " << number(image_.position);
    // An image only one dump holds gets a single line with that dump's header values and no header
    // or track lines.
    if (image_.in != Side::both) {
      const HeaderValues& h = image_.in == Side::first ? image_.first : image_.second;
      text_ << ": only in " << sideText(image_.in) << ": name ";
      text_.name(h.name) << ", media " << mediaText(h.media) << ", " << diskSize(h.diskSize)
                         << " bytes\n";
      return;
    }
    std::vector<std::string> what;
    if (!image_.header.empty()) what.push_back("its header");
    if (!image_.tracks.empty()) {
      what.push_back(plural(image_.sectorCount(), "sector", "sectors") + " on " +
                     plural(static_cast<std::int64_t>(image_.tracks.size()), "track", "tracks"));
    }
    text_ << " differs: " << joined(what) << "\n";
    for (const HeaderField field : image_.header) header(field);
    for (const TrackDifference& track : image_.tracks) tracks(track);
    // The closing line reports what lines_ counted as left out, if anything.
    if (lines_.leftOut() > 0)
      text_ << "  and " << plural(lines_.leftOut(), "more difference", "more differences") << "\n";
  }

 private:
  void header(HeaderField field) {
    // Each line asks lines_ for room first; without room it is not written.
    if (!lines_.take()) return;
    const HeaderValues& a = image_.first;
    const HeaderValues& b = image_.second;
    text_ << "  header: " << headerFieldText(field) << " ";
    switch (field) {
      case HeaderField::name:
        text_.name(a.name) << " and ";
        text_.name(b.name) << "\n";
        return;
      case HeaderField::media:
        text_ << mediaText(a.media) << " and " << mediaText(b.media) << "\n";
        return;
      case HeaderField::writeProtect:
        text_ << protectionText(a.writeProtect) << " and " << protectionText(b.writeProtect)
              << "\n";
        return;
      case HeaderField::diskSize:
        text_ << diskSize(a.diskSize) << " and " << diskSize(b.diskSize) << " bytes\n";
        return;
    }
  }

  void tracks(const TrackDifference& track) {
    const std::string sentence = trackSentence(track);
    if (!sentence.empty() && lines_.take()) {
      text_ << "  " << trackName(image_, track.index) << ": " << sentence << "\n";
    }
    // When the track's sentence says all there is, its sector lines and its unlisted count are
    // skipped.
    if (sentenceIsWhole(track)) return;
    for (const SectorDifference& s : track.sectors) {
      // The loop continues rather than breaks, so every listed sector goes through take, whether
      // it is written or not.
      if (!lines_.take()) continue;
      text_ << "  " << sectorName(image_, track.index, s) << ": " << sectorSentence(s) << "\n";
    }
    // Sectors past the track's listed ones never had a line to ask for, so they are added to the
    // count directly.
    lines_.leaveOut(track.leftOut());
  }

  Text& text_;
  const ImageDifference& image_;
  ListedLines lines_;
};

std::string cutLine(const CutDifference& cut) {
  std::string text = std::string(cut.cut->fileName) + ": ";
  // A file only one dump writes gets no sector list and no image note.
  if (cut.in != Side::both) return text + "written from " + sideText(cut.in) + " only";
  if (cut.sectors.empty()) {
    text += "the same";
  } else {
    text += "differs in " +
            plural(static_cast<std::int64_t>(cut.sectors.size()), "sector", "sectors") + ": ";
    std::vector<std::string> named;
    // At most kCutSectorsNamed sectors are named: with 11 differing, 8 are named and then "and 3
    // more".
    for (std::size_t i = 0; i < std::min(cut.sectors.size(), kCutSectorsNamed); ++i) {
      const RunPosition& at = cut.sectors[i];
      named.push_back(sectorOnTrackText(at.track, cut.oneSided, at.c, at.h, at.r));
    }
    if (cut.sectors.size() > kCutSectorsNamed) {
      named.push_back("and " +
                      number(static_cast<std::int64_t>(cut.sectors.size() - kCutSectorsNamed)) +
                      " more");
    }
    text += joined(named, ", ");
  }
  // The image note appears only when the dumps write the file from different images; positions are
  // stored from 0 and shown from 1.
  if (cut.firstImage != cut.secondImage) {
    text += " (from image " + number(cut.firstImage + 1) + " of the first and image " +
            number(cut.secondImage + 1) + " of the second)";
  }
  return text;
}

}  // namespace

void writeComparisonText(std::string_view first, std::string_view second,
                         const Comparison& comparison, std::optional<Cutter> cutter,
                         const Sink& out) {
  Text text(out);
  text << first << " and " << second;
  if (comparison.same()) {
    text << ": the same\n";
  } else {
    text << " differ: " << summary(comparison) << "\n";
  }
  for (const ImageDifference& image : comparison.images) ImageLines(text, image).write();
  // The file section appears only with a cutter, and says "nothing" when that cutter writes no
  // file from either dump.
  if (!cutter) return;
  text << "what " << cutterName(*cutter) << " writes from each:";
  if (comparison.cuts.empty()) text << " nothing";
  text << "\n";
  for (const CutDifference& cut : comparison.cuts) text << cutLine(cut) << "\n";
}

}  // namespace dumps
