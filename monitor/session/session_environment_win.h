// What the monitoring session asks of Windows: the printer's layer key, the
// spooler, the driver values and the resource library.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "monitor/session/monitor_session.h"
#include "monitor/status/status_info.h"
#include "monitor/status/status_platform_win.h"

namespace vrx {

// The user's notification switches for |number|, from the layer key of the
// printer (or of the port when the printer name is empty).
[[nodiscard]] NotifySwitches ReadNotifySwitches(const std::wstring& printer, const std::wstring& port,
                                                int32_t number);

// The notification decision as the status window asks for it.
[[nodiscard]] NotifyDecision DecideNotificationFor(const std::wstring& printer, const std::wstring& port,
                                                   int32_t number);

class WinSessionEnvironment final : public SessionEnvironment {
 public:
  // |profile| and |resource| are the base information's paths.
  WinSessionEnvironment(const SessionIdentity& id, const std::wstring& profile, const std::wstring& resource);

  bool StoreStatus(std::span<const uint8_t> reply, uint32_t channel) override;
  void WriteComStatus(uint32_t value) override;
  uint32_t ReadComStatus() override;
  bool PrinterOffline() override;
  NotifySwitches ReadNotifySwitches(int32_t number) override;
  std::wstring DriverTimerText(bool network) override;
  std::optional<std::wstring> ResourceTimerText() override;
  std::unique_ptr<CPrinterStatus> CreateStatusObject(uint32_t channel, const uint8_t* reply, int length,
                                                     int32_t forced_no) override;

 private:
  SessionIdentity id_;
  std::wstring profile_;
  std::wstring resource_;
  WinSpooler spooler_;
  std::unique_ptr<WinResourceModule> resources_;
  std::unique_ptr<WinTroubleQueries> trouble_;
  std::unique_ptr<CStatusInfo> status_info_;
};

}  // namespace vrx
