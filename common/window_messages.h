// The window messages that cross subsystems (WM_USER is 1024). One list, so a
// number is never given twice; names follow the Win32 style because they are
// window messages. Messages a window class posts only to itself stay with
// that class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace vrx {

inline constexpr uint32_t kWmUser = 0x0400;

inline constexpr uint32_t WM_USERADDJOB = kWmUser + 5;          // 1029: add a job to the progress meter
inline constexpr uint32_t WM_USERDETAIL = kWmUser + 6;          // 1030: show the detail layout
inline constexpr uint32_t WM_USERPOPUP = kWmUser + 7;           // 1031: a second popup request to a running window
inline constexpr uint32_t WM_KXCMD_REPLY = kWmUser + 20;        // 1044: command channel reply (handle, result)
inline constexpr uint32_t WM_PROGRESSIF_STATUS = kWmUser + 30;  // 1054: progress changed (LPARAM: window job)
inline constexpr uint32_t WM_PROGRESSIF_WAIT = kWmUser + 31;    // 1055: a job waits (LPARAM: window job)
inline constexpr uint32_t WM_PROGRESSIF_JOBINFO = kWmUser + 32; // 1056: job information flag (LPARAM: window job)
inline constexpr uint32_t WM_RESULT_KXDEVICEID = kWmUser + 40;  // 1064
inline constexpr uint32_t WM_RESULT_KXSTCHANNEL = kWmUser + 41; // 1065
inline constexpr uint32_t WM_RESULT_KXSTATUS = kWmUser + 42;    // 1066
inline constexpr uint32_t WM_WATCHDOG_EMERGENCY = kWmUser + 50; // 1074
inline constexpr uint32_t WM_WAITDLG_HANDLE = kWmUser + 70;     // 1094: wait dialog handle
inline constexpr uint32_t WM_WAITDLG_ERROR = kWmUser + 71;      // 1095: error notice to the wait dialog
inline constexpr uint32_t WM_TRAY_NOTIFY = kWmUser + 100;       // 1124: notification-area callback
inline constexpr uint32_t WM_TRAY_REREAD_ICON = kWmUser + 200;  // 1224: re-read the icon choice

// Every number above, for the check that none is given twice.
inline constexpr uint32_t kCrossSubsystemMessages[] = {
    WM_USERADDJOB,         WM_USERDETAIL,      WM_USERPOPUP,          WM_KXCMD_REPLY,
    WM_PROGRESSIF_STATUS,  WM_PROGRESSIF_WAIT, WM_PROGRESSIF_JOBINFO, WM_RESULT_KXDEVICEID,
    WM_RESULT_KXSTCHANNEL, WM_RESULT_KXSTATUS, WM_WATCHDOG_EMERGENCY, WM_WAITDLG_HANDLE,
    WM_WAITDLG_ERROR,      WM_TRAY_NOTIFY,     WM_TRAY_REREAD_ICON};

constexpr bool WindowMessagesDistinct(const uint32_t* messages, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      if (messages[i] == messages[j]) return false;
    }
  }
  return true;
}
static_assert(WindowMessagesDistinct(kCrossSubsystemMessages, std::size(kCrossSubsystemMessages)),
              "a window message number is given twice");
static_assert(WM_USERPOPUP == 1031 && WM_KXCMD_REPLY == 1044 && WM_PROGRESSIF_JOBINFO == 1056 &&
              WM_RESULT_KXSTATUS == 1066 && WM_TRAY_NOTIFY == 1124 && WM_TRAY_REREAD_ICON == 1224);

}  // namespace vrx
