/*
 * Answers the monitoring session's questions from Windows: the user's layer key in the registry,
 * the spooler, the driver values and the resource library. Most methods pass the stored identity
 * to a helper and turn its result into the plain answer the session expects, with failures
 * becoming false, an empty value or nullopt. The status object is the exception: its services are
 * built on the first request and kept for later ones. The two free functions at the top read and
 * judge the notification switches without needing an environment object.
 */
#include "monitor/session/session_environment_win.h"

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/reg_key_win.h"
#include "monitor/status/status_store_win.h"

namespace vrx {
namespace {

constexpr uint32_t kIdsTimerPeriod = 1340;

}  // namespace

// Fills the result step by step and returns what it has at the first failure. Number 1000, for
// example, has no value name, so the sound switch is set and the popup stays empty, which means no
// popup.
NotifySwitches ReadNotifySwitches(const std::wstring& printer, const std::wstring& port, int32_t number) {
  NotifySwitches switches;
  const bool network = printer.empty();
  const std::wstring& name = network ? port : printer;
  std::wstring path;
  if (name.empty() || FindLayerKey(name, network, path) != kLayerKeyFound) return switches;
  const RegKey key(HKEY_CURRENT_USER, path);
  if (!key.IsOpen()) return switches;
  switches.key_opened = true;
  switches.sound = key.QueryDwordValue(reg::kSoundNotifyEnable);
  const std::wstring value = NotifyValueName(number);
  if (value.empty()) return switches;
  const RegKey notify(HKEY_CURRENT_USER, path + L"\\" + reg::kNotifySubkey);
  if (notify.IsOpen()) switches.popup = notify.QueryDwordValue(value.c_str());
  return switches;
}

NotifyDecision DecideNotificationFor(const std::wstring& printer, const std::wstring& port, int32_t number) {
  return DecideNotification(ReadNotifySwitches(printer, port, number));
}

WinSessionEnvironment::WinSessionEnvironment(const SessionIdentity& id, const std::wstring& profile,
                                             const std::wstring& resource)
    : id_(id), profile_(profile), resource_(resource) {}

bool WinSessionEnvironment::StoreStatus(std::span<const uint8_t> reply, uint32_t channel) {
  return WriteStoredStatus(id_.printer, id_.port, reply, channel) == kStoreOk;
}

// The vrx:: is needed because the member hides the free function of the same name; the same goes
// for the two other forwarders.
void WinSessionEnvironment::WriteComStatus(uint32_t value) { vrx::WriteComStatus(id_.printer, id_.port, value); }

uint32_t WinSessionEnvironment::ReadComStatus() { return vrx::ReadComStatus(id_.printer, id_.port); }

bool WinSessionEnvironment::PrinterOffline() {
  const auto state = spooler_.QueryPrinterState(id_.printer);
  // A printer the spooler gives no state for counts as not offline.
  return state && (state->attributes & kPrinterAttributeWorkOffline) != 0;
}

NotifySwitches WinSessionEnvironment::ReadNotifySwitches(int32_t number) {
  return vrx::ReadNotifySwitches(id_.printer, id_.port, number);
}

std::wstring WinSessionEnvironment::DriverTimerText(bool network) {
  const PrinterIdentity id{id_.printer, id_.driver, id_.port, id_.model};
  return DriverValueString(id, network ? reg::kNetworkMonitoringTimer : reg::kLocalMonitoringTimer);
}

std::optional<std::wstring> WinSessionEnvironment::ResourceTimerText() {
  if (resource_.empty()) return std::nullopt;
  WinResourceModule module(resource_);
  if (!module.loaded()) return std::nullopt;
  // A missing string becomes an empty text, which keeps it apart from the nullopt of a library
  // that did not load.
  return module.LoadText(kIdsTimerPeriod).value_or(L"");
}

std::unique_ptr<CPrinterStatus> WinSessionEnvironment::CreateStatusObject(uint32_t channel, const uint8_t* reply,
                                                                          int length, int32_t forced_no) {
  if (!status_info_) {
    const PrinterIdentity id{id_.printer, id_.driver, id_.port, id_.model};
    StatusSession session = LoadStatusSession(id);
    if (!resource_.empty()) resources_ = std::make_unique<WinResourceModule>(resource_);
    // Reads the utility path before the session is moved into the status object below.
    trouble_ = std::make_unique<WinTroubleQueries>(session.utility_path);
    // The services are raw pointers to members of this object, so those members must not be
    // replaced while status_info_ is in use. A resource module that failed to load is passed as
    // null.
    CStatusInfo::Services services{&spooler_, resources_ && resources_->loaded() ? resources_.get() : nullptr,
                                   trouble_.get()};
    status_info_ = std::make_unique<CStatusInfo>(std::move(session), services);
    status_info_->SetProfilePath(profile_);
  }
  return status_info_->CreateStatusObject(channel, reply, length, forced_no, false, 0);
}

}  // namespace vrx
