// The programs' console texts go out through these. The bytes are written as
// they are, except to a Windows console: it is handed the text itself,
// decoded from the text's encoding, so that it reads right whatever the
// console's code page and the system's language.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// The cutters' texts are Shift-JIS; d88info's are UTF-8 (its own words are
// ASCII, the paths it was given UTF-8) but for the disk names it shows as the
// disks store them, which Japanese disks write in Shift-JIS.
enum class TextEncoding { shiftJis, utf8 };

void printText(std::FILE* stream, std::string_view text,
               TextEncoding encoding = TextEncoding::shiftJis);

// printf's formatting, then printText of a Shift-JIS text.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void printFormatted(std::FILE* stream, const char* format, ...);

// How many of the text's first bytes, at most `room`, end on a whole
// character: a console is handed long texts piece by piece, and no character
// may be split between two pieces.
std::size_t wholeCharacters(std::string_view text, std::size_t room, TextEncoding encoding);

// A console program started from Explorer (a double-click, or a D88 file
// dropped on the .exe) gets a console window of its own, which closes the
// moment the program ends, and whatever it printed vanishes unread. The
// window is the program's own when no other process shares its console and
// standard input, output and error are all that console. A console someone
// opened, a script, a batch file or any redirected stream is not.
bool isOwnConsoleWindow(unsigned long processesOnConsole, bool inputIsConsole, bool outputIsConsole,
                        bool errorIsConsole);

// Ends a run of `program` (started with `argc` arguments): in a window of its
// own, it names the folder the files went to when the run wrote any, tells a
// program started with fewer files than it takes (`fewestFiles`) how it is
// used, tells one that finds its disks in one file (`joinsDisks`) and was
// given several how to join them, and waits for Enter before the window
// closes. Anywhere else it does
// nothing. Returns `status` as it is.
int endOfRun(int status, const char* program, int argc, bool wroteFiles, bool joinsDisks,
             int fewestFiles = 1);
