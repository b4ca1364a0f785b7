// Where d88info's output goes: piece by piece, each piece with its encoding,
// so that a console can show every piece right.
#pragma once

#include <functional>
#include <string_view>

#include "tools/console_text.h"

namespace analysis {

using Sink = std::function<void(std::string_view text, TextEncoding encoding)>;

}  // namespace analysis
