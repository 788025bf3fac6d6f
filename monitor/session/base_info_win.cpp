/*
 * Keeps one printer's identity and the paths derived from it, with a single mutex guarding all of
 * them. SetPrinterInformation empties the stored strings, then refills them step by step and
 * records in enable_ how far it got. ReadModelValues takes its section and file name from that
 * stored state, so it has to run after a set-up that found a profile. The getters hand out copies
 * made under the lock, so a string a caller holds survives a later set-up on another thread.
 */
#include "monitor/session/base_info_win.h"

#include "common/log/scope_log.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/profile_win.h"

namespace vrx {
namespace {

// Null maps to an empty string, because building a std::wstring from a null pointer is undefined
// behaviour.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

}  // namespace

// Never destroyed: exports may run on other threads while the process ends.
CBaseInfo& CBaseInfo::Process() {
  static CBaseInfo* const info = new CBaseInfo;
  return *info;
}

int CBaseInfo::SetPrinterInformation(const PrinterContext& context, const wchar_t* profile, const wchar_t* resource,
                                     int* resource_kind) {
  LogScope log(L"CBaseInfo::SetPrinterInformation");
  if (resource_kind) *resource_kind = 0;
  // Held through all registry and profile reads below, so a getter on another thread waits and
  // sees either the previous set of values or the finished one, not the cleared fields in between.
  const std::lock_guard lock(mutex_);
  enable_ = kPrnInfoInvalid;
  id_ = context.asked;
  profile_.clear();
  resource_.clear();
  bitmap_.clear();
  user_key_.clear();
  install_.clear();
  driver_key_.clear();
  utility_.clear();
  // The clearing comes before this check, so a refused identity leaves no path of the previous
  // printer behind. id_ itself keeps what was asked, even when incomplete.
  if (id_.printer.empty() || id_.driver.empty() || id_.port.empty() || id_.model.empty()) return enable_;
  if (RegAccessModule::Instance().Activate(RegAccessModule::Locate::kByDriver, id_.driver.c_str()) < 0) {
    log.Print(L"ERROR : registry access module\n");
    return enable_;
  }
  enable_ = kPrnInfoPartial;
  profile_ = Text(profile);
  if (profile_.empty()) profile_ = context.profile;
  log.Print(L"ProfileName : %ls\n", profile_.c_str());
  if (profile_.empty()) return enable_;
  resource_ = Text(resource);
  if (!resource_.empty()) {
    enable_ = kPrnInfoComplete;
    if (resource_kind) *resource_kind = 1;
  } else {
    resource_ = GetResPath(context).value_or(L"");
    if (!resource_.empty()) {
      enable_ = kPrnInfoComplete;
      if (resource_kind) *resource_kind = 2;
    }
  }
  bitmap_ = GetBmpDllPath(context).value_or(L"");
  bool network = false;
  // A failed lookup may not leave text in user_key_, hence the explicit clear; the network flag is
  // needed for the call but not used afterwards.
  if (FindLayerKey(id_.printer, network, user_key_) != kLayerKeyFound) user_key_.clear();
  log.Print(L"CurrentUserKey : %ls\n", user_key_.c_str());
  install_ = context.install;
  // The utility name is appended without a separator further down: "C:\Drv" becomes "C:\Drv\",
  // then "C:\Drv\tool.dll". An empty install path stays empty, which leaves the bare file name.
  if (!install_.empty() && install_.back() != L'\\') install_ += L'\\';
  log.Print(L"InstallPath : %ls\n", install_.c_str());
  driver_key_ = DriverKeyPath(id_.driver);
  log.Print(L"VrxDriverKey : %ls\n", driver_key_.c_str());
  const std::wstring utility = ReadProfileString(profile_, id_.model, L"UTILITY");
  if (!utility.empty()) utility_ = install_ + utility;
  log.Print(L"UtilityDllName : %ls\n", utility_.c_str());
  return enable_;
}

void CBaseInfo::ReadModelValues() {
  const std::lock_guard lock(mutex_);
  values_ = {};
  if (profile_.empty()) return;
  // The model name is the section of the profile. The fallback applies when the key is missing, so
  // a profile without INKCOLORNUM yields 4 slots.
  const auto read = [&](const wchar_t* key, int fallback) {
    return static_cast<int>(GetPrivateProfileIntW(id_.model.c_str(), key, fallback, profile_.c_str()));
  };
  values_.ink_slots = read(L"INKCOLORNUM", 4);
  values_.setup_utility = read(L"SetupUtility", 0);
  values_.language_mask = read(L"Language", 0);
  values_.comm_error_delay = read(L"CommErrDisableTime", 0);
  values_.enable_status_error = read(L"EnableGetStatusErr", 0);
}

int CBaseInfo::IsEnablePrnInfo() const {
  const std::lock_guard lock(mutex_);
  return enable_;
}
PrinterIdentity CBaseInfo::identity() const {
  const std::lock_guard lock(mutex_);
  return id_;
}
SessionIdentity CBaseInfo::session_identity() const {
  const std::lock_guard lock(mutex_);
  return {id_.printer, id_.driver, id_.port, id_.model};
}
#define VRX_BASE_INFO_GETTER(name, member)     \
  std::wstring CBaseInfo::name() const {       \
    const std::lock_guard lock(mutex_);        \
    return member;                             \
  }
VRX_BASE_INFO_GETTER(profile, profile_)
VRX_BASE_INFO_GETTER(resource, resource_)
VRX_BASE_INFO_GETTER(bitmap_resource, bitmap_)
VRX_BASE_INFO_GETTER(current_user_key, user_key_)
VRX_BASE_INFO_GETTER(install_path, install_)
VRX_BASE_INFO_GETTER(driver_key, driver_key_)
VRX_BASE_INFO_GETTER(utility, utility_)
#undef VRX_BASE_INFO_GETTER

CBaseInfo::ModelValues CBaseInfo::model_values() const {
  const std::lock_guard lock(mutex_);
  return values_;
}

}  // namespace vrx
