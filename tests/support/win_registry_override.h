// Test helper: sets a DWORD under HKEY_CURRENT_USER for one test and puts the
// previous state (value or no value) back afterwards.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx::test {

// The old value is read before the new one is set, and the destructor writes it back. Overrides of
// the same value must therefore end in the reverse order of their creation, as nested scopes do.
// Copying is disabled because a second object would restore the value again.
class ScopedUserDword {
 public:
  // |value| nullopt removes the value for the test's duration.
  ScopedUserDword(std::wstring subkey, std::wstring name, std::optional<DWORD> value)
      : subkey_(std::move(subkey)), name_(std::move(name)),
        previous_(win::QueryDwordValue(HKEY_CURRENT_USER, subkey_.c_str(), name_.c_str())) {
    Set(value);
  }
  ~ScopedUserDword() { Set(previous_); }
  ScopedUserDword(const ScopedUserDword&) = delete;
  ScopedUserDword& operator=(const ScopedUserDword&) = delete;

 private:
  void Set(std::optional<DWORD> value) {
    win::UniqueHKey key;
    // Opens the key, or creates it when missing. On failure the value is left as it is and the
    // caller is not told.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
      return;
    }
    if (value) {
      RegSetValueExW(key.get(), name_.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
    } else {
      // Deleting a value that does not exist merely fails, so clearing twice is harmless.
      RegDeleteValueW(key.get(), name_.c_str());
    }
  }

  // previous_ must stay declared after these two names, since its initialiser reads them.
  std::wstring subkey_;
  std::wstring name_;
  std::optional<DWORD> previous_;
};

// A fresh directory under the temporary directory, removed with its files.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The temporary path already ends in a backslash. Process id and tick count keep the
    // directories of different test processes apart.
    path_ = std::wstring(temp) + L"vrxtest_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(GetTickCount());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScopedTempDir() {
    WIN32_FIND_DATAW found{};
    win::UniqueFind find(FindFirstFileW((path_ + L"\\*").c_str(), &found));
    if (find) {
      do {
        // The listing also yields "." and "..", on which DeleteFileW just fails. Subdirectories
        // are not emptied, so tests should put only plain files here.
        DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find.get(), &found));
    }
    RemoveDirectoryW(path_.c_str());
  }
  [[nodiscard]] const std::wstring& path() const { return path_; }
  [[nodiscard]] std::wstring File(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// Returns the whole file, or an empty string both for an empty file and for one that cannot be
// opened. Write sharing lets it read a file that another handle still has open for writing.
[[nodiscard]] inline std::string ReadFileBytes(const std::wstring& path) {
  win::UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::string bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  return bytes;
}

[[nodiscard]] inline bool FileExists(const std::wstring& path) {
  // Also true for a directory.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vrx::test
