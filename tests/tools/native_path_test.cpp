// The path the programs hand to std::filesystem must name the file the C
// runtime opens by the same name: on Windows that is the name in the
// process's ANSI code page. The programs' manifest makes that UTF-8; a
// process without it, like this test, has the system's code page, and under
// Wine with a Japanese locale that is Shift-JIS (932), where reading the name
// as UTF-8 would name another file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/workspace.h"
#include "tools/native_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
TEST(NativePath, NamesTheFileTheCRuntimeOpensByTheSameName) {
  // "ゲーム.d88" in the process's code page.
  std::string name;
  if (GetACP() == 932) {
    name = "\x83\x51\x81\x5B\x83\x80.d88";
  } else if (GetACP() == CP_UTF8) {
    name = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88";
  } else {
    GTEST_SKIP() << "code page " << GetACP() << " has no katakana";
  }
  rip_test::Workspace dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_EQ(nativePath(name.c_str()).wstring(), L"\u30B2\u30FC\u30E0.d88");
  EXPECT_TRUE(std::filesystem::exists(nativePath(name.c_str())));
  std::filesystem::current_path(before);
}
#else
TEST(NativePath, IsTheNameAsGiven) {
  EXPECT_EQ(nativePath("\x83\x51.d88"), std::filesystem::path("\x83\x51.d88"));
}
#endif

}  // namespace
