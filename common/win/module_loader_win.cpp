/*
 * Sorts a name into bare, absolute or neither before Windows may search for it, and reports
 * failure through the returned value.
 */
#include "common/win/module_loader_win.h"

#include "common/text/text.h"

namespace vrx::win {

UniqueModule LoadModule(const std::wstring& path_or_name) {
  if (path_or_name.empty() || path_or_name.size() >= MAX_PATH) return {};
  if (IsBareFileName(path_or_name)) {
    return UniqueModule(LoadLibraryExW(path_or_name.c_str(), nullptr,
                                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  }
  if (!IsAbsolutePath(path_or_name) || !FileExists(path_or_name)) return {};
  // With this flag the module's own dependencies are looked up from its directory first; it needs
  // an absolute path.
  return UniqueModule(LoadLibraryExW(path_or_name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  // A truncated path returns n == MAX_PATH and is dropped.
  return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  // |length| counts the terminator, |written| does not: "C:\a" gives 5, then 4. A larger result
  // means the path grew between the calls.
  if (written == 0 || written >= length) return path;
  full.resize(written);
  return full;
}

}  // namespace vrx::win
