// The window messages that cross subsystems (WM_USER is 1024). One list, so a
// number is never given twice; names follow the Win32 style because they are
// window messages.
#pragma once

#include <cstdint>

namespace vrx {

inline constexpr uint32_t kWmUser = 0x0400;

inline constexpr uint32_t WM_USERADDJOB = kWmUser + 5;          // 1029
inline constexpr uint32_t WM_USERDETAIL = kWmUser + 6;          // 1030
inline constexpr uint32_t WM_KXCMD_REPLY = kWmUser + 20;        // 1044: command channel reply (handle, result)
inline constexpr uint32_t WM_PROGRESSIF_STATUS = kWmUser + 30;  // 1054
inline constexpr uint32_t WM_PROGRESSIF_WAIT = kWmUser + 31;    // 1055
inline constexpr uint32_t WM_JOBINFO_FLAG = kWmUser + 32;       // 1056: job information flag from the meter
inline constexpr uint32_t WM_RESULT_KXDEVICEID = kWmUser + 40;  // 1064
inline constexpr uint32_t WM_RESULT_KXSTCHANNEL = kWmUser + 41; // 1065
inline constexpr uint32_t WM_RESULT_KXSTATUS = kWmUser + 42;    // 1066
inline constexpr uint32_t WM_WATCHDOG_EMERGENCY = kWmUser + 50; // 1074
inline constexpr uint32_t WM_WAITDLG_HANDLE = kWmUser + 70;     // 1094: wait dialog handle
inline constexpr uint32_t WM_WAITDLG_ERROR = kWmUser + 71;      // 1095: error notice to the wait dialog
inline constexpr uint32_t WM_TRAY_NOTIFY = kWmUser + 100;       // 1124: notification-area callback
inline constexpr uint32_t WM_TRAY_REREAD_ICON = kWmUser + 200;  // 1224: re-read the icon choice

static_assert(WM_KXCMD_REPLY == 1044 && WM_RESULT_KXSTATUS == 1066 && WM_TRAY_REREAD_ICON == 1224);

}  // namespace vrx
