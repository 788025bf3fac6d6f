/*
 * Decodes DWORD registry values strictly, and opens a key just for the length of one read.
 */
#include "common/win/registry_value_win.h"

#include "common/win/handles_win.h"

namespace vrx::win {

std::optional<DWORD> DwordOf(const std::optional<RegistryValue>& value) {
  if (!value || value->type != REG_DWORD || value->bytes.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  // Lowest byte first: 78 56 34 12 gives 0x12345678. The size check above keeps the index within
  // the bytes.
  for (size_t i = 0; i < sizeof(DWORD); ++i) number |= static_cast<DWORD>(value->bytes[i]) << (8 * i);
  return number;
}

std::optional<DWORD> QueryDwordValue(HKEY root, const wchar_t* subkey, const wchar_t* name) {
  UniqueHKey key;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
  return ReadDwordValue(RegQueryValueExW, key.get(), name);
}

}  // namespace vrx::win
