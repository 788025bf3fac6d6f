/*
 * Runs the table operations on a named file mapping, under a named mutex, and converts window
 * handles to the table's 64-bit values and back. Registration creates or opens the mapping and
 * hands its handle to the caller, who keeps it for the later release; the shared table lives only
 * as long as some process holds it open. Updating a handle opens the mapping by name instead. The
 * guard is best effort: when the mutex or the mapping cannot be had, registration still lets the
 * caller go on.
 */
#include "common/windowtable/window_table_win.h"

#include <cwchar>
#include <span>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/text/text.h"

namespace vrx {
namespace {

namespace wt = window_table;

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// Widened to 64 bits whatever the pointer size, so 32-bit and 64-bit processes can use the same
// record layout.
uint64_t ValueOf(HWND window) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window)); }
HWND WindowOf(uint64_t value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
// Window handles are valid across processes, so this also works for a value that another process
// stored.
bool IsLive(uint64_t value) { return IsWindow(WindowOf(value)) != FALSE; }

// The whole table in one view; the core walk never looks past it.
win::UniqueMappedView MapTable(HANDLE mapping) {
  // Asking for the full size makes the call fail on a smaller mapping, and TableBytes relies on
  // that when it states the length.
  return win::UniqueMappedView(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, wt::kTableBytes));
}

// The view must not be null; callers test it first.
std::span<uint8_t> TableBytes(const win::UniqueMappedView& view) {
  return {static_cast<uint8_t*>(view.get()), wt::kTableBytes};
}

bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

}  // namespace

// An empty printer name counts as missing. With neither name the key is empty, and the table
// refuses it.
std::wstring TableKey(const wchar_t* printer, const wchar_t* port) {
  if (printer && *printer) return printer;
  return port ? port : L"";
}

std::wstring MapFileNameFor(const std::wstring& key) {
  LogScope log(L"MapFileNameFor");
  // The key is tried as a printer name; a port name finds no driver.
  if (!key.empty()) {
    std::wstring name = DriverValueString({key, L"", L"", L""}, reg::kMapFileName);
    if (!name.empty()) return name;
  }
  log.Print(L"default name\n");
  return kDefaultMapFileName;
}

// Derived from the mapping's name, so processes that use the same table also meet at the same
// mutex.
std::wstring TableLockName(std::wstring_view map_name) { return KernelObjectName(map_name) + L"_Lock"; }

TableLock::TableLock(std::wstring_view map_name, DWORD timeout_ms) {
  LogScope log(L"TableLock::TableLock");
  const std::wstring name = TableLockName(map_name);
  // Not owned at creation, because that flag has no effect on a mutex that already exists; the
  // wait below takes ownership in both cases.
  mutex_.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex_) {
    log.Print(L"CreateMutex %ls failed (%lu), going on without it\n", name.c_str(), GetLastError());
    return;
  }
  const DWORD wait = WaitForSingleObject(mutex_.get(), timeout_ms);
  // An abandoned mutex is ours now; the table walk copes with whatever the
  // dead holder left half written.
  owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (wait == WAIT_ABANDONED) log.Print(L"abandoned by its last holder\n");
  if (!owned_) log.Print(L"not acquired (%lu), going on without it\n", wait);
}

TableLock::~TableLock() {
  // Only the owning thread may release a mutex, so the lock must be destroyed on the thread that
  // created it.
  if (owned_) ReleaseMutex(mutex_.get());
}

int MultiExecuteCheck(const wchar_t* printer, const wchar_t* port, int kind, HWND own, HWND* existing,
                      win::UniqueHandle& mapping) {
  LogScope log(L"MultiExecuteCheck");
  const std::wstring key = TableKey(printer, port);
  return MultiExecuteCheckNamed(MapFileNameFor(key), key, kind, own, existing, mapping);
}

int MultiExecuteCheckNamed(const std::wstring& map_name, const std::wstring& key, int kind, HWND own,
                           HWND* existing, win::UniqueHandle& mapping) {
  LogScope log(L"MultiExecuteCheckNamed");
  log.Print(L"MapFileName = %ls, Key = %ls, AppSel = %d\n", map_name.c_str(), key.c_str(), kind);
  // Both outputs are cleared first, so the early returns leave a null window and an empty mapping
  // behind.
  if (existing) *existing = nullptr;
  mapping.reset();

  // Held from before the creation, so that nobody walks a table whose end
  // marker is not written yet.
  const TableLock lock(map_name);
  // Cleared so that an old error value cannot pass for ERROR_ALREADY_EXISTS and leave a new table
  // without its end marker.
  SetLastError(ERROR_SUCCESS);
  win::UniqueHandle created(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               static_cast<DWORD>(wt::kTableBytes), map_name.c_str()));
  // Read at once, before another call can change it.
  const DWORD error = GetLastError();
  if (!created) {
    log.Print(L"CreateFileMapping failed (%lu), going on unguarded\n", error);
    // The caller may start, but |mapping| stays empty, and ReleaseMapEntry answers kNoMapping for
    // it.
    return wt::kRegistered;
  }
  if (error != ERROR_ALREADY_EXISTS) {
    // The marker needs only record 0, and the pages of a new mapping start zeroed.
    const win::UniqueMappedView first(MapViewOfFile(created.get(), FILE_MAP_WRITE, 0, 0, wt::kRecordBytes));
    if (!first || !wt::InitializeTable({static_cast<uint8_t*>(first.get()), wt::kRecordBytes})) {
      log.Print(L"first view failed (%lu), going on unguarded\n", GetLastError());
      return wt::kRegistered;
    }
    log.Print(L"new table\n");
  }
  mapping = std::move(created);
  // Still under |lock|, since this CheckMapPrinter takes none itself.
  return CheckMapPrinter(mapping, key.c_str(), kind, own, existing);
}

// The caller must hold the table's lock, because the search and the write have to be one step for
// other processes.
int CheckMapPrinter(win::UniqueHandle& mapping, const wchar_t* key, int kind, HWND own, HWND* existing) {
  LogScope log(L"CheckMapPrinter");
  if (existing) *existing = nullptr;
  win::UniqueMappedView view;
  if (mapping) view = MapTable(mapping.get());
  if (!view) {
    log.Print(L"MapViewOfFile failed (%lu)\n", GetLastError());
    mapping.reset();
    return wt::kTableFull;
  }
  uint64_t found = 0;
  const int result = wt::CheckMapPrinter(TableBytes(view), ToU16(key ? key : L""), kind, ValueOf(own), IsLive, found);
  log.Print(L"result %d\n", result);
  // Without a record the caller has nothing to release, so it does not keep the table open either.
  if (result == wt::kTableFull) mapping.reset();
  // |found| is 0 unless a live window was met, which makes this null in the other cases.
  if (existing) *existing = WindowOf(found);
  return result;
}

int SethWindow(const wchar_t* printer, const wchar_t* port, HWND window, int kind) {
  LogScope log(L"SethWindow");
  const std::wstring key = TableKey(printer, port);
  return SethWindowNamed(MapFileNameFor(key), key, window, kind);
}

int SethWindowNamed(const std::wstring& map_name, const std::wstring& key, HWND window, int kind) {
  LogScope log(L"SethWindowNamed");
  log.Print(L"MapFileName = %ls, Key = %ls, AppSel = %d\n", map_name.c_str(), key.c_str(), kind);
  const TableLock lock(map_name);
  // Opened, not created: if no process holds the table, there is no record to update.
  const win::UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, map_name.c_str()));
  if (!mapping) {
    log.Print(L"OpenFileMapping failed (%lu)\n", GetLastError());
    return wt::kNoMapping;
  }
  const auto view = MapTable(mapping.get());
  if (!view) {
    log.Print(L"MapViewOfFile failed (%lu)\n", GetLastError());
    return wt::kNoMapping;
  }
  return wt::SethWindow(TableBytes(view), ToU16(key), kind, ValueOf(window));
}

int ReleaseMapEntry(HANDLE mapping, const wchar_t* printer, const wchar_t* port, int kind) {
  LogScope log(L"ReleaseMapEntry");
  if (!IsValid(mapping)) return wt::kNoMapping;  // registered unguarded: nothing to release
  const std::wstring key = TableKey(printer, port);
  return ReleaseMapEntryNamed(MapFileNameFor(key), mapping, key, kind);
}

// |map_name| only selects the lock, while the bytes come from |mapping|, so both must belong to
// the same table. The handle stays open and remains the caller's to close.
int ReleaseMapEntryNamed(const std::wstring& map_name, HANDLE mapping, const std::wstring& key, int kind) {
  LogScope log(L"ReleaseMapEntryNamed");
  log.Print(L"MapFileName = %ls, Key = %ls, AppSel = %d\n", map_name.c_str(), key.c_str(), kind);
  if (!IsValid(mapping)) return wt::kNoMapping;
  const TableLock lock(map_name);
  // Declared after |lock|, so the view is unmapped before the mutex is released.
  const auto view = MapTable(mapping);
  if (!view) {
    log.Print(L"MapViewOfFile failed (%lu)\n", GetLastError());
    return wt::kNoMapping;
  }
  return wt::ReleaseMapEntry(TableBytes(view), ToU16(key), kind);
}

}  // namespace vrx
