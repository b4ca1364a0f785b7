#include "diskimage/diskimage.h"

#include <algorithm>
#include <cstring>

std::int32_t ImageHeader::diskSize() const {
  return readLe32(std::span(bytes).subspan<kDiskSizeOffset, 4>());
}

std::int32_t ImageHeader::trackOffset(std::int32_t track) const {
  const auto at = kTrackTableOffset + 4 * static_cast<std::size_t>(track);
  return readLe32(std::span<const std::uint8_t, 4>(bytes.data() + at, 4));
}

// The memory and the window are left as they are: only what was written of
// them is read.
DiskImage::DiskImage() = default;

DiskImage::~DiskImage() {
  if (file != nullptr) std::fclose(file);
}

bool DiskImage::open(const char* fileName) {
  close();
  if (fileName == nullptr) return true;
  file = std::fopen(fileName, "rb");
  if (file == nullptr) return false;
  // The window is the only buffer: each refill is then one seek and one read.
  std::setvbuf(file, nullptr, _IONBF, 0);
  length = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;

  ImageHeader header;
  std::int64_t offset = 0;
  while (count < kMaxImages) {
    imageOffset[count] = static_cast<std::int32_t>(offset);
    if (!readWholeAt(offset, header.bytes)) break;
    ++count;
    offset += header.diskSize();
    if (offset < 0 || offset > kMaxFilePosition) break;
  }
  // Some systems open a directory for reading and fail only at the first
  // read; a file that can't be read at all is a file that can't be opened.
  if (count == 0 && std::ferror(file) != 0) {
    close();
    return false;
  }
  return true;
}

bool DiskImage::close() {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  count = 0;
  length = -1;
  forgetSelection();
  trackOffset.fill(0);
  name.fill(0);
  dropWindow();
  memory.forget();
  stop = {};
  return true;
}

void DiskImage::forgetSelection() {
  imageBase = -1;
  current = -1;
  media = -1;
  protect = -1;
  diskSize = 0;
  name[0] = 0;
}

bool DiskImage::selectImage(std::int32_t k) {
  if (file == nullptr) return false;
  forgetSelection();
  if (k < 0 || k >= count) return false;

  ImageHeader header;
  // The file may have changed since it was listed: read it afresh.
  dropWindow();
  if (!readWholeAt(imageOffset[k], header.bytes)) return false;

  imageBase = imageOffset[k];
  for (std::int32_t t = 0; t < kTrackCount; ++t) trackOffset[t] = header.trackOffset(t);
  media = header.mediaType();
  protect = header.writeProtect();
  diskSize = header.diskSize();
  const auto nameBytes =
      std::span(header.bytes).subspan<ImageHeader::kNameOffset, ImageHeader::kNameLength>();
  const auto nameEnd = std::find(nameBytes.begin(), nameBytes.end(), std::uint8_t{0});
  name.fill(0);
  std::copy(nameBytes.begin(), nameEnd, name.begin());
  current = k;
  return true;
}

void DiskImage::setSectorRange(std::int32_t first, std::int32_t last) {
  firstSector = first;
  lastSector = last;
}

std::size_t DiskImage::readAt(std::int64_t position, std::span<std::uint8_t> dest) {
  if (file == nullptr || position < 0 || position > kMaxFilePosition) return 0;
  if (!windowHolds(position, dest.size())) {
    if (dest.size() > kWindowSize) return readFromFile(position, dest);
    fillWindowFrom(position);
  }
  // Short only where the refill just found the end of the file.
  const auto from = static_cast<std::size_t>(position - windowStart);
  const std::size_t copied = std::min(dest.size(), windowLength - std::min(from, windowLength));
  std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(from), copied, dest.begin());
  return copied;
}

void DiskImage::fillWindowFrom(std::int64_t position, std::size_t size) {
  windowStart = position;
  windowAsked = size;
  readFailed = false;
  const bool readable = file != nullptr && position >= 0 && position <= kMaxFilePosition;
  windowLength = readable ? readFromFile(position, std::span(window).first(size)) : 0;
  windowFailed = readFailed;
}

std::int32_t DiskImage::likeInWindowBehind(std::int64_t position, const SectorHeader& header,
                                           std::int32_t most) const {
  const std::int64_t stride = SectorHeader::kSize + header.dataSize();
  std::int32_t like = 1;
  for (position += stride; like < most && windowHolds(position, SectorHeader::kSize);
       position += stride, ++like) {
    const auto at = static_cast<std::size_t>(position - windowStart);
    if (std::memcmp(header.bytes.data(), window.data() + at, SectorHeader::kSize) != 0) break;
  }
  return like;
}

std::size_t DiskImage::readFromFile(std::int64_t position, std::span<std::uint8_t> dest) {
  std::clearerr(file);
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) {
    readFailed = true;
    return 0;
  }
  const std::size_t got = std::fread(dest.data(), 1, dest.size(), file);
  if (got < dest.size() && std::ferror(file) != 0) readFailed = true;
  return got;
}

std::uint32_t HeaderMemory::add(std::int64_t position, const SectorHeader& header,
                                std::int32_t like) {
  if (used == kRuns) return kNone;
  const std::int64_t end =
      position +
      std::int64_t{like} * static_cast<std::int64_t>(SectorHeader::kSize + header.dataSize());
  runs[used] = {static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(end),
                static_cast<std::uint16_t>(like), header};
  // At most half the slots in use are taken: past that they double, and
  // every run takes its slot among them anew.
  if (2 * (used + 1) > (1u << slotBits)) {
    ++slotBits;
    clearSlots();
    for (std::uint32_t run = 0; run < used; ++run) take(home(runs[run].position), run);
  }
  take(home(position), used);
  return used++;
}

void HeaderMemory::take(std::uint32_t slot, std::uint32_t run) {
  // Half the slots are free, so the probe meets one.
  while (taken(slot)) slot = next(slot);
  slots[slot] = run;
  takenBits[slot / 64] |= std::uint64_t{1} << (slot % 64);
}

void HeaderMemory::clearSlots() {
  std::fill_n(takenBits.begin(), ((std::size_t{1} << slotBits) + 63) / 64, std::uint64_t{0});
}
