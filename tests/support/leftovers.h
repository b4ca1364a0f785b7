// Temporary files and folders of a test process carry its process ID in their
// names ("PREFIX" PID "-..." or PID "."), so that what a process killed before
// it could clean up (a timeout, a crash) does not stay for long: the next
// process to make one removes those whose process has ended.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace rip_test {

inline long processId() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<long>(getpid());
#endif
}

inline void removeLeftoversOfEndedProcesses(std::string_view prefix) {
#ifndef _WIN32
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::vector<std::filesystem::path> ended;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::size_t end = prefix.size();
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0) ++end;
    // A process ID, then '-' or '.'; anything else is not ours.
    if (end == prefix.size() || end - prefix.size() > 9 || end == name.size() ||
        (name[end] != '-' && name[end] != '.'))
      continue;
    const auto pid = static_cast<pid_t>(std::stol(name.substr(prefix.size(), end - prefix.size())));
    if (kill(pid, 0) != 0 && errno == ESRCH) ended.push_back(entry.path());
  }
  for (const auto& path : ended) std::filesystem::remove_all(path, error);
#else
  static_cast<void>(prefix);
#endif
}

}  // namespace rip_test
