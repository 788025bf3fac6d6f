/*
 * Finds, creates and cleans the per-user registry keys that hold settings for a printer or a
 * network port. GetLayerKey looks for an existing key by its name value, and only on a miss
 * removes stale keys, takes the first free number, writes the initial values and lets the model's
 * library fill in defaults. Local and network targets have separate roots, chosen by the network
 * flag that runs through the functions. WriteNotifyDefaults works on a layer key path handed to it
 * and copies notification items from a profile section.
 */
#include "common/registry/layer_key_win.h"

#include <winspool.h>

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/profile_text.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"

namespace vrx {
namespace {

constexpr size_t kMaxPath = MAX_PATH;
// One below the int32_t maximum, so the loop's final ++i reaches 2147483647 without overflowing.
constexpr int32_t kLastLayerIndex = 2147483646;
constexpr DWORD kMaxSectionChars = 32767;

const wchar_t* RootOf(bool network) { return network ? reg::kNetworkTargetRoot : reg::kLocalTargetRoot; }

// A local layer key is stale when its printer is gone or lacks a driver or
// print processor.
bool PrinterIsGone(const std::wstring& printer) {
  if (printer.empty()) return true;
  win::UniquePrinter handle;
  if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), nullptr)) return true;
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(handle.get(), 2, buffer, size, needed);
  });
  if (!bytes || bytes->size() < sizeof(PRINTER_INFO_2W)) return true;
  // The strings lie in the same buffer as the structure, so bytes must outlive info.
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes->data());
  return !info->pDriverName || !*info->pDriverName || !info->pPrintProcessor || !*info->pPrintProcessor;
}

void RemoveStaleKeysUnder(bool network, const std::function<void(const std::wstring&)>& before_delete) {
  RegKey root(HKEY_CURRENT_USER, RootOf(network), false, KEY_ALL_ACCESS);
  if (!root.IsOpen()) return;
  // A deleted key's index is examined again: the next key moves into it.
  for (DWORD index = 0;;) {
    const std::wstring subkey = root.EnumKey(index);
    if (subkey.empty()) break;
    bool stale;
    {
      // The key goes out of scope before its tree is deleted.
      RegKey key(root.get(), subkey, false, KEY_ALL_ACCESS);
      const std::wstring name = key.QueryString(reg::kLayerName);
      // Ports are not looked up, so a network key is stale only without a name; a local one also
      // when its printer fails the check.
      stale = network ? name.empty() : PrinterIsGone(name);
      if (stale && !network) (void)key.SetDword(reg::kLayerSetting, reg::kLayerSettingStale);
    }
    if (stale) {
      if (before_delete) before_delete(std::wstring(RootOf(network)) + L"\\" + subkey);
      // A key that cannot be deleted falls through to ++index; without that the loop would meet it
      // forever.
      if (root.DeleteKeyTree(subkey)) continue;
    }
    ++index;
  }
}

int CallPrSetRegDefaultValue(const PrinterIdentity& id) {
  LogScope log(L"GetLayerKey PrSetRegDefaultValue");
  const auto library_path = GetPrnDllPath(id);
  win::UniqueModule library = library_path ? win::LoadModule(*library_path) : win::UniqueModule();
  if (!library) return kLayerKeyLibraryMissing;
  const auto set_defaults = reinterpret_cast<PrSetRegDefaultValueFn>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), kPrSetRegDefaultValue)));
  if (!set_defaults) return kLayerKeyExportMissing;
  // For a named printer the driver is asked for afresh; id.driver serves only port-only targets.
  const std::wstring driver = id.printer.empty() ? id.driver : GetDriverName(id.printer);
  const int result = set_defaults(id.printer.c_str(), driver.c_str(), id.port.c_str(), id.model.c_str(), nullptr);
  log.Print(L"result = %d\n", result);
  return result;
}

}  // namespace

int FindLayerKey(const std::wstring& name, bool network, std::wstring& path) {
  LogScope log(L"FindLayerKey");
  RegKey root(HKEY_CURRENT_USER, RootOf(network));
  if (!root.IsOpen()) return kLayerKeyRootMissing;
  for (DWORD index = 0;; ++index) {
    const std::wstring subkey = root.EnumKey(index);
    if (subkey.empty()) return kLayerKeyNotFound;
    const RegKey key(root.get(), subkey);
    const std::wstring key_name = key.QueryString(reg::kLayerName);
    // Nameless keys are skipped, so an empty name finds nothing; path is written only on a match.
    if (!key_name.empty() && EqualsIgnoreAsciiCase(key_name, name)) {
      path = std::wstring(RootOf(network)) + L"\\" + subkey;
      return kLayerKeyFound;
    }
  }
}

void RemoveStaleLayerKeys(const std::function<void(const std::wstring& path)>& before_delete) {
  LogScope log(L"RemoveStaleLayerKeys");
  RemoveStaleKeysUnder(false, before_delete);
  RemoveStaleKeysUnder(true, before_delete);
}

int GetLayerKey(const PrinterIdentity& id, bool& network, std::wstring& path) {
  LogScope log(L"GetLayerKey");
  // A given printer name wins over the port; with both empty, name is empty and no key is made.
  network = id.printer.empty() && !id.port.empty();
  const std::wstring& name = network ? id.port : id.printer;
  if (name.empty()) return kLayerKeyCreateFailed;
  if (FindLayerKey(name, network, path) == kLayerKeyFound) return kLayerKeyFound;

  // Done before the search for a number, so numbers of removed keys can be reused.
  RemoveStaleLayerKeys();

  const RegKey root(HKEY_CURRENT_USER, RootOf(network), true, KEY_ALL_ACCESS);
  if (!root.IsOpen()) return kLayerKeyCreateFailed;
  for (int32_t i = 0; i <= kLastLayerIndex; ++i) {
    const std::u16string subkey16 = LayerKeyName(i);
    const std::wstring candidate = std::wstring(RootOf(network)) + L"\\" + FromU16(subkey16);
    if (candidate.size() >= kMaxPath) return kLayerKeyCreateFailed;
    const RegKey key(HKEY_CURRENT_USER, candidate, true, KEY_ALL_ACCESS);
    if (!key.IsOpen()) return kLayerKeyCreateFailed;
    // The open creates the key if absent, so existed() means the number is taken: with 0 and 1 in
    // use, the third round creates number 2.
    if (key.existed()) continue;
    if (!key.SetString(reg::kLayerName, name) || !key.SetDword(reg::kLayerSetting, reg::kLayerSettingInitial) ||
        !key.SetDword(reg::kLayerTimer, reg::kLayerTimerInitial) ||
        key.QueryDwordOrMinusOne(reg::kLayerSetting) != static_cast<long>(reg::kLayerSettingInitial)) {
      return kLayerKeyCreateFailed;
    }
    // Set before the library runs, so the caller has the path even when the result is 4 or 5.
    path = candidate;
    log.Print(L"created %ls\n", path.c_str());
    return CallPrSetRegDefaultValue(id);
  }
  return kLayerKeyCreateFailed;
}

bool WriteNotifyDefaults(const std::wstring& layer_key_path, const std::wstring& section, const std::wstring& profile) {
  LogScope log(L"WriteNotifyDefaults");
  const RegKey notify(HKEY_CURRENT_USER, layer_key_path + L"\\" + reg::kNotifySubkey, true, KEY_ALL_ACCESS);
  if (!notify.IsOpen()) return false;
  const int count = static_cast<int>(GetPrivateProfileIntW(section.c_str(), reg::kItemNum, 0, profile.c_str()));
  if (count <= 0) return false;
  std::vector<wchar_t> buffer(kMaxSectionChars + 1, L'\0');
  const DWORD n = GetPrivateProfileSectionW(section.c_str(), buffer.data(), kMaxSectionChars, profile.c_str());
  // GetPrivateProfileSectionW returns the size minus 2 when it cuts a section short, here 32765.
  if (n >= kMaxSectionChars - 2) return false;  // the section filled the buffer
  // Built from a range, since the zero characters between entries would end a C string.
  const std::u16string text(buffer.data(), buffer.data() + n);
  for (const NotifyItem& item : ParseNotifyItems(text, count)) {
    const std::wstring name(item.name.begin(), item.name.end());
    // A new subkey holds no values, so only an older one is searched.
    if (notify.existed() && notify.HasValue(name.c_str())) continue;
    (void)notify.SetDword(name.c_str(), static_cast<DWORD>(item.value));
  }
  return true;
}

}  // namespace vrx
