// One run of d88merge: its command line, the dumps it merges, the file it
// writes and its exit status. The console program and anything else that
// embeds d88merge call this with where each stream goes.
#pragma once

#include "analysis/sink.h"

int runD88merge(int argc, const char* const* argv, const analysis::Sink& out,
                const analysis::Sink& err, bool* wroteFile = nullptr);

// The same on the process's standard output and error, as the console program
// runs it. `wroteFile` tells whether the run wrote the merged file.
int runD88mergeOnStandardStreams(int argc, const char* const* argv, bool& wroteFile);

// d88merge's command line, without --json: the text goes to text and the JSON
// document to json, both of the one merge, for a page that shows the one and
// draws the other.
int runD88mergeReporting(int argc, const char* const* argv, const analysis::Sink& text,
                         const analysis::Sink& json, const analysis::Sink& err);
