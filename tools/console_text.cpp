#include "tools/console_text.h"

#include <array>
#include <cstdarg>
#include <filesystem>
#include <span>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace {

// The piece of text decoded at a time, and the longest line printFormatted
// makes: the cutters' lines name only their own output files.
constexpr std::size_t kPieceRoom = 256;

#ifdef _WIN32
UINT codePage(TextEncoding encoding) {
  return encoding == TextEncoding::shiftJis ? 932 : CP_UTF8;
}

// The console behind the stream, or nothing when it goes elsewhere.
HANDLE consoleOf(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 ? handle : nullptr;
}

// One piece, decoded; the line ends become CR LF, as the C runtime writes them.
bool writePiece(HANDLE console, std::string_view piece, TextEncoding encoding) {
  std::array<wchar_t, kPieceRoom> decoded{};
  const int length =
      MultiByteToWideChar(codePage(encoding), 0, piece.data(), static_cast<int>(piece.size()),
                          decoded.data(), static_cast<int>(decoded.size()));
  if (length <= 0) return false;
  std::array<wchar_t, 2 * kPieceRoom> wide{};
  std::size_t used = 0;
  for (const wchar_t c : std::span(decoded).first(static_cast<std::size_t>(length))) {
    if (c == L'\n') wide[used++] = L'\r';
    wide[used++] = c;
  }
  DWORD written = 0;
  return WriteConsoleW(console, wide.data(), static_cast<DWORD>(used), &written, nullptr) != 0;
}

// Returns what the console didn't take: nothing, unless it failed.
std::string_view writeToConsole(HANDLE console, std::FILE* stream, std::string_view text,
                                TextEncoding encoding) {
  // What went to the stream before must come first.
  std::fflush(stream);
  while (!text.empty()) {
    const std::size_t size = wholeCharacters(text, kPieceRoom, encoding);
    if (!writePiece(console, text.substr(0, size), encoding)) break;
    text.remove_prefix(size);
  }
  return text;
}

bool isConsole(std::FILE* stream) {
  return consoleOf(stream) != nullptr;
}

bool startedInOwnWindow() {
  // Room for two: whether another process shares the console is all that counts.
  std::array<DWORD, 2> processes{};
  const DWORD count = GetConsoleProcessList(processes.data(), processes.size());
  return isOwnConsoleWindow(count, isConsole(stdin), isConsole(stdout), isConsole(stderr));
}

// Where the files went: the current folder, which Explorer chooses.
void sayWhereTheFilesAre() {
  std::error_code error;
  const std::u8string folder = std::filesystem::current_path(error).u8string();
  if (error) return;
  const std::string line =
      "The files are in the folder " +
      std::string(reinterpret_cast<const char*>(folder.data()), folder.size()) + "\n";
  printText(stdout, line, TextEncoding::utf8);
}

void sayHowToStart(const char* program, int fewestFiles) {
  const char* what = fewestFiles > 1 ? "two or more dumps of one disk" : "a D88 file";
  const std::string line = std::string("Drop ") + what + " on " + program +
                           ".exe to run it, or run " + program + " in a console window.\n";
  printText(stdout, line, TextEncoding::utf8);
}

// Several files dropped at once: the disks quenrip looks for go in one file.
void sayHowToJoin(const char* program) {
  const std::string lines = std::string(program) +
                            " takes one D88 file. To cut from disks kept in several files,\n"
                            "join them into one first, in any order, in a console window:\n"
                            "  copy /b program.d88+campaign.d88 game.d88\n";
  printText(stdout, lines, TextEncoding::utf8);
}

void waitForEnter() {
  printText(stdout, "Press Enter to close this window.\n", TextEncoding::utf8);
  for (int c = 0; c != EOF && c != '\n';) c = std::getchar();
}
#endif

bool isShiftJisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t wholeCharacters(std::string_view text, std::size_t room, TextEncoding encoding) {
  if (text.size() <= room) return text.size();
  std::size_t end = 0;
  if (encoding == TextEncoding::shiftJis) {
    for (;;) {
      const std::size_t next =
          end + (isShiftJisLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1);
      if (next > room) break;
      end = next;
    }
  } else {
    end = room;
    while (end > 0 && isUtf8Continuation(static_cast<unsigned char>(text[end]))) --end;
  }
  // A text that is no text at all: cut where the room ends.
  return end > 0 ? end : room;
}

void printText(std::FILE* stream, std::string_view text, [[maybe_unused]] TextEncoding encoding) {
#ifdef _WIN32
  if (const HANDLE console = consoleOf(stream))
    text = writeToConsole(console, stream, text, encoding);
  if (text.empty()) return;
#endif
  std::fwrite(text.data(), 1, text.size(), stream);
  // Windows' C runtime buffers a redirected stderr for fwrite (not for
  // fprintf): an error must reach the file when it happens.
  if (stream == stderr) std::fflush(stderr);
}

void printFormatted(std::FILE* stream, const char* format, ...) {
  std::array<char, kPieceRoom + 1> line;
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line.data(), line.size(), format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < line.size()) {
    printText(stream, std::string_view(line.data(), static_cast<std::size_t>(length)));
    return;
  }
  // Longer than any text of the programs: written as formatted, unchanged.
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
}

bool isOwnConsoleWindow(unsigned long processesOnConsole, bool inputIsConsole, bool outputIsConsole,
                        bool errorIsConsole) {
  return processesOnConsole == 1 && inputIsConsole && outputIsConsole && errorIsConsole;
}

int endOfRun(int status, [[maybe_unused]] const char* program, [[maybe_unused]] int argc,
             [[maybe_unused]] bool wroteFiles, [[maybe_unused]] bool joinsDisks,
             [[maybe_unused]] int fewestFiles) {
#ifdef _WIN32
  if (!startedInOwnWindow()) return status;
  if (wroteFiles) sayWhereTheFilesAre();
  if (argc - 1 < fewestFiles) sayHowToStart(program, fewestFiles);
  if (argc > 2 && joinsDisks) sayHowToJoin(program);
  waitForEnter();
#endif
  return status;
}
