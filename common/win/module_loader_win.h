// Loading the maker's modules. A module named by an absolute path (see
// IsAbsolutePath in common/text/text.h) is loaded from that path only; a bare
// file name is searched in the application and system directories only,
// never in the current directory. A relative path ("sub\x.dll", "..\x.dll",
// "C:x.dll") is refused: it would resolve against whatever the current
// directory happens to be. A system module is named by its full path in the
// system directory (SystemDirectory in file_system_win.h).
#pragma once

#include <windows.h>

#include <string>

#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"

namespace vrx::win {

// |path| made absolute against the current directory; |path| itself when
// that fails.
[[nodiscard]] std::wstring FullPath(const std::wstring& path);

// Empty when the file is missing, cannot be loaded or is named by a
// relative path.
[[nodiscard]] UniqueModule LoadModule(const std::wstring& path_or_name);

// The full path of a loaded module (empty on failure).
[[nodiscard]] std::wstring ModulePath(HMODULE module);

}  // namespace vrx::win
