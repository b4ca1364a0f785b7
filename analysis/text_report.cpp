/*
 * Builds the plain-text reports: the file heading, each image's listing, the one-line --check
 * summary and the --cuts lines. An image listing gives the image line and its notes and problems,
 * then either every track or each track's problems. When that runs past a screenful, it is rebuilt
 * with track problems grouped by kind, each kind shown as its first run of consecutive tracks plus
 * a count of the rest. writeImageListing hands the listing to the sink in three pieces so the
 * image name goes out as Shift JIS. CheckLine gathers problems as they come, keeps the first three
 * texts and counts the rest.
 */
#include "analysis/text_report.h"

#include <algorithm>
#include <map>
#include <span>

#include "analysis/text.h"

namespace analysis {

namespace {

// A --check line shows this many problem texts; the rest appear only as a count.
constexpr std::size_t kProblemsOnACheckLine = 3;

std::string line(const std::string& text) {
  return text + "\n";
}

std::vector<std::string> texts(const std::vector<Finding>& findings) {
  std::vector<std::string> all;
  for (const Finding& f : findings) all.push_back(findingText(f));
  return all;
}

std::string trackLine(const ImageReport& image, const TrackReport& track) {
  std::string text = "  " + trackText(track.index, track.cylinder, track.side, image.oneSided);
  text += ": " + plural(static_cast<std::int64_t>(track.sectors.size()), "sector", "sectors");
  if (!track.sectors.empty()) {
    // The usual size heads the list and each sector's R follows in stored order, as in "2 sectors
    // of 256 bytes (N 1), R 1 2".
    text += " of " + sizeOf(track.usualSizeCode) + " (N " + number(track.usualSizeCode) + "), R";
    for (const SectorHeader& s : track.sectors) text.append(" ").append(number(s.r()));
  }
  if (track.cutAtBound) text += " (listing stops here)";
  if (!track.unusual.empty()) text += " | unusual: " + joined(texts(track.unusual));
  if (!track.problems.empty()) text += " | problem: " + joined(texts(track.problems));
  return line(text);
}

std::string trackRange(std::int32_t first, std::int32_t last) {
  return first == last ? "track " + number(first)
                       : "tracks " + number(first) + " to " + number(last);
}

// Each track's problems, one line each; tracks in a row with the one same
// problem share a line.
std::string trackProblems(const std::vector<TrackReport>& tracks) {
  std::string out;
  for (std::size_t i = 0; i < tracks.size();) {
    const std::vector<std::string> problems = texts(tracks[i].problems);
    std::size_t last = i;
    // Only tracks with exactly one problem merge, and only with the next index whose problem text
    // matches: tracks 10 to 12 each starting past the file end give "problem: tracks 10 to 12,
    // each: starts past the end of the file". A track with no problems writes nothing.
    while (problems.size() == 1 && last + 1 < tracks.size() &&
           tracks[last + 1].index == tracks[last].index + 1 &&
           texts(tracks[last + 1].problems) == problems) {
      ++last;
    }
    const std::string where = last == i
                                  ? trackRange(tracks[i].index, tracks[i].index)
                                  : trackRange(tracks[i].index, tracks[last].index) + ", each";
    for (const std::string& problem : problems) out += line("  problem: " + where + ": " + problem);
    i = last + 1;
  }
  return out;
}

// ---- problems folded by kind ----

struct TrackFinding {
  std::int32_t track;
  const Finding* finding;
};

// What a run of tracks with one kind of problem have, where the one text
// does not fit them all.
const char* runPhrase(FindingKind kind) {
  switch (kind) {
    case FindingKind::trackBeyondImage:
      return "their offsets lie beyond the image's size";
    case FindingKind::countsHighByteFirst:
      return "sector counts are stored high byte first";
    case FindingKind::runsPastFileEnd:
      return "they run past the end of the file";
    case FindingKind::fileEndsInside:
      return "the file ends inside them";
    case FindingKind::countMismatch:
      return "their headers say other sector counts than are found";
    default:
      return kindWord(kind);
  }
}

// "(offset 688 to 4000, bytes 100 to 200)": the particulars that differ along the run.
std::string particularRanges(std::span<const TrackFinding> run) {
  std::vector<std::string> ranges;
  for (const ParticularName& p : kParticulars) {
    // The track is left out because the run's track range already gives it.
    if (p.field == &Finding::track) continue;
    std::optional<std::int64_t> low, high;
    for (const TrackFinding& t : run) {
      const auto& value = t.finding->*p.field;
      if (!value) continue;
      // Low and high start from the first finding that has the particular; findings without it are
      // skipped.
      low = std::min(low.value_or(*value), *value);
      high = std::max(high.value_or(*value), *value);
    }
    // A particular is shown only if it varies along the run: offsets 688, 1200 and 4000 give
    // "offset 688 to 4000".
    if (low && *low != *high)
      ranges.push_back(std::string(p.name) + " " + number(*low) + " to " + number(*high));
  }
  return ranges.empty() ? "" : " (" + joined(ranges, ", ") + ")";
}

std::string runLine(std::span<const TrackFinding> run) {
  const std::string where = trackRange(run.front().track, run.back().track);
  const std::string first = findingText(*run.front().finding);
  const bool same = std::all_of(run.begin(), run.end(), [&](const TrackFinding& t) {
    return findingText(*t.finding) == first;
  });
  // A finding that names its track says where it is by itself.
  if (run.size() == 1) {
    return line("  problem: " + (run.front().finding->track ? "" : where + ": ") + first);
  }
  // Identical texts share one line. Differing ones fall back to the kind's phrase and the ranges
  // of what differs, as in "tracks 40 to 42: their offsets lie beyond the image's size (offset 688
  // to 4000)".
  if (same) return line("  problem: " + where + ", each: " + first);
  return line("  problem: " + where + ": " + runPhrase(run.front().finding->kind) +
              particularRanges(run));
}

// The problems of the image's tracks by kind, in the order the kinds first
// come: for each kind its first run of tracks in a row, then how many more.
std::string foldedProblems(const ImageReport& image) {
  std::vector<FindingKind> order;
  std::map<FindingKind, std::vector<TrackFinding>> byKind;
  const auto add = [&](std::int32_t track, const Finding& f) {
    // order keeps the kinds in first-seen order, since the map alone would sort them by
    // enumerator.
    if (!byKind.contains(f.kind)) order.push_back(f.kind);
    byKind[f.kind].push_back({track, &f});
  };
  // Image problems that carry a track join that track's group; notesAndProblems(image, false) then
  // leaves them out, so each is shown once.
  for (const Finding& p : image.problems) {
    if (p.track) add(static_cast<std::int32_t>(*p.track), p);
  }
  for (const TrackReport& t : image.tracks) {
    for (const Finding& p : t.problems) add(t.index, p);
  }
  std::string out;
  for (const FindingKind kind : order) {
    std::vector<TrackFinding>& all = byKind[kind];
    // stable_sort keeps findings on the same track in the order they were added.
    std::stable_sort(all.begin(), all.end(), [](const TrackFinding& a, const TrackFinding& b) {
      return a.track < b.track;
    });
    std::size_t end = 1;
    while (end < all.size() && all[end].track == all[end - 1].track + 1) ++end;
    out += runLine(std::span(all).first(end));
    if (end < all.size()) {
      out +=
          line("  problem: and " +
               plural(static_cast<std::int64_t>(all.size() - end), "more track like it",
                      "more tracks like it") +
               ", from track " + number(all[end].track) + " to track " + number(all.back().track));
    }
  }
  return out;
}

// The image's line up to its name.
std::string beforeName(const ImageReport& image) {
  return "image " + number(image.position) + ": name \"";
}

std::string imageLine(const ImageReport& image) {
  std::string text = beforeName(image) + image.name + "\", media ";
  text += mediaText(image.media);
  // The disk size is shown as an unsigned 32-bit value.
  text += ", " + number(static_cast<std::uint32_t>(image.diskSize)) + " bytes, " +
          plural(static_cast<std::int64_t>(image.tracks.size()), "track", "tracks");
  // Write protection is mentioned only when the byte is nonzero.
  if (image.writeProtect != 0) text += ", write-protected";
  return line(text);
}

std::string notesAndProblems(const ImageReport& image, bool trackProblemsToo) {
  std::string out;
  for (const Finding& note : image.notes) out += line("  note: " + findingText(note));
  for (const Finding& problem : image.problems) {
    if (trackProblemsToo || !problem.track) out += line("  problem: " + findingText(problem));
  }
  return out;
}

}  // namespace

std::string fileHeading(const char* path, const FileReport& file) {
  std::string out = line(std::string(path) + ": " +
                         plural(static_cast<std::int64_t>(file.images.size()), "image", "images") +
                         ", " + plural(file.fileSize, "byte", "bytes"));
  for (const Finding& problem : file.problems) out += line("problem: " + findingText(problem));
  return out;
}

std::string imageListing(const ImageReport& image, bool tracks) {
  std::string out = imageLine(image) + notesAndProblems(image, true);
  if (tracks) {
    for (const TrackReport& track : image.tracks) out += trackLine(image, track);
    return out;
  }
  out += trackProblems(image.tracks);
  // An image longer than a screenful folds its problems by kind.
  if (std::count(out.begin(), out.end(), '\n') <= kScreenful) return out;
  return imageLine(image) + notesAndProblems(image, false) + foldedProblems(image);
}

void writeImageListing(const ImageReport& image, bool tracks, const Sink& out) {
  const std::string listing = imageListing(image, tracks);
  const std::string_view all = listing;
  // Both forms of imageListing begin with imageLine, so the name always starts right after
  // beforeName's text and runs for the name's byte length.
  const std::size_t nameStart = beforeName(image).size();
  out(all.substr(0, nameStart), TextEncoding::utf8);
  // Only the name goes out as Shift JIS; the text around it is UTF-8.
  out(all.substr(nameStart, image.name.size()), TextEncoding::shiftJis);
  out(all.substr(nameStart + image.name.size()), TextEncoding::utf8);
}

// ---- --check ----

CheckLine::CheckLine(const FileReport& file) {
  // The file's own problems come first, so they take the first shown places.
  for (const Finding& p : file.problems) add(findingText(p));
}

void CheckLine::add(const ImageReport& image) {
  for (const PlacedProblem& p : imageProblems(image)) {
    std::string where = "image " + number(p.image);
    // A negative track marks a problem of the image itself, giving "image 2: ..." rather than
    // "image 2 track 5: ...".
    if (p.track >= 0) where += " track " + number(p.track);
    add(where + ": " + findingText(*p.finding));
  }
}

void CheckLine::add(const std::string& text) {
  // Only the first few are shown: the others are only counted.
  if (first_.size() < kProblemsOnACheckLine) first_.push_back(text);
  ++count_;
}

std::string CheckLine::text(const char* path) const {
  if (clean()) return line(std::string(path) + ": OK");
  std::vector<std::string> shown = first_;
  // count_ is never below the number kept, so the subtraction cannot wrap: five problems show
  // three texts and "and 2 more problems".
  const std::size_t more = count_ - shown.size();
  if (more > 0) {
    shown.push_back("and " +
                    plural(static_cast<std::int64_t>(more), "more problem", "more problems"));
  }
  return line(std::string(path) + ": " + joined(shown));
}

// ---- --cuts ----

std::string cutText(const CutOutcome& outcome) {
  const std::string name = outcome.cut->fileName;
  // With nothing written, the outcome must hold a stop, which gives the reason.
  if (!outcome.written()) return name + ": not written, nothing read: " + stopText(*outcome.stop);
  std::string text =
      name + ": written, " + plural(outcome.fromDisk, "byte", "bytes") + " from the disk";
  // Zero bytes are mentioned only when there are any.
  if (outcome.zeros() > 0) text += " and " + plural(outcome.zeros(), "zero byte", "zero bytes");
  if (outcome.stop) text += "; the run stopped at " + stopText(*outcome.stop);
  return text;
}

namespace {

std::string signatureText(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Each shown byte gets a leading space, so the digits follow "signature sector" with a space
  // between.
  for (std::size_t i = 0; i < std::min(bytes.size(), kSignatureShown); ++i) {
    text.append(" ").append(hexDigits(bytes[i], 2));
  }
  return text;
}

// The disk kinds as d88info names them, in the order of kDiskKinds.
constexpr const char* kKindNames[] = {"program disk", "campaign disk"};
// Fails the build if kDiskKinds gains a kind without a name here.
static_assert(std::size(kKindNames) == kDiskKinds.size());

std::string cutLines(const std::vector<CutOutcome>& outcomes) {
  std::string out;
  for (const CutOutcome& outcome : outcomes) out += line(cutText(outcome));
  return out;
}

}  // namespace

std::string verdictText(const ImageVerdict& v) {
  const std::string start = "image " + number(v.image + 1) + ": ";
  // An unread signature sector decides the line by itself.
  if (v.unread) return start + "no signature sector: " + stopText(*v.unread);
  const std::string sector = start + "signature sector" + signatureText(v.signature) + ": ";
  // kind and takenEarlier are indexes into kDiskKinds, and a value at or past its size means none.
  if (v.kind < kDiskKinds.size()) return sector + kKindNames[v.kind];
  // The signature matched a kind that an earlier image had already been taken as.
  if (v.takenEarlier < kDiskKinds.size()) {
    return sector + "a " + kKindNames[v.takenEarlier] + ", but image " +
           number(v.earlierImage + 1) + " was taken as one already";
  }
  return sector + "neither disk";
}

std::string marlripCuts(const char* path, const std::vector<CutOutcome>& outcomes, bool anyImage) {
  std::string out = line(std::string(path) + ": what marlrip cuts from image 1");
  // Without any image, one line says nothing is cut instead of listing outcomes.
  return out + (anyImage ? cutLines(outcomes) : line("no image: nothing is cut"));
}

std::string quenripCuts(const char* path, const std::vector<ImageVerdict>& verdicts,
                        bool anyImage) {
  std::string out = line(std::string(path) + ": what quenrip finds and cuts");
  if (!anyImage) return out + line("no image: nothing is cut");
  // Each verdict line is followed by the cuts made from that image.
  for (const ImageVerdict& v : verdicts) out += line(verdictText(v)) + cutLines(v.cuts);
  return out;
}

}  // namespace analysis
