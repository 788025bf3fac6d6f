#include "common/logfile/scope_log_file_win.h"

#include <windows.h>
#include <shlobj.h>

#include <mutex>

#include "common/layout/registry_layout.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx {

uint32_t ScopeLogFile::ProcessId() { return GetCurrentProcessId(); }
uint32_t ScopeLogFile::ThreadId() { return GetCurrentThreadId(); }
uint32_t ScopeLogFile::TickCount() { return GetTickCount(); }

void ScopeLogFile::Append(std::u16string_view message) {
  // Only reading is shared: a writer that meets another writer's open file
  // retries briefly instead of dropping its line at once.
  win::UniqueFile file;
  for (int attempt = 0; attempt < 20; ++attempt) {
    file.reset(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(1);
  }
  if (!file) return;  // e.g. the directory does not exist: nothing is logged
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return;
  DWORD written = 0;
  if (size.QuadPart == 0) {
    static constexpr BYTE kBom[] = {0xFF, 0xFE};
    if (!WriteFile(file.get(), kBom, sizeof kBom, &written, nullptr)) return;
  } else if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
             GetLastError() != NO_ERROR) {
    return;
  }
  WriteFile(file.get(), message.data(), static_cast<DWORD>(message.size() * sizeof(char16_t)), &written, nullptr);
}

std::wstring DefaultScopeLogPath() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return L"C:\\VRX4.LOG";
  }
  std::wstring path = std::wstring(folder) + L"\\ORVEK\\VRX3\\VRX4.LOG";
  return path.size() < MAX_PATH ? path : L"C:\\VRX4.LOG";
}

bool InitScopeLogFromRegistry() {
  const auto value = win::QueryDwordValue(HKEY_CURRENT_USER, reg::kUserRoot, reg::kLogSwitch);
  if (!value || *value == 0) {
    SetScopeLogSink(nullptr);
    return false;
  }
  // Never destroyed: a scope logged during process exit still finds its sink.
  static ScopeLogFile* const file = new ScopeLogFile(DefaultScopeLogPath());
  SetScopeLogSink(file);
  return true;
}

void StartScopeLogOnce() noexcept {
  static std::once_flag once;
  try {
    std::call_once(once, [] { (void)InitScopeLogFromRegistry(); });
  } catch (...) {
    // Out of memory while reading the switch: the log stays off and the next
    // call tries again.
  }
}

}  // namespace vrx
