// The programs' console texts go out through these. The bytes are written as
// they are (Shift-JIS for the Japanese texts), except to a Windows console:
// it is handed the text itself, decoded from Shift-JIS, so that it reads
// right whatever the console's code page and the system's language.
#pragma once

#include <cstdio>

void printText(std::FILE* stream, const char* text);

// printf's formatting, then printText.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void printFormatted(std::FILE* stream, const char* format, ...);
