// The least a marlrip run can do on a standard disk, as a yardstick for the
// real program: read the first image header, read the 49 wanted sectors at
// places worked out from the track table (sectors R 1 to 16 stored in order,
// 272 bytes each) and write the three files. It trusts the disk completely.
#include <array>
#include <cstdint>
#include <cstdio>

#include "tools/cut_tables.h"

namespace {

constexpr long kImageHeaderSize = 688;
constexpr long kTrackTableOffset = 0x20;
constexpr long kStoredSectorSize = 16 + 256;

std::array<std::uint8_t, kImageHeaderSize> header;
std::array<std::uint8_t, kCutBufferSize> buffer;

long trackOffset(std::int32_t track) {
  const std::uint8_t* entry = header.data() + kTrackTableOffset + 4 * track;
  return long{entry[0]} | long{entry[1]} << 8 | long{entry[2]} << 16 | long{entry[3]} << 24;
}

void cut(std::FILE* disk, const Cut& cut) {
  std::int32_t track = cut.track;
  std::int32_t r = cut.r;
  for (std::int32_t done = 0; done < cut.length; done += 256) {
    std::fseek(disk, trackOffset(track) + (r - 1) * kStoredSectorSize + 16, SEEK_SET);
    std::fread(buffer.data() + done, 1, 256, disk);
    if (r == kLastSector) {
      ++track;
      r = kFirstSector;
    } else {
      ++r;
    }
  }
  std::printf("cutting ... %s\n", cut.fileName);
  std::FILE* out = std::fopen(cut.fileName, "wb");
  std::fwrite(buffer.data(), 1, static_cast<std::size_t>(cut.length), out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::FILE* disk = std::fopen(argv[1], "rb");
  if (disk == nullptr) return 1;
  if (std::fread(header.data(), 1, header.size(), disk) != header.size()) return 1;
  for (const Cut& c : kMarlripCuts) cut(disk, c);
  std::fclose(disk);
  return 0;
}
