// Fuzz target for d88info: the input is the bytes of a D88 file, and every
// mode of d88info runs on it through the same run the program makes: the
// listing with and without tracks, --check, --cuts for both programs, and
// --json with each of them. Beyond what the sanitizers catch, it checks that
// every JSON document parses, that --json --check keeps --check's exit
// status, and that a run made again in the same process says the same.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "programs/d88info_run.h"
#include "tests/fuzz/input_file.h"

namespace {

struct Output {
  int status = 0;
  std::string out, err;
};

Output run(std::vector<const char*> args, const char* path) {
  args.insert(args.begin(), "d88info");
  args.push_back(path);
  Output output;
  output.status = runD88info(
      static_cast<int>(args.size()), args.data(),
      [&](std::string_view text) { output.out.append(text); },
      [&](std::string_view text) { output.err.append(text); });
  return output;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "d88info: %s\n", what);
  __builtin_trap();
}

void runAll(const char* path) {
  const Output listing = run({"--tracks"}, path);
  if (run({"--tracks"}, path).out != listing.out) fail("a second run says otherwise");
  run({}, path);
  const Output check = run({"--check"}, path);
  run({"--cuts", "marlrip"}, path);
  run({"--cuts", "quenrip"}, path);
  for (const auto& args :
       std::vector<std::vector<const char*>>{{"--json", "--check"},
                                             {"--json", "--tracks", "--cuts", "marlrip"},
                                             {"--json", "--cuts", "quenrip"}}) {
    const Output json = run(args, path);
    if (!nlohmann::json::accept(json.out)) fail("a JSON document does not parse");
    if (args[1] == std::string_view("--check") && json.status != check.status) {
      fail("--json --check gives another exit status than --check");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const char* path = fuzz::writeInputFile(std::span(data, size))) runAll(path);
  fuzz::removeInputFile();
  return 0;
}
