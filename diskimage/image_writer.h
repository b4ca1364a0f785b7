// Writer of D88 images, laid out as diskimage.h describes them: each image
// its header, then its tracks in index order, each track its sectors in the
// order given, every sector its 16-byte header and its data. The disk size
// and the track table are worked out from what is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "diskimage/diskimage.h"

class ImageWriter {
 public:
  // An image and every position in it lie within the first 2 GiB of a file:
  // the reader reads nothing past that.
  static constexpr std::int64_t kMaxFileSize = 0x7FFFFFFF;

  explicit ImageWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Starts an image from a header as a file stores it: its name, the bytes
  // after it, the write protection and the media type are kept.
  void beginImage(const ImageHeader& header);
  // Starts a track; tracks come in index order, each at most once.
  void beginTrack(std::int32_t track);
  // Appends a sector: its header as given (sector count and data size
  // included), then the data.
  void addSector(const SectorHeader& header, std::span<const std::uint8_t> data);
  // Sets the image's size; the caller keeps the file within kMaxFileSize.
  void endImage();

 private:
  std::span<std::uint8_t, 4> at(std::size_t position) {
    return std::span<std::uint8_t, 4>(out_.data() + position, 4);
  }
  std::vector<std::uint8_t>& out_;
  std::size_t imageStart_ = 0;
};
