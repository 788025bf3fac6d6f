/*
 * Answers single driver values by finding the driver's setup-data file through the spooler and
 * interpreting it. A printer or driver name leads to a DriverFiles record; its data file names the
 * setup-data file, which is read whole and handed to SetupData together with the directories and
 * platform version it depends on. Each step returns an empty optional on failure, and the two
 * public getters turn that into an empty string or kMissingDword.
 */
#include "common/setupdata/dat_reader_win.h"

#include <winspool.h>

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/text/text.h"
#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"
#include "common/win/two_call_win.h"

namespace vrx {
namespace {

constexpr size_t kMaxPath = MAX_PATH;           // characters, terminator included
// 8 MiB, or 8,388,608 bytes. The limit also keeps the size within the DWORD that ReadFile takes.
constexpr LONGLONG kMaxSetupDataBytes = 8 << 20;  // far beyond any real file

// Copies the strings out, because the pointers in |info| lead into the spooler buffer that the
// caller owns. The directory is the driver path up to its last backslash: C:\d\3\x.dll gives
// C:\d\3.
std::optional<DriverFiles> FilesOf(const DRIVER_INFO_3W& info) {
  if (!info.pDriverPath || !info.pDataFile) return std::nullopt;
  std::wstring directory = info.pDriverPath;
  const size_t slash = directory.rfind(L'\\');
  directory = slash == std::wstring::npos ? std::wstring() : directory.substr(0, slash);
  std::wstring data_file = info.pDataFile;
  // A bare file name is taken to lie in the driver directory; one with a backslash is used as it
  // is.
  if (data_file.find(L'\\') == std::wstring::npos) data_file = directory + L"\\" + data_file;
  // A driver path without a backslash left the directory empty and is refused. As kMaxPath counts
  // the terminator, 259 characters is the longest path accepted.
  if (directory.empty() || data_file.size() >= kMaxPath) return std::nullopt;
  return DriverFiles{info.pName ? info.pName : L"", std::move(directory), std::move(data_file)};
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::wstring& path) {
  win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxSetupDataBytes) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file skips the read and succeeds with no bytes; a read shorter than the file is a
  // failure.
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<DriverFiles> LocateDriverByPrinter(const wchar_t* printer) {
  if (!printer || !*printer) return std::nullopt;
  win::UniquePrinter handle;
  if (!OpenPrinterW(const_cast<wchar_t*>(printer), handle.put(), nullptr)) return std::nullopt;
  return LocateDriverOfPrinter(handle.get());
}

std::optional<DriverFiles> LocateDriverOfPrinter(HANDLE printer) {
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(printer, nullptr, 3, buffer, size, needed);
  });
  if (!bytes || bytes->size() < sizeof(DRIVER_INFO_3W)) return std::nullopt;
  // The strings lie in the same buffer behind the structure, so |bytes| must live until FilesOf
  // has copied them.
  return FilesOf(*reinterpret_cast<const DRIVER_INFO_3W*>(bytes->data()));
}

std::optional<DriverFiles> LocateDriverByName(const wchar_t* driver, bool ignore_case) {
  if (!driver || !*driver) return std::nullopt;
  DWORD count = 0;
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return EnumPrinterDriversW(nullptr, nullptr, 3, buffer, size, needed, &count);
  });
  // |count| comes from the same spooler call as the buffer; this check keeps the loop below inside
  // it.
  if (!bytes || bytes->size() < static_cast<size_t>(count) * sizeof(DRIVER_INFO_3W)) return std::nullopt;
  const auto* infos = reinterpret_cast<const DRIVER_INFO_3W*>(bytes->data());
  for (DWORD i = 0; i < count; ++i) {
    if (!infos[i].pName) continue;
    if (ignore_case ? EqualsIgnoreAsciiCase(infos[i].pName, driver) : wcscmp(infos[i].pName, driver) == 0) {
      // The first matching name decides: if its paths are unusable, the result is empty and no
      // later driver is tried.
      return FilesOf(infos[i]);
    }
  }
  return std::nullopt;
}

std::optional<std::wstring> SetupDataFilePath(const DriverFiles& driver) {
  wchar_t name[64] = {};
  // A missing entry yields the empty default, so n is 0. The buffer takes at most 63 characters
  // and the terminator.
  const DWORD n = GetPrivateProfileStringW(reg::kDriverInfoSection, reg::kSetupDataEntry, L"", name, 64,
                                           driver.data_file.c_str());
  if (n == 0) return std::nullopt;
  std::wstring path = driver.directory + L"\\" + name;
  if (path.size() >= kMaxPath) return std::nullopt;
  return path;
}

PlatformVersion CurrentPlatformVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // GetVersionExW is deprecated, hence the silenced warning; since Windows 8.1 its answer depends
  // on the application manifest. On failure the PlatformVersion defaults apply, NT 6.1.
  if (!GetVersionExW(&info)) return {};
#pragma GCC diagnostic pop
  return {info.dwPlatformId == VER_PLATFORM_WIN32_NT, info.dwMajorVersion, info.dwMinorVersion};
}

std::optional<SetupData> LoadSetupData(const DriverFiles& driver) {
  const auto path = SetupDataFilePath(driver);
  if (!path) return std::nullopt;
  const auto bytes = ReadWholeFile(*path);
  if (!bytes) return std::nullopt;
  SetupDataContext context{ToU16(driver.directory), ToU16(win::SystemDirectory()), CurrentPlatformVersion()};
  SetupData data;
  if (!data.Load(*bytes, context)) return std::nullopt;
  return data;
}

std::optional<SetupData> CDatReader::Load(const wchar_t* printer, const wchar_t* driver) {
  // A non-empty printer name decides alone: if that printer is not found, the driver name is not
  // tried.
  const auto files = printer && *printer ? LocateDriverByPrinter(printer) : LocateDriverByName(driver);
  if (!files) return std::nullopt;
  return LoadSetupData(*files);
}

std::wstring CDatReader::GetPrivateRegString(const wchar_t* printer, const wchar_t* driver, const wchar_t* key_path,
                                             const wchar_t* value_name) {
  LogScope log(L"CDatReader::GetPrivateRegString");
  if (!key_path || !value_name) return {};
  const auto data = Load(printer, driver);
  if (!data) return {};
  const auto value = data->FindString(ToU16(key_path), ToU16(value_name));
  if (!value) return {};
  log.Print(L"%ls = %ls\n", value_name, std::wstring(value->begin(), value->end()).c_str());
  // wchar_t is 16 bits wide on Windows, so the UTF-16 units carry over one for one.
  return {value->begin(), value->end()};
}

DWORD CDatReader::GetPrivateRegDword(const wchar_t* printer, const wchar_t* driver, const wchar_t* key_path,
                                     const wchar_t* value_name) {
  LogScope log(L"CDatReader::GetPrivateRegDword");
  // The marker is 0xFFFFFFFF, so a value declared with that number reads the same as a missing
  // one.
  if (!key_path || !value_name) return kMissingDword;
  const auto data = Load(printer, driver);
  if (!data) return kMissingDword;
  const auto value = data->FindDword(ToU16(key_path), ToU16(value_name));
  if (!value) return kMissingDword;
  log.Print(L"%ls = %lu\n", value_name, static_cast<unsigned long>(*value));
  return *value;
}

}  // namespace vrx
