// Stand-in of the maker's programs that the tray starts by command line (the
// driver updater "VRXUPD.EXE" and a printer tool "VRXPROG.EXE"). It records
// under HKCU kStandInKey + its own upper-case file name: "CommandLine",
// "Options" (the text of a /FU options file, which it then deletes) and
// counts "Runs".
#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Programs\\";

std::wstring OwnName() {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, n < MAX_PATH ? n : 0);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

// The quoted file after "/FU ", or empty.
std::wstring OptionFile(const std::wstring& command) {
  const size_t at = command.find(L"/FU \"");
  if (at == std::wstring::npos) return {};
  const size_t start = at + 5;
  const size_t end = command.find(L'"', start);
  return end == std::wstring::npos ? std::wstring{} : command.substr(start, end - start);
}

std::wstring ReadUtf16File(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<wchar_t> buffer(4096, L'\0');
  DWORD read = 0;
  ReadFile(file, buffer.data(), static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t)), &read, nullptr);
  CloseHandle(file);
  return std::wstring(buffer.data());
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

int wmain() {
  const std::wstring command = GetCommandLineW();
  const std::wstring key_path = std::wstring(kStandInKey) + OwnName();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return 2;
  }
  SetText(key, L"CommandLine", command);
  const std::wstring file = OptionFile(command);
  SetText(key, L"Options", file.empty() ? std::wstring{} : ReadUtf16File(file));
  if (!file.empty()) DeleteFileW(file.c_str());
  DWORD runs = 0, size = sizeof runs, type = 0;
  if (RegQueryValueExW(key, L"Runs", nullptr, &type, reinterpret_cast<BYTE*>(&runs), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    runs = 0;
  }
  ++runs;
  RegSetValueExW(key, L"Runs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&runs), sizeof runs);
  RegCloseKey(key);
  return 0;
}
