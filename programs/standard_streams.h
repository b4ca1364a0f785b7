// The process's standard output and error as sinks, as the console programs
// write to them.
#pragma once

#include <cstdio>

#include "analysis/sink.h"
#include "tools/console_text.h"

inline const analysis::Sink kStandardOutput = [](std::string_view text, TextEncoding encoding) {
  printText(stdout, text, encoding);
};

// Keeps an error between what came before it and what comes after when both
// streams go to one place: some C runtimes buffer a redirected stderr.
inline const analysis::Sink kStandardError = [](std::string_view text, TextEncoding encoding) {
  std::fflush(stdout);
  printText(stderr, text, encoding);
};
