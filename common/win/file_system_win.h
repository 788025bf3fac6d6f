// File-system questions asked before a file is loaded, read or deleted. They
// sit apart from the module loader because tests and tools ask them too.
#pragma once

#include <string>

namespace vrx::win {

// An existing file (not a directory) / an existing directory.
[[nodiscard]] bool FileExists(const std::wstring& path);
[[nodiscard]] bool DirectoryExists(const std::wstring& path);

// The system directory without a trailing backslash; empty when it does not
// fit 260 characters.
[[nodiscard]] std::wstring SystemDirectory();

}  // namespace vrx::win
