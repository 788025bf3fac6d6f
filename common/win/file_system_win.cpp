/*
 * Answers path questions from file attributes, without opening anything; a path whose attributes
 * cannot be read is neither file nor directory.
 */
#include "common/win/file_system_win.h"

#include <windows.h>

namespace vrx::win {

bool FileExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring SystemDirectory() {
  wchar_t dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  // When the buffer is too small, n is the size needed, so n < MAX_PATH rejects it.
  return n > 0 && n < MAX_PATH ? std::wstring(dir, n) : std::wstring();
}

}  // namespace vrx::win
