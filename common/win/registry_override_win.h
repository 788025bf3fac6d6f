// Test helpers: a registry value set for one test, a scratch directory,
// whole-file reads.
#pragma once

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx::test {

// No number stays no value, which ScopedRegistryValue takes as an order to delete. The bytes are
// copied in memory order, so 1 becomes 01 00 00 00, the order DwordOf expects.
[[nodiscard]] inline std::optional<win::RegistryValue> DwordValue(std::optional<DWORD> number) {
  if (!number) return std::nullopt;
  win::RegistryValue value{REG_DWORD, std::vector<uint8_t>(sizeof(DWORD))};
  std::memcpy(value.bytes.data(), &*number, sizeof(DWORD));
  return value;
}

// REG_SZ with its terminator; a null |text| means no value.
[[nodiscard]] inline std::optional<win::RegistryValue> StringValue(const wchar_t* text) {
  if (!text) return std::nullopt;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // The + 1 stores the terminator as well: L"set" takes (3 + 1) * 2 = 8 bytes.
  return win::RegistryValue{REG_SZ, std::vector<uint8_t>(bytes, bytes + (std::wcslen(text) + 1) * sizeof(wchar_t))};
}

// Sets |name| under |root|\|subkey| to |value| (nullopt removes it) for one
// scope, and puts back exactly what was there before: the same type and
// bytes, or no value at all.
class ScopedRegistryValue {
 public:
  ScopedRegistryValue(HKEY root, std::wstring subkey, std::wstring name, const std::optional<win::RegistryValue>& value)
      : root_(root), subkey_(std::move(subkey)), name_(std::move(name)) {
    win::UniqueHKey key;
    // The old value must be read before Put overwrites it. If the key does not exist, previous_
    // stays empty and the destructor deletes the value again.
    if (RegOpenKeyExW(root_, subkey_.c_str(), 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
      previous_ = win::ReadRegistryValue(RegQueryValueExW, key.get(), name_.c_str(), kMaxSavedBytes);
    }
    Put(value);
  }
  // Two objects for the same value must end in reverse order of creation, as locals of one scope
  // do; otherwise the earlier one's value would be overwritten.
  ~ScopedRegistryValue() { Put(previous_); }
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

 private:
  static constexpr DWORD kMaxSavedBytes = 1u << 20;

  void Put(const std::optional<win::RegistryValue>& value) const {
    win::UniqueHKey key;
    // Creates the key when it is missing, even if a value is only to be removed, and the key stays
    // after the scope. On failure nothing is written and nobody is told, so a test should check
    // what it reads.
    if (RegCreateKeyExW(root_, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    if (value) {
      RegSetValueExW(key.get(), name_.c_str(), 0, value->type, value->bytes.data(),
                     static_cast<DWORD>(value->bytes.size()));
    } else {
      // The value may be absent already; that error does not matter and is ignored.
      RegDeleteValueW(key.get(), name_.c_str());
    }
  }

  HKEY root_;
  std::wstring subkey_;
  std::wstring name_;
  // Empty means there was no value to put back.
  std::optional<win::RegistryValue> previous_;
};

// A fresh directory under the temporary directory, removed with its files.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name follows directly. The process id
    // keeps test programs running at the same time apart.
    path_ = std::wstring(temp) + L"vrxtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScopedTempDir() {
    WIN32_FIND_DATAW found{};
    win::UniqueFind find(FindFirstFileW((path_ + L"\\*").c_str(), &found));
    if (find) {
      do {
        // The search also yields "." and "..", on which DeleteFileW simply fails. Subdirectories
        // are not entered, so tests should put only plain files here.
        DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find.get(), &found));
    }
    // Succeeds only on an empty directory, hence the deletions first.
    RemoveDirectoryW(path_.c_str());
  }
  [[nodiscard]] const std::wstring& path() const { return path_; }
  [[nodiscard]] std::wstring File(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// A missing file and an empty one both give an empty string. Sharing for writing lets a test read
// a file that is still open for writing elsewhere.
[[nodiscard]] inline std::string ReadFileBytes(const std::wstring& path) {
  win::UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  // A successful read of zero bytes marks the end of the file and ends the loop.
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

}  // namespace vrx::test
