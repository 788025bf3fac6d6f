/*
 * Gives the popup check its registry access on Windows. WinPopupKey owns one open RegKey, and
 * WinInkPopupKeys hands such keys to the caller for machine and user paths, or null when a key
 * does not open. The three-argument PopupInkMonitor builds that store for a single call and passes
 * it to the four-argument overload, which does the check.
 */
#include "monitor/ink/ink_monitor_popup_win.h"

#include <windows.h>

#include <utility>

#include "common/registry/reg_key_win.h"

namespace vrx {
namespace {

class WinPopupKey final : public PopupKey {
 public:
  explicit WinPopupKey(RegKey key) : key_(std::move(key)) {}

  std::optional<uint32_t> ReadDword(const wchar_t* name) const override { return key_.QueryDwordValue(name); }
  std::optional<std::wstring> ReadString(const wchar_t* name) const override {
    // Keeps a missing value apart from an empty text, which the string query's plain result would
    // not show.
    if (!key_.HasValue(name)) return std::nullopt;
    return key_.QueryString(name);
  }
  bool WriteDword(const wchar_t* name, uint32_t value) override { return key_.SetDword(name, value); }
  bool WriteString(const wchar_t* name, const std::wstring& text) override { return key_.SetString(name, text); }
  bool DeleteValue(const wchar_t* name) override {
    const LSTATUS status = RegDeleteValueW(key_.get(), name);
    // A value that is already absent counts as deleted.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  std::optional<std::wstring> FirstSubkey() const override {
    // Index 0 suits a loop that asks and deletes until nullopt, since the remaining subkeys move
    // up after each deletion.
    std::wstring name = key_.EnumKey(0);
    if (name.empty()) return std::nullopt;
    return name;
  }
  bool DeleteSubkey(const std::wstring& name) override { return key_.DeleteKeyTree(name); }
  std::unique_ptr<PopupKey> CreateSubkey(const std::wstring& name) override {
    RegKey child(key_.get(), name, true);
    if (!child.IsOpen()) return nullptr;
    return std::make_unique<WinPopupKey>(std::move(child));
  }

 private:
  RegKey key_;
};

}  // namespace

std::unique_ptr<const PopupKey> WinInkPopupKeys::OpenMachineKey(const std::wstring& path) {
  RegKey key(HKEY_LOCAL_MACHINE, path, false, KEY_READ);
  if (!key.IsOpen()) return nullptr;
  return std::make_unique<WinPopupKey>(std::move(key));
}

bool WinInkPopupKeys::WriteMachineDword(const std::wstring& path, const wchar_t* name, uint32_t value) {
  // Opens without creating and asks only for the right to set values; a user without it gets
  // false.
  const RegKey key(HKEY_LOCAL_MACHINE, path, false, KEY_SET_VALUE);
  return key.IsOpen() && key.SetDword(name, value);
}

std::unique_ptr<PopupKey> WinInkPopupKeys::CreateUserKey(const std::wstring& path) {
  RegKey key(HKEY_CURRENT_USER, path, true);
  if (!key.IsOpen()) return nullptr;
  return std::make_unique<WinPopupKey>(std::move(key));
}

InkPopupOutcome PopupInkMonitor(const InkMonitorTarget& target, const CPrinterStatus* status,
                                InkMonitorExecutor& exec) {
  WinInkPopupKeys keys;
  return PopupInkMonitor(target, status, keys, exec);
}

}  // namespace vrx
