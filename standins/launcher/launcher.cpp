// Stand-in of the launcher program (installed as "VXTRUN1.EXE", the driver
// values "VXT_RUN" and "DepExe"). It reads its options with the project's
// parser (which deletes the options file as the options rules say) and
// records them under HKCU kStandInKey, for tests to read:
//   "CommandLine", "Printer", "Port", "Model", "Driver", "OptionFile",
//   "Preferences" (1 for /E), "InkOrderMode" (/T), and counts "Runs".
// Then, as the real launcher does for a status window request (neither /E
// nor /T), it opens the status window through the status monitor library of
// the printer's model (the profile's "PrnDll"): PrStartView with the view
// type in the DWORD "ViewType" of the same key (2, the detail window, when
// there is none; 0 opens no window) and records its answer as "ViewResult"
// (missing when no call was made).
#include <windows.h>

#include <optional>
#include <string>

#include "common/options/command_line_win.h"
#include "common/registry/profile_win.h"
#include "common/text/text.h"
#include "common/win/module_loader_win.h"
#include "monitor/api/vrxmon_exports_win.h"

namespace {

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Launcher";

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

std::optional<DWORD> Number(HKEY key, const wchar_t* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

constexpr DWORD kDetailView = 2;

// PrStartView of the model's status monitor library; nullopt when the
// library or its export cannot be found.
std::optional<int> StartView(int view_type, const vrx::PrinterIdentity& id) {
  const auto library_path = vrx::GetPrnDllPath(id);
  const vrx::win::UniqueModule library = library_path ? vrx::win::LoadModule(*library_path) : vrx::win::UniqueModule();
  if (!library) return std::nullopt;
  const auto start_view =
      reinterpret_cast<vrx::PrStartViewFn>(reinterpret_cast<void*>(GetProcAddress(library.get(), "PrStartView")));
  if (!start_view) return std::nullopt;
  return start_view(view_type, id.printer.c_str(), id.driver.c_str(), id.port.c_str(), id.model.c_str(), nullptr,
                    nullptr, nullptr, 0);
}

}  // namespace

int wmain() {
  const wchar_t* whole = GetCommandLineW();
  // The options start after the program's own (possibly quoted) name.
  const wchar_t* options = whole;
  if (*options == L'"') {
    options = wcschr(options + 1, L'"');
    options = options ? options + 1 : whole + wcslen(whole);
  } else {
    while (*options && *options != L' ' && *options != L'\t') ++options;
  }
  vrx::CommandLineInfo info;
  vrx::CommandLine parser;
  const bool parsed = parser.Parse(info, options);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kStandInKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 2;
  }
  SetText(key, L"CommandLine", whole);
  SetText(key, L"Printer", vrx::FromU16(info.m_szPrinterName));
  SetText(key, L"Port", vrx::FromU16(info.m_szPortName));
  SetText(key, L"Model", vrx::FromU16(info.m_szModelID));
  SetText(key, L"Driver", vrx::FromU16(info.m_szDriverName));
  SetText(key, L"OptionFile", vrx::FromU16(info.m_szOptionFile));
  SetText(key, L"InkOrderMode", vrx::FromU16(info.m_szInkOrderMode));
  SetNumber(key, L"Preferences", info.m_fOpenPreferences ? 1 : 0);
  SetNumber(key, L"Parsed", parsed ? 1 : 0);
  SetNumber(key, L"Runs", Number(key, L"Runs").value_or(0) + 1);
  RegDeleteValueW(key, L"ViewResult");
  const DWORD view_type = Number(key, L"ViewType").value_or(kDetailView);
  const bool status_window = parsed && !info.m_fOpenPreferences && info.m_szInkOrderMode.empty() && view_type != 0;
  if (status_window) {
    const vrx::PrinterIdentity id{vrx::FromU16(info.m_szPrinterName), vrx::FromU16(info.m_szDriverName),
                                  vrx::FromU16(info.m_szPortName), vrx::FromU16(info.m_szModelID)};
    const std::optional<int> result = StartView(static_cast<int>(view_type), id);
    SetNumber(key, L"ViewResult", result ? static_cast<DWORD>(*result) : 0xFFFFFFFFu);
  }
  RegCloseKey(key);
  return parsed ? 0 : 1;
}
