// Registry keys: RegKey for per-user and writable keys, MachineRegKey for
// read-only machine keys that may be routed through the driver's registry
// access module.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx {

inline constexpr DWORD kMaxRegistryString = 32 * 1024;  // characters; larger values are refused

class RegKey {
 public:
  // Opens (or creates) |subkey| below |parent|. An access mask of 0 means
  // KEY_ALL_ACCESS when creating and KEY_READ when opening.
  RegKey(HKEY parent, const std::wstring& subkey, bool create = false, REGSAM access = 0);
  // HKEY_LOCAL_MACHINE, read-only, restricted to the 32-bit view.
  static RegKey Machine32(const std::wstring& subkey);

  [[nodiscard]] bool IsOpen() const { return static_cast<bool>(key_); }
  [[nodiscard]] HKEY get() const { return key_.get(); }
  // Whether Create found the key already there.
  [[nodiscard]] bool existed() const { return existed_; }

  // Subkey or value name at |index|, empty when there is none (up to 256 characters).
  [[nodiscard]] std::wstring EnumKey(DWORD index) const;
  [[nodiscard]] std::wstring EnumValue(DWORD index) const;
  // Deletes |subkey| after all of its own subkeys, depth first.
  [[nodiscard]] bool DeleteKeyTree(const std::wstring& subkey) const;

  // The stored text, or |fallback| when the key is closed or the value is
  // missing, not a string or too large. |size_bytes| 0 asks the size first.
  [[nodiscard]] std::wstring QueryString(const wchar_t* name, const std::wstring& fallback = {},
                                         DWORD size_bytes = 0) const;
  [[nodiscard]] bool SetString(const wchar_t* name, const std::wstring& text) const;
  [[nodiscard]] DWORD QueryDword(const wchar_t* name, DWORD fallback) const;
  [[nodiscard]] std::optional<DWORD> QueryDwordValue(const wchar_t* name) const;
  [[nodiscard]] long QueryDwordOrMinusOne(const wchar_t* name) const;
  [[nodiscard]] bool SetDword(const wchar_t* name, DWORD value) const;
  [[nodiscard]] bool HasValue(const wchar_t* name) const;

  // The binary "Status" value: its size (0 when missing) and its bytes.
  [[nodiscard]] DWORD QueryStatusSize() const;
  [[nodiscard]] bool QueryStatus(std::vector<uint8_t>& bytes) const;
  [[nodiscard]] bool SetBinary(const wchar_t* name, const void* bytes, DWORD size) const;

 private:
  RegKey() = default;
  win::UniqueHKey key_;
  bool existed_ = false;
};

// Reads a registry string value's raw bytes into text: odd byte counts and
// missing terminators are tolerated, the text ends at the first zero.
[[nodiscard]] std::wstring RegistryBytesToString(const std::vector<uint8_t>& bytes);
// The text of a REG_SZ or REG_EXPAND_SZ value as read by win::ReadRegistryValue;
// |fallback| for a missing value or any other type.
[[nodiscard]] std::wstring RegistryValueToString(const std::optional<win::RegistryValue>& value,
                                                 const std::wstring& fallback);

}  // namespace vrx
