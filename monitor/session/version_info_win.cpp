/*
 * Gathers the facts for the version dialog from version resources, the model's profile and the
 * registry. CollectVersionFacts settles the library's file name before the other library facts,
 * since it selects the registry values to read, whether a receiver program is looked up and
 * whether the library is loaded to find an export. A version that is not found leaves its field
 * empty or unset, so one missing piece does not stop the rest.
 */
#include "monitor/session/version_info_win.h"

#include <cstring>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/text/text.h"
#include "common/win/module_loader_win.h"
#include "monitor/session/check_bid.h"

namespace vrx {

std::optional<std::wstring> FileVersionString(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  // Zero means that no version resource could be read; anything above 1 MiB is refused before
  // memory is allocated for it.
  if (size == 0 || size > (1u << 20)) return std::nullopt;
  std::vector<uint8_t> data(size, 0);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
  void* translation = nullptr;
  UINT length = 0;
  // The block is an array of language and code page pairs, so one whole pair, 4 bytes, must be
  // present.
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &length) || !translation ||
      length < 2 * sizeof(WORD)) {
    return std::nullopt;
  }
  WORD pair[2] = {};
  // Copied out so that the alignment of the block does not matter. The pair names the string block
  // in which FileVersion is looked up.
  std::memcpy(pair, translation, sizeof pair);
  const std::wstring block = VersionBlockPath(pair[0], pair[1]) + L"FileVersion";
  // The query returns a pointer into data, so the buffer must live until the text has been copied.
  void* text = nullptr;
  UINT chars = 0;
  if (!VerQueryValueW(data.data(), block.c_str(), &text, &chars) || !text || chars == 0) return std::nullopt;
  // The length counts characters, the terminator included; never read past
  // the resource.
  const auto* begin = static_cast<const wchar_t*>(text);
  const auto* end_of_data = reinterpret_cast<const wchar_t*>(data.data() + data.size());
  if (begin < reinterpret_cast<const wchar_t*>(data.data()) || begin + chars > end_of_data) return std::nullopt;
  std::wstring version(begin, chars);
  // Drops the counted terminator and whatever follows it: "1.2" with a count of 4 becomes 3
  // characters.
  const size_t zero = version.find(L'\0');
  if (zero != std::wstring::npos) version.resize(zero);
  if (version.empty()) return std::nullopt;
  return version;
}

namespace {

constexpr wchar_t kReceiverProgram[] = L"VXT_RCV";
constexpr wchar_t kProfileVersion[] = L"OVWVER";
constexpr char kEnvInfoEntry[] = "KXGetEnvInfo";

// The file a driver value names: as it stands when that file exists, else in
// the install directory.
std::optional<std::wstring> DriverProgramVersion(const PrinterIdentity& id, const wchar_t* value,
                                                 const wchar_t* fallback) {
  std::wstring name = DriverValueString(id, value);
  if (name.empty()) name = fallback;
  // An empty fallback means there is no default program, so a missing driver value ends the search
  // here.
  if (name.empty()) return std::nullopt;
  const auto path = GetDriverValuePath(value, name, id);
  return path ? FileVersionString(*path) : std::nullopt;
}

// Whether the communication library, from the install directory or the
// system's search, exports the environment information entry.
bool LibraryHasEnvInfo(const PrinterIdentity& id, const std::wstring& library) {
  const auto install = GetInstallPath(id);
  // The install directory is tried first, so its copy wins over one of the same name on the search
  // path. The two parts are joined as they are, without a separator being added.
  win::UniqueModule module = install ? win::LoadModule(*install + library) : win::UniqueModule();
  if (!module) module = win::LoadModule(library);
  // The entry is only looked up, not called.
  return module && GetProcAddress(module.get(), kEnvInfoEntry) != nullptr;
}

}  // namespace

VersionFacts CollectVersionFacts(const PrinterIdentity& id, const std::wstring& profile, HMODULE self) {
  LogScope log(L"CollectVersionFacts");
  VersionFacts facts;
  facts.environment = DriverProgramVersion(id, reg::kEnvironmentProgram, reg::kDefaultEnvironmentProgram);
  const std::wstring own = win::ModulePath(self);
  if (!own.empty()) facts.own = FileVersionString(own);
  if (!profile.empty()) facts.profile = ReadProfileString(profile, id.model, kProfileVersion);

  const RegKey driver_key(HKEY_LOCAL_MACHINE, std::wstring(reg::kDriverKeyPrefix) + id.driver);
  // Reduced to a bare file name here, because the comparisons below and the join with the install
  // directory depend on it.
  facts.library = LibraryFileName(driver_key.QueryString(reg::kKxApi32, reg::kDefaultKxApi));
  const RegKey versions(HKEY_LOCAL_MACHINE, reg::kKxApiInfoKey);
  // The first non-empty value wins: for KXAPI.DLL a filled KXAPIVersion hides Version. KXAPI4.DLL
  // has a single name, so without that record the version stays unset.
  for (const std::wstring& name : LibraryVersionValueNames(facts.library)) {
    const std::wstring version = versions.QueryString(name.c_str());
    if (!version.empty()) {
      facts.library_version = version;
      break;
    }
  }
  if (UsesReceiverProgram(facts.library)) facts.receiver_version = DriverProgramVersion(id, kReceiverProgram, L"");
  // Only a library other than the base one is asked for the entry.
  if (!EqualsIgnoreAsciiCase(facts.library, reg::kDefaultKxApi)) {
    facts.library_has_env_info = LibraryHasEnvInfo(id, facts.library);
  }
  log.Print(L"library %ls, version %ls\n", facts.library.c_str(), facts.library_version.value_or(L"-").c_str());
  return facts;
}

}  // namespace vrx
