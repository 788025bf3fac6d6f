/*
 * Answers the status code's questions about a printer through Win32: the spooler, the string and
 * help resources, the profile, the registry and a separately loaded utility module.
 * LoadStatusSession completes a printer's identity and reads its model's profile values; its
 * utility path is what a WinTroubleQueries needs to load the utility, which it hands out as a
 * WinUtilityModule that owns the library. Where an optional is returned, an empty one means that
 * the question could not be answered, which callers must keep apart from an answer of "no" or 0.
 */
#include "monitor/status/status_platform_win.h"

#include <winspool.h>

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"
#include "monitor/status/url_format.h"
#include "monitor/status/utility_module.h"

namespace vrx {
namespace {

// A string table entry stores its length in 16 bits, so no string can be longer than this.
constexpr size_t kMaxStringResource = 65535;

// Opens the printer with use access only, which is enough for the queries here and does not need
// administrator rights. An empty name or a failed open gives an empty handle, which every caller
// checks first.
win::UniquePrinter OpenForUse(const std::wstring& name) {
  win::UniquePrinter printer;
  if (name.empty()) return printer;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), printer.put(), &defaults)) printer.reset();
  return printer;
}

// There is no default label, so that a compiler can warn when an enumerator is added without its
// export name.
const char* EntryName(UtilityEntry entry) {
  switch (entry) {
    case UtilityEntry::kIsSupportType: return utility::kIsSupportType;
    case UtilityEntry::kSetupFromVrx: return utility::kSetupFromVrx;
    case UtilityEntry::kInkReplacement: return utility::kInkReplacement;
    case UtilityEntry::kWndInkReplacement: return utility::kWndInkReplacement;
    case UtilityEntry::kWndMethodPaperJam: return utility::kWndMethodPaperJam;
  }
  return "";
}

int ProfileInt(const std::wstring& profile, const std::wstring& section, const wchar_t* key, int fallback) {
  return static_cast<int>(GetPrivateProfileIntW(section.c_str(), key, fallback, profile.c_str()));
}

}  // namespace

// Asks for at most one job and gives no buffer. With an empty queue the call has nothing to return
// and succeeds; with a job waiting it fails for lack of room and reports the size in |needed|. Any
// other failure leaves the question open.
std::optional<bool> WinSpooler::HasJobs(const std::wstring& printer) {
  LogScope log(L"WinSpooler::HasJobs");
  const win::UniquePrinter handle = OpenForUse(printer);
  if (!handle) return std::nullopt;
  DWORD needed = 0, returned = 0;
  const bool succeeded = EnumJobsW(handle.get(), 0, 1, 1, nullptr, 0, &needed, &returned) != FALSE;
  // Fetched at once, before another call can replace the thread's error code; it counts only if
  // the call failed.
  const DWORD error = succeeded ? ERROR_SUCCESS : GetLastError();
  const auto jobs = JobsFromSizeQuery(succeeded, error, needed);
  if (!jobs) log.Print(L"Error : EnumJobs : %lu\n", error);
  return jobs;
}

std::optional<std::wstring> WinSpooler::JobDataType(const std::wstring& name, uint32_t job_id) {
  LogScope log(L"WinSpooler::JobDataType");
  const win::UniquePrinter handle = OpenForUse(name);
  if (!handle) return std::nullopt;
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetJobW(handle.get(), job_id, 1, buffer, size, needed);
  });
  // The size is checked before the bytes are read as a structure.
  if (!bytes || bytes->size() < sizeof(JOB_INFO_1W)) return std::nullopt;
  const auto* job = reinterpret_cast<const JOB_INFO_1W*>(bytes->data());
  // pDatatype points into |bytes|, so the text is copied out before that buffer goes. A job
  // without a data type gives an empty string, not an empty optional.
  return std::wstring(job->pDatatype ? job->pDatatype : L"");
}

std::optional<PrinterState> WinSpooler::QueryPrinterState(const std::wstring& printer) {
  LogScope log(L"WinSpooler::QueryPrinterState");
  const win::UniquePrinter handle = OpenForUse(printer);
  if (!handle) return std::nullopt;
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(handle.get(), 2, buffer, size, needed);
  });
  if (!bytes || bytes->size() < sizeof(PRINTER_INFO_2W)) return std::nullopt;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes->data());
  return PrinterState{info->Attributes, info->Status};
}

WinResourceModule::WinResourceModule(const std::wstring& path) : module_(win::LoadModule(path)) {}

// Doubles as the check for a string: a missing or an empty one gives no text. The buffer grows
// fourfold from 512. A string of 511 characters fills it exactly and cannot be told from a cut
// one, so it is read again with 2048. The last size, 131072, is above the longest possible string,
// which ends the loop.
std::optional<std::wstring> WinResourceModule::LoadText(uint32_t id) {
  LogScope log(L"WinResourceModule::LoadText");
  if (!module_ || id > 0xFFFF) return std::nullopt;
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const int n = LoadStringW(module_.get(), id, buffer.data(), static_cast<int>(buffer.size()));
    if (n <= 0) return std::nullopt;
    // A string that filled the buffer may have been cut: try a larger one.
    if (static_cast<size_t>(n) + 1 < buffer.size() || buffer.size() > kMaxStringResource) {
      return std::wstring(buffer.data(), static_cast<size_t>(n));
    }
    buffer.assign(buffer.size() * 4, L'\0');
  }
}

const void* WinResourceModule::FindHelpPage(uint32_t id) {
  LogScope log(L"WinResourceModule::FindHelpPage");
  // MAKEINTRESOURCEW keeps only 16 bits: without this check id 0x10005 would find resource 5.
  if (!module_ || id > 0xFFFF) return nullptr;
  return FindResourceW(module_.get(), MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
}

bool WinUtilityModule::Exports(UtilityEntry entry) {
  return GetProcAddress(module_.get(), EntryName(entry)) != nullptr;
}

std::optional<int> WinUtilityModule::IsSupportType(const std::wstring& printer, const std::wstring& driver,
                                                   int type) {
  LogScope log(L"WinUtilityModule::IsSupportType");
  // The detour through void* keeps compilers from warning about a cast between unlike function
  // types.
  const auto entry = reinterpret_cast<utility::IsSupportTypeFn>(
      reinterpret_cast<void*>(GetProcAddress(module_.get(), utility::kIsSupportType)));
  if (!entry) return std::nullopt;
  // The pointers stay valid during the call because both strings belong to the caller. The lambda
  // thus captures only plain values and has nothing to destroy if the module faults.
  const wchar_t* printer_name = printer.c_str();
  const wchar_t* driver_name = driver.c_str();
  const win::GuardedResult result =
      win::GuardedCall([entry, printer_name, driver_name, type] { return entry(printer_name, driver_name, type); });
  if (result.faulted()) {
    // A module that faults serves nothing.
    log.Print(L"Exception Error : UtIsSupportTypeW (%08lX)\n", result.fault_code);
    return std::nullopt;
  }
  return result.value;
}

bool WinTroubleQueries::HtmClassRegistered() {
  LogScope log(L"WinTroubleQueries::HtmClassRegistered");
  return RegKey(HKEY_CLASSES_ROOT, reg::kHtmClass).IsOpen();
}

// The section is chosen by the user's default language. No matching section gives an empty result,
// while a section without the key gives |fallback|.
std::optional<int> WinTroubleQueries::LanguageInt(const std::wstring& profile, const std::wstring& key,
                                                  int fallback) {
  LogScope log(L"WinTroubleQueries::LanguageInt");
  const auto section = SelectProfileLanguage(profile, GetUserDefaultLangID());
  if (!section) return std::nullopt;
  return ProfileInt(profile, *section, key.c_str(), fallback);
}

// The function is tested first because calling an empty std::function throws.
bool WinTroubleQueries::IsLocalPrinter() { return is_local_ && is_local_(); }

// Loads the library anew on each call. The returned object owns it, so it has to outlive any use
// of the module.
std::unique_ptr<UtilityModule> WinTroubleQueries::LoadUtility() {
  LogScope log(L"WinTroubleQueries::LoadUtility");
  if (utility_path_.empty()) return nullptr;
  win::UniqueModule module = win::LoadModule(utility_path_);
  if (!module) {
    log.Print(L"cannot load %ls\n", utility_path_.c_str());
    return nullptr;
  }
  return std::make_unique<WinUtilityModule>(std::move(module));
}

StatusSession LoadStatusSession(const PrinterIdentity& id, std::wstring* profile_out) {
  LogScope log(L"LoadStatusSession");
  StatusSession session;
  session.printer = id.printer;
  session.driver = id.driver;
  session.port = id.port;
  session.model = id.model;
  // Values given by the caller win; the spooler is asked only when the driver or port is missing,
  // and fills only the empty one.
  if (!session.printer.empty() && (session.driver.empty() || session.port.empty())) {
    if (const auto names = GetDriverAndPort(session.printer)) {
      if (session.driver.empty()) session.driver = names->driver;
      if (session.port.empty()) session.port = names->port;
    }
  }
  const PrinterIdentity complete{session.printer, session.driver, session.port, session.model};
  if (session.model.empty()) session.model = GetModelId(complete);
  const auto profile = GetProfilePath(complete);
  // Written before the early return, so that a path left in the caller's string never survives a
  // failed lookup.
  if (profile_out) *profile_out = profile.value_or(std::wstring());
  // Without a profile or model there is no section to read, and the session keeps its default
  // slots and an empty utility path.
  if (!profile || session.model.empty()) return session;

  session.ink_slots = ClampInkSlots(ProfileInt(*profile, session.model, reg::kInkColorNum, kDefaultInkSlots));
  session.setup_utility = ProfileInt(*profile, session.model, reg::kSetupUtility, 0);
  session.ink_url_model = ReadProfileString(*profile, session.model, reg::kInkUrlModel);
  const std::wstring utility = ReadProfileString(*profile, session.model, reg::kUtility);
  const auto install = GetInstallPath(complete);
  // The two parts are joined without a separator, so the install path must end in a backslash. At
  // most 259 characters are accepted, which leaves room for the terminator within MAX_PATH;
  // otherwise the path stays empty and LoadUtility returns null.
  if (!utility.empty() && install && install->size() + utility.size() < MAX_PATH) {
    session.utility_path = *install + utility;
  }
  log.Print(L"UtilityDllName : %ls\n", session.utility_path.c_str());
  return session;
}

int32_t ReadNationCode() {
  LogScope log(L"ReadNationCode");
  const RegKey debug(HKEY_CURRENT_USER, reg::kUserDebugKey);
  if (debug.IsOpen()) {
    const std::wstring text = debug.QueryString(reg::kDebugNation);
    // Any text in the debug value is final: text that is no number gives 0 and does not fall back
    // to the Geo key. The value may also be a DWORD, which is read next.
    if (!text.empty()) return ParseNationNumber(text);
    if (const auto number = debug.QueryDwordValue(reg::kDebugNation)) return static_cast<int32_t>(*number);
  }
  const std::wstring nation = RegKey(HKEY_CURRENT_USER, reg::kGeoKey).QueryString(reg::kGeoNation);
  return nation.empty() ? 0 : ParseNationNumber(nation);
}

}  // namespace vrx
