#include "tools/console_text.h"

#include <array>
#include <cstdarg>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

// Room for the longest text a program prints: its lines name only its own
// output files.
constexpr std::size_t kLineRoom = 256;

#ifdef _WIN32
constexpr UINT kShiftJis = 932;

// Writes the text to the console behind the stream, if there is one. The
// line ends become CR LF, as the C runtime writes them.
bool writeToConsole(std::FILE* stream, const char* text, std::size_t size) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) return false;
  std::array<wchar_t, kLineRoom> decoded{};
  const int length = MultiByteToWideChar(kShiftJis, 0, text, static_cast<int>(size), decoded.data(),
                                         static_cast<int>(decoded.size()));
  if (length <= 0) return false;
  std::array<wchar_t, 2 * kLineRoom> wide{};
  std::size_t used = 0;
  for (int i = 0; i < length; ++i) {
    if (decoded[static_cast<std::size_t>(i)] == L'\n') wide[used++] = L'\r';
    wide[used++] = decoded[static_cast<std::size_t>(i)];
  }
  // What went to the stream before must come first.
  std::fflush(stream);
  DWORD written = 0;
  return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(used), &written, nullptr) != 0;
}
#endif

void print(std::FILE* stream, const char* text, std::size_t size) {
#ifdef _WIN32
  if (size <= kLineRoom && writeToConsole(stream, text, size)) return;
#endif
  std::fwrite(text, 1, size, stream);
  // Windows' C runtime buffers a redirected stderr for fwrite (not for
  // fprintf): an error must reach the file when it happens.
  if (stream == stderr) std::fflush(stderr);
}

}  // namespace

void printText(std::FILE* stream, const char* text) {
  print(stream, text, std::strlen(text));
}

void printFormatted(std::FILE* stream, const char* format, ...) {
  std::array<char, kLineRoom + 1> line{};
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < line.size()) {
    print(stream, line.data(), static_cast<std::size_t>(length));
    return;
  }
  // Longer than any text of the programs: written as formatted, unchanged.
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}
