/*
 * Chooses the module file that holds the stamps and copies single stamp bitmaps out of it. The
 * choice runs from the printer name in the job to its driver, then to the driver's language values
 * and a path under the program files directory; a step that fails ends it with the configured
 * path. The driver's keys are reached through function pointers kept in the job, the program files
 * directory through the system's own registry calls. Reading a stamp is separate and needs only a
 * path and a number.
 */
#include "render/marks/stamp_module_win.h"

#include <winspool.h>

#include <cstring>
#include <optional>

#include "common/registry/printer_info_win.h"
#include "common/text/text.h"
#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"
#include "render/layout/job_context_layout.h"
#include "render/marks/stamp_paths.h"
#include "render/marks/watermark.h"

namespace vrx::render::marks {

namespace ctx = job::ctx;

namespace {

using OpenKeyFn = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using QueryValueFn = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using CloseKeyFn = LONG(WINAPI*)(HKEY);

// The printer name at offset 8 of the PageParams, terminated within its field.
std::optional<std::wstring> PrinterNameOf(const void* job) {
  const auto* params = job::ReadPointer<ctx::PageParams, const std::uint8_t>(job);
  if (params == nullptr) return std::nullopt;
  std::wstring name;
  for (std::size_t i = 0; i < job::pageparams::kPrinterNameUnits; ++i) {
    wchar_t unit = 0;
    // Copied with memcpy because params is a byte pointer with no promised alignment; a unit takes
    // 2 bytes, hence 2 * i.
    std::memcpy(&unit, params + job::pageparams::kPrinterName + 2 * i, sizeof unit);
    if (unit == 0) return name.empty() ? std::nullopt : std::optional<std::wstring>(name);
    name.push_back(unit);
  }
  // A field filled to its end without a zero is refused, not cut short.
  return std::nullopt;
}

std::optional<std::wstring> DriverNameOf(const std::wstring& printer) {
  auto driver = GetDriverFiles(printer);
  if (!driver || driver->driver.empty()) return std::nullopt;
  return std::move(driver->driver);
}

std::optional<DWORD> ReadThrough(QueryValueFn query, HKEY key, const wchar_t* name) {
  return win::ReadDwordValue(query, key, name);
}

}  // namespace

std::wstring LocaliseStampModule(const void* job, const std::wstring& configured) {
  const std::optional<std::wstring> printer = PrinterNameOf(job);
  if (!printer) return configured;
  const std::optional<std::wstring> driver = DriverNameOf(*printer);
  if (!driver) return configured;
  auto open_key = reinterpret_cast<OpenKeyFn>(job::ReadPointer<ctx::RegistryOpenKey, void>(job));
  auto query = reinterpret_cast<QueryValueFn>(job::ReadPointer<ctx::RegistryQueryValue, void>(job));
  auto close_key = reinterpret_cast<CloseKeyFn>(job::ReadPointer<ctx::RegistryCloseKey, void>(job));
  if (open_key == nullptr || query == nullptr || close_key == nullptr) return configured;
  const std::u16string driver16 = ToU16(*driver);
  HKEY id_key = nullptr;
  // Opened only to see that the LangID key exists; nothing is read from it.
  if (open_key(HKEY_LOCAL_MACHINE, FromU16(LanguageIdKey(driver16)).c_str(), 0, KEY_READ, &id_key) != ERROR_SUCCESS) {
    return configured;
  }
  std::optional<DWORD> select, fallback;
  HKEY lang_key = nullptr;
  if (open_key(HKEY_LOCAL_MACHINE, FromU16(LanguageKey(driver16)).c_str(), 0, KEY_READ, &lang_key) == ERROR_SUCCESS) {
    select = ReadThrough(query, lang_key, L"SelectLang");
    fallback = ReadThrough(query, lang_key, L"DefaultLang");
    close_key(lang_key);
  }
  // Closed before the values are judged, so that the return below does not leave it open. Both
  // values are also empty when the Lang key did not open.
  close_key(id_key);
  if (!select || !fallback) return configured;
  win::UniqueHKey windows_key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", 0, KEY_READ,
                      windows_key.put()) != ERROR_SUCCESS) {
    return configured;
  }
  const auto value = win::ReadRegistryValue(::RegQueryValueExW, windows_key.get(), L"ProgramFilesDir",
                                            static_cast<DWORD>(kStampPathUnits * sizeof(wchar_t)));
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return configured;
  // Registry strings may come with or without a terminating zero, so the string is sized by its
  // bytes and then cut at the first zero: 10 bytes holding "C:\P" and a zero give 5 units, cut to
  // 4.
  std::wstring program_files(value->bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(program_files.data(), value->bytes.data(), program_files.size() * sizeof(wchar_t));
  program_files.resize(::wcsnlen(program_files.c_str(), program_files.size()));
  const std::optional<std::u16string> candidate =
      LocalisedStampCandidate(ToU16(program_files), driver16, *select, *fallback, ToU16(configured));
  if (!candidate) return configured;
  const std::wstring path = FromU16(*candidate);
  return win::FileExists(path) ? path : configured;
}

bool ReadStampResource(const std::wstring& module_path, std::uint16_t number, std::vector<std::uint8_t>& data) {
  // Cleared first, so that a false return leaves no bytes of an earlier stamp.
  data.clear();
  // Mapped as data, so none of the module's code runs and its bitness does not matter.
  HMODULE module = ::LoadLibraryExW(module_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  win::UniqueModule owner(module);
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(number), MAKEINTRESOURCEW(kStampResourceType));
  if (resource == nullptr) return false;
  const DWORD size = ::SizeofResource(module, resource);
  HGLOBAL loaded = ::LoadResource(module, resource);
  const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
  if (bytes == nullptr) return false;
  // The resource bytes live in the mapped module, so they are copied before owner lets go of it.
  data.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + size);
  return true;
}

}  // namespace vrx::render::marks
