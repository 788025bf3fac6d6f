/*
 * Binds the communication library for the process's printer: finds its DLL, loads it and fills a
 * table of entry points. SetIdentity must come before the first Load, because Load builds the path
 * from the stored identity only while no module is held. The configured file in the install
 * directory is tried first, then the default name. One mutex covers both identity and module.
 */
#include "monitor/comm/kx_api_win.h"

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/profile_win.h"
#include "common/text/text_win.h"
#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"

namespace vrx {
namespace {

template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn& slot) {
  // A missing export overwrites the slot with null, so no pointer from an earlier library
  // survives.
  slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void ResolveKxApi(HMODULE module, KxApiTable& table) {
  // The indexes must match the order of kEntryNames: the cast in Resolve accepts any signature, so
  // a swapped pair would compile and fail only when called.
  Resolve(module, kxapi::kEntryNames[0], table.initialize);
  Resolve(module, kxapi::kEntryNames[1], table.release);
  Resolve(module, kxapi::kEntryNames[2], table.get_device_id);
  Resolve(module, kxapi::kEntryNames[3], table.get_available_channel);
  Resolve(module, kxapi::kEntryNames[4], table.open_channel);
  Resolve(module, kxapi::kEntryNames[5], table.close_channel);
  Resolve(module, kxapi::kEntryNames[6], table.set_option);
  Resolve(module, kxapi::kEntryNames[7], table.get_option);
  Resolve(module, kxapi::kEntryNames[8], table.receive_cancel);
  Resolve(module, kxapi::kEntryNames[9], table.get_status);
  Resolve(module, kxapi::kEntryNames[10], table.receive);
  Resolve(module, kxapi::kEntryNames[11], table.send);
}

int GuardedKxCall(const char* name, const std::function<int()>& call) {
  return win::GuardedNamedCall(name, [&] { return call(); }).value;
}

std::wstring ConfiguredKxApiName(const PrinterIdentity& id) {
  std::wstring file = DriverValueString(id, reg::kKxApi32);
  if (file.empty()) {
    // A driver name already in the identity wins; the printer is asked for its driver only when
    // that is empty.
    const std::wstring driver = id.driver.empty() ? GetDriverName(id.printer) : id.driver;
    if (!driver.empty()) file = MachineRegKey(DriverKeyPath(driver)).QueryString(reg::kKxApi32);
  }
  return file;
}

std::wstring KxApiLibraryPath(const PrinterIdentity& id) {
  LogScope log(L"KxApiLibraryPath");
  std::wstring file = ConfiguredKxApiName(id);
  if (file.empty()) return {};
  const auto install = GetInstallPath(id);  // ends with exactly one backslash
  if (!install) return {};
  while (!file.empty() && (file.front() == L'\\' || file.front() == L'/')) file.erase(0, 1);
  const std::wstring path = *install + file;
  log.Print(L"strKxapiFileName = %ls\n", path.c_str());
  // MAX_PATH counts the terminating null, so 259 characters pass and 260 give an empty path, which
  // sends Load to the default library.
  return path.size() < MAX_PATH ? path : std::wstring();
}

void KxWinPlatform::SetIdentity(const PrinterIdentity& id) {
  std::lock_guard lock(mutex_);
  identity_ = id;
}

bool KxWinPlatform::Load(KxApiTable& table) {
  LogScope log(L"KxWinPlatform::Load");
  std::lock_guard lock(mutex_);
  if (!module_) {
    const std::wstring path = KxApiLibraryPath(identity_);
    if (!path.empty()) {
      log.Print(L"Before:LoadLibrary(%ls)\n", path.c_str());
      module_ = win::LoadModule(path);
      log.Print(L"After:LoadLibrary(), m_hInst : %d\n", module_ ? 1 : 0);
    }
    // Reached both when no path could be built and when the file at that path did not load.
    if (!module_) {
      log.Print(L"Before:[2nd]LoadLibrary(KXAPI.DLL)\n");
      module_ = win::LoadModule(reg::kDefaultKxApi);
    }
  }
  if (!module_) return false;
  // Runs on every successful Load, so a second call fills another table from the module already
  // held. On failure the table is left untouched.
  ResolveKxApi(module_.get(), table);
  return true;
}

void KxWinPlatform::Unload() {
  std::lock_guard lock(mutex_);
  // Tables filled earlier keep their pointers, which may now lead into unmapped code; callers must
  // drop them.
  module_.reset();
}

int KxWinPlatform::Guarded(const char* name, const std::function<int()>& call) { return GuardedKxCall(name, call); }

std::optional<std::string> KxWinPlatform::ToAnsi(std::u16string_view text) { return ToAnsiCodePage(text); }

// Both are never destroyed: their destructors would call KXRelease and
// FreeLibrary at process detach, under the loader lock.
KxWinPlatform& ProcessKxPlatform() {
  static KxWinPlatform* const platform = new KxWinPlatform;
  return *platform;
}

CKxApiBase& CKxApiBase::Process() {
  // Shares the platform object returned by ProcessKxPlatform, so an identity set there decides
  // what this base loads.
  static CKxApiBase* const base = new CKxApiBase(ProcessKxPlatform());
  return *base;
}

}  // namespace vrx
