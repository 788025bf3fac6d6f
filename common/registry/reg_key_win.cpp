/*
 * Wraps a registry key in an object that owns its handle and reads and writes typed values through
 * it. A failed open is reported only by the object staying closed; its methods check for that and
 * return their empty, false or fallback result. Strings and status bytes are read under a size
 * limit, and the stored type is checked before the bytes are used.
 */
#include "common/registry/reg_key_win.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

#include "common/layout/registry_layout.h"
#include "common/win/registry_value_win.h"

namespace vrx {

// When creating, |existed_| comes from the disposition and tells an opened key from a new one.
// When opening, it simply means that the open succeeded.
RegKey::RegKey(HKEY parent, const std::wstring& subkey, bool create, REGSAM access) {
  if (create) {
    DWORD disposition = 0;
    if (RegCreateKeyExW(parent, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access ? access : KEY_ALL_ACCESS,
                        nullptr, key_.put(), &disposition) == ERROR_SUCCESS) {
      existed_ = disposition == REG_OPENED_EXISTING_KEY;
    }
  } else if (RegOpenKeyExW(parent, subkey.c_str(), 0, access ? access : KEY_READ, key_.put()) == ERROR_SUCCESS) {
    existed_ = true;
  }
}

// The flag makes a 64-bit process see the same keys as a 32-bit one.
RegKey RegKey::Machine32(const std::wstring& subkey) {
  return RegKey(HKEY_LOCAL_MACHINE, subkey, false, KEY_READ | KEY_WOW64_32KEY);
}

std::wstring RegKey::EnumKey(DWORD index) const {
  wchar_t name[257] = {};
  // The length goes in as the capacity with terminator and comes back without it, so it is set
  // anew on every call.
  DWORD length = 257;
  if (!key_ || RegEnumKeyExW(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(name, std::min<DWORD>(length, 256));
}

// A value name of more than 256 characters does not fit, which fails the call and returns an empty
// string.
std::wstring RegKey::EnumValue(DWORD index) const {
  wchar_t name[257] = {};
  DWORD length = 257;
  if (!key_ || RegEnumValueW(key_.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  return std::wstring(name, std::min<DWORD>(length, 256));
}

bool RegKey::DeleteKeyTree(const std::wstring& subkey) const {
  if (!key_) return false;
  {
    // RegDeleteKeyW refuses a key that still has subkeys, so they go first. The braces close
    // |child| before the key itself is deleted.
    RegKey child(key_.get(), subkey, false, KEY_ALL_ACCESS);
    if (!child.IsOpen()) return false;
    // Always delete the first subkey: indexes shift as children go.
    for (std::wstring name = child.EnumKey(0); !name.empty(); name = child.EnumKey(0)) {
      // Stopping here also keeps the loop finite, as a subkey that cannot be deleted would stay at
      // index 0. Subkeys deleted before the failure are not restored.
      if (!child.DeleteKeyTree(name)) return false;
    }
  }
  return RegDeleteKeyW(key_.get(), subkey.c_str()) == ERROR_SUCCESS;
}

std::wstring RegistryBytesToString(const std::vector<uint8_t>& bytes) {
  // The division drops an odd last byte: five bytes give two characters.
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

std::wstring RegistryValueToString(const std::optional<win::RegistryValue>& value, const std::wstring& fallback) {
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return fallback;
  return RegistryBytesToString(value->bytes);
}

std::wstring RegKey::QueryString(const wchar_t* name, const std::wstring& fallback, DWORD size_bytes) const {
  if (!key_) return fallback;
  // 32768 characters make 65536 bytes, and a larger size from the caller is lowered to that.
  constexpr DWORD kMaxBytes = kMaxRegistryString * sizeof(wchar_t);
  // A caller-given size is the most the caller takes: a larger value is refused.
  const DWORD limit = size_bytes != 0 ? std::min(size_bytes, kMaxBytes) : kMaxBytes;
  return RegistryValueToString(win::ReadRegistryValue(RegQueryValueExW, key_.get(), name, limit), fallback);
}

bool RegKey::SetString(const wchar_t* name, const std::wstring& text) const {
  // The terminator is stored too, so 32767 characters is the longest text accepted, exactly what
  // QueryString can read back.
  if (!key_ || text.size() >= kMaxRegistryString) return false;
  return RegSetValueExW(key_.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::optional<DWORD> RegKey::QueryDwordValue(const wchar_t* name) const {
  if (!key_) return std::nullopt;
  return win::ReadDwordValue(RegQueryValueExW, key_.get(), name);
}

DWORD RegKey::QueryDword(const wchar_t* name, DWORD fallback) const { return QueryDwordValue(name).value_or(fallback); }

// A stored 0xFFFFFFFF also comes out as -1; QueryDwordValue tells it from a missing value.
long RegKey::QueryDwordOrMinusOne(const wchar_t* name) const {
  const auto value = QueryDwordValue(name);
  return value ? static_cast<long>(*value) : -1;
}

bool RegKey::SetDword(const wchar_t* name, DWORD value) const {
  return key_ && RegSetValueExW(key_.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                sizeof value) == ERROR_SUCCESS;
}

bool RegKey::HasValue(const wchar_t* name) const {
  // With no type, data or size requested, the call only asks whether the value exists, whatever
  // its type.
  return key_ && RegQueryValueExW(key_.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD RegKey::QueryStatusSize() const {
  DWORD type = 0, size = 0;
  if (!key_ || RegQueryValueExW(key_.get(), reg::kStatus, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_BINARY) {
    return 0;
  }
  return size;
}

// The limit counts bytes here, so up to 32768 bytes are read. |bytes| is emptied first and stays
// empty on failure, and a value of zero length counts as a failure.
bool RegKey::QueryStatus(std::vector<uint8_t>& bytes) const {
  bytes.clear();
  if (!key_) return false;
  auto value = win::ReadRegistryValue(RegQueryValueExW, key_.get(), reg::kStatus, kMaxRegistryString);
  if (!value || value->type != REG_BINARY) return false;
  bytes = std::move(value->bytes);
  return !bytes.empty();
}

bool RegKey::SetBinary(const wchar_t* name, const void* bytes, DWORD size) const {
  return key_ && RegSetValueExW(key_.get(), name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS;
}

}  // namespace vrx
