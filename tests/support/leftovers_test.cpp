/*
 * Checks that removeLeftoversOfEndedProcesses deletes the temp-folder entries named with the
 * prefix and an ended process's ID followed by '-' or '.', and keeps every other entry. A forked,
 * reaped child supplies the ended ID, and the test's own ID serves as a living one.
 */
#include "tests/support/leftovers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

// A process ID that has ended: a child's, once it is reaped.
long endedProcessId() {
  // The child leaves at once through _exit, running none of the parent's exit handlers. It is
  // reaped because a zombie still answers kill(pid, 0) and would count as alive.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<long>(child);
}

TEST(Leftovers, WhatAnEndedProcessLeftIsRemovedAndNothingElse) {
  const auto temp = std::filesystem::temp_directory_path();
  const std::string prefix = "rip-leftover-test-";
  const std::string ended = std::to_string(endedProcessId());
  const std::string alive = std::to_string(rip_test::processId());
  const auto path = [&](const std::string& name) { return temp / (prefix + name); };
  // The ended process's folder holds a subfolder, so its removal must take a folder that has
  // contents.
  for (const std::string& name : {ended + "-folder", alive + "-folder", "x" + ended + "-folder"}) {
    std::filesystem::create_directories(path(name) / "inside");
  }
  for (const std::string& name : {ended + ".d88", ended + "x.d88"}) {
    std::filesystem::create_directory(path(name));
  }
  rip_test::removeLeftoversOfEndedProcesses(prefix);
  EXPECT_FALSE(std::filesystem::exists(path(ended + "-folder")));
  EXPECT_FALSE(std::filesystem::exists(path(ended + ".d88")));
  // The living process's, and names that hold no process ID, stay.
  for (const std::string& name : {alive + "-folder", "x" + ended + "-folder", ended + "x.d88"}) {
    EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    // Survivors are removed so that repeated runs don't pile them up in the temp folder.
    std::filesystem::remove_all(path(name));
  }
}

}  // namespace
