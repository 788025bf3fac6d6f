#include "common/win/registry_value_win.h"

#include "common/win/handles_win.h"

namespace vrx::win {

std::optional<DWORD> QueryDwordValue(HKEY root, const wchar_t* subkey, const wchar_t* name) {
  UniqueHKey key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

}  // namespace vrx::win
