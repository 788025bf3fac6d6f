// CDetail: the status window of one printer. A modal dialog (template 102 of
// the UI resource module) that owns the status thread, three command
// channels, the progress meter, a watchdog and the dialog view, and passes
// every status and every progress change through one decision
// (detail_rules.h) that picks the layout or closes the window. One status
// window per printer exists system-wide (the shared window table).
//
// Everything the window asks of the desktop (sounds, help, the shell,
// message boxes), of the spooler's queue and of the ink services that come
// later sits behind interfaces, so that tests record instead of acting.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gui/desktop_services.h"
#include "monitor/ink/ink_monitor_popup.h"
#include "monitor/status/printer_status.h"

namespace vrx::detail {

struct DetailRequest {
  int view_type = 2;  // 1 popup, 2 detail, 3 progress with a job, 4 hidden progress; others act as 2
  std::wstring printer, port, model, driver;
  std::wstring profile;       // the model's profile
  std::wstring layer_key;     // the printer's per-user layer key path
  std::wstring install_path;  // ends with '\'; empty: unknown
  std::vector<uint8_t> extra;  // view type 3: the job information block
  HMODULE resources = nullptr;  // the UI resource module (template, strings, sounds)
  HMODULE bitmaps = nullptr;    // the bitmap module (icon 621); may be null
  // The model's profile values.
  int ink_slots = 4;              // "INKCOLORNUM"
  int language = 0;               // "Language"
  int comm_error_delay_ms = 0;    // "CommErrDisableTime"
  int enable_status_error = 0;    // "EnableGetStatusErr"
};

// The ink services of the window; each does nothing until its part of the
// system exists.
class InkServices {
 public:
  virtual ~InkServices() = default;
  // After every status taken from a reply.
  virtual void PopupInkOrder(HWND /*window*/, const CPrinterStatus& /*status*/) {}
  // Links 388 and 389: the ink shop with the ink status query of the record.
  virtual void OpenBuyNowURL(const std::wstring& /*printer*/, const std::wstring& /*ink_status_query*/) {}
  // The ink order's "disabled for this job" state is cleared.
  virtual void ClearInkOrderDisableState(const std::wstring& /*printer*/) {}
};

// Job-wait reasons of the progress meter, one at a time.
class WaitHandling {
 public:
  virtual ~WaitHandling() = default;
  // The dialog's result for |reason| of |job|: 1 go on, 2 cancelled.
  [[nodiscard]] virtual int HandleWaitReason(HWND window, uint32_t reason, uint32_t job) = 0;
};

// The printer's queue in the spooler, for the offline cancel (button 1614).
class PrintQueue {
 public:
  virtual ~PrintQueue() = default;
  // The identifiers of the first |count| jobs; empty when none or the
  // printer cannot be opened.
  [[nodiscard]] virtual std::vector<uint32_t> FirstJobs(const std::wstring& printer, int count) = 0;
  [[nodiscard]] virtual bool DeleteJob(const std::wstring& printer, uint32_t job) = 0;
};

// What the window did, for tests and tools (called on the window's thread).
class DetailObserver {
 public:
  virtual ~DetailObserver() = default;
  virtual void OnStatusShown(int /*dialog_type*/, int32_t /*real_no*/) {}
  virtual void OnSound(int /*sound_id*/) {}
  virtual void OnMessageBox(int /*text_id*/) {}
  // A job information block arrived: its request (0 refused, 1-3 as read).
  virtual void OnWindowRequest(int /*request*/) {}
};

struct DetailTimings {
  uint64_t watchdog_ms_per_second = 1000;
  std::chrono::milliseconds status_initial{500};
  std::chrono::milliseconds status_pass{1000};
};

struct DetailServices {
  gui::DesktopServices desktop;
  InkServices* ink = nullptr;        // null: none
  InkMonitorExecutor* ink_monitor = nullptr;  // null: the popups are only logged
  WaitHandling* wait = nullptr;      // null: every reason counts as handled
  PrintQueue* queue = nullptr;       // null: the spooler
  DetailObserver* observer = nullptr;
  DetailTimings timings;
};

// The real services: the desktop, the spooler's queue; no ink services yet.
[[nodiscard]] DetailServices SystemDetailServices();

// Dialog results.
inline constexpr INT_PTR kDetailOk = IDOK;          // ended by the OK button
inline constexpr INT_PTR kDetailCancel = IDCANCEL;  // any other end
inline constexpr INT_PTR kDetailNotShown = -1;      // the dialog could not be made

class CDetail {
 public:
  explicit CDetail(DetailServices services);
  ~CDetail();
  CDetail(const CDetail&) = delete;
  CDetail& operator=(const CDetail&) = delete;

  // Runs the window until it ends; while it runs it is the process's current
  // status window (the watchdog's emergency goes there).
  [[nodiscard]] INT_PTR DoModal(const DetailRequest& request);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrx::detail
