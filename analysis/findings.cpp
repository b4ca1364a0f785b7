/*
 * Turns findings into the fixed words and English sentences the reports show. kParticulars pairs
 * each optional particular of a Finding with its JSON name, so writers can walk the particulars
 * without naming each one. kindWord and reasonWord index tables that follow the FindingKind and
 * StopReason enumerations, and static_asserts keep the tables in step with them. findingText
 * switches on the kind and builds one sentence from the particulars that kind carries, using the
 * number and hex helpers from text.h.
 */
#include "analysis/findings.h"

#include <array>
#include <iterator>

#include "analysis/text.h"

namespace analysis {

// The order here is the order particulars appear in a JSON finding and in the ranges a folded text
// listing gives; a new particular needs an entry here and a matching array size in the header.
const ParticularName kParticulars[15] = {
    {"image", &Finding::image},   {"track", &Finding::track}, {"r", &Finding::r},
    {"c", &Finding::c},           {"h", &Finding::h},         {"n", &Finding::n},
    {"count", &Finding::count},   {"found", &Finding::found}, {"tracks", &Finding::tracks},
    {"offset", &Finding::offset}, {"size", &Finding::size},   {"bytes", &Finding::bytes},
    {"start", &Finding::start},   {"value", &Finding::value}, {"media", &Finding::media},
};

namespace {

// Indexed by the FindingKind value, so the words must stay in the enumerators' order:
// kKindWords[0] is the word for noImage.
constexpr const char* kKindWords[] = {
    "noImage",
    "imageUnreadable",
    "tooManyImages",
    "bytesAfterLastImage",
    "diskSizeZero",
    "diskSizeHuge",
    "diskSizeBelowHeader",
    "truncated",
    "trackBeyondImage",
    "shortTrackTable",
    "oneSided",
    "geometry",
    "countsHighByteFirst",
    "listingStops",
    "startsPastFileEnd",
    "runsPastFileEnd",
    "fileEndsInside",
    "countMismatch",
    "otherCylinderOrSide",
    "otherSize",
    "singleDensity",
    "deletedData",
    "status",
    "repeatedR",
    "missingR",
    "moreLikeIt",
};
// Fails the build when a kind is added without its word, since moreLikeIt is the last enumerator.
static_assert(std::size(kKindWords) == static_cast<std::size_t>(FindingKind::moreLikeIt) + 1);

// Indexed by the StopReason value in enumerator order, as kKindWords is.
constexpr const char* kReasonWords[] = {
    "none",         "noImage",          "trackOutsideTable",
    "trackAbsent",  "trackBeyondImage", "trackPastFileEnd",
    "noSuchSector", "sizeCode",         "shortData",
    "fileEnds",     "readError",
};
static_assert(std::size(kReasonWords) == static_cast<std::size_t>(StopReason::readError) + 1);

// A particular as text; the kinds that name one always have it.
std::string the(const std::optional<std::int64_t>& particular) {
  // An empty particular prints as 0 rather than throwing.
  return number(particular.value_or(0));
}

// "16, 17 and 18"
std::string listed(const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Commas go between items and "and" before the last: {16, 17, 18} gives "16, 17 and 18", {16,
    // 17} gives "16 and 17", one value stands alone and an empty list gives "".
    if (i > 0) text += i + 1 == values.size() ? " and " : ", ";
    text += number(values[i]);
  }
  return text;
}

std::string sectorR(const Finding& f) {
  return "R " + the(f.r);
}

}  // namespace

const char* kindWord(FindingKind kind) {
  // The table is indexed directly, so the value must be one of the enumerators.
  return kKindWords[static_cast<std::size_t>(kind)];
}

const char* reasonWord(StopReason reason) {
  return kReasonWords[static_cast<std::size_t>(reason)];
}

std::string findingText(const Finding& f) {
  // mediaName and sizeOf take 32-bit codes; an empty particular becomes 0.
  const auto n32 = [](const std::optional<std::int64_t>& v) {
    return static_cast<std::int32_t>(v.value_or(0));
  };
  switch (f.kind) {
    case FindingKind::noImage:
      return "no disk image: the file holds fewer than " + the(f.size) + " bytes";
    case FindingKind::imageUnreadable:
      return "image " + the(f.image) + " can no longer be read";
    case FindingKind::tooManyImages:
      return "more than " + the(f.count) + " images: the rest are never read";
    case FindingKind::bytesAfterLastImage:
      // The singular wording is used only for exactly one byte.
      return f.bytes == 1 ? "1 byte after the last image forms no image"
                          : the(f.bytes) + " bytes after the last image form no image";
    case FindingKind::diskSizeZero:
      return "disk size 0: the next image is this one again";
    case FindingKind::diskSizeHuge:
      return "disk size " + the(f.size) + " is 2 GiB or more: no image follows";
    case FindingKind::diskSizeBelowHeader:
      return "disk size " + the(f.size) + " is below the " +
             number(static_cast<std::int64_t>(ImageHeader::kSize)) +
             "-byte header: the next image starts inside this one";
    case FindingKind::truncated:
      return "truncated: the file ends " + the(f.bytes) + " bytes short of the disk size";
    case FindingKind::trackBeyondImage:
      return "track " + the(f.track) + ": its offset " + the(f.offset) +
             " lies beyond the image's size";
    case FindingKind::shortTrackTable:
      // The offset shows as three hex digits, so 688 prints as 0x2B0; tracks from the entry count
      // through DiskImage::kLastTrack are named as unlisted.
      return "the track table has " + the(f.count) + " entries (the first track starts at " +
             hex(static_cast<unsigned>(f.offset.value_or(0)), 3) + "): tracks " + the(f.count) +
             " to " + number(DiskImage::kLastTrack) + " are not listed";
    case FindingKind::oneSided:
      return std::string("a one-sided ") + mediaName(n32(f.media)) +
             " disk's tracks are its cylinders; the cutters look for cylinder C side H at track "
             "2 x C + H, which doesn't fit it";
    case FindingKind::geometry:
      // When looksLike is null the sentence has an empty name before "geometry".
      return std::string("media says ") + mediaName(n32(f.media)) + ", but " + the(f.count) +
             " sectors of " + sizeOf(n32(f.n)) + " a track on " + the(f.tracks) + " tracks is " +
             (f.looksLike != nullptr ? f.looksLike : "") + " geometry";
    case FindingKind::countsHighByteFirst:
      return "sector counts are stored high byte first (" +
             hex(static_cast<unsigned>(f.value.value_or(0)), 4) + " for " + the(f.count) +
             "): a walk runs on past the track's sectors";
    case FindingKind::listingStops:
      return "more than " + the(f.count) + " sectors: the listing stops there";
    case FindingKind::startsPastFileEnd:
      return "starts past the end of the file";
    case FindingKind::runsPastFileEnd:
      return "runs " + the(f.bytes) + " bytes past the end of the file";
    case FindingKind::fileEndsInside:
      return "the file ends inside it: " + the(f.found) + " of " + the(f.count) + " sectors there";
    case FindingKind::countMismatch: {
      // The noun is singular only when the headers agree on exactly one sector: said {1} gives "1
      // sector", said {8, 9} gives "8 and 9 sectors".
      const bool one = f.said.size() == 1 && f.said.front() == 1;
      return "headers say " + listed(f.said) + (one ? " sector, " : " sectors, ") + the(f.found) +
             " found";
    }
    case FindingKind::otherCylinderOrSide:
      return sectorR(f) + " has C " + the(f.c) + " H " + the(f.h);
    case FindingKind::otherSize:
      return sectorR(f) + " has N " + the(f.n) + " (" + sizeOf(n32(f.n)) + ")";
    case FindingKind::singleDensity:
      return sectorR(f) + " is single density";
    case FindingKind::deletedData:
      return sectorR(f) + " holds deleted data";
    case FindingKind::status: {
      // The status is narrowed to its byte; kStatusNormal and kStatusDeletedMark each gain a
      // clause, and any other status is given with its meaning alone.
      const auto status = static_cast<std::uint8_t>(f.value.value_or(0));
      const std::string read = sectorR(f) + " was read with status " + statusText(status);
      if (status == SectorHeader::kStatusNormal) return read + ", though it holds deleted data";
      if (status == SectorHeader::kStatusDeletedMark)
        return read + ", though it holds no deleted-data mark";
      return read;
    }
    case FindingKind::repeatedR:
      return sectorR(f) + " repeated";
    case FindingKind::missingR:
      return sectorR(f) + " missing";
    case FindingKind::moreLikeIt:
      return "and " + the(f.count) + " more like it";
  }
  // Reached only for a value outside the enumerators, which yields an empty text.
  return {};
}

}  // namespace analysis
