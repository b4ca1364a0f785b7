#include "tools/native_path.h"

#ifdef _WIN32
#include <windows.h>

#include <string>

std::filesystem::path nativePath(const char* name) {
  // What fopen does with the name: the process's ANSI code page.
  const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), length);
  wide.pop_back();  // the terminating zero
  return wide;
}
#else
std::filesystem::path nativePath(const char* name) {
  return name;
}
#endif
