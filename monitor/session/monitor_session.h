// The driver's monitoring session: one per process, opened by the driver when
// a job starts printing, polled on every timer tick, closed when the job is
// done. The answers decide whether the user sees a popup and hears a sound.
//
// Portable: the communication library comes as the binding of comm/kx_api.h
// and everything the session asks of the operating system (the layer key,
// the spooler, the driver values, the resource library, the status tables'
// services) through SessionEnvironment, so the logic runs against fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "monitor/comm/kx_api.h"
#include "monitor/status/printer_status.h"

namespace vrx {

// The printer the session monitors.
struct SessionIdentity {
  std::wstring printer;
  std::wstring driver;
  std::wstring port;
  std::wstring model;
  friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

// The base information's verdict on an identity (IsEnablePrnInfo).
inline constexpr int kPrnInfoInvalid = -1;
inline constexpr int kPrnInfoPartial = 0;
inline constexpr int kPrnInfoComplete = 1;

// "ComStatus" values written by the session (see status_store_win.h).
inline constexpr uint32_t kSessionComPollFailedQuiet = 0;
inline constexpr uint32_t kSessionComNewStatus = 1;
inline constexpr uint32_t kSessionComPortBusy = 3;
inline constexpr uint32_t kSessionComPollFailedReport = 4;
inline constexpr uint32_t kSessionComPrinterOffline = 5;

// Substituted status numbers of the error path.
inline constexpr int32_t kRealPortBusy = 16;
inline constexpr int32_t kRealCommQuiet = 21;
inline constexpr int32_t kRealCommReported = 22;
inline constexpr int32_t kRealPrinterOffline = 59;

// What the user switched on for notifications, as read from the layer key.
struct NotifySwitches {
  bool key_opened = false;              // the layer key was found and opened
  std::optional<uint32_t> sound;        // "SoundNotifyEnable"
  std::optional<uint32_t> popup;        // "Notify\<nnn>"
};

struct NotifyDecision {
  int popup = 0;
  int sound = 0;
  friend bool operator==(const NotifyDecision&, const NotifyDecision&) = default;
};

// The value name of notification |number| in the "Notify" subkey: three
// digits ("012"); empty for a number outside 0-999, which has no switch.
[[nodiscard]] std::wstring NotifyValueName(int32_t number);

// Popup when the user's switch for the number is on; sound only with a popup
// and the sound switch on. Also used by the status window.
[[nodiscard]] NotifyDecision DecideNotification(const NotifySwitches& switches);

// Longest polling period believed, in the timer's unit (seconds).
inline constexpr int kMaxTimerPeriod = 24 * 60 * 60;

// The period in a driver value or resource string: the digits up to the
// first ',' (or the whole text), times |factor|. -1 for an empty text, 0,
// anything but digits, or a period above kMaxTimerPeriod (also after the
// factor).
[[nodiscard]] int ParseTimerPeriod(std::wstring_view text, int factor = 1);

class SessionEnvironment {
 public:
  virtual ~SessionEnvironment() = default;
  // The raw reply and its channel into the layer key ("Status", "Channel").
  [[nodiscard]] virtual bool StoreStatus(std::span<const uint8_t> reply, uint32_t channel) = 0;
  virtual void WriteComStatus(uint32_t value) = 0;
  [[nodiscard]] virtual uint32_t ReadComStatus() = 0;
  // The spooler says the printer works offline.
  [[nodiscard]] virtual bool PrinterOffline() = 0;
  // The user's switches for notification |number| (layer key by printer, or
  // by port when the printer name is empty).
  [[nodiscard]] virtual NotifySwitches ReadNotifySwitches(int32_t number) = 0;
  // Driver value "NetworkMonitoringTimer" or "LocalMonitoringTimer".
  [[nodiscard]] virtual std::wstring DriverTimerText(bool network) = 0;
  // String 1340 of the resource library; nullopt when the library cannot be
  // loaded (an empty text when the string is missing).
  [[nodiscard]] virtual std::optional<std::wstring> ResourceTimerText() = 0;
  // The status object of a reply (|reply| null: none) or of a forced number.
  [[nodiscard]] virtual std::unique_ptr<CPrinterStatus> CreateStatusObject(uint32_t channel, const uint8_t* reply,
                                                                           int length, int32_t forced_no) = 0;
};

// The caller's out values of a status poll; every pointer must be given.
struct StatusOutputs {
  int* popup = nullptr;
  int* sound = nullptr;
  int* printing = nullptr;
  int* real_no = nullptr;
  int* simple_no = nullptr;
  [[nodiscard]] bool complete() const { return popup && sound && printing && real_no && simple_no; }
  void Zero() const;
};

// Results of the session calls, as the driver reads them.
inline constexpr int kStartOk = 0;
inline constexpr int kStartFailed = 1;
inline constexpr int kStatusDelivered = 1;
inline constexpr int kStatusNothing = 0;
inline constexpr int kStatusError = -1;
inline constexpr int kModelUnknown = 0;
inline constexpr int kModelMatches = 1;
inline constexpr int kModelDiffers = 2;
inline constexpr int kEndOk = 0;
inline constexpr int kEndNothing = 1;

class MonitorSession {
 public:
  explicit MonitorSession(CKxApiBase& base) : base_(base) {}
  ~MonitorSession();
  MonitorSession(const MonitorSession&) = delete;
  MonitorSession& operator=(const MonitorSession&) = delete;

  // The base information was refreshed for |id| with verdict |prn_info|
  // (an export other than the session's own start). Only a refresh for the
  // session's own printer reaches a running session; without a session the
  // identity is simply taken.
  void Refresh(const SessionIdentity& id, int prn_info);

  // Starts the session. The identity was stored with verdict |prn_info|.
  // 0 started or already running (the running session keeps its printer),
  // 1 the library is not usable or the identity is invalid.
  [[nodiscard]] int Start(const SessionIdentity& id, int prn_info, uintptr_t window);
  // 0 status channel open (|channel| set), 1 failure (|channel| 0).
  [[nodiscard]] int GetChannel(uint32_t* channel);
  [[nodiscard]] int CheckModelId();
  // Polling period, or -1.
  [[nodiscard]] int GetTimerValue(uint32_t channel, int* network, SessionEnvironment& env);
  [[nodiscard]] int GetStatus(int enable_status_error, const StatusOutputs& out, SessionEnvironment& env);
  // 0 ended, 1 nothing to end.
  [[nodiscard]] int End();

  [[nodiscard]] bool active() const { return buffer_.has_value(); }
  [[nodiscard]] bool holds_reference() const { return static_cast<bool>(reference_); }
  [[nodiscard]] uint32_t channel() const { return buffer_ ? buffer_->channel : 0; }
  [[nodiscard]] uint16_t mode() const { return buffer_ ? buffer_->mode : 0; }
  [[nodiscard]] int handle() const { return buffer_ ? buffer_->handle : 0; }
  [[nodiscard]] uintptr_t window() const { return buffer_ ? buffer_->window : 0; }
  [[nodiscard]] const SessionIdentity& identity() const { return identity_; }
  [[nodiscard]] int prn_info() const { return prn_info_; }
  [[nodiscard]] int32_t last_real_status() const { return last_real_; }

 private:
  struct Buffer {
    uint32_t channel = 0;
    uint16_t mode = 0;
    int handle = 0;
    uintptr_t window = 0;
  };
  // Name kind and name the library is asked with.
  [[nodiscard]] int NameKind() const;
  [[nodiscard]] std::u16string Name() const;
  void CloseHandle();
  [[nodiscard]] int ErrorPath(int code, int enable_status_error, const StatusOutputs& out, SessionEnvironment& env);
  [[nodiscard]] NotifyDecision Notify(int32_t number, SessionEnvironment& env);

  CKxApiBase& base_;
  std::unique_ptr<CKxApi> reference_;  // keeps the library loaded while a session runs
  std::optional<Buffer> buffer_;
  SessionIdentity identity_;
  int prn_info_ = kPrnInfoInvalid;
  int32_t last_real_ = -1;  // persists across sessions
};

}  // namespace vrx
