// The runner makes a run again only where an emulator failed to start the
// program: it failed and said nothing. A shell script stands in for the
// program, started through `sh` as the Windows programs are through Wine.
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/workspace.h"

namespace {

// Fails in silence until its attempt `succeedsOn` (its first argument),
// counting attempts in a file; with a second argument, fails saying so on
// that stream ("out" or "err").
constexpr char kFlaky[] =
    "n=$(cat count 2>/dev/null || echo 0); n=$((n + 1)); echo $n > count\n"
    "case \"$2\" in out) printf 'no\\r\\n'; exit 2 ;; err) printf 'no\\r\\n' >&2; exit 2 ;; esac\n"
    "[ \"$n\" -ge \"$1\" ] || exit 3\n"
    "printf 'ran %s\\r\\n' $n\n";

class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) before_ = was;
    setenv(name, value.c_str(), 1);
  }
  ~Variable() {
    if (before_) {
      setenv(name_, before_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

struct Case {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::string attempts;
};

TEST(ProgramRunner, AnEmulatedRunThatFailedInSilenceIsMadeAgainTwiceAtMost) {
  const std::vector<Case> cases{
      {"started at once", {"1"}, 0, "ran 1\n", "", "1\n"},
      {"started on the last attempt", {"3"}, 0, "ran 3\n", "", "3\n"},
      {"never started", {"4"}, 3, "", "", "3\n"},
      {"a failure that says why is the program's", {"1", "err"}, 2, "", "no\n", "1\n"},
      {"so is one that says anything", {"1", "out"}, 2, "no\n", "", "1\n"},
  };
  for (const Case& c : cases) {
    rip_test::Workspace dir;
    dir.write("flaky.sh", fixture::Bytes(kFlaky, kFlaky + sizeof kFlaky - 1));
    const Variable emulator("RIP_PROGRAMS_EMULATOR", "sh");
    const Variable programs("RIP_PROGRAMS_DIR", dir.path().string());
    const Variable suffix("RIP_PROGRAMS_SUFFIX", ".sh");
    const rip_test::RunResult result = rip_test::runProgram("flaky", c.args, dir.path());
    EXPECT_EQ(result.exitStatus, c.status) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
    const fixture::Bytes count = dir.read("count");
    EXPECT_EQ(std::string(count.begin(), count.end()), c.attempts) << c.what;
  }
}

TEST(ProgramRunner, ANativeRunIsMadeOnce) {
  if (rip_test::programsAreEmulated()) GTEST_SKIP() << "the programs run under an emulator";
  rip_test::Workspace dir;
  const std::string script = std::string("#!/bin/sh\n") + kFlaky;
  dir.write("flaky", fixture::Bytes(script.begin(), script.end()));
  std::filesystem::permissions(dir / "flaky", std::filesystem::perms::owner_all);
  const Variable programs("RIP_PROGRAMS_DIR", dir.path().string());
  const rip_test::RunResult result = rip_test::runProgram("flaky", {"2"}, dir.path());
  EXPECT_EQ(result.exitStatus, 3);
  const fixture::Bytes count = dir.read("count");
  EXPECT_EQ(std::string(count.begin(), count.end()), "1\n");
}

}  // namespace
