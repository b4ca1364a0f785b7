/*
 * Appends D88 images to a shared byte vector: beginImage copies the header and zeroes its track
 * table, beginTrack records where each track begins, addSector appends header and data, and
 * endImage writes the image's size. Each image needs beginImage before its other calls.
 */
#include "diskimage/image_writer.h"

void ImageWriter::beginImage(const ImageHeader& header) {
  imageStart_ = out_.size();
  out_.insert(out_.end(), header.bytes.begin(), header.bytes.end());
  // Tracks not written stay absent.
  std::fill(
      out_.begin() + static_cast<std::ptrdiff_t>(imageStart_ + ImageHeader::kTrackTableOffset),
      out_.end(), std::uint8_t{0});
}

void ImageWriter::beginTrack(std::int32_t track) {
  const std::size_t entry =
      imageStart_ + ImageHeader::kTrackTableOffset + 4 * static_cast<std::size_t>(track);
  // Offsets count from the image's start, so several images can share out_; track 3's entry lies
  // 12 bytes into the table.
  writeLe32(at(entry), static_cast<std::uint32_t>(out_.size() - imageStart_));
}

void ImageWriter::addSector(const SectorHeader& header, std::span<const std::uint8_t> data) {
  out_.insert(out_.end(), header.bytes.begin(), header.bytes.end());
  out_.insert(out_.end(), data.begin(), data.end());
}

void ImageWriter::endImage() {
  writeLe32(at(imageStart_ + ImageHeader::kDiskSizeOffset),
            static_cast<std::uint32_t>(out_.size() - imageStart_));
}
