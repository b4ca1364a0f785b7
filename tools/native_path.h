// A file name as the programs get it on the command line, as a path for
// std::filesystem. The C runtime opens such a name in the process's code page
// (UTF-8 where the programs' manifest is honoured); on Windows std::filesystem
// must be given the same characters, or it would look at another file.
#pragma once

#include <filesystem>

std::filesystem::path nativePath(const char* name);
