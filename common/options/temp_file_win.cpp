/*
 * Passes a buffer between programs through a file in the temporary directory. Write claims a new
 * name, fills the file and closes it; another TempFile reads it back whole with Read and removes
 * it with Delete. The methods share path_: Write and Read clear it first and set it once a file is
 * open, and Delete acts on it. No method leaves its handle open on return.
 */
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
  // On success n excludes the terminator; when the buffer is too small n is the needed size and
  // the buffer holds no usable path.
  if (n == 0 || n >= MAX_PATH) return L".\\";
  std::wstring dir(buffer, n);
  if (dir.back() != L'\\') dir.push_back(L'\\');
  return dir.size() < MAX_PATH ? dir : L".\\";
}

bool TempFile::Write(const void* buffer, size_t size) {
  LogScope log(L"TempFile::Write");
  file_.reset();
  path_.clear();
  // A null buffer is accepted only with size 0, which makes an empty file; WriteFile takes a DWORD
  // length, hence the upper bound.
  if ((!buffer && size != 0) || size > MAXDWORD) return false;
  const std::wstring dir = TempDirectory();
  // GetTempFileNameW with a number of our own only forms the name; CREATE_NEW
  // then claims it, so nobody else's file is ever reused.
  const UINT start = (GetTickCount() ^ (GetCurrentProcessId() << 4)) & 0xFFFF;
  for (UINT attempt = 0; attempt < 0x10000; ++attempt) {
    // Zero would make GetTempFileNameW choose and create a file itself, so it becomes 1: with
    // start 0xFFFF, attempt 1 gives 0x10000, masked to 0, then 1.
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
      // Only a taken name is worth another try; other errors, such as a missing directory, would
      // repeat for the next name.
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      log.Print(L"CreateFileW %ls failed (%lu)\n", name, error);
      return false;
    }
    file_ = std::move(file);
    path_ = name;
    break;
  }
  if (!file_) return false;
  DWORD written = 0;
  const bool ok =
      size == 0 || (WriteFile(file_.get(), buffer, static_cast<DWORD>(size), &written, nullptr) && written == size);
  // Closed at once: the reader deletes the file, which an open handle of
  // ours would prevent.
  file_.reset();
  if (!ok) {
    log.Print(L"WriteFile %ls failed\n", path_.c_str());
    DeleteFileW(path_.c_str());
    path_.clear();
    return false;
  }
  log.Print(L"%ls, %lu bytes\n", path_.c_str(), static_cast<unsigned long>(size));
  return true;
}

bool TempFile::Read(const wchar_t* path) {
  LogScope log(L"TempFile::Read");
  data_.clear();
  size_ = 0;
  path_.clear();
  if (!path || !*path) return false;
  file_.reset(
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) {
    log.Print(L"cannot open %ls (%lu)\n", path, GetLastError());
    return false;
  }
  path_ = path;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_.get(), &size) || size.QuadPart < 0 ||
      static_cast<unsigned long long>(size.QuadPart) > kMaxTempFileBytes) {
    log.Print(L"%ls is too large\n", path);
    file_.reset();
    return false;
  }
  // The file may change under the shared handle; what was read counts.
  data_.assign(static_cast<size_t>(size.QuadPart) + 2, 0);
  size_t total = 0;
  while (total < static_cast<size_t>(size.QuadPart)) {
    DWORD read = 0;
    if (!ReadFile(file_.get(), data_.data() + total, static_cast<DWORD>(size.QuadPart - total), &read, nullptr)) {
      log.Print(L"ReadFile %ls failed (%lu)\n", path, GetLastError());
      file_.reset();
      data_.clear();
      return false;
    }
    // End of file came before the measured size, so the loop stops and the shorter total counts.
    if (read == 0) break;
    total += read;
  }
  file_.reset();
  size_ = total;
  // Shrinks to the bytes read plus the two zeros, which end the data as a UTF-16 string: 34 bytes
  // read make a vector of 36.
  data_.resize(total + 2);
  data_[total] = 0;
  data_[total + 1] = 0;
  log.Print(L"%ls, %lu bytes\n", path, static_cast<unsigned long>(total));
  return true;
}

bool TempFile::Delete() {
  LogScope log(L"TempFile::Delete");
  file_.reset();
  if (path_.empty()) return false;
  const bool deleted = DeleteFileW(path_.c_str()) != FALSE;
  log.Print(L"%ls %ls\n", path_.c_str(), deleted ? L"deleted" : L"not deleted");
  return deleted;
}

}  // namespace vrx
