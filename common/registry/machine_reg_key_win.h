// Read-only machine keys, and the driver's registry access module through
// which they are read once a component has activated it.
#pragma once

#include <windows.h>

#include <array>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx {

// The registry access module exports its functions by ordinal only, in two
// tables. A table binds only when every one of its ordinals resolves. Every
// call into the module runs inside the fault guard, and the module is not
// unloaded while one of its calls runs: calls hold the lock shared for their
// whole duration, loading and unloading hold it exclusively.
class RegAccessModule {
 public:
  static constexpr std::array<WORD, 11> kFirstTable = {1, 3, 5, 8, 10, 12, 14, 16, 18, 7, 20};
  static constexpr std::array<WORD, 9> kSecondTable = {2, 4, 6, 9, 11, 13, 15, 17, 19};
  static constexpr LONG kMissingEntry = ERROR_OUTOFMEMORY;  // 12: reported when a table is unbound
  static constexpr LONG kFaultedCall = ERROR_NOACCESS;      // 998: the call faulted inside the module

  enum class Locate { kByPrinter = 1, kByDriver = 2 };

  static RegAccessModule& Instance();

  // 1 active (or already active), 0 the platform is older than NT 5.0,
  // -1 the module cannot be found or loaded.
  [[nodiscard]] int Activate(Locate how, const wchar_t* name);
  // Loads the module at |path| and binds its tables: 1 active, -1 not loadable.
  [[nodiscard]] int ActivateModule(const std::wstring& path);
  // Waits for calls in flight to return, then unloads the module.
  void Deactivate();
  [[nodiscard]] bool active() const;
  [[nodiscard]] std::wstring module_path() const;
  [[nodiscard]] bool first_table_bound() const;
  [[nodiscard]] bool second_table_bound() const;

  // Ordinal 4 (open), 11 (query) and 7 (close). A fault inside the module
  // answers kFaultedCall (and is logged); the call then simply failed.
  [[nodiscard]] LONG OpenKey(HKEY root, const wchar_t* subkey, REGSAM access, HKEY* out) const;
  [[nodiscard]] LONG QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const;
  void CloseKey(HKEY key) const;

 private:
  RegAccessModule() = default;
  FARPROC Entry(WORD ordinal) const;

  mutable std::shared_mutex mutex_;
  win::UniqueModule owned_;
  HMODULE module_ = nullptr;
  std::wstring path_;
  bool active_ = false;
  std::array<FARPROC, 21> entries_{};  // by ordinal; null when its table is unbound
};

// The module's file: "OVAUDF0164" of the driver data file in the driver
// directory, else "OVREGAC1.DLL" there. Empty when the driver is unknown.
[[nodiscard]] std::wstring FindRegAccessModule(RegAccessModule::Locate how, const wchar_t* name);

class MachineRegKey {
 public:
  explicit MachineRegKey(const std::wstring& subkey, REGSAM access = KEY_READ);
  ~MachineRegKey();
  MachineRegKey(const MachineRegKey&) = delete;
  MachineRegKey& operator=(const MachineRegKey&) = delete;

  [[nodiscard]] bool IsOpen() const { return key() != nullptr; }
  [[nodiscard]] bool through_module() const { return through_module_; }
  [[nodiscard]] std::wstring QueryString(const wchar_t* name, const std::wstring& fallback = {}) const;
  [[nodiscard]] DWORD QueryDword(const wchar_t* name) const;  // 0 when missing
  void Close();

 private:
  // RegQueryValueExW, or ordinal 11 for a key opened through the module.
  [[nodiscard]] LONG Query(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                           DWORD* size) const;
  [[nodiscard]] std::optional<win::RegistryValue> Read(const wchar_t* name, DWORD max_bytes) const;

  [[nodiscard]] HKEY key() const;

  std::optional<RegKey> direct_;  // opened by the system while the module is not active
  HKEY module_key_ = nullptr;     // opened through the module, closed through it
  bool through_module_ = false;
};

}  // namespace vrx
