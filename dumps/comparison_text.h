// d88info --compare's text, made from a Comparison: a first line that answers
// (the same, or what differs where), then image by image what differs, each
// sector named as the track listing names it, with both values; at most a
// screenful of lines an image, then how many more. With a cutter, a line for
// each file it writes from either dump.
#pragma once

#include <optional>
#include <string_view>

#include "analysis/sink.h"
#include "dumps/comparison.h"

namespace dumps {

void writeComparisonText(std::string_view first, std::string_view second,
                         const Comparison& comparison, std::optional<Cutter> cutter,
                         const analysis::Sink& out);

}  // namespace dumps
