// Version information shown by the status window's version dialog: file
// versions from version resources, and the versions of the pieces involved.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/registry/printer_info_win.h"
#include "monitor/session/version_info.h"

namespace vrx {

// "FileVersion" of the first translation of |path|'s version resource; every
// block is read within the length the resource gives. nullopt without one.
[[nodiscard]] std::optional<std::wstring> FileVersionString(const std::wstring& path);

// What the dialog shows for the printer |id| (its driver and model) with the
// model's |profile|; |self| is the status monitor library's module.
[[nodiscard]] VersionFacts CollectVersionFacts(const PrinterIdentity& id, const std::wstring& profile, HMODULE self);

}  // namespace vrx
