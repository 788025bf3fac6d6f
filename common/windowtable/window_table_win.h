// The shared window table on its named, page-file backed mapping: a program
// registers its window for a printer before opening it, and finds the window
// of an instance that already runs.
//
// Registration reads and then writes the table; a named mutex derived from
// the mapping's name serialises that between processes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/win/handles_win.h"
#include "common/windowtable/window_table.h"

namespace vrx {

inline constexpr wchar_t kDefaultMapFileName[] = L"VrxV5MapFile_Ink";
inline constexpr DWORD kTableLockTimeoutMs = 10000;

// What the tray registers with until its window exists (then SethWindow).
[[nodiscard]] inline HWND TrayPlaceholderWindow() { return reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }

// The printer name when it is not empty, else the port name.
[[nodiscard]] std::wstring TableKey(const wchar_t* printer, const wchar_t* port);
// The driver value "MapFileName" of the driver of |key| taken as a printer
// name; kDefaultMapFileName when there is none.
[[nodiscard]] std::wstring MapFileNameFor(const std::wstring& key);
// The mapping's name + "_Lock". Backslashes become '/' (a mutex name with a
// backslash fails under Wine) except the one of a "Global\" or "Local\" prefix.
[[nodiscard]] std::wstring TableLockName(std::wstring_view map_name);

// Holds the table's mutex for one read-then-write. Waits at most
// kTableLockTimeoutMs; when the mutex cannot be had the caller goes on
// without it (owned() false), as it does without a mapping. A mutex left
// by a process that died counts as acquired.
class TableLock {
 public:
  explicit TableLock(std::wstring_view map_name, DWORD timeout_ms = kTableLockTimeoutMs);
  ~TableLock();
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  [[nodiscard]] bool owned() const { return owned_; }

 private:
  win::UniqueHandle mutex_;
  bool owned_ = false;
};

// Registers the window of |kind| (window_table::kKind*) for the printer or
// port. 0 registered, |mapping| holds the table until the window closes;
// 1 an instance exists, |existing| is its window when that is live (null
// otherwise), |mapping| is handed back too; 2 the table is full or cannot be
// viewed, |mapping| is empty. When the mapping cannot be created the result
// is 0 with |mapping| empty: the caller goes on unguarded.
[[nodiscard]] int MultiExecuteCheck(const wchar_t* printer, const wchar_t* port, int kind, HWND own, HWND* existing,
                                    win::UniqueHandle& mapping);
// The search-and-register step on an open mapping. Call it holding the
// TableLock of the mapping's name (MultiExecuteCheck does). Closes |mapping|
// on result 2.
[[nodiscard]] int CheckMapPrinter(win::UniqueHandle& mapping, const wchar_t* key, int kind, HWND own, HWND* existing);
// Stores |window| into the field of |kind| (the tray: 3) of an existing
// record. 0 done, 1 no record, -1 the mapping cannot be opened or viewed.
[[nodiscard]] int SethWindow(const wchar_t* printer, const wchar_t* port, HWND window,
                             int kind = window_table::kKindTray);
// Clears the caller's field; the record becomes free when no other kind
// holds a window. 0 done, 1 no record, -1 no mapping or no view.
[[nodiscard]] int ReleaseMapEntry(HANDLE mapping, const wchar_t* printer, const wchar_t* port, int kind);

// The same with the mapping's name already resolved (tests use their own).
[[nodiscard]] int MultiExecuteCheckNamed(const std::wstring& map_name, const std::wstring& key, int kind, HWND own,
                                         HWND* existing, win::UniqueHandle& mapping);
[[nodiscard]] int SethWindowNamed(const std::wstring& map_name, const std::wstring& key, HWND window, int kind);
[[nodiscard]] int ReleaseMapEntryNamed(const std::wstring& map_name, HANDLE mapping, const std::wstring& key,
                                       int kind);

}  // namespace vrx
