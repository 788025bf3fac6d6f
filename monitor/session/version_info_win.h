// Version information shown by the status window's version dialog: file
// versions from version resources, and the versions of the pieces involved.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vrx {

// "FileVersion" of the first translation of |path|'s version resource; every
// block is read within the length the resource gives. nullopt without one.
[[nodiscard]] std::optional<std::wstring> FileVersionString(const std::wstring& path);

// The file version text as the dialog shows it: "Ver. " + version.
[[nodiscard]] std::wstring ShownVersion(const std::optional<std::wstring>& version);

}  // namespace vrx
