/*
 * Builds d88merge's report of a Merge in two forms: plain text sent to a Sink, and a JSON document
 * written through a JsonWriter. countsText sums up the whole merge, and sectorText describes one
 * sector by its outcome and by how each other dump's copy differs from the written one. ImageLines
 * lists an image's headers and sectors up to a line cap, and fileText and cutLine give each cutter
 * file's state per dump and in the merged image. The JSON path reuses countsText, sectorText and
 * fileText, so both forms carry the same sentences. Dump names are looked up by the same index as
 * merge.fromDump, image headers, each sector's dumps and each cut's dumps.
 */
#include "dumps/merge_report.h"

#include "analysis/text.h"
#include "dumps/comparison_json.h"
#include "dumps/comparison_words.h"

namespace dumps {

namespace {

using analysis::joined;
using analysis::number;
using analysis::plural;
using analysis::statusText;

// Damaged sectors a file's line names before the rest are only counted.
constexpr std::size_t kCutSectorsNamed = 8;

// "3 repaired from b.d88", "4 repaired (3 from b.d88, 1 from c.d88)", "0 repaired".
std::string fromEach(const Merge& merge, Outcome outcome, const char* word,
                     const std::vector<std::string>& dumps) {
  // sources gets one "N from name" for each dump with a nonzero count of this outcome, and
  // lastSource keeps the index of the last such dump. When there is only one, its name is then
  // used without parentheses.
  std::vector<std::string> sources;
  std::size_t lastSource = 0;
  for (std::size_t d = 0; d < merge.fromDump.size(); ++d) {
    // The outcome's enum value indexes each dump's row of per-outcome counts.
    const std::int64_t count = merge.fromDump[d][static_cast<std::size_t>(outcome)];
    if (count == 0) continue;
    sources.push_back(number(count) + " from " + dumps[d]);
    lastSource = d;
  }
  const std::string text = number(merge.counts[outcome]) + " " + word;
  // With counts {0, 3} only b.d88 contributes, giving "3 repaired from b.d88". No contributors
  // leave "0 repaired", and two or more are listed in parentheses.
  if (sources.size() == 1) return text + " from " + dumps[lastSource];
  return sources.empty() ? text : text + " (" + joined(sources, ", ") + ")";
}

// "1281 sectors, 2 repaired (1 from a.d88, 1 from b.d88), 171 added from b.d88,
// 0 conflicts, 0 still damaged"
std::string countsText(const Merge& merge, const std::vector<std::string>& dumps) {
  // Conflicts get a singular or plural noun, while the damaged count stays a bare number before
  // "still damaged".
  return plural(merge.counts.sectors, "sector", "sectors") + ", " +
         fromEach(merge, Outcome::repaired, "repaired", dumps) + ", " +
         fromEach(merge, Outcome::added, "added", dumps) + ", " +
         plural(merge.counts[Outcome::conflict], "conflict", "conflicts") + ", " +
         number(merge.counts[Outcome::damaged]) + " still damaged";
}

// "0xB0 (CRC error in the data field), the file holds 100 of its 256 bytes"
std::string copyText(const HeldCopy& copy) {
  std::string text = statusText(copy.header.status());
  // The held-bytes phrase is added only where the file holds fewer bytes than the header's data
  // size, as in 100 of 256.
  if (copy.held < copy.header.dataSize()) {
    text += ", " + analysis::heldText(copy.held, copy.header.dataSize());
  }
  return text;
}

// How a dump's copy differs from the one written.
std::string otherCopyText(const HeldCopy& copy, const HeldCopy& written) {
  // A dump that holds no copy is compared no further.
  if (!copy.holds) return "no such sector";
  const SectorHeader& a = copy.header;
  const SectorHeader& b = written.header;
  std::vector<std::string> parts;
  // The status is named when it differs from the written copy's, and also when this copy didn't
  // read good even though the statuses match. This means a bad copy is still flagged beside an
  // equally bad written one.
  if (a.status() != b.status() || !a.readGood()) parts.push_back(statusText(a.status()));
  if (a.dataSize() != b.dataSize()) parts.push_back("data size " + number(a.dataSize()));
  if (a.deletedMark() != b.deletedMark()) {
    parts.push_back("deleted-data mark " + analysis::deletedMarkText(a.deletedMark()));
  }
  if (a.density() != b.density()) parts.push_back("density " + analysis::densityText(a.density()));
  if (copy.held < a.dataSize()) parts.push_back(analysis::heldText(copy.held, a.dataSize()));
  // A negative dataDiffersAt adds nothing. Otherwise it gives the first differing byte.
  if (copy.dataDiffersAt >= 0) {
    parts.push_back("data differs from byte " + number(copy.dataDiffersAt));
  }
  return joined(parts, ", ");
}

// "track 70 (C 35 H 0) R 6", with its N where the track holds the R with
// another N too, the ID's own C and H where they are not the track's, and
// which of the sectors with the ID it is.
std::string sectorName(const MergedImage& image, std::int32_t track, const MergedSector& s) {
  // N is appended only where the track also holds this R with another N. occurrence lets the
  // shared text tell apart sectors that share one ID.
  return analysis::sectorOnTrackText(track, image.oneSided, s.id[0], s.id[1], s.id[2],
                                     s.otherSizeCodes ? " N " + number(s.id[3]) : std::string(),
                                     s.occurrence);
}

// The name is quoted as raw stored bytes, so the caller chooses the Shift-JIS encoding for it.
// diskSize is printed as an unsigned 32-bit number, and a value outside the listed fields gives
// empty text.
std::string headerValue(HeaderField field, const HeaderValues& values) {
  switch (field) {
    case HeaderField::name:
      return "\"" + values.name + "\"";
    case HeaderField::media:
      return analysis::mediaText(values.media);
    case HeaderField::writeProtect:
      return analysis::protectionText(values.writeProtect);
    case HeaderField::diskSize:
      return number(static_cast<std::uint32_t>(values.diskSize)) + " bytes";
  }
  return {};
}

// The lines of one image, at most a screenful of them.
class ImageLines {
 public:
  // Only references are kept, so out, image and dumps must outlive the object. writeMergeText
  // builds and writes each one within a single statement.
  ImageLines(const analysis::Sink& out, const MergedImage& image,
             const std::vector<std::string>& dumps)
      : out_(out), image_(image), dumps_(dumps) {}

  // Header lines come first, then the sectors track by track, and every line is written only where
  // lines_.take() allows it. After each track, that track's own leftOut() count is passed to
  // lines_, so the closing "and N more" line can include it.
  void write() {
    say("image " + number(image_.position) + ":\n");
    for (const HeaderField field : image_.header) header(field);
    for (const MergedTrack& track : image_.tracks) {
      for (const MergedSector& s : track.sectors) {
        if (!lines_.take()) continue;
        say("  " + sectorName(image_, track.index, s) + ": " + sectorText(s, dumps_) + "\n");
      }
      lines_.leaveOut(track.leftOut());
    }
    // The closing line appears only when lines_ reports sectors left out.
    if (lines_.leftOut() > 0)
      say("  and " + plural(lines_.leftOut(), "more sector", "more sectors") + "\n");
  }

 private:
  void say(std::string_view text) { out_(text, TextEncoding::utf8); }

  // "  header: media 0x00 (2D) in a.d88, 0x10 (2DD) in b.d88; a.d88's is written"
  void header(HeaderField field) {
    if (!lines_.take()) return;
    say(std::string("  header: ") + headerFieldText(field) + " ");
    bool first = true;
    // headers.size() stands for "none seen yet". The first dump that holds this image's header
    // becomes the one named as written.
    std::size_t written = image_.headers.size();
    for (std::size_t d = 0; d < image_.headers.size(); ++d) {
      // A dump without this image has no header here and is skipped, both for the value list and
      // for the choice of the written one.
      if (!image_.headers[d]) continue;
      if (written == image_.headers.size()) written = d;
      if (!first) say(", ");
      first = false;
      // A disk name is the stored Shift-JIS bytes.
      out_(headerValue(field, *image_.headers[d]),
           field == HeaderField::name ? TextEncoding::shiftJis : TextEncoding::utf8);
      say(" in " + dumps_[d]);
    }
    say("; " + dumps_[written] + "'s is written\n");
  }

  const analysis::Sink& out_;
  const MergedImage& image_;
  const std::vector<std::string>& dumps_;
  // Shared by header() and the sector loop, so one cap covers every line of the image.
  analysis::ListedLines lines_;
};

// The keys follow outcomeWord in a fixed order after "sectors", so every outcome appears even when
// its count is 0.
void writeCounts(analysis::JsonWriter& json, const Counts& counts) {
  json.beginObject("counts");
  json.number("sectors", counts.sectors);
  for (const Outcome outcome :
       {Outcome::agreed, Outcome::repaired, Outcome::added, Outcome::conflict, Outcome::damaged}) {
    json.number(outcomeWord(outcome), counts[outcome]);
  }
  json.end();
}

// "from" is numbered from 1, while the text's dump name uses s.from from 0. "status" has one entry
// per dump in dump order, with null where that dump holds no copy.
void writeSector(analysis::JsonWriter& json, const MergedImage& image, std::int32_t track,
                 const MergedSector& s, const std::vector<std::string>& dumps) {
  json.beginObject();
  writeSectorId(json, s.id, s.occurrence);
  json.string("name", sectorName(image, track, s));
  json.number("sector", s.place);
  json.string("outcome", outcomeWord(s.outcome));
  json.number("from", static_cast<std::int64_t>(s.from) + 1);
  json.beginArray("status");
  for (const HeldCopy& copy : s.dumps) {
    if (copy.holds) {
      json.number({}, copy.header.status());
    } else {
      json.null({});
    }
  }
  json.end();
  json.string("text", sectorText(s, dumps));
  json.end();
}

// Unlike the text, there is no line cap here. Every sector in track.sectors is written, followed
// by the track's leftOut count.
void writeImage(analysis::JsonWriter& json, const MergedImage& image,
                const std::vector<std::string>& dumps) {
  json.beginObject();
  json.number("position", image.position);
  json.beginArray("header");
  for (const HeaderField field : image.header) json.string({}, fieldWord(field));
  json.end();
  json.beginArray("tracks");
  for (const MergedTrack& track : image.tracks) {
    json.beginObject();
    json.number("index", track.index);
    json.beginArray("sectors");
    for (const MergedSector& s : track.sectors) writeSector(json, image, track.index, s, dumps);
    json.end();
    json.number("leftOut", track.leftOut());
    json.end();
  }
  json.end();
  json.end();
}

// Names a place by track and R only, without C, H or N.
std::string runPlace(const RunPosition& at) {
  return "track " + number(at.track) + " R " + number(at.r);
}

// "whole in a.d88", "not written from a.d88",
// "damaged in a.d88 (track 70 R 6: 0xB0 (CRC error in the data field))"
std::string fileText(const CutFile& file, const std::string& source) {
  // Whole and absent files return a single phrase. Only a damaged file goes on to list where it
  // went wrong.
  switch (file.state) {
    case FileState::whole:
      return "whole in " + source;
    case FileState::absent:
      return "not written from " + source;
    case FileState::damaged:
      break;
  }
  std::vector<std::string> where;
  // Each bad read comes first, in order, then the place where the file's run stopped and the
  // reason.
  for (const BadRead& bad : file.badReads) {
    where.push_back(runPlace(bad.at) + ": " + statusText(bad.status));
  }
  if (file.stop) {
    where.push_back(runPlace(file.stop->stop.at) + ": " + analysis::stopWhy(*file.stop));
  }
  // Eleven places give the first 8 from kCutSectorsNamed followed by "and 3 more". Eight or fewer
  // are all shown.
  const std::size_t named = std::min(where.size(), kCutSectorsNamed);
  std::vector<std::string> shown(where.begin(), where.begin() + static_cast<std::ptrdiff_t>(named));
  if (where.size() > named) {
    shown.push_back("and " + number(static_cast<std::int64_t>(where.size() - named)) + " more");
  }
  return "damaged in " + source + " (" + joined(shown, ", ") + ")";
}

// "MUS01: damaged in a.d88 (track 70 R 6: ...), whole in b.d88; whole in the merged image"
std::string cutLine(const CutHealth& health, const std::vector<std::string>& dumps) {
  // Each dump's state is listed in dump order, separated by commas. The merged image's state
  // follows after a semicolon.
  std::vector<std::string> each;
  for (std::size_t d = 0; d < health.dumps.size(); ++d) {
    each.push_back(fileText(health.dumps[d], dumps[d]));
  }
  return std::string(health.cut->fileName) + ": " + joined(each, ", ") + "; " +
         fileText(health.merged, "the merged image");
}

}  // namespace

// The outcome leads the sentence, and only a damaged outcome also gives the written copy's status.
// Dumps whose copy is held and marked written are skipped. Every other dump, including one that
// holds no copy, is described against the written copy.
std::string sectorText(const MergedSector& s, const std::vector<std::string>& dumps) {
  const HeldCopy& written = s.written();
  const std::string& from = dumps[s.from];
  std::string text;
  switch (s.outcome) {
    case Outcome::damaged:
      text = "still damaged, written from " + from + ": " + copyText(written);
      break;
    case Outcome::conflict:
      text = "conflict, written from " + from;
      break;
    case Outcome::repaired:
      text = "repaired from " + from;
      break;
    case Outcome::added:
      text = "added from " + from;
      break;
    case Outcome::agreed:
      text = "agreed";
      break;
  }
  std::vector<std::string> others;
  for (std::size_t d = 0; d < s.dumps.size(); ++d) {
    if (s.dumps[d].holds && s.dumps[d].isWritten) continue;
    others.push_back(dumps[d] + ": " + otherCopyText(s.dumps[d], written));
  }
  if (!others.empty()) text += " (" + joined(others) + ")";
  return text;
}

// The order is the summary line, then the different-disks warning where it applies, then each
// image's lines, and then the cut files only when cuts were asked for.
void writeMergeText(const std::vector<std::string>& dumps, std::string_view output,
                    const Merge& merge, const std::optional<CutsReport>& cuts,
                    const analysis::Sink& out) {
  out(std::string(output) + " written: " + countsText(merge, dumps) + "\n", TextEncoding::utf8);
  if (merge.looksLikeDifferentDisks()) {
    out("most sectors that several dumps hold good are in conflict: these look like dumps of "
        "different disks\n",
        TextEncoding::utf8);
  }
  // A fresh ImageLines for each image gives every image its own line cap.
  for (const MergedImage& image : merge.images) ImageLines(out, image, dumps).write();
  if (!cuts) return;
  out(std::string("what ") + cutterName(cuts->cutter) + " writes:\n", TextEncoding::utf8);
  for (const CutHealth& file : cuts->files) out(cutLine(file, dumps) + "\n", TextEncoding::utf8);
}

// A root object holds the format and a "merge" object. "output" is null when no output path is
// given.
void writeMergeJson(analysis::JsonWriter& json, const std::vector<std::string>& dumps,
                    std::optional<std::string_view> output, const Merge& merge,
                    const std::optional<CutsReport>& cuts) {
  json.beginObject();
  json.string("format", kMergeJsonFormat);
  json.beginObject("merge");
  json.beginArray("dumps");
  for (const std::string& dump : dumps) json.string({}, dump);
  json.end();
  if (output) {
    json.string("output", *output);
  } else {
    json.null("output");
  }
  writeCounts(json, merge.counts);
  json.string("text", countsText(merge, dumps));
  json.boolean("differentDisks", merge.looksLikeDifferentDisks());
  json.beginArray("images");
  for (const MergedImage& image : merge.images) writeImage(json, image, dumps);
  json.end();
  // Each cut entry repeats the program name. The dumps carry only state words, and only the merged
  // state also gets its sentence.
  if (cuts) {
    json.beginArray("cuts");
    for (const CutHealth& file : cuts->files) {
      json.beginObject();
      json.string("program", cutterName(cuts->cutter));
      json.string("file", file.cut->fileName);
      json.beginArray("dumps");
      for (const CutFile& fromDump : file.dumps) json.string({}, fileStateWord(fromDump.state));
      json.end();
      json.string("merged", fileStateWord(file.merged.state));
      json.string("mergedText", fileText(file.merged, "the merged image"));
      json.end();
    }
    json.end();
  }
  // Closes "merge", then the root object.
  json.end();
  json.end();
}

}  // namespace dumps
