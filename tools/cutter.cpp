#include "tools/cutter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/console_text.h"
#include "tools/disk_scan.h"
#include "tools/messages.h"
#include "tools/native_path.h"

DiskImage theDisk;
std::array<std::uint8_t, kCutBufferSize> cutBuffer;

namespace {

// Every file this process has written whole.
int writtenFiles = 0;

// The output file of the cut in progress; open only inside one cutFile call.
std::FILE* outFile = nullptr;

// The image being read, as named on the command line; empty before it is opened.
std::filesystem::path imageFile;

// An output name may be the image itself, or a link to it: writing it would
// destroy the very data being cut.
bool namesTheImage(const std::filesystem::path& output) {
  std::error_code error;
  return !imageFile.empty() && std::filesystem::equivalent(output, imageFile, error);
}

bool isRegularFile(const std::filesystem::path& file) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error));
}

// Some C runtimes report a write that stopped short (a full disk) as done:
// the size on disk is the last word. Only a regular file has one to check.
bool holdsWholly(const std::filesystem::path& file, std::size_t size) {
  std::error_code error;
  return !isRegularFile(file) || std::filesystem::file_size(file, error) == size;
}

// A file left shorter than its cut would pass for a good one. Only a regular
// file is removed: a link or a device keeps its name.
void removePartialFile(const std::filesystem::path& file) {
  std::error_code error;
  if (isRegularFile(file)) std::filesystem::remove(file, error);
}

bool writeOutput(const char* fileName, std::span<const std::uint8_t> bytes) {
  const std::filesystem::path output = nativePath(fileName);
  if (namesTheImage(output)) return false;
  if (writeWholeFile(fileName, output, bytes)) return true;
  removePartialFile(output);
  return false;
}

}  // namespace

bool writeWholeFile(const char* fileName, const std::filesystem::path& file,
                    std::span<const std::uint8_t> bytes) {
  outFile = std::fopen(fileName, "wb");
  if (outFile == nullptr) return false;
  // The bytes are in memory already: one write, with no buffer of the stream's own.
  std::setvbuf(outFile, nullptr, _IONBF, 0);
  const bool wroteAll = std::fwrite(bytes.data(), 1, bytes.size(), outFile) == bytes.size();
  const bool closed = std::fclose(outFile) == 0;
  outFile = nullptr;
  return wroteAll && closed && holdsWholly(file, bytes.size());
}

CutResult cutFile(const char* fileName, std::int32_t track, std::int32_t c, std::int32_t h,
                  std::int32_t r, std::int32_t n, std::int32_t skip, std::int32_t length) {
  if (!fitsCutBuffer(skip, length)) return CutResult::nothingRead;
  const std::int32_t delivered =
      readCutRun(theDisk, {fileName, track, c, h, r, n, skip, length}, cutBuffer);
  if (delivered <= 0) return CutResult::nothingRead;

  printFormatted(stdout, kProgressFormat, fileName);
  const auto bytes = std::span(cutBuffer).subspan(static_cast<std::size_t>(skip),
                                                  static_cast<std::size_t>(length));
  if (writeOutput(fileName, bytes)) {
    ++writtenFiles;
    return CutResult::written;
  }
  // Keeps the progress line ahead of the error when both streams go to one place.
  std::fflush(stdout);
  printFormatted(stderr, kWriteErrorFormat, fileName);
  return CutResult::writeFailed;
}

bool runCuts(std::span<const Cut> cuts) {
  findCutRuns(theDisk, cuts);
  bool allWritten = true;
  for (const Cut& cut : cuts) {
    const CutResult result =
        cutFile(cut.fileName, cut.track, cut.c, cut.h, cut.r, cut.n, cut.skip, cut.length);
    if (result == CutResult::writeFailed) allWritten = false;
  }
  return allWritten;
}

int filesWritten() {
  return writtenFiles;
}

bool openImageFromCommandLine(int argc, char** argv, const char* usageLine) {
  if (argc != 2) {
    printText(stderr, usageLine);
    return false;
  }
  if (!theDisk.open(argv[1])) {
    printText(stderr, kOpenErrorText);
    return false;
  }
  imageFile = nativePath(argv[1]);
  return true;
}
