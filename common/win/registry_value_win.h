// Single registry value reads for start-up switches.
#pragma once

#include <windows.h>

#include <optional>

namespace vrx::win {

// The DWORD |name| under |root|\|subkey|, or nullopt when the key or value is
// missing or the value is not a 4-byte DWORD.
[[nodiscard]] std::optional<DWORD> QueryDwordValue(HKEY root, const wchar_t* subkey, const wchar_t* name);

}  // namespace vrx::win
