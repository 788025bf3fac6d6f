// Reading one registry value whole. The query function is a parameter with
// the shape of RegQueryValueExW, so that the same rules apply whether a value
// is read from the registry itself or through the driver's registry access
// module.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vrx::win {

struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;
};

// Asks the size first, then reads; when the value grew between the two calls
// the read is retried with the new size, a few times at most. nullopt when a
// call fails or the value is larger than |max_bytes|. |query| is called as
// RegQueryValueExW(key, name, reserved, type, data, size) and returns a
// Win32 error code.
template <typename Query>
[[nodiscard]] std::optional<RegistryValue> ReadRegistryValue(Query&& query, HKEY key, const wchar_t* name,
                                                             DWORD max_bytes) {
  RegistryValue value;
  DWORD size = 0;
  LONG status = query(key, name, nullptr, &value.type, nullptr, &size);
  for (int attempt = 0; attempt < 4; ++attempt) {
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || size > max_bytes) return std::nullopt;
    if (size == 0) return value;
    value.bytes.assign(size, 0);
    DWORD got = size;
    status = query(key, name, nullptr, &value.type, value.bytes.data(), &got);
    if (status == ERROR_SUCCESS && got <= size) {
      value.bytes.resize(got);
      return value;
    }
    size = got;  // ERROR_MORE_DATA: the value grew, |got| is its new size
  }
  return std::nullopt;
}

// The number of a REG_DWORD of exactly four bytes; nullopt for a missing
// value and for any other type or size.
[[nodiscard]] std::optional<DWORD> DwordOf(const std::optional<RegistryValue>& value);

// The one DWORD reader: a value that does not fit four bytes is refused.
template <typename Query>
[[nodiscard]] std::optional<DWORD> ReadDwordValue(Query&& query, HKEY key, const wchar_t* name) {
  return DwordOf(ReadRegistryValue(query, key, name, sizeof(DWORD)));
}

// The DWORD |name| under |root|\|subkey|, read from the registry itself, or
// nullopt when the key or value is missing or the value is not a DWORD.
[[nodiscard]] std::optional<DWORD> QueryDwordValue(HKEY root, const wchar_t* subkey, const wchar_t* name);

}  // namespace vrx::win
