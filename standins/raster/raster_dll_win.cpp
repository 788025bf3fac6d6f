// The raster stand-in DLLs: the portable entries with the environment and
// the log file reached through Win32, so that a variable a test sets with
// SetEnvironmentVariableW counts from the next call.
#include <windows.h>

#include <cstdio>

#include "common/text/text_win.h"
#include "standins/raster/raster_entries.h"

namespace {

using vrx::standin::raster::RasterHost;

std::optional<std::string> ReadVariable(const char* name) {
  const auto wide_name = vrx::FromUtf8(name);
  if (!wide_name) return std::nullopt;
  wchar_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(wide_name->c_str(), buffer, 1024);
  if (length == 0 || length >= 1024) return std::nullopt;
  return vrx::ToUtf8(std::wstring_view(buffer, length));
}

void AppendLine(const std::string& path, std::string_view line) {
  const auto wide_path = vrx::FromUtf8(path);
  if (!wide_path) return;
  const HANDLE file = CreateFileW(wide_path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text(line);
  text += "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) vrx::standin::raster::SetRasterHost(RasterHost{ReadVariable, AppendLine});
  return TRUE;
}
