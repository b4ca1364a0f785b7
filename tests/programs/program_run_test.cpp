// Each program's run, made again and again in one process, as a test or an
// embedding page makes it: every run does exactly what the first did,
// whatever ran before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "programs/d88info_run.h"
#include "programs/d88merge_run.h"
#include "programs/programs.h"
#include "tests/programs/program_test_support.h"

namespace {

using fixture::Bytes;
using Files = std::map<std::string, Bytes>;

class ProgramRuns : public ::testing::Test {
 protected:
  ProgramRuns() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir.path());
  }
  ~ProgramRuns() override { std::filesystem::current_path(before_); }

  // Runs the program on the file and takes every file it wrote away.
  Files run(int (*program)(int, char**), const std::string& image, int status = 0) {
    std::string name = "program";
    std::string arg = image;
    std::vector<char*> argv{name.data(), arg.data()};
    EXPECT_EQ(program(static_cast<int>(argv.size()), argv.data()), status) << image;
    Files files;
    for (const std::string& entry : dir.entries()) {
      if (entry.ends_with(".d88")) continue;
      files[entry] = dir.read(entry);
      std::filesystem::remove(dir / entry);
    }
    return files;
  }

  rip_test::Workspace dir;

 private:
  std::filesystem::path before_;
};

TEST_F(ProgramRuns, EveryRunDoesWhatTheFirstDid) {
  dir.write("marl.d88", fixture::Image().standardTracks(44, 49).bytes());
  dir.write("game.d88",
            fixture::join({rip_test::programDisk(1).bytes(), rip_test::campaignDisk(2).bytes()}));
  // Cut short after R 8 of track 48: MUS00 gets R 5 to 8, then zeros.
  constexpr std::size_t kTrack48 = 688 + 48 * 16 * (16 + 256);
  dir.write("cut.d88",
            fixture::firstBytes(rip_test::programDisk(3).bytes(), kTrack48 + 8 * (16 + 256)));
  const Files marl = run(runMarlrip, "marl.d88");
  const Files game = run(runQuenrip, "game.d88");
  const Files cut = run(runQuenrip, "cut.d88");
  EXPECT_EQ(marl.size(), 3u);
  EXPECT_EQ(game.size(), 4u);
  EXPECT_EQ(game.at("MUS02"), fixture::standardRun(56, 1, 19, 2));
  EXPECT_EQ(cut.at("MUS00"), rip_test::withZeros(fixture::standardRun(48, 5, 4, 3), 6912));
  // Again, in another order, with failed runs between.
  run(runQuenrip, "missing.d88", 1);
  EXPECT_EQ(run(runMarlrip, "marl.d88"), marl);
  EXPECT_EQ(run(runQuenrip, "cut.d88"), cut);
  run(runMarlrip, "missing.d88", 1);
  EXPECT_EQ(run(runQuenrip, "game.d88"), game);
  EXPECT_EQ(run(runMarlrip, "marl.d88"), marl);
}

// d88info's whole output, both streams, for a command line.
std::string d88infoOutput(std::vector<const char*> args) {
  args.insert(args.begin(), "d88info");
  std::string out;
  runD88info(
      static_cast<int>(args.size()), args.data(),
      [&](std::string_view t, TextEncoding) { out.append(t); },
      [&](std::string_view t, TextEncoding) { out.append(t); });
  return out;
}

TEST_F(ProgramRuns, D88infoMadeAgainSaysTheSame) {
  // One file with problems, one file without.
  dir.write("a.d88", fixture::Image().standardTracks(0, 3).trackOffset(5, 0x7FFFFF00).bytes());
  dir.write("b.d88", fixture::Image().standardTracks(44, 49).bytes());
  for (const std::vector<const char*>& args :
       std::vector<std::vector<const char*>>{{"--tracks", "a.d88", "b.d88"},
                                             {"--cuts", "marlrip", "b.d88", "a.d88"},
                                             {"--json", "--tracks", "a.d88", "b.d88"}}) {
    const std::string first = d88infoOutput(args);
    EXPECT_NE(first.find("b.d88"), std::string::npos);
    EXPECT_EQ(d88infoOutput(args), first);
  }
}

// A page's comparison: the text and the JSON of one comparison, each as
// d88info prints it alone; and a command line that isn't a comparison's, or
// asks for JSON, refused as one.
TEST_F(ProgramRuns, AComparisonGivesItsTextAndItsJsonAtOnce) {
  dir.write("a.d88", fixture::Image().standardTracks(0, 3).bytes());
  dir.write("b.d88", fixture::Image().standardTracks(1, 4).bytes());
  const auto both = [](std::vector<const char*> args, std::string& text, std::string& json) {
    args.insert(args.begin(), "d88info");
    std::string err;
    const int status = runD88infoComparison(
        static_cast<int>(args.size()), args.data(),
        [&](std::string_view t, TextEncoding) { text.append(t); },
        [&](std::string_view t, TextEncoding) { json.append(t); },
        [&](std::string_view t, TextEncoding) { err.append(t); });
    text += err;
    return status;
  };
  std::string text, json;
  EXPECT_EQ(both({"--compare", "--cuts", "marlrip", "--", "a.d88", "b.d88"}, text, json), 1);
  EXPECT_EQ(text, d88infoOutput({"--compare", "--cuts", "marlrip", "--", "a.d88", "b.d88"}));
  EXPECT_EQ(json, d88infoOutput({"--json", "--compare", "--cuts", "marlrip", "a.d88", "b.d88"}));
  for (const std::vector<const char*>& wrong : std::vector<std::vector<const char*>>{
           {"--tracks", "a.d88"}, {"--json", "--compare", "a.d88", "b.d88"}}) {
    text.clear();
    json.clear();
    EXPECT_EQ(both(wrong, text, json), 2);
    EXPECT_TRUE(text.starts_with("d88info: ") || text.starts_with("Usage")) << text;
    EXPECT_EQ(json, "");
  }
}

// A page's merge: the text and the JSON of one merge, each as d88merge prints
// it alone, where it writes and where it refuses; and --json refused.
TEST_F(ProgramRuns, AMergeGivesItsTextAndItsJsonAtOnce) {
  dir.write("a.d88", fixture::Image().standardTracks(0, 3).bytes());
  dir.write("b.d88", fixture::Image().standardTracks(1, 4).bytes());
  dir.write("none.d88", std::vector<std::uint8_t>(16, 0));
  const auto capture = [](std::string& into) {
    return [&into](std::string_view t, TextEncoding) { into.append(t); };
  };
  const auto alone = [&](std::vector<const char*> args, std::string& out, std::string& err) {
    args.insert(args.begin(), "d88merge");
    return runD88merge(static_cast<int>(args.size()), args.data(), capture(out), capture(err));
  };
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"--cuts", "marlrip", "-o", "m.d88", "--", "a.d88", "b.d88"},
           {"-o", "m.d88", "none.d88", "none.d88"}}) {
    std::vector<const char*> withName = args;
    withName.insert(withName.begin(), "d88merge");
    std::string text, json, err;
    const int status = runD88mergeReporting(static_cast<int>(withName.size()), withName.data(),
                                            capture(text), capture(json), capture(err));
    std::string aloneText, aloneJson, aloneErr, jsonErr;
    EXPECT_EQ(alone(args, aloneText, aloneErr), status);
    std::vector<const char*> asJson = args;
    asJson.insert(asJson.begin(), "--json");
    EXPECT_EQ(alone(asJson, aloneJson, jsonErr), status);
    EXPECT_EQ(text, aloneText);
    EXPECT_EQ(json, aloneJson);
    EXPECT_EQ(err, aloneErr);
    EXPECT_NE(json, "");
  }
  std::string text, json, err;
  const std::vector<const char*> asked{"d88merge", "--json", "a.d88", "b.d88"};
  EXPECT_EQ(runD88mergeReporting(static_cast<int>(asked.size()), asked.data(), capture(text),
                                 capture(json), capture(err)),
            2);
  EXPECT_TRUE(err.starts_with("Usage")) << err;
  EXPECT_EQ(text + json, "");
}

}  // namespace
