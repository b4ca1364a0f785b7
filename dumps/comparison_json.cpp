/*
 * Writes a Comparison as JSON through the JsonWriter, one nested level per function.
 * writeComparisonJson opens the "comparison" object and walks the images, each image's tracks and
 * each track's listed sectors, then, with a cutter, the cuts. Every begin is closed by json.end()
 * in the same function, so each leaves the nesting as it found it. Names and sentences come from
 * comparison_words, as in the text report.
 */
#include "dumps/comparison_json.h"

#include "dumps/comparison_words.h"

namespace dumps {

using namespace analysis;

namespace {

// One listed sector: its ID and occurrence, its name and sentence as the text gives them, and each
// dump's place only where that dump holds it, since a place of 0 means it doesn't.
void writeSector(JsonWriter& json, const ImageDifference& image, std::int32_t track,
                 const SectorDifference& s) {
  json.beginObject();
  writeSectorId(json, s.id, s.occurrence);
  json.string("name", sectorName(image, track, s));
  if (s.firstPlace > 0) json.number("firstSector", s.firstPlace);
  if (s.secondPlace > 0) json.number("secondSector", s.secondPlace);
  json.string("in", sideWord(s.in));
  json.string("text", sectorSentence(s));
  // Only a sector both dumps hold has fields to compare; for a one-sided sector the member is left
  // out, not written empty.
  if (s.in == Side::both) {
    json.beginArray("differs");
    for (std::size_t f = 0; f < kSectorFields; ++f) {
      const auto field = static_cast<SectorField>(f);
      if (s.differs(field)) json.string({}, fieldWord(field));
    }
    json.end();
  }
  json.end();
}

void writeTrack(JsonWriter& json, const ImageDifference& image, const TrackDifference& track) {
  json.beginObject();
  json.number("index", track.index);
  json.string("name", trackName(image, track.index));
  json.string("in", sideWord(track.in));
  json.boolean("reordered", track.reordered);
  // A track whose sentence is empty gets no text member at all.
  if (const std::string text = trackSentence(track); !text.empty()) json.string("text", text);
  json.beginArray("sectors");
  for (const SectorDifference& s : track.sectors) writeSector(json, image, track.index, s);
  json.end();
  // Counts the differing sectors past the listed ones, so a reader can tell a cut-short list from
  // a complete one.
  json.number("leftOut", track.leftOut());
  json.end();
}

void writeImage(JsonWriter& json, const ImageDifference& image) {
  json.beginObject();
  json.number("position", image.position);
  json.string("in", sideWord(image.in));
  if (image.in != Side::both) json.string("text", "only in " + sideText(image.in));
  json.beginArray("header");
  for (const HeaderField field : image.header) json.string({}, fieldWord(field));
  json.end();
  json.beginArray("tracks");
  for (const TrackDifference& track : image.tracks) writeTrack(json, image, track);
  json.end();
  json.end();
}

void writeCut(JsonWriter& json, const CutDifference& cut, Cutter cutter) {
  json.beginObject();
  json.string("program", cutterName(cutter));
  json.string("file", cut.cut->fileName);
  json.string("in", sideWord(cut.in));
  json.boolean("same", cut.same());
  json.beginArray("sectors");
  for (const RunPosition& at : cut.sectors) writePosition(json, {}, at);
  json.end();
  json.end();
}

}  // namespace

// Writes members into an object the caller has already opened; it neither opens nor closes one.
void writeSectorId(JsonWriter& json, const std::array<std::uint8_t, 4>& id,
                   std::int64_t occurrence) {
  json.number("c", id[0]);
  json.number("h", id[1]);
  json.number("r", id[2]);
  json.number("n", id[3]);
  json.number("occurrence", occurrence);
}

void writeComparisonJson(JsonWriter& json, std::string_view first, std::string_view second,
                         const Comparison& comparison, std::optional<Cutter> cutter) {
  json.beginObject("comparison");
  json.string("first", first);
  json.string("second", second);
  json.boolean("same", comparison.same());
  json.beginArray("images");
  for (const ImageDifference& image : comparison.images) writeImage(json, image);
  json.end();
  // Without a cutter there is no cuts member, which tells "no cutter" apart from a cutter that
  // writes nothing.
  if (cutter) {
    json.beginArray("cuts");
    for (const CutDifference& cut : comparison.cuts) writeCut(json, cut, *cutter);
    json.end();
  }
  json.end();
}

}  // namespace dumps
