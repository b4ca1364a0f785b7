// The runs of the two cutting programs, from their command line to their
// exit status. Each main only calls its run; a run may be made again in the
// same process (by a test, or an embedding page) and does the same again.
#pragma once

int runMarlrip(int argc, char** argv);
int runQuenrip(int argc, char** argv);
