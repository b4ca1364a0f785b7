// File and folder names outside ASCII, as Japanese users' D88 files have them:
// every program opens them, and the check that refuses to write over the image
// still recognises it. On Windows the programs run with the UTF-8 code page
// (their manifest asks for it), whatever the system's locale.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;

// "ゲーム.d88" (game), in UTF-8.
const std::string kGameFile = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.d88";
// "日本語" (Japanese), in UTF-8.
const std::string kJapaneseFolder = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";

struct Expected {
  std::string program;
  std::string out;
  std::vector<std::pair<std::string, Bytes>> files;
  std::string lastOutput;  // the output the image is named like in the last test
};

void PrintTo(const Expected& expected, std::ostream* out) {
  *out << expected.program;
}

Bytes gameFile() {
  return fixture::join({rip_test::programDisk(1).bytes(), rip_test::campaignDisk(2).bytes()});
}

const Expected kMarlrip{"marlrip",
                        rip_test::progress({"DRIVER", "MUS00", "MUS01"}),
                        {{"DRIVER", fixture::standardRun(45, 12, 4, 1)},
                         {"MUS00", fixture::standardRun(45, 16, 36, 1)},
                         {"MUS01", fixture::standardRun(48, 3, 9, 1)}},
                        "MUS01"};
const Expected kQuenrip{"quenrip",
                        rip_test::programDiskLine(1) + rip_test::kProgramCuts +
                            rip_test::campaignDiskLine(2) + rip_test::kCampaignCuts,
                        {{"DRIVER", fixture::standardRun(5, 2, 5, 1)},
                         {"MUS00", fixture::standardRun(48, 5, 27, 1)},
                         {"MUS01", fixture::standardRun(50, 1, 19, 1)},
                         {"MUS02", fixture::standardRun(56, 1, 19, 2)}},
                        "MUS02"};

class UnicodePaths : public ::testing::TestWithParam<Expected> {
 protected:
  rip_test::RunResult run(const std::string& arg, const std::filesystem::path& workDir) const {
    return rip_test::runProgram(GetParam().program, {arg}, workDir);
  }
  void expectCuts(const rip_test::RunResult& result, const std::filesystem::path& workDir) const {
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, "");
    for (const auto& [name, bytes] : GetParam().files) {
      EXPECT_EQ(fixture::readFile(workDir / name), bytes) << name;
    }
  }
  rip_test::Workspace dir;
};

TEST_P(UnicodePaths, AFileNamedInJapanese) {
  dir.write(kGameFile, gameFile());
  expectCuts(run(kGameFile, dir.path()), dir.path());
}

TEST_P(UnicodePaths, AFileInAFolderNamedInJapanese) {
  std::filesystem::create_directory(dir / kJapaneseFolder);
  fixture::writeFile(dir / kJapaneseFolder / "disk.d88", gameFile());
  expectCuts(run(kJapaneseFolder + "/disk.d88", dir.path()), dir.path());
}

TEST_P(UnicodePaths, TheImageNamedLikeAnOutputInAFolderNamedInJapanese) {
  // Run in that folder and named by a path through it: the output of that
  // name is the image itself, and is refused.
  const std::filesystem::path folder = dir / kJapaneseFolder;
  std::filesystem::create_directory(folder);
  const std::string& name = GetParam().lastOutput;
  const Bytes image = gameFile();
  fixture::writeFile(folder / name, image);
  const auto result = run("../" + kJapaneseFolder + "/" + name, folder);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.err, rip_test::writeError(name));
  EXPECT_EQ(fixture::readFile(folder / name), image);
  for (const auto& [output, bytes] : GetParam().files) {
    if (output != name) {
      EXPECT_EQ(fixture::readFile(folder / output), bytes) << output;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, UnicodePaths, ::testing::Values(kMarlrip, kQuenrip),
                         [](const auto& info) { return info.param.program; });

class D88infoUnicodePaths : public rip_test::ProgramTest {
 protected:
  D88infoUnicodePaths() : ProgramTest("d88info") {}
};

TEST_F(D88infoUnicodePaths, ShowsFilesNamedInJapaneseAnywhere) {
  const Bytes image = fixture::Image().name("G").bytes();
  dir.write(kGameFile, image);
  std::filesystem::create_directory(dir / kJapaneseFolder);
  fixture::writeFile(dir / kJapaneseFolder / "MUS01", image);
  const std::string inFolder = kJapaneseFolder + "/MUS01";
  const auto result = run({"--check", kGameFile, inFolder});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, kGameFile + ": OK\n" + inFolder + ": OK\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
