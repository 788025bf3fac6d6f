// Stand-in of the launcher program (installed as "VXTRUN1.EXE", the driver
// values "VXT_RUN" and "DepExe"). It opens no window: it reads its options
// with the project's parser (which deletes the options file as the options
// rules say) and records them under HKCU kStandInKey, for tests to read:
//   "CommandLine", "Printer", "Port", "Model", "Driver", "OptionFile",
//   "Preferences" (1 for /E), "InkOrderMode" (/T), and counts "Runs".
#include <windows.h>

#include <string>

#include "common/options/command_line_win.h"
#include "common/text/text.h"

namespace {

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Launcher";

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetNumber(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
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
  DWORD runs = 0, size = sizeof runs, type = 0;
  if (RegQueryValueExW(key, L"Runs", nullptr, &type, reinterpret_cast<BYTE*>(&runs), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    runs = 0;
  }
  SetNumber(key, L"Runs", runs + 1);
  RegCloseKey(key);
  return parsed ? 0 : 1;
}
