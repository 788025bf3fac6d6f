// The version information dialog (template 104 of the UI resource module),
// opened from the status window's system menu: the versions of the pieces
// involved, as CollectVersionFacts found them.
#pragma once

#include <windows.h>

#include "monitor/session/version_info.h"

namespace vrx {

// Runs the dialog modally over |owner|; IDOK or IDCANCEL when closed, -1
// when the template is missing.
[[nodiscard]] INT_PTR ShowVersionDialog(HWND owner, HINSTANCE resources, const VersionFacts& facts);

}  // namespace vrx
