#include "analysis/json_report.h"

#include "analysis/text.h"
#include "analysis/text_report.h"

namespace analysis {

void JsonWriter::separate(std::string_view key) {
  if (!first_) out_(",");
  first_ = false;
  if (!key.empty()) out_(Json(key).dump() + ":");
}

void JsonWriter::begin(std::string_view key, char bracket) {
  separate(key);
  out_(std::string_view(&bracket, 1));
  open_.push_back(bracket == '{' ? '}' : ']');
  first_ = true;
}

void JsonWriter::end() {
  const char bracket = open_.back();
  open_.pop_back();
  out_(std::string_view(&bracket, 1));
  first_ = false;
  if (open_.empty()) out_("\n");
}

void JsonWriter::value(std::string_view key, const Json& value) {
  separate(key);
  out_(value.dump());
}

Json findingJson(const Finding& f) {
  Json json{{"kind", kindWord(f.kind)}, {"text", findingText(f)}};
  for (const ParticularName& p : kParticulars) {
    if (const auto& value = f.*p.field) json[p.name] = *value;
  }
  if (!f.said.empty()) json["said"] = f.said;
  if (f.looksLike != nullptr) json["looksLike"] = f.looksLike;
  return json;
}

Json findingsJson(const std::vector<Finding>& findings) {
  Json json = Json::array();
  for (const Finding& f : findings) json.push_back(findingJson(f));
  return json;
}

Json trackJson(const TrackReport& track, bool sectors) {
  Json json{{"index", track.index},
            {"cylinder", track.cylinder},
            {"side", track.side},
            {"start", track.start},
            {"unusual", findingsJson(track.unusual)},
            {"problems", findingsJson(track.problems)}};
  if (sectors) {
    Json list = Json::array();
    for (const SectorHeader& s : track.sectors) {
      list.push_back({{"c", s.c()},
                      {"h", s.h()},
                      {"r", s.r()},
                      {"n", s.n()},
                      {"count", s.sectorCount()},
                      {"density", s.density()},
                      {"deleted", s.deletedMark()},
                      {"status", s.status()},
                      {"dataSize", s.dataSize()}});
    }
    json["sectors"] = std::move(list);
  }
  return json;
}

void writeImage(JsonWriter& json, const ImageReport& image, bool sectors,
                const ImageVerdict* verdict) {
  json.beginObject();
  json.value("position", image.position);
  json.value("start", image.start);
  json.value("nameBytes", hexBytes({reinterpret_cast<const std::uint8_t*>(image.name.data()),
                                    image.name.size()}));
  json.value("media", image.media);
  json.value("mediaName", mediaName(image.media));
  json.value("diskSize", static_cast<std::uint32_t>(image.diskSize));
  json.value("writeProtect", image.writeProtect);
  json.value("notes", findingsJson(image.notes));
  json.value("problems", findingsJson(image.problems));
  if (verdict != nullptr) {
    json.value("image", verdict->image + 1);
    json.value(
        "signature",
        hexBytes(std::span(verdict->signature)
                     .first(std::min<std::size_t>(verdict->signature.size(), kSignatureShown))));
    json.value("verdict", verdictWord(verdict->verdict()));
    if (verdict->unread) json.value("unread", stopJson(*verdict->unread));
  }
  json.beginArray("tracks");
  for (const TrackReport& track : image.tracks) json.element(trackJson(track, sectors));
  json.end();
  json.end();
}

Json stopJson(const SectorStop& s) {
  const ReadStop& stop = s.stop;
  Json json{{"track", stop.at.track},
            {"c", stop.at.c},
            {"h", stop.at.h},
            {"r", stop.at.r},
            {"n", stop.n},
            {"reason", reasonWord(stop.reason)},
            {"text", stopText(s)},
            {"wanted", stop.wanted},
            {"delivered", stop.delivered},
            {"dataSize", stop.dataSize},
            {"position", stop.position}};
  if (s.instead) {
    json["instead"] = {{"kind", heldInsteadWord(*s.instead)},
                       {"c", s.heldId[0]},
                       {"h", s.heldId[1]},
                       {"r", s.heldId[2]},
                       {"n", s.heldId[3]}};
  }
  return json;
}

Json cutJson(const CutOutcome& outcome, const DiskImage& disk, std::int32_t image) {
  const Cut& cut = *outcome.cut;
  Json json{
      {"file", cut.fileName},
      {"image", image + 1},
      {"written", outcome.written()},
      {"fromDisk", outcome.fromDisk},
      {"zeros", outcome.zeros()},
      {"start", {{"track", cut.track}, {"c", cut.c}, {"h", cut.h}, {"r", cut.r}, {"n", cut.n}}},
      {"skip", cut.skip},
      {"length", cut.length}};
  // The sectors the run read, whole or in part, in the order it read them.
  Json read = Json::array();
  const std::int64_t sectorLength = sectorBytes(cut.n);
  RunPosition at{cut.track, cut.c, cut.h, cut.r};
  for (std::int64_t done = 0; sectorLength > 0 && done < outcome.delivered; done += sectorLength) {
    read.push_back({{"track", at.track}, {"c", at.c}, {"h", at.h}, {"r", at.r}});
    at = disk.nextInRun(at);
  }
  json["read"] = std::move(read);
  if (outcome.stop) json["stop"] = stopJson(*outcome.stop);
  return json;
}

}  // namespace analysis
