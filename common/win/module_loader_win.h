// Loading the maker's modules. A module named by a path is loaded from that
// path only; a bare file name is searched in the application and system
// directories only, never in the current directory.
#pragma once

#include <windows.h>

#include <string>

#include "common/win/handles_win.h"

namespace vrx::win {

[[nodiscard]] bool FileExists(const std::wstring& path);
[[nodiscard]] bool DirectoryExists(const std::wstring& path);
[[nodiscard]] bool IsBareFileName(const std::wstring& name);

// |path| made absolute against the current directory; |path| itself when
// that fails.
[[nodiscard]] std::wstring FullPath(const std::wstring& path);

// Empty when the file is missing or cannot be loaded.
[[nodiscard]] UniqueModule LoadModule(const std::wstring& path_or_name);

// The full path of a loaded module (empty on failure).
[[nodiscard]] std::wstring ModulePath(HMODULE module);

}  // namespace vrx::win
