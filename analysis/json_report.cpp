/*
 * Writes the --json document as a stream of text. JsonWriter keeps unsent text in pending_, a
 * stack of closing brackets in open_, and first_ to decide whether the next member needs a comma.
 * Every begin must be matched by one end, and keys are written as given, unescaped. The free
 * functions below open an object or array for each finding, image, track, sector, stop or cut,
 * write its members and close it, so the writer's nesting mirrors the report structures. Text
 * reaches the sink when a nested container closes with a full piece pending, and when the
 * outermost container closes.
 */
#include "analysis/json_report.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

#include "analysis/text.h"
#include "analysis/text_report.h"

namespace analysis {

namespace {

// Output is handed on in pieces of about this size.
constexpr std::size_t kPieceSize = 64 * 1024;

}  // namespace

// Every member of a container but its first is preceded by a comma, and an empty key writes an
// array element with no name: beginObject(), number("a", 1), number("b", 2), end() gives
// {"a":1,"b":2}.
void JsonWriter::separate(std::string_view key) {
  if (!first_) pending_ += ',';
  first_ = false;
  if (!key.empty()) pending_.append("\"").append(key).append("\":");
}

// Called only after a nested container closes, so a piece always ends on a closed value and may
// run somewhat past kPieceSize.
void JsonWriter::flushIfFull() {
  if (pending_.size() < kPieceSize) return;
  out_(pending_, TextEncoding::utf8);
  pending_.clear();
}

// Setting first_ after separate keeps the new container's first member from getting a comma.
void JsonWriter::begin(std::string_view key, char bracket) {
  separate(key);
  pending_ += bracket;
  open_.push_back(bracket == '{' ? '}' : ']');
  first_ = true;
}

// Requires an open container. first_ goes false so the closed container's next sibling gets a
// comma.
void JsonWriter::end() {
  pending_ += open_.back();
  open_.pop_back();
  first_ = false;
  if (!open_.empty()) return flushIfFull();
  // Closing the outermost container ends the document: it gets a newline, and everything pending
  // is handed on whatever its size.
  pending_ += '\n';
  out_(pending_, TextEncoding::utf8);
  pending_.clear();
}

void JsonWriter::number(std::string_view key, std::int64_t value) {
  separate(key);
  // Any int64_t needs at most 20 characters with its sign, so 24 leave to_chars room enough.
  char digits[24];
  const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  pending_.append(digits, end);
}

void JsonWriter::null(std::string_view key) {
  separate(key);
  pending_ += "null";
}

void JsonWriter::boolean(std::string_view key, bool value) {
  separate(key);
  pending_ += value ? "true" : "false";
}

void JsonWriter::string(std::string_view key, std::string_view value) {
  separate(key);
  // Most strings are the document's own words: printable ASCII that needs no
  // escaping. Anything else goes through the library; a name given on the
  // command line may be in any encoding, and bytes that are not UTF-8 are
  // replaced rather than refused.
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    // char may be signed, so bytes at 0x80 and above compare below 0x20 and also go through the
    // library.
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    pending_.append("\"").append(value).append("\"");
    return;
  }
  // An indent of -1 writes compact JSON, ensure_ascii false leaves valid UTF-8 as it is, and the
  // replace handler puts U+FFFD in place of invalid bytes.
  pending_ += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonWriter::numbers(std::string_view key, const std::vector<std::int64_t>& values) {
  beginArray(key);
  for (const std::int64_t value : values) number({}, value);
  end();
}

void writeFinding(JsonWriter& json, const Finding& f) {
  json.beginObject();
  json.string("kind", kindWord(f.kind));
  json.string("text", findingText(f));
  for (const ParticularName& p : kParticulars) {
    // Only the particulars the finding has are written, in kParticulars order; said and looksLike
    // follow only when present.
    if (const auto& value = f.*p.field) json.number(p.name, *value);
  }
  if (!f.said.empty()) json.numbers("said", f.said);
  if (f.looksLike != nullptr) json.string("looksLike", f.looksLike);
  json.end();
}

void writeFindings(JsonWriter& json, std::string_view key, const std::vector<Finding>& findings) {
  json.beginArray(key);
  for (const Finding& f : findings) writeFinding(json, f);
  json.end();
}

namespace {

void writeSector(JsonWriter& json, const SectorHeader& s) {
  json.beginObject();
  json.number("c", s.c());
  json.number("h", s.h());
  json.number("r", s.r());
  json.number("n", s.n());
  json.number("count", s.sectorCount());
  json.number("density", s.density());
  json.number("deleted", s.deletedMark());
  json.number("status", s.status());
  json.number("dataSize", s.dataSize());
  json.end();
}

void writeTrack(JsonWriter& json, const TrackReport& track, bool oneSided, bool sectors) {
  json.beginObject();
  json.number("index", track.index);
  json.string("name", trackText(track.index, track.cylinder, track.side, oneSided));
  json.number("cylinder", track.cylinder);
  json.number("side", track.side);
  json.number("start", track.start);
  writeFindings(json, "unusual", track.unusual);
  writeFindings(json, "problems", track.problems);
  // The sector list is written only when asked for, while the unusual and problems arrays are
  // always present, even when empty.
  if (sectors) {
    json.beginArray("sectors");
    for (const SectorHeader& s : track.sectors) writeSector(json, s);
    json.end();
  }
  json.end();
}

}  // namespace

void writeImage(JsonWriter& json, const ImageReport& image, bool sectors,
                const ImageVerdict* verdict) {
  json.beginObject();
  json.number("position", image.position);
  json.number("start", image.start);
  // The name's raw bytes go out as hex digits, so they survive whatever encoding they are in.
  json.string("nameBytes", hexBytes({reinterpret_cast<const std::uint8_t*>(image.name.data()),
                                     image.name.size()}));
  json.number("media", image.media);
  json.string("mediaName", mediaName(image.media));
  // The disk size is written as an unsigned 32-bit value.
  json.number("diskSize", static_cast<std::uint32_t>(image.diskSize));
  json.number("writeProtect", image.writeProtect);
  writeFindings(json, "notes", image.notes);
  writeFindings(json, "problems", image.problems);
  if (verdict != nullptr) {
    // verdict->image counts from 0; the document counts images from 1.
    json.number("image", verdict->image + 1);
    // At most kSignatureShown signature bytes are written.
    const auto shown = std::min(verdict->signature.size(), kSignatureShown);
    json.string("signature", hexBytes(std::span(verdict->signature).first(shown)));
    json.string("verdict", verdictWord(verdict->verdict()));
    if (verdict->unread) writeStop(json, "unread", *verdict->unread);
  }
  json.beginArray("tracks");
  for (const TrackReport& track : image.tracks) writeTrack(json, track, image.oneSided, sectors);
  json.end();
  json.end();
}

void writePosition(JsonWriter& json, std::string_view key, const RunPosition& at, std::int32_t n,
                   std::int32_t place) {
  json.beginObject(key);
  json.number("track", at.track);
  json.number("c", at.c);
  json.number("h", at.h);
  json.number("r", at.r);
  // A negative n and a place of 0 or less leave their members out; writeCut passes -1 for each
  // read sector, so only the cut's start shows n.
  if (n >= 0) json.number("n", n);
  if (place > 0) json.number("sector", place);
  json.end();
}

void writeStop(JsonWriter& json, std::string_view key, const SectorStop& s) {
  const ReadStop& stop = s.stop;
  json.beginObject(key);
  json.number("track", stop.at.track);
  json.string("trackName", trackText(stop.at.track, s.oneSided));
  json.number("c", stop.at.c);
  json.number("h", stop.at.h);
  json.number("r", stop.at.r);
  json.number("n", stop.n);
  if (s.place > 0) json.number("sector", s.place);
  json.string("reason", reasonWord(stop.reason));
  json.string("text", stopText(s));
  json.string("why", stopWhy(s));
  json.number("wanted", stop.wanted);
  json.number("delivered", stop.delivered);
  json.number("dataSize", stop.dataSize);
  json.number("position", stop.position);
  // When instead is set, a nested object gives its word and heldId's four bytes as c, h, r and n.
  if (s.instead) {
    json.beginObject("instead");
    json.string("kind", heldInsteadWord(*s.instead));
    json.number("c", s.heldId[0]);
    json.number("h", s.heldId[1]);
    json.number("r", s.heldId[2]);
    json.number("n", s.heldId[3]);
    json.end();
  }
  json.end();
}

void writeCut(JsonWriter& json, const CutOutcome& outcome, std::int32_t image) {
  const Cut& cut = *outcome.cut;
  json.beginObject();
  json.string("file", cut.fileName);
  // Image numbers are written counting from 1, as in writeImage's verdict.
  json.number("image", image + 1);
  json.boolean("written", outcome.written());
  json.number("fromDisk", outcome.fromDisk);
  json.number("zeros", outcome.zeros());
  writePosition(json, "start", {cut.track, cut.c, cut.h, cut.r}, cut.n);
  json.number("skip", cut.skip);
  json.number("length", cut.length);
  json.beginArray("read");
  for (const ReadSector& read : outcome.read) writePosition(json, {}, read.at, -1, read.place);
  json.end();
  // stop appears only when the cut's run stopped.
  if (outcome.stop) writeStop(json, "stop", *outcome.stop);
  json.end();
}

}  // namespace analysis
