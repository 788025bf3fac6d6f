// Per-user layer keys: one key "P" + 16 digits per printer (under OVLTarget)
// or network port (under OVNTarget), identified by its "Name" value.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/registry/printer_info_win.h"

namespace vrx {

// The status monitor library's export that fills a new layer key's defaults.
using PrSetRegDefaultValueFn = int(WINAPI*)(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                            const wchar_t* model, const wchar_t* dat_file);
inline constexpr char kPrSetRegDefaultValue[] = "PrSetRegDefaultValue";

enum LayerKeyResult : int {
  kLayerKeyFound = 0,
  kLayerKeyNotFound = 1,     // FindLayerKey
  kLayerKeyCreateFailed = 1,  // GetLayerKey
  kLayerKeyRootMissing = 4,
  kLayerKeyLibraryMissing = 4,  // GetLayerKey: status monitor library not loadable
  kLayerKeyExportMissing = 5,
};

// Path (below HKEY_CURRENT_USER) of the layer key whose "Name" equals |name|
// ignoring letter case: 0 found, 1 not found, 4 the target root is missing.
[[nodiscard]] int FindLayerKey(const std::wstring& name, bool network, std::wstring& path);

// Finds or creates the layer key of a printer (or of its port when the
// printer name is empty and a port is given). A new key gets "Name",
// "Setting" 0 and "Timer" 10, and the status monitor library fills its
// defaults. 0, 1 when the key cannot be created, 4/5 when the library or its
// export is missing, else the export's result.
[[nodiscard]] int GetLayerKey(const PrinterIdentity& id, bool& network, std::wstring& path);

// Removes layer keys of printers that are gone (and network keys without a
// name); each local key is marked "Setting" 255 first. |before_delete| lets
// tests look at a key just before it goes.
void RemoveStaleLayerKeys(const std::function<void(const std::wstring& path)>& before_delete = {});

// Writes the model section's notification items into the layer key's
// "Notify" subkey; values the user already has are kept. False when the
// section has no items or cannot be read.
[[nodiscard]] bool WriteNotifyDefaults(const std::wstring& layer_key_path, const std::wstring& section,
                                       const std::wstring& profile);

}  // namespace vrx
