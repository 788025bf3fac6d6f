#include "common/options/temp_file_win.h"

#include <utility>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

constexpr wchar_t kTempPrefix[] = L"VXT";

}  // namespace

std::wstring TempDirectory() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n >= MAX_PATH) return L".\\";
  std::wstring dir(buffer, n);
  if (dir.back() != L'\\') dir.push_back(L'\\');
  return dir.size() < MAX_PATH ? dir : L".\\";
}

bool TempFile::Write(const void* buffer, size_t size) {
  LogScope log(L"TempFile::Write");
  m_hFile.reset();
  m_szPath.clear();
  if ((!buffer && size != 0) || size > MAXDWORD) return false;
  const std::wstring dir = TempDirectory();
  // GetTempFileNameW with a number of our own only forms the name; CREATE_NEW
  // then claims it, so nobody else's file is ever reused.
  const UINT start = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFF;
  for (UINT attempt = 0; attempt < 0x10000; ++attempt) {
    const UINT unique = ((start + attempt) & 0xFFFF) ? (start + attempt) & 0xFFFF : 1;
    wchar_t name[MAX_PATH] = {};
    if (GetTempFileNameW(dir.c_str(), kTempPrefix, unique, name) == 0) {
      log.Print(L"GetTempFileNameW failed (%lu)\n", GetLastError());
      return false;
    }
    win::UniqueFile file(
        CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
    const DWORD error = GetLastError();
    if (!file) {
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      log.Print(L"CreateFileW %ls failed (%lu)\n", name, error);
      return false;
    }
    m_hFile = std::move(file);
    m_szPath = name;
    break;
  }
  if (!m_hFile) return false;
  DWORD written = 0;
  const bool ok =
      size == 0 || (WriteFile(m_hFile.get(), buffer, static_cast<DWORD>(size), &written, nullptr) && written == size);
  // Closed at once: the reader deletes the file, which an open handle of
  // ours would prevent.
  m_hFile.reset();
  if (!ok) {
    log.Print(L"WriteFile %ls failed\n", m_szPath.c_str());
    DeleteFileW(m_szPath.c_str());
    m_szPath.clear();
    return false;
  }
  log.Print(L"%ls, %lu bytes\n", m_szPath.c_str(), static_cast<unsigned long>(size));
  return true;
}

bool TempFile::Read(const wchar_t* path) {
  LogScope log(L"TempFile::Read");
  m_Data.clear();
  m_nSize = 0;
  m_szPath.clear();
  if (!path || !*path) return false;
  m_hFile.reset(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!m_hFile) {
    log.Print(L"cannot open %ls (%lu)\n", path, GetLastError());
    return false;
  }
  m_szPath = path;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_hFile.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > kMaxTempFileBytes) {
    log.Print(L"%ls is too large\n", path);
    m_hFile.reset();
    return false;
  }
  // The file may change under the shared handle; what was read counts.
  m_Data.assign(static_cast<size_t>(size.QuadPart) + 2, 0);
  size_t total = 0;
  while (total < static_cast<size_t>(size.QuadPart)) {
    DWORD read = 0;
    if (!ReadFile(m_hFile.get(), m_Data.data() + total, static_cast<DWORD>(size.QuadPart - total), &read, nullptr)) {
      log.Print(L"ReadFile %ls failed (%lu)\n", path, GetLastError());
      m_hFile.reset();
      m_Data.clear();
      return false;
    }
    if (read == 0) break;
    total += read;
  }
  m_hFile.reset();
  m_nSize = total;
  m_Data.resize(total + 2);
  m_Data[total] = 0;
  m_Data[total + 1] = 0;
  log.Print(L"%ls, %lu bytes\n", path, static_cast<unsigned long>(total));
  return true;
}

bool TempFile::Delete() {
  LogScope log(L"TempFile::Delete");
  m_hFile.reset();
  if (m_szPath.empty()) return false;
  const bool deleted = DeleteFileW(m_szPath.c_str()) != FALSE;
  log.Print(L"%ls %ls\n", m_szPath.c_str(), deleted ? L"deleted" : L"not deleted");
  return deleted;
}

}  // namespace vrx
