// Whether a text is one whole JSON document. Apart from the fuzz target, so
// that the parser it uses is built without the fuzzer's coverage: the
// parser's coverage says nothing about d88info, and tracing it took most of
// each run.
#pragma once

#include <string_view>

namespace fuzz {

bool isJson(std::string_view text);

}  // namespace fuzz
