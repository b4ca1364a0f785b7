#include "diskimage/diskimage.h"

#include <algorithm>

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

std::size_t DiskImage::readBeyondWindow(std::int64_t position, std::span<std::uint8_t> dest) {
  if (file == nullptr || position < 0 || position > kMaxFilePosition) return 0;
  if (dest.size() > kWindowSize) return readFromFile(position, dest);
  fillWindowFrom(position);
  // Short only where the file ends inside the window.
  const std::size_t copied = std::min(dest.size(), windowLength);
  std::copy_n(window.begin(), copied, dest.begin());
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
  std::int32_t like = 2;
  for (position += stride; like < most && windowHoldsLike(position, header); position += stride)
    ++like;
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

void HeaderMemory::doubleSlots() {
  ++slotBits;
  clearSlots();
  for (std::uint32_t run = 0; run < used; ++run) take(home(runs[run].position), run);
}

void HeaderMemory::clearSlots() {
  std::fill_n(takenBits.begin(), ((std::size_t{1} << slotBits) + 63) / 64, std::uint64_t{0});
}
