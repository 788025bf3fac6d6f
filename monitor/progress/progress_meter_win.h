// CProgressMeter on Windows: the meter of progress_meter.h with the progress
// interface link, the spooler's job check and the settings read from the
// driver values, the driver's data file and the debug switch.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "common/win/window_sink_win.h"
#include "monitor/progress/progress_link_win.h"
#include "monitor/progress/progress_meter.h"

namespace vrx::progress::win {

// GetJob level 1, size only: no bytes needed, or the spooler rejecting the
// job as an invalid parameter, means gone; a printer that cannot be opened
// cannot be asked.
class SpoolerJobsWin final : public SpoolerJobs {
 public:
  SpoolerJobAnswer AskJob(std::u16string_view printer, std::uint32_t job) override;
};

// The progress module named by the driver value "ProgressDllName" (level 2),
// else by "ProgressMeterI" in section "User Mode Printer Driver Information"
// of the driver's data file (level 2), else none (the meter takes the
// default module at level 1); the service name "VRXSRV_INTERNALNAME"; the
// debug switch "EnableProgress" (HKLM Software\Orvek\VRX3\Debug).
[[nodiscard]] MeterSettings ReadMeterSettings(const std::wstring& printer, const std::wstring& port);

class ProgressMeterWin {
 public:
  explicit ProgressMeterWin(LinkSeams seams = {}, MeterDelays delays = {});
  ~ProgressMeterWin();
  ProgressMeterWin(const ProgressMeterWin&) = delete;
  ProgressMeterWin& operator=(const ProgressMeterWin&) = delete;

  // 0 when already initialised, 1 otherwise.
  [[nodiscard]] int Initialize(const std::wstring& printer, const std::wstring& port);
  [[nodiscard]] int Initialize(MeterSettings settings) { return meter_.Initialize(std::move(settings)); }
  // The window to notify (posted to); null for none.
  void SetWindow(HWND window);
  [[nodiscard]] ProgressMeter& meter() { return meter_; }

 private:
  SpoolerJobsWin spooler_;
  ProgressMeter meter_;
};

// Follows the job with a meter of its own and destroys it again.
[[nodiscard]] bool WaitForPrintingCompletion(const std::wstring& printer, const std::wstring& port, DWORD job);

}  // namespace vrx::progress::win
