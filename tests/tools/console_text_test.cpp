// A console is handed long texts piece by piece: no piece may end inside a
// character, or the console would show two wrong characters for one.
#include "tools/console_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct Split {
  const char* what;
  std::string_view text;
  std::size_t room;
  TextEncoding encoding;
  std::size_t whole;
};

// "ゲーム" in Shift-JIS is 83 51 81 5B 83 80; in UTF-8 E3 82 B2 E3 83 BC E3 83 A0.
const Split kSplits[] = {
    {"a text that fits", "ab\n", 3, TextEncoding::shiftJis, 3},
    {"ASCII cut at the room", "abcdef", 4, TextEncoding::shiftJis, 4},
    {"Shift-JIS before a whole character", "a\x83\x51\x81\x5b", 3, TextEncoding::shiftJis, 3},
    {"Shift-JIS inside a character", "a\x83\x51\x81\x5b", 4, TextEncoding::shiftJis, 3},
    // The trail byte 5C is a backslash in ASCII, not the start of a character.
    {"a trail byte like a backslash", "\x83\x5c\x83\x5c", 3, TextEncoding::shiftJis, 2},
    {"half-width katakana are one byte", "\xb7\xac\xdd", 2, TextEncoding::shiftJis, 2},
    // The lead bytes end at 9F and start again at E0, around the katakana.
    {"the last lead byte before the katakana", "\x9f\x40\x9f\x40", 3, TextEncoding::shiftJis, 2},
    {"a byte after the lead bytes", "a\xa0\xa0", 2, TextEncoding::shiftJis, 2},
    {"the first lead byte after the katakana", "\xe0\x40\xe0\x40", 3, TextEncoding::shiftJis, 2},
    {"the last lead byte", "\xfc\x40\xfc\x40", 3, TextEncoding::shiftJis, 2},
    {"a byte after the last lead byte", "a\xfd\xfd", 2, TextEncoding::shiftJis, 2},
    {"UTF-8 inside a character", "a\xe3\x82\xb2\xe3\x83\xbc", 3, TextEncoding::utf8, 1},
    {"UTF-8 before a character", "a\xe3\x82\xb2\xe3\x83\xbc", 4, TextEncoding::utf8, 4},
    {"UTF-8 with a lead byte at the room", "a\xe3\x82\xb2\xe3\x83", 5, TextEncoding::utf8, 4},
    {"bytes that are no text", "\x80\x80\x80\x80\x80", 3, TextEncoding::utf8, 3},
};

TEST(ConsoleText, ALongTextIsSplitBetweenCharacters) {
  for (const Split& split : kSplits) {
    EXPECT_EQ(wholeCharacters(split.text, split.room, split.encoding), split.whole) << split.what;
  }
}

// Only a window no other process shares, with every stream on it, is one
// that Explorer opened for the program alone.
TEST(ConsoleText, OnlyAConsoleOfItsOwnOnEveryStreamIsTheProgramsOwnWindow) {
  struct Case {
    const char* what;
    unsigned long processes;
    bool input, output, error;
    bool own;
  };
  const Case cases[] = {
      {"started from Explorer", 1, true, true, true, true},
      {"from a console window the user opened", 2, true, true, true, false},
      {"from a batch file in a console window", 3, true, true, true, false},
      {"input from a file", 1, false, true, true, false},
      {"output to a file", 1, true, false, true, false},
      {"errors to a file", 1, true, true, false, false},
      {"every stream redirected", 1, false, false, false, false},
      {"no console at all", 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isOwnConsoleWindow(c.processes, c.input, c.output, c.error), c.own) << c.what;
  }
}

}  // namespace
