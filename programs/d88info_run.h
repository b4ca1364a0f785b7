// One run of d88info: its command line, every file named on it, and its exit
// status. The console program and anything else that embeds d88info call
// this with where each stream goes.
#pragma once

#include "analysis/json_report.h"

int runD88info(int argc, const char* const* argv, const analysis::Sink& out,
               const analysis::Sink& err);

// The same on the process's standard output and error, as the console program
// runs it.
int runD88infoOnStandardStreams(int argc, const char* const* argv);

// d88info --compare's command line, without --json: the text goes to text
// and the JSON document to json, both of the one comparison, for a page that
// shows the one and draws the other.
int runD88infoComparison(int argc, const char* const* argv, const analysis::Sink& text,
                         const analysis::Sink& json, const analysis::Sink& err);
