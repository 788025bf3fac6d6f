// What the tray's Wine tests share: the fixture printer, its layer key set up
// as the preferences leave it, Run values and the stand-ins' records.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/reg_key_win.h"

namespace vrx::tray::test {

inline constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
inline constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
inline constexpr wchar_t kPort[] = L"FILE:";
inline constexpr wchar_t kModel[] = L"VRX-7";
// The same model with a printer check every 200 ms ("TrayIconEndTime").
inline constexpr wchar_t kTrayEndModel[] = L"VRX-7-TRAYEND";
inline constexpr wchar_t kUtilityKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Utility";
inline constexpr wchar_t kLauncherKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Launcher";
inline constexpr wchar_t kProgramsKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Programs";

// The layer key of |printer| (without one: of the network target |port|)
// with the tray switch and icon choice; its path.
inline std::wstring PrepareLayerKey(const std::wstring& printer, DWORD enable, DWORD selected,
                                    const std::wstring& port = kPort) {
  bool network = false;
  std::wstring path;
  (void)GetLayerKey({printer, kDriver, port, kModel}, network, path);
  const RegKey key(HKEY_CURRENT_USER, path, false, KEY_ALL_ACCESS);
  (void)key.SetDword(reg::kTrayIconEnable, enable);
  (void)key.SetDword(reg::kTrayIconSelected, selected);
  return path;
}

inline bool KeyExists(HKEY root, const std::wstring& path) { return RegKey(root, path).IsOpen(); }

inline std::wstring RunValue(const std::wstring& name) {
  return RegKey(HKEY_CURRENT_USER, reg::kRunKey).QueryString(name.c_str());
}
inline void SetRunValue(const std::wstring& name, const std::wstring& command) {
  (void)RegKey(HKEY_CURRENT_USER, reg::kRunKey, true).SetString(name.c_str(), command);
}
inline bool HasRunValue(const std::wstring& name) {
  return RegKey(HKEY_CURRENT_USER, reg::kRunKey).HasValue(name.c_str());
}

// A new file in the temporary directory holding |text| (UTF-16 with its
// terminator); its path.
inline std::wstring WriteTempText(const std::wstring& text) {
  wchar_t dir[MAX_PATH] = {}, path[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, dir);
  GetTempFileNameW(dir, L"VXT", 0, path);
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(file);
  return path;
}

inline bool FileThere(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Keys held down through the system's input (as a keyboard would) while
// this lives.
class PressedKeys {
 public:
  explicit PressedKeys(std::initializer_list<BYTE> keys) : keys_(keys) {
    for (const BYTE key : keys_) keybd_event(key, 0, 0, 0);
  }
  ~PressedKeys() {
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) keybd_event(*key, 0, KEYEVENTF_KEYUP, 0);
  }
  PressedKeys(const PressedKeys&) = delete;
  PressedKeys& operator=(const PressedKeys&) = delete;

 private:
  std::vector<BYTE> keys_;
};
// The hidden close: Ctrl, Shift and Space with the right button on the icon.
inline constexpr std::initializer_list<BYTE> kCloseKeys = {VK_CONTROL, VK_SHIFT, VK_SPACE};

// Dispatches what waits in this thread's queue, including what that posts.
inline void DrainMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Pumps this thread's messages for |ms| milliseconds at most, or until |done|.
template <typename Done>
inline bool PumpUntil(Done done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
  return true;
}

}  // namespace vrx::tray::test
