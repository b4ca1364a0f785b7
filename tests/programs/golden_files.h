// What the golden-file tests of d88info and d88merge share: JSON laid out for reading,
// and the comparison of an output with its reviewed golden file in
// tests/programs/golden/, written anew where RIP_UPDATE_GOLDEN is set.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/workspace.h"

#ifndef RIP_GOLDEN_DIR
#error "RIP_GOLDEN_DIR names the folder of the golden files"
#endif

namespace rip_test {

// An object or array that holds only numbers, strings and the like stands on
// one line; every other one has a line for each member.
inline void layOut(const nlohmann::ordered_json& value, std::string& out, std::size_t depth) {
  const bool flat = std::none_of(value.begin(), value.end(),
                                 [](const nlohmann::ordered_json& m) { return m.is_structured(); });
  if (!value.is_structured() || value.empty() || flat) {
    out += value.dump();
    return;
  }
  out += value.is_object() ? "{\n" : "[\n";
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it != value.begin()) out += ",\n";
    out.append(2 * (depth + 1), ' ');
    if (value.is_object()) out.append(nlohmann::ordered_json(it.key()).dump()).append(": ");
    layOut(*it, out, depth + 1);
  }
  out.append("\n").append(2 * depth, ' ').append(value.is_object() ? "}" : "]");
}

// One run as a reviewer reads it: its command line after "$ ", what it
// printed (a JSON document laid out), its errors and its exit status.
inline std::string transcript(const std::string& commandLine, const std::string& out,
                              const std::string& err, int exitStatus, bool json) {
  std::string all = "$ " + commandLine + "\n";
  if (json) {
    layOut(nlohmann::ordered_json::parse(out), all, 0);
    all += "\n";
  } else {
    all += out;
  }
  return all + err + "(exit status " + std::to_string(exitStatus) + ")\n";
}

// A parameterised test's name from its set's: dashes as underscores.
inline std::string testName(const std::string& name) {
  std::string out = name;
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

// What `diff -u` says of the golden file and the output, at most 60 lines.
inline std::string goldenDifference(const std::filesystem::path& golden,
                                    const std::string& actual) {
  Workspace scratch;
  const auto output = scratch / "output";
  std::ofstream(output, std::ios::binary) << actual;
  const std::string command =
      "diff -u '" + golden.string() + "' '" + output.string() + "' | head -n 60";
  std::string lines;
  if (std::FILE* diff = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, diff) != nullptr) lines += buffer;
    pclose(diff);
  }
  return lines;
}

// Compares with the golden file, or writes it anew when RIP_UPDATE_GOLDEN is set.
inline void expectGolden(const std::string& actual, const std::string& fileName) {
  const std::filesystem::path golden = std::filesystem::path(RIP_GOLDEN_DIR) / fileName;
  if (std::getenv("RIP_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  ADD_FAILURE() << "The output differs from " << golden.string() << " ("
                << (in ? "the lines it says otherwise" : "no such file") << "):\n"
                << goldenDifference(golden, actual)
                << "\nIf the change is intended, write the golden files anew with "
                   "RIP_UPDATE_GOLDEN=1 and review them (see the README).";
}

}  // namespace rip_test
