/*
 * Runs one monitoring session on a printer: Start takes the library reference and creates the
 * buffer, GetChannel opens the status channel into it, GetStatus polls that channel, and End
 * closes and releases everything. The presence of buffer_ is what marks a session as running, and
 * most calls refuse to work without it. A good poll is stored for other processes and turned into
 * status numbers and notification flags; a failed one goes through ErrorPath, which can deliver a
 * substitute status instead. Registry, resource and status object access goes through the
 * SessionEnvironment passed in.
 */
#include "monitor/session/monitor_session.h"

#include <algorithm>
#include <vector>

#include "common/log/scope_log.h"
#include "common/text/text.h"

namespace vrx {

namespace {

constexpr uint16_t kModeNetwork = kxapi::kModeShared;  // 0x8000: reached over the network
constexpr int kNetworkTimerFactor = 3;
constexpr int32_t kSimpleBusyPrinting = 13;

// Error codes of a status poll before the substitution.
constexpr int kPollNothing = 0;
// Of the three codes, this is the one for which ErrorPath builds a substitute status; the other
// two return at once with the outputs still zero.
constexpr int kPollFailed = -1;
constexpr int kPollNoStatus = -2;

std::u16string Widen(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // The step through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Fills three digits from the right, so 7 gives "007" and 42 gives "042". A number that does not
// fit in three digits gives an empty name.
std::wstring NotifyValueName(int32_t number) {
  if (number < 0 || number > 999) return {};
  std::wstring name(3, L'0');
  for (int i = 2; i >= 0; --i) {
    name[static_cast<size_t>(i)] = static_cast<wchar_t>(L'0' + number % 10);
    number /= 10;
  }
  return name;
}

NotifyDecision DecideNotification(const NotifySwitches& switches) {
  if (!switches.key_opened) return {};
  NotifyDecision decision;
  decision.popup = switches.popup.value_or(0) != 0 ? 1 : 0;
  // Sound depends on the popup: with popup 0 and sound 1 in the switches, both results are 0.
  decision.sound = (switches.sound.value_or(0) != 0 && decision.popup) ? 1 : 0;
  return decision;
}

// Takes the digits before the first comma and multiplies them: "20,5" with factor 3 gives 60, if
// kMaxTimerPeriod allows it. Spaces, signs, an empty first field and a result of 0 all give -1.
int ParseTimerPeriod(std::wstring_view text, int factor) {
  const size_t comma = text.find(L',');
  if (comma != std::wstring_view::npos) text = text.substr(0, comma);
  if (text.empty() || factor < 1) return -1;
  long long value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    value = value * 10 + (c - L'0');
    // Checked after each digit, so a very long run of digits is refused before the value can
    // overflow.
    if (value > kMaxTimerPeriod) return -1;
  }
  value *= factor;
  if (value <= 0 || value > kMaxTimerPeriod) return -1;
  return static_cast<int>(value);
}

void StatusOutputs::Zero() const {
  for (int* value : {popup, sound, printing, real_no, simple_no}) {
    if (value) *value = 0;
  }
}

// End does nothing when the session was already ended, so an explicit End before destruction is
// fine.
MonitorSession::~MonitorSession() { (void)End(); }

// Must choose by the same test as Name(), since the library gets the kind and the name as a pair.
int MonitorSession::NameKind() const {
  return identity_.printer.empty() ? kxapi::kNameByPort : kxapi::kNameByPrinter;
}

std::u16string MonitorSession::Name() const {
  return ToU16(identity_.printer.empty() ? identity_.port : identity_.printer);
}

// Without a running session the new identity is simply taken over. With one, it is accepted only
// for the same printer, compared without ASCII case, or for the same port if the session has no
// printer name.
void MonitorSession::Refresh(const SessionIdentity& id, int prn_info) {
  if (!buffer_) {
    identity_ = id;
    prn_info_ = prn_info;
    return;
  }
  // Another printer's export must not redirect the running session.
  const bool same = identity_.printer.empty()
                        ? id.printer.empty() && EqualsIgnoreAsciiCase(ToU16(id.port), ToU16(identity_.port))
                        : EqualsIgnoreAsciiCase(ToU16(id.printer), ToU16(identity_.printer));
  if (!same) return;
  identity_ = id;
  prn_info_ = prn_info;
}

int MonitorSession::Start(const SessionIdentity& id, int prn_info, uintptr_t window) {
  LogScope log(L"MonitorSession::Start");
  // The library handle that becomes the session's one reference.
  auto reference = std::make_unique<CKxApi>(base_);
  if (!reference->enabled()) {
    log.Print(L"PrMonitoringStart : kxapi is disable\n");
    return kStartFailed;
  }
  if (buffer_) {
    // A second start keeps the running session and its one reference.
    log.Print(L"PrMonitoringStart() Exit\n");
    // The running session keeps its identity and prn_info_ here; the extra library handle made
    // above is released on return.
    return prn_info < 0 ? kStartFailed : kStartOk;
  }
  identity_ = id;
  prn_info_ = prn_info;
  // The identity is already stored at this point, but neither reference_ nor buffer_ is set, so no
  // session exists after this failure.
  if (prn_info < 0) return kStartFailed;
  reference_ = std::move(reference);
  // Channel, mode and handle stay 0 until GetChannel succeeds; a GetStatus before that takes the
  // error path.
  buffer_ = Buffer{0, 0, 0, window};
  log.Print(L"PrMonitoringStart() Exit\n");
  return kStartOk;
}

// Needs reference_ still set to close the channel. The buffer itself survives with zeroed fields,
// so the session goes on without a channel.
void MonitorSession::CloseHandle() {
  if (buffer_ && buffer_->handle > 0 && reference_) (void)reference_->KXCloseChannel(buffer_->handle);
  if (buffer_) {
    buffer_->handle = 0;
    buffer_->channel = 0;
    buffer_->mode = 0;
  }
}

// Returns 0 on success and 1 on failure. A temporary selector finds the channel number and its
// mode; the handle that the session keeps is then opened separately.
int MonitorSession::GetChannel(uint32_t* channel) {
  LogScope log(L"PrGetChannel");
  if (!channel) return 1;
  *channel = 0;
  if (!buffer_) {
    log.Print(L"PrGetChannel : error : NULL == pMonitorBuffer\n");
    return 1;
  }
  if (prn_info_ < 0) {
    log.Print(L"PrGetChannel : error : printerinfo is disable\n");
    return 1;
  }
  if (!reference_ || !reference_->enabled()) {
    log.Print(L"PrGetChannel : error : kxapi is disable\n");
    return 1;
  }
  const std::u16string name = Name();
  log.Print(L"pOpenName = %ls\n", FromU16(name).c_str());
  CKxApiChannel selector(base_, NameKind(), name);
  if (!selector.enabled()) {
    log.Print(L"PrGetChannel : error : channel is disable\n");
    return 1;
  }
  const uint32_t selected = selector.SelectStatusChannel();
  log.Print(L"PrGetChannel : dwStatusChannelNo = 0x%x\n", selected);
  if (selected == 0) {
    log.Print(L"PrGetChannel : error : 0 == dwStatusChannelNo\n");
    return 1;
  }
  *channel = selected;
  // The session owns the handle, not the selector: open it through the base.
  const int handle = base_.KXOpenChannel(NameKind(), name, selected);
  log.Print(L"PrGetChannel : StatusChannelHandle : %d\n", handle);
  // The caller's channel number is already filled in when the open fails, so callers have to go by
  // the return value.
  if (handle <= 0) {
    log.Print(L"PrGetChannel : error : 0 >= (int)dwStatusChannelHandle\n");
    return 1;
  }
  // Runs only once the new handle is open, so a failed attempt leaves the old channel in use. It
  // must precede the assignments below because it zeroes the same fields.
  CloseHandle();  // the channel this one replaces
  buffer_->channel = selected;
  buffer_->mode = selector.selection().mode;
  buffer_->handle = handle;
  return 0;
}

// Asks the device for its ID and compares the model in it with the identity's, ignoring ASCII
// case. No model in the reply counts as unknown, not as a different printer.
int MonitorSession::CheckModelId() {
  LogScope log(L"PrCheckModelID");
  if (!buffer_ || prn_info_ < 0 || !reference_ || !reference_->enabled()) return kModelUnknown;
  int result = 0;
  const std::string device_id = base_.KXGetDeviceID(NameKind(), Name(), &result);
  const std::string model = DeviceIdModel(device_id);
  if (model.empty()) return kModelUnknown;
  return EqualsIgnoreAsciiCase(Widen(model), ToU16(identity_.model)) ? kModelMatches : kModelDiffers;
}

int MonitorSession::GetTimerValue(uint32_t channel, int* network, SessionEnvironment& env) {
  LogScope log(L"PrGetTimerValue");
  if (!network || !buffer_ || prn_info_ < 0) return -1;
  uint16_t mode = buffer_->mode;
  bool selected = false;
  // A mode of 0 means GetChannel has stored none, so the caller's channel is selected just to
  // learn it. With channel 0 as well, the printer is treated as local.
  if (mode == 0 && channel != 0) {
    CKxApiChannel selector(base_, kxapi::kNameByPrinter, ToU16(identity_.printer));
    if (!selector.enabled() || selector.SelectChannel(channel, kxapi::kModeStatus) != 1) return -1;
    mode = selector.selection().mode;
    selected = true;
  }
  const bool net = (mode & kModeNetwork) != 0;
  *network = net ? 1 : 0;
  const std::wstring text = env.DriverTimerText(net);
  log.Print(L"Get Timer String(for Registry) : %ls\n", text.c_str());
  // A registry text that is present decides alone: if it is malformed the result is -1, and the
  // resource is not tried.
  if (!text.empty()) {
    const int period = ParseTimerPeriod(text);
    log.Print(L"Return, Timer Value(for Registry) : %d\n", period);
    return period;
  }
  const std::optional<std::wstring> resource = env.ResourceTimerText();
  if (!resource) return -1;
  // The factor applies only when the selection above found the network mode: a resource text of
  // "10" then gives 30, but 10 when the mode came from the buffer.
  const int period = ParseTimerPeriod(*resource, selected && net ? kNetworkTimerFactor : 1);
  log.Print(L"Return, Timer Value(for Resource) : %d\n", period);
  return period;
}

NotifyDecision MonitorSession::Notify(int32_t number, SessionEnvironment& env) {
  return DecideNotification(env.ReadNotifySwitches(number));
}

// Polls once and fills the outputs. They are zeroed before the first check that can fail, so an
// early return leaves no stale flags with the caller.
int MonitorSession::GetStatus(int enable_status_error, const StatusOutputs& out, SessionEnvironment& env) {
  LogScope log(L"PrGetStatus");
  if (!out.complete()) {
    out.Zero();
    log.Print(L"PrGetStatus : error : NULL output\n");
    return kStatusError;
  }
  out.Zero();
  if (!buffer_) {
    log.Print(L"PrGetStatus : error : NULL == pMonitorBuffer\n");
    return kStatusError;
  }
  if (prn_info_ < 0) {
    log.Print(L"PrGetStatus : error : 0 > pBaseInfo->IsEnablePrnInfo()\n");
    return kStatusError;
  }
  if (!reference_ || !reference_->enabled()) {
    log.Print(L"PrGetStatus : error : kxapi is disable\n");
    return kStatusError;
  }
  log.Print(L"dwChan : 0x%x, hChan : %d, lpszPrnName : %ls, lpszPrnPath : %ls, lpszPrnID : %ls\n", buffer_->channel,
            buffer_->handle, identity_.printer.c_str(), identity_.port.c_str(), identity_.model.c_str());
  // Without an open channel the poll still yields a status to show, built from the port and
  // offline state.
  if (buffer_->channel == 0 || buffer_->handle == 0) return ErrorPath(kPollFailed, enable_status_error, out, env);

  int size = 0;
  // The null buffer makes this a size query, so kBufferTooSmall is an expected answer here and not
  // a failure.
  const int first = reference_->KXGetStatus(buffer_->handle, nullptr, &size);
  log.Print(L"PrGetStatus : KXGetStatus(1st) : %d\n", first);
  if (first == 0) return ErrorPath(kPollNothing, enable_status_error, out, env);
  if (first == kxapi::kStatusNotAvailable) return ErrorPath(kPollNoStatus, enable_status_error, out, env);
  if (first < 0 && first != kxapi::kBufferTooSmall) return ErrorPath(kPollFailed, enable_status_error, out, env);
  // The size comes from the library, so it is bounded before it is used for the allocation and the
  // second call.
  if (size <= 0 || size > kMaxLibraryBuffer) return ErrorPath(kPollFailed, enable_status_error, out, env);
  std::vector<uint8_t> reply(static_cast<size_t>(size) + 1, 0);
  int read = size;
  const int second = reference_->KXGetStatus(buffer_->handle, reply.data(), &read);
  log.Print(L"PrGetStatus : KXGetStatus(2nd) : %d\n", second);
  if (second == 0) return ErrorPath(kPollNothing, enable_status_error, out, env);
  if (second == kxapi::kStatusNotAvailable) return ErrorPath(kPollNoStatus, enable_status_error, out, env);
  if (second < 0) return ErrorPath(kPollFailed, enable_status_error, out, env);
  // The library answers the bytes it copied; never believe more than the buffer.
  const int length = std::min(second, size);

  const std::unique_ptr<CPrinterStatus> status =
      env.CreateStatusObject(buffer_->channel, reply.data(), length, 0);
  if (!status) {
    log.Print(L"ERROR!! : NULL == pStatus\n");
    return ErrorPath(kPollFailed, enable_status_error, out, env);
  }
  const int32_t real = status->GetRealStatusNo();
  // A reply that decodes to a communication error is handled like a failed poll, before anything
  // is stored for other processes.
  if (real == kRealCommQuiet || real == kRealCommReported) {
    log.Print(L"PrGetStatus : ERROR!! : CStatusInfo::COMMUNICATION_ERROR\n");
    return ErrorPath(kPollFailed, enable_status_error, out, env);
  }
  // Other processes take the reply from the registry; "ComStatus" announces
  // it only once it is really there.
  if (env.StoreStatus(std::span<const uint8_t>(reply.data(), static_cast<size_t>(length)), buffer_->channel)) {
    env.WriteComStatus(kSessionComNewStatus);
    log.Print(L"PrGetStatus : Status info to set Registry\n");
  }
  *out.real_no = real;
  *out.simple_no = status->GetSimpleStatusNo();
  *out.printing = status->HasRecord() ? (status->Record().Status == 3 ? 2 : 1) : 0;
  // While the same busy printing status repeats, the numbers are delivered but popup and sound
  // stay 0, so the user is not notified at each poll. ErrorPath leaves last_real_ alone, so a
  // failed poll in between does not restart the notification.
  if (*out.printing == 1 && *out.simple_no == kSimpleBusyPrinting && real == last_real_) return kStatusDelivered;
  last_real_ = real;
  const NotifyDecision decision = Notify(status->GetNotifyNo(), env);
  *out.popup = decision.popup;
  *out.sound = decision.sound;
  log.Print(L"PrGetStatus() : Success\n");
  log.Print(
      L"iEnableGetStatusErr : %d, pbPopup : %d, pbSoundPlay : %d, bPrinting : %d, pnRealStatusNo : %d, "
      L"pnSimpleStatusNo : %d\n",
      enable_status_error, *out.popup, *out.sound, *out.printing, *out.real_no, *out.simple_no);
  return kStatusDelivered;
}

// Expects buffer_ to exist. A failed poll becomes a substitute number, chosen by whether a channel
// is open, whether the printer is offline and whether errors are to be reported.
int MonitorSession::ErrorPath(int code, int enable_status_error, const StatusOutputs& out, SessionEnvironment& env) {
  LogScope log;
  log.Print(L"PrGetStatus : error : %d\n", code);
  if (code == kPollNothing) return kStatusNothing;
  if (code == kPollNoStatus) return kStatusError;
  int32_t substitute = kRealCommQuiet;
  if (buffer_->channel != 0 && buffer_->handle != 0) {
    // Offline outranks enable_status_error, so an unreachable printer is shown as offline even
    // when error reporting is off.
    if (env.PrinterOffline()) {
      substitute = kRealPrinterOffline;
      env.WriteComStatus(kSessionComPrinterOffline);
    } else if (enable_status_error > 0) {
      substitute = kRealCommReported;
      env.WriteComStatus(kSessionComPollFailedReport);
    } else {
      substitute = kRealCommQuiet;
      env.WriteComStatus(kSessionComPollFailedQuiet);
    }
  } else if (env.ReadComStatus() == kSessionComPortBusy) {
    substitute = kRealPortBusy;
  } else if (env.PrinterOffline()) {
    substitute = kRealPrinterOffline;
    env.WriteComStatus(kSessionComPrinterOffline);
  } else {
    // ComStatus is left as it is here, unlike in the branches for an open channel.
    substitute = enable_status_error > 0 ? kRealCommReported : kRealCommQuiet;
  }
  // With no reply bytes, the substitute number is all the status object has to go on.
  const std::unique_ptr<CPrinterStatus> status = env.CreateStatusObject(buffer_->channel, nullptr, 0, substitute);
  if (!status) {
    log.Print(L"PrGetStatus() : Error : status object == NULL\n");
    return kStatusError;
  }
  *out.simple_no = status->GetSimpleStatusNo();
  // The notification is looked up by the simple number, where a good poll uses GetNotifyNo.
  // real_no and printing keep their zeros.
  const NotifyDecision decision = Notify(*out.simple_no, env);
  *out.popup = decision.popup;
  *out.sound = decision.sound;
  log.Print(L"PrGetStatus() : Error\n");
  log.Print(
      L"iEnableGetStatusErr : %d, pbPopup : %d, pbSoundPlay : %d, bPrinting : %d, pnRealStatusNo : %d, "
      L"pnSimpleStatusNo : %d\n",
      enable_status_error, *out.popup, *out.sound, *out.printing, *out.real_no, *out.simple_no);
  return kStatusDelivered;
}

// A second call finds no buffer and returns kEndNothing. The channel is closed first because
// CloseHandle needs both buffer_ and reference_.
int MonitorSession::End() {
  if (!buffer_) return kEndNothing;
  CloseHandle();
  buffer_.reset();
  reference_.reset();  // after the channel is closed: the library may unload now
  return kEndOk;
}

}  // namespace vrx
