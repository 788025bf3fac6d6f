/*
 * Resolves the paths of a printer's profile and modules from its context, which supplies the
 * install directory, the profile path and the driver files. Most lookups read a file name from the
 * profile or a driver value, join it to the install directory and refuse a result that is too
 * long. The resource module takes a longer way: the driver's LMW module is loaded and asked first,
 * and the profile's language section is used when that gives nothing. A missing path is an empty
 * string inside the context and nullopt for callers.
 */
#include "common/registry/profile_win.h"

#include <winspool.h>

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/lmw_module_win.h"
#include "common/registry/profile_text.h"
#include "common/text/text.h"
#include "common/win/fault_guard_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"

namespace vrx {
namespace {

constexpr size_t kMaxPath = MAX_PATH;  // characters, terminator included
constexpr DWORD kMaxSectionChars = 32767;

// The size leaves out the terminator, so 259 characters pass and 260 fail. An empty path fails as
// well.
std::optional<std::wstring> Fits(std::wstring path) {
  if (path.empty() || path.size() >= kMaxPath) return std::nullopt;
  return path;
}

// Keeps the trailing backslash so a file name can be appended directly: "C:\drv\a.dat" gives
// "C:\drv\". A path without a backslash gives an empty string.
std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::optional<std::wstring> Given(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The whole section as the private-profile API gives it, or nullopt when it
// does not fit the largest section the API can return.
std::optional<std::wstring> ReadSection(const std::wstring& profile, const wchar_t* section) {
  std::vector<wchar_t> buffer(kMaxSectionChars + 1, L'\0');
  const DWORD n = GetPrivateProfileSectionW(section, buffer.data(), kMaxSectionChars, profile.c_str());
  // The API reports a section that was cut off by returning the buffer size minus two, here 32765,
  // so a count from there on is taken as truncated and refused rather than parsed in part.
  if (n >= kMaxSectionChars - 2) return std::nullopt;
  // The length must be passed: the lines are separated by zeros, and a plain C string conversion
  // would keep only the first one.
  return std::wstring(buffer.data(), n);
}

// The model ID is the section name, so an unknown model reads as an empty file name and fails. An
// empty install directory does not fail; the join then leaves the bare name.
std::optional<std::wstring> ModulePathFromModel(const PrinterContext& context, const wchar_t* key) {
  if (context.profile.empty()) return std::nullopt;
  const std::wstring file = ReadProfileString(context.profile, context.id.model, key);
  if (file.empty()) return std::nullopt;
  return Fits(context.install + file);
}

// Asks the printer's driver's LMW module for the UI resource module.
std::optional<std::wstring> ResPathFromLmw(const PrinterContext& context, const std::wstring& install) {
  LogScope log(L"GetResPath LMW");
  if (!context.printer_opened || !context.driver_files) return std::nullopt;
  const DriverFiles& driver = *context.driver_files;
  if (driver.data_file.empty() || driver.name.empty()) return std::nullopt;
  wchar_t name[MAX_PATH] = {};
  GetPrivateProfileStringW(reg::kDriverInfoSection, reg::kLmwModuleEntry, L"", name, MAX_PATH,
                           driver.data_file.c_str());
  // The named module is going to be loaded into this process, so its name must pass the bare file
  // name check before it is joined to the install directory.
  if (!name[0] || !IsBareFileName(name)) return std::nullopt;
  const auto module_path = Fits(install + name);
  if (!module_path || !win::FileExists(*module_path)) return std::nullopt;
  // |module| must outlive every call below, since the entry points are addresses inside it. It is
  // declared before the handle and released on return, after the module's own cleanup call.
  win::UniqueModule module = win::LoadModule(*module_path);
  if (!module) return std::nullopt;
  const auto init = reinterpret_cast<lmw::InitializeFn>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), lmw::kInitialize)));
  const auto uninit = reinterpret_cast<lmw::UnInitializeFn>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), lmw::kUnInitialize)));
  const auto library_path = reinterpret_cast<lmw::GetLibraryPathFn>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), lmw::kGetLibraryPath)));
  const auto information = GetProcAddress(module.get(), lmw::kGetInformation);
  // The information entry point is not called here, but a module without it is still refused.
  if (!init || !uninit || !library_path || !information) {
    log.Print(L"LMW module lacks an entry point\n");
    return std::nullopt;
  }
  // Every call into the module runs in the fault guard: a fault fails the
  // lookup (the caller falls back to the profile) instead of the process.
  const lmw::DriverPair pair{driver.name.c_str(), driver.data_file.c_str()};
  HANDLE handle = nullptr;
  std::optional<std::wstring> result;
  const auto initialized =
      win::GuardedNamedCall(lmw::kInitialize, [&] { return init(lmw::kVersion, &pair, &handle); });
  if (initialized.faulted()) return std::nullopt;  // no handle to trust
  if (initialized.value == lmw::kOk) {
    wchar_t path[MAX_PATH] = {};
    // Passed by address to the module, so it has to hold the capacity of |path| before the call.
    DWORD size = MAX_PATH;
    const auto found = win::GuardedNamedCall(lmw::kGetLibraryPath, [&] {
      return library_path(handle, reg::kDriverInfoSection, reg::kUiResourceModuleEntry, path, &size);
    });
    if (found.value == lmw::kOk) {
      // The module fills the buffer, so a terminator is forced before the text is read as a
      // string.
      path[MAX_PATH - 1] = L'\0';
      if (win::FileExists(path)) result = path;
    }
  }
  // Runs whenever a handle was handed out, even if initialization returned an error code or no
  // path was found. |result| already owns a copy of the path, so a fault during the release does
  // not lose it.
  if (handle) (void)win::GuardedNamedCall(lmw::kUnInitialize, [&] { return uninit(handle); });
  return result;
}

}  // namespace

std::wstring ReadProfileString(const std::wstring& profile, const std::wstring& section, const wchar_t* key) {
  // The buffer holds 1040 characters, four times the path limit. An overlong file name of, say,
  // 300 characters therefore comes back whole and fails the callers' length checks instead of
  // passing as a shortened path.
  std::vector<wchar_t> buffer(kMaxPath * 4, L'\0');
  const DWORD n = GetPrivateProfileStringW(section.c_str(), key, L"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), profile.c_str());
  return std::wstring(buffer.data(), n);
}

std::optional<std::wstring> GetProfilePath(const PrinterIdentity& id) {
  return Given(ResolvePrinterContext(id).profile);
}

// An unreadable section list gives nullopt. Otherwise the parsed entries are offered one by one to
// the callback, which reads the entry's own section and accepts it only if the module named there
// exists beside the profile.
std::optional<std::wstring> SelectProfileLanguage(const std::wstring& profile, LANGID language_id) {
  const auto section = ReadSection(profile, reg::kLanguageSection);
  if (!section) return std::nullopt;
  const auto entries = ParseLanguageEntries(ToU16(*section));
  const std::wstring directory = DirectoryOf(profile);
  const auto chosen = SelectLanguageSection(entries, language_id, [&](const std::u16string& name) {
    const std::wstring res = ReadProfileString(profile, FromU16(name), reg::kResDll);
    // The length is tested before the disk is touched, with the same limit as Fits: a directory of
    // 20 characters leaves room for a name of 239.
    return !res.empty() && directory.size() + res.size() < kMaxPath && win::FileExists(directory + res);
  });
  if (!chosen) return std::nullopt;
  return FromU16(*chosen);
}

int ReadProfileLangString(const wchar_t* key, std::wstring& text, const std::wstring& profile) {
  LogScope log(L"ReadProfileLangString");
  text.clear();
  const auto section = SelectProfileLanguage(profile, GetUserDefaultLangID());
  // A null key is refused because the API would answer it with the list of the section's key
  // names.
  if (!section || !key) return -1;
  text = ReadProfileString(profile, *section, key);
  // A missing key and a key with an empty value both read as empty text, so both give -2.
  return text.empty() ? -2 : 0;
}

std::optional<std::wstring> GetInstallPath(const PrinterIdentity& id) {
  return Given(ResolvePrinterContext(id).install);
}

std::optional<std::wstring> GetPrnDllPath(const PrinterContext& context) {
  return ModulePathFromModel(context, reg::kPrnDll);
}
std::optional<std::wstring> GetPrnDllPath(const PrinterIdentity& id) { return GetPrnDllPath(ResolvePrinterContext(id)); }

std::optional<std::wstring> GetBmpDllPath(const PrinterContext& context) {
  return ModulePathFromModel(context, reg::kBmpDll);
}
std::optional<std::wstring> GetBmpDllPath(const PrinterIdentity& id) { return GetBmpDllPath(ResolvePrinterContext(id)); }

std::optional<std::wstring> GetResPath(const PrinterContext& context) {
  LogScope log(L"GetResPath");
  const std::wstring& install = context.install;
  if (!install.empty()) {
    // Whatever goes wrong on the LMW way, from an unopened printer to a fault in the module, ends
    // in nullopt and falls through to the profile.
    if (auto from_lmw = ResPathFromLmw(context, install)) return from_lmw;
  }
  // Both are needed from here on: the profile supplies the file name and the install directory the
  // place.
  if (context.profile.empty() || install.empty()) return std::nullopt;
  std::wstring res;
  if (ReadProfileLangString(reg::kResDll, res, context.profile) != 0) return std::nullopt;
  return Fits(install + res);
}
std::optional<std::wstring> GetResPath(const PrinterIdentity& id) { return GetResPath(ResolvePrinterContext(id)); }

// Only the length of the path is checked; unlike GetDriverValuePath, this does not ask whether the
// file exists.
std::optional<std::wstring> GetServicePath(const PrinterContext& context) {
  if (context.install.empty()) return std::nullopt;
  std::wstring name = DriverValueString(context, reg::kServiceName);
  if (name.empty()) name = reg::kDefaultServiceProgram;
  return Fits(context.install + name);
}
std::optional<std::wstring> GetServicePath(const PrinterIdentity& id) {
  return GetServicePath(ResolvePrinterContext(id));
}

std::optional<std::wstring> GetDriverValuePath(const wchar_t* value, const std::wstring& relative,
                                               const PrinterContext& context) {
  const std::wstring named = DriverValueString(context, value);
  // The driver value is used as a path of its own and is not joined to the install directory. If
  // it is missing, too long or names no file, the lookup goes on to |relative|.
  if (!named.empty() && named.size() < kMaxPath && win::FileExists(named)) return named;
  if (context.install.empty() || relative.empty()) return std::nullopt;
  const auto joined = Fits(context.install + relative);
  if (!joined || !win::FileExists(*joined)) return std::nullopt;
  return joined;
}
std::optional<std::wstring> GetDriverValuePath(const wchar_t* value, const std::wstring& relative,
                                               const PrinterIdentity& id) {
  return GetDriverValuePath(value, relative, ResolvePrinterContext(id));
}

}  // namespace vrx
