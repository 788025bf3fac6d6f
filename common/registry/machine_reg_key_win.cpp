/*
 * Reads machine-wide registry values, either through an access module that the printer driver
 * names or straight from the registry. Activate finds and loads the module once for the process,
 * and a MachineRegKey picks its route when constructed and keeps it. Module calls hold the mutex
 * shared while loading and unloading take it exclusively, so the module cannot be unloaded under a
 * running call. Keys opened through the module must be closed before Deactivate, because CloseKey
 * finds no entry afterwards and does nothing.
 */
#include "common/registry/machine_reg_key_win.h"

#include <span>
#include <utility>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"

namespace vrx {
namespace {

using OpenFn = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using QueryFn = LONG(WINAPI*)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using CloseFn = LONG(WINAPI*)(HKEY);

template <typename Fn>
Fn As(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

}  // namespace

// Never destroyed: its destructor would call FreeLibrary at process detach,
// under the loader lock.
RegAccessModule& RegAccessModule::Instance() {
  static RegAccessModule* const module = new RegAccessModule;
  return *module;
}

// The driver's data file names the module; an empty result means that no driver, no module name or
// no short enough path was found.
std::wstring FindRegAccessModule(RegAccessModule::Locate how, const wchar_t* name) {
  const auto files = how == RegAccessModule::Locate::kByPrinter ? LocateDriverByPrinter(name)
                                                                : LocateDriverByName(name, /*ignore_case=*/true);
  if (!files) return {};
  wchar_t file[MAX_PATH] = {};
  GetPrivateProfileStringW(reg::kDriverInfoSection, reg::kRegAccessModuleEntry, reg::kDefaultRegAccessModule, file,
                           MAX_PATH, files->data_file.c_str());
  if (!file[0]) return {};
  if (files->directory.empty()) return file;  // a bare name: searched safely by LoadModule
  const std::wstring path = files->directory + L"\\" + file;
  return path.size() < MAX_PATH ? path : std::wstring();
}

// Returns 1 when a module is active, 0 on a platform that is not NT or is below version 5, and -1
// when the module cannot be found or loaded.
int RegAccessModule::Activate(Locate how, const wchar_t* name) {
  LogScope log(L"RegAccessModule::Activate");
  if (active()) return 1;
  const PlatformVersion platform = CurrentPlatformVersion();
  if (!platform.is_nt || platform.major < 5) return 0;
  const std::wstring path = FindRegAccessModule(how, name);
  if (path.empty()) return -1;
  return ActivateModule(path);
}

int RegAccessModule::ActivateModule(const std::wstring& path) {
  LogScope log(L"RegAccessModule::ActivateModule");
  std::unique_lock lock(mutex_);
  // Checked again under the lock: another thread may have activated a module since Activate
  // looked. The path is ignored then.
  if (active_) return 1;
  win::UniqueModule module = win::LoadModule(path);
  if (!module) {
    log.Print(L"cannot load %ls\n", path.c_str());
    return -1;
  }
  entries_.fill(nullptr);
  // Binds a table whole or not at all: entry points are collected in bound first and copied only
  // when none is missing. The array has 21 slots, so a table may hold ordinals up to 20.
  auto bind_table = [&](std::span<const WORD> table) {
    std::array<FARPROC, 21> bound{};
    for (WORD ordinal : table) {
      bound[ordinal] = GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal));
      if (!bound[ordinal]) {
        log.Print(L"ordinal %u missing: its function table stays unbound\n", static_cast<unsigned>(ordinal));
        return;
      }
    }
    for (WORD ordinal : table) entries_[ordinal] = bound[ordinal];
  };
  bind_table(kFirstTable);
  bind_table(kSecondTable);
  module_ = module.get();
  owned_ = std::move(module);
  path_ = path;
  active_ = true;  // even with a table unbound: its calls then report an error
  log.Print(L"active: %ls\n", path.c_str());
  return 1;
}

// Must not be called from inside a module call: the exclusive lock would wait for the shared one
// of the same thread.
void RegAccessModule::Deactivate() {
  LogScope log(L"RegAccessModule::Deactivate");
  log.Print(L"waiting for calls in flight\n");
  std::unique_lock lock(mutex_);  // waits until no call runs inside the module
  // Cleared under the lock, so a later OpenKey or QueryValue returns kMissingEntry instead of
  // jumping into unloaded code.
  entries_.fill(nullptr);
  owned_.reset();
  module_ = nullptr;
  path_.clear();
  active_ = false;
  log.Print(L"unloaded\n");
}

// A snapshot only: the state can change once the lock is released.
bool RegAccessModule::active() const {
  std::shared_lock lock(mutex_);
  return active_;
}

std::wstring RegAccessModule::module_path() const {
  std::shared_lock lock(mutex_);
  return path_;
}

// One entry speaks for its table, because bind_table fills a table whole or not at all.
bool RegAccessModule::first_table_bound() const { return Entry(kFirstTable[0]) != nullptr; }
bool RegAccessModule::second_table_bound() const { return Entry(kSecondTable[0]) != nullptr; }

// Takes the lock itself, so code that already holds it reads entries_ directly.
FARPROC RegAccessModule::Entry(WORD ordinal) const {
  std::shared_lock lock(mutex_);
  return ordinal < entries_.size() ? entries_[ordinal] : nullptr;
}

// The calls below hold the lock shared until the module has returned, and
// read the entries under that same lock: taking it twice could wait behind
// an unload that waits for this very call.
LONG RegAccessModule::OpenKey(HKEY root, const wchar_t* subkey, REGSAM access, HKEY* out) const {
  std::shared_lock lock(mutex_);
  const auto open = As<OpenFn>(entries_[4]);
  if (!open) return kMissingEntry;
  const auto result =
      win::GuardedNamedCall("RegAccess OpenKey", [&] { return static_cast<int>(open(root, subkey, 0, access, out)); });
  return result.faulted() ? kFaultedCall : result.value;
}

LONG RegAccessModule::QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const {
  std::shared_lock lock(mutex_);
  const auto query = As<QueryFn>(entries_[11]);
  if (!query) return kMissingEntry;
  const auto result = win::GuardedNamedCall(
      "RegAccess QueryValue", [&] { return static_cast<int>(query(key, name, nullptr, type, data, size)); });
  return result.faulted() ? kFaultedCall : result.value;
}

void RegAccessModule::CloseKey(HKEY key) const {
  std::shared_lock lock(mutex_);
  const auto close = As<CloseFn>(entries_[7]);
  if (!close) return;
  (void)win::GuardedNamedCall("RegAccess CloseKey", [&] { return static_cast<int>(close(key)); });
}

MachineRegKey::MachineRegKey(const std::wstring& subkey, REGSAM access) {
  RegAccessModule& module = RegAccessModule::Instance();
  if (module.active()) {
    // Stays true when the open fails: key() is then null, and there is no fall-back to the direct
    // registry.
    through_module_ = true;
    HKEY key = nullptr;
    if (module.OpenKey(HKEY_LOCAL_MACHINE, subkey.c_str(), access, &key) == ERROR_SUCCESS) module_key_ = key;
  } else {
    direct_.emplace(HKEY_LOCAL_MACHINE, subkey, false, access);
  }
}

MachineRegKey::~MachineRegKey() { Close(); }

HKEY MachineRegKey::key() const { return through_module_ ? module_key_ : (direct_ ? direct_->get() : nullptr); }

// The module key is cleared before it is handed over, so a second Close, such as the destructor's,
// does nothing.
void MachineRegKey::Close() {
  direct_.reset();
  // A key the module opened is the module's to close.
  if (module_key_) RegAccessModule::Instance().CloseKey(std::exchange(module_key_, nullptr));
}

LONG MachineRegKey::Query(HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data,
                          DWORD* size) const {
  // Covers a failed open and a closed key on both routes.
  if (!key) return ERROR_INVALID_HANDLE;
  if (through_module_) return RegAccessModule::Instance().QueryValue(key, name, type, data, size);
  return RegQueryValueExW(key, name, reserved, type, data, size);
}

std::optional<win::RegistryValue> MachineRegKey::Read(const wchar_t* name, DWORD max_bytes) const {
  // Gives both routes the signature of RegQueryValueExW, so the shared reader works with either.
  const auto query = [this](HKEY key, const wchar_t* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                            DWORD* size) { return Query(key, value_name, reserved, type, data, size); };
  return win::ReadRegistryValue(query, key(), name, max_bytes);
}

std::wstring MachineRegKey::QueryString(const wchar_t* name, const std::wstring& fallback) const {
  // The limit is in bytes, two per character.
  return RegistryValueToString(Read(name, kMaxRegistryString * sizeof(wchar_t)), fallback);
}

DWORD MachineRegKey::QueryDword(const wchar_t* name) const {
  // A missing value reads as 0, like a stored 0.
  return win::DwordOf(Read(name, sizeof(DWORD))).value_or(0);
}

}  // namespace vrx
