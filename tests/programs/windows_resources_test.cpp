// The .exe files carry their version, the same that d88info --version shows,
// and the manifest that makes their code page UTF-8. Read from the files'
// bytes: a version resource keeps its texts as UTF-16.
#include <algorithm>
#include <string>

#include "tests/programs/program_test_support.h"

namespace {

fixture::Bytes utf16(const std::string& text) {
  fixture::Bytes bytes;
  for (char c : text) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
  return bytes;
}

bool holds(const fixture::Bytes& file, const fixture::Bytes& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

// A value of a version resource: its UTF-16 key and text, each ended by a
// zero, the text aligned to four bytes.
bool holdsValue(const fixture::Bytes& file, const std::string& key, const std::string& text) {
  for (std::size_t padding : {0, 2}) {
    fixture::Bytes value = utf16(key);
    value.resize(value.size() + 2 + padding, 0);
    const fixture::Bytes textBytes = utf16(text);
    value.insert(value.end(), textBytes.begin(), textBytes.end());
    value.insert(value.end(), {0, 0});
    if (holds(file, value)) return true;
  }
  return false;
}

class WindowsResources : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowsResources, EachExeCarriesItsVersionAndTheUtf8Manifest) {
  if (!rip_test::programsAreEmulated()) GTEST_SKIP() << "only the Windows programs carry resources";
  const fixture::Bytes exe = fixture::readFile(rip_test::programFile(GetParam()));
  EXPECT_TRUE(holdsValue(exe, "ProductName", "d88rip"));
  EXPECT_TRUE(holdsValue(exe, "ProductVersion", RIP_VERSION));
  EXPECT_TRUE(holdsValue(exe, "FileVersion", RIP_VERSION));
  EXPECT_TRUE(holdsValue(exe, "OriginalFilename", GetParam() + ".exe"));
  const std::string manifest =
      "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8"
      "</activeCodePage>";
  EXPECT_TRUE(holds(exe, fixture::Bytes(manifest.begin(), manifest.end())));
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsResources,
                         ::testing::Values("marlrip", "quenrip", "d88info"));

}  // namespace
