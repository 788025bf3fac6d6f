#include "common/registry/machine_reg_key_win.h"

#include <span>
#include <vector>

#include "common/log/scope_log.h"
#include "common/registry/reg_key_win.h"
#include "common/registry/registry_layout.h"
#include "common/setupdata/dat_reader_win.h"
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

RegAccessModule& RegAccessModule::Instance() {
  static RegAccessModule module;
  return module;
}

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
  std::lock_guard lock(mutex_);
  if (active_) return 1;
  win::UniqueModule module = win::LoadModule(path);
  if (!module) {
    log.Print(L"cannot load %ls\n", path.c_str());
    return -1;
  }
  entries_.fill(nullptr);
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

void RegAccessModule::Deactivate() {
  std::lock_guard lock(mutex_);
  entries_.fill(nullptr);
  owned_.reset();
  module_ = nullptr;
  path_.clear();
  active_ = false;
}

bool RegAccessModule::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

std::wstring RegAccessModule::module_path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

bool RegAccessModule::first_table_bound() const { return Entry(kFirstTable[0]) != nullptr; }
bool RegAccessModule::second_table_bound() const { return Entry(kSecondTable[0]) != nullptr; }

FARPROC RegAccessModule::Entry(WORD ordinal) const {
  std::lock_guard lock(mutex_);
  return ordinal < entries_.size() ? entries_[ordinal] : nullptr;
}

LONG RegAccessModule::OpenKey(HKEY root, const wchar_t* subkey, REGSAM access, HKEY* out) const {
  const auto open = As<OpenFn>(Entry(4));
  return open ? open(root, subkey, 0, access, out) : kMissingEntry;
}

LONG RegAccessModule::QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const {
  const auto query = As<QueryFn>(Entry(11));
  return query ? query(key, name, nullptr, type, data, size) : kMissingEntry;
}

void RegAccessModule::CloseKey(HKEY key) const {
  if (const auto close = As<CloseFn>(Entry(7))) close(key);
}

MachineRegKey::MachineRegKey(const std::wstring& subkey, REGSAM access) {
  RegAccessModule& module = RegAccessModule::Instance();
  HKEY key = nullptr;
  if (module.active()) {
    through_module_ = true;
    if (module.OpenKey(HKEY_LOCAL_MACHINE, subkey.c_str(), access, &key) != ERROR_SUCCESS) key = nullptr;
  } else if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, access, &key) != ERROR_SUCCESS) {
    key = nullptr;
  }
  key_ = key;
}

MachineRegKey::~MachineRegKey() { Close(); }

void MachineRegKey::Close() {
  if (!key_) return;
  if (through_module_) {
    RegAccessModule::Instance().CloseKey(key_);
  } else {
    RegCloseKey(key_);
  }
  key_ = nullptr;
}

LONG MachineRegKey::Query(const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  if (through_module_) return RegAccessModule::Instance().QueryValue(key_, name, type, data, size);
  return RegQueryValueExW(key_, name, nullptr, type, data, size);
}

std::wstring MachineRegKey::QueryString(const wchar_t* name, const std::wstring& fallback) const {
  DWORD type = 0, size = 0;
  if (Query(name, &type, nullptr, &size) != ERROR_SUCCESS || size > kMaxRegistryString * sizeof(wchar_t)) {
    return fallback;
  }
  std::vector<uint8_t> bytes(size);
  DWORD got = size;
  if (Query(name, &type, bytes.data(), &got) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return fallback;
  }
  bytes.resize(std::min(got, size));
  return RegistryBytesToString(bytes);
}

DWORD MachineRegKey::QueryDword(const wchar_t* name) const {
  DWORD type = 0, value = 0, size = sizeof value;
  if (Query(name, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS || type != REG_DWORD ||
      size != sizeof value) {
    return 0;
  }
  return value;
}

}  // namespace vrx
