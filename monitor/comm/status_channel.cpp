/*
 * Reads printer status on a worker thread and posts each outcome to a sink. CKxStatChannel waits,
 * opens a channel if none is open, reads one reply and ends; CDetailKxStatus repeats a poll that
 * first looks whether a job prints, then either takes the driver's hand-off or checks the model
 * and reads the printer. Both pass through OpenStatusChannel and PostIfRunning, and the latter
 * drops results once the worker has been stopped. Sink and names are plain members, so they are
 * set only while no thread runs.
 */
#include "monitor/comm/status_channel.h"

#include <algorithm>

#include "common/log/scope_log.h"
#include "common/text/text.h"
#include "common/window_messages.h"

namespace vrx {

namespace {

// "ComStatus" values of the hand-shake with the driver's process.
constexpr uint32_t kComPollFailedQuiet = 0;
constexpr uint32_t kComNewStatus = 1;
// Poll writes this back after seeing kComNewStatus; it maps to 0, so the same status is not
// announced twice.
constexpr uint32_t kComStatusTaken = 2;
constexpr uint32_t kComPortBusy = 3;
constexpr uint32_t kComPollFailedReport = 4;
constexpr uint32_t kComPrinterOffline = 5;

// Order is preference: OpenStatusChannel keeps the first channel that SelectChannel accepts.
constexpr uint32_t kStatChannels[] = {kxapi::kChannelNetwork, kxapi::kChannelStatus, kxapi::kChannelStatus2};

}  // namespace

// Poll acts on the sign: 1 leads to a read, 0 posts nothing, and a negative value goes out as
// WM_RESULT_KXDEVICEID. A busy port, 3, thus reaches the window as -2.
int ComStatusResult(uint32_t com_status) {
  switch (com_status) {
    case kComNewStatus: return 1;
    case kComPollFailedQuiet: return -1;
    case kComPortBusy: return -2;
    case kComPollFailedReport: return -3;
    case kComPrinterOffline: return -4;
    default: return 0;  // 2: nothing new
  }
}

std::u16string PrintingIndicatorName(std::u16string_view suffix) {
  std::u16string name = u"VXTMON_";
  name += suffix;
  // A backslash in a kernel object name marks a namespace, so a share name could not serve as it
  // is: \\srv\lp becomes VXTMON_//srv/lp.
  return KernelObjectName(name);
}

// ---- CKxStatChannel ---------------------------------------------------------

CKxStatChannel::CKxStatChannel(CKxApiBase& base, int name_kind, std::u16string_view name)
    : CKxApiChannel(base, name_kind, name, 0, 0x0003) {}

// Derived members are already gone here, so a class whose ThreadMain uses its own members must
// stop the worker in its own destructor first. The call is qualified because virtual dispatch no
// longer reaches an override.
CKxStatChannel::~CKxStatChannel() { CKxStatChannel::EndStatusThread(true); }

void CKxStatChannel::SetTimings(std::chrono::milliseconds initial_wait, std::chrono::milliseconds pass) {
  initial_wait_ms_.store(initial_wait.count());
  pass_ms_.store(pass.count());
}

bool CKxStatChannel::StartStatusThread(MessageSink& sink, Callback caller_callback, void* caller_user) {
  LogScope log(L"CKxStatChannel::StartStatusThread");
  if (worker_.running()) {
    log.Print(L"Error : the status thread already runs\n");
    return false;
  }
  worker_.Stop(true);  // a thread ended earlier without waiting
  // Written between the joining Stop and Start: no old thread can still read these members, and
  // the new one sees them complete.
  sink_ = &sink;
  callback_ = caller_callback;
  user_ = caller_user;
  return worker_.Start(L"KxStatusThreadMain", [this](Worker&) { ThreadMain(); });
}

void CKxStatChannel::EndStatusThread(bool wait) {
  LogScope log;
  log.Print(L"Enter CKxStatChannel::EndStatusThread\n");
  // Without waiting, the thread may still be inside a library call on the channel, so the channel
  // stays open until a later waiting call or the destructor.
  worker_.Stop(wait);
  // The thread is gone: the channel it opened is closed here, not left to
  // the destructor, so a stopped window holds no channel.
  if (wait) CloseChannel();
  log.Print(L"Exit CKxStatChannel::EndStatusThread\n");
}

bool CKxStatChannel::PostIfRunning(uint32_t message, int result) {
  // A read that outlasts EndStatusThread(false) ends here with its result dropped.
  if (!Active() || !sink_) return false;
  return sink_->Post(message, result, 0);
}

std::vector<uint8_t> CKxStatChannel::reply() const {
  // Returns a copy, since the worker may replace the reply at any moment. CDetailKxStatus stores
  // its replies through the environment instead, so there this stays empty.
  const std::lock_guard lock(reply_mutex_);
  return reply_;
}

uint32_t CKxStatChannel::EnumChannel(int index) const {
  // 0 is the end mark for OpenStatusChannel's loop, so no listed channel may have that value.
  if (index < 0 || index >= static_cast<int>(std::size(kStatChannels))) return 0;
  return kStatChannels[index];
}

int CKxStatChannel::OpenStatusChannel() {
  LogScope log(L"CKxStatChannel::OpenStatusChannel");
  uint32_t chosen = 0;
  for (int index = 0;; ++index) {
    const uint32_t channel = EnumChannel(index);
    if (channel == 0) break;
    // A result of 0 moves on to the next channel, 1 ends the search with a choice, and a negative
    // one ends it without.
    const int selected = SelectChannel(channel, kxapi::kModeStatus);
    if (selected == 1) {
      chosen = channel;
      break;
    }
    if (selected < 0) break;  // no channel list: no channel at all
  }
  log.Print(L"SelChannelNo. = %#x\n", chosen);
  if (chosen == 0) return -1;
  // Recorded before OpenChannel, so other threads see the choice even when opening then fails and
  // the result is 0.
  selected_channel_.store(chosen);
  selected_remote_.store(ConnectionOf(selection()) != ConnectionKind::kLocal);
  return OpenChannel() > 0 ? 1 : 0;
}

TwoCallOutcome CKxStatChannel::ReadStatus(std::vector<uint8_t>& bytes) {
  LogScope log;
  const int channel = handle();
  // The callback runs first without a buffer to learn the size, then with one to fetch the bytes;
  // a null buffer tells the two apart.
  TwoCallOutcome fetched = KxTwoCallBytes(
      [&](uint8_t* buffer, int* size) {
        const int result = KXGetStatus(channel, buffer, size);
        log.Print(buffer ? L"KXGetStatus(2nd) : %d\n" : L"KXGetStatus(1st) : %d\n", result);
        return result;
      },
      bytes);
  // With 64 bytes announced, a result of 40 keeps 40 and a result of 70 keeps 64. For other
  // outcomes the buffer is not trimmed, so callers check stage and result before using it.
  if (fetched.stage == TwoCallOutcome::Stage::kSecondCall && fetched.result > 0) {
    // The reply is what the library says it wrote, never beyond what it
    // announced (the buffer's last byte stays the terminating zero).
    bytes.resize(static_cast<size_t>(std::min(fetched.result, fetched.size)));
  }
  return fetched;
}

int CKxStatChannel::GetPrinterStatus() {
  LogScope log(L"CKxStatChannel::GetPrinterStatus");
  if (handle() <= 0) return -1;
  // Read into a local buffer: the lock is held only for the final move, not during the library
  // calls, and a failed read leaves the previous reply in place.
  std::vector<uint8_t> bytes;
  const TwoCallOutcome fetched = ReadStatus(bytes);
  switch (fetched.stage) {
    case TwoCallOutcome::Stage::kFirstCall:
      // No size asked for: no reply, or the library's error as it is.
      return fetched.result < 0 ? fetched.result : 0;
    case TwoCallOutcome::Stage::kBadSize:
      // A size of 0 announces no reply; any other unbelievable size is an error.
      return fetched.size == 0 ? 0 : -1;
    case TwoCallOutcome::Stage::kNoBuffer:
      return -2;
    case TwoCallOutcome::Stage::kSecondCall:
      break;
  }
  if (fetched.result <= 0) return fetched.result;
  const std::lock_guard lock(reply_mutex_);
  reply_ = std::move(bytes);
  return 1;
}

// One shot: posts at most one message, either the failed opening or the read's result.
void CKxStatChannel::ThreadMain() {
  LogScope log(L"CKxStatChannel::KxStatusThreadMain");
  // A false return means the wait was cut short by a stop, so nothing is opened or posted.
  if (!worker_.SleepFor(std::chrono::milliseconds(initial_wait_ms_.load()))) return;
  // A channel left open by an earlier run is used again.
  if (handle() <= 0) {
    const int opened = OpenStatusChannel();
    // Both 0, selected but not opened, and -1, no channel, are posted as they are, and no read
    // follows.
    if (opened <= 0) {
      (void)PostIfRunning(WM_RESULT_KXSTCHANNEL, opened);
      return;
    }
  }
  const int result = GetPrinterStatus();
  (void)PostIfRunning(WM_RESULT_KXSTATUS, result);
  log.Print(L"CKxStatChannel::Status loop end\n");
}

// ---- CDetailKxStatus --------------------------------------------------------

CDetailKxStatus::CDetailKxStatus(CKxApiBase& base, std::u16string_view printer, std::u16string_view port,
                                 StatusPollEnvironment& environment)
    : CKxStatChannel(base, printer.empty() ? kxapi::kNameByPort : kxapi::kNameByPrinter,
                     printer.empty() ? port : printer),
      environment_(environment),
      printer_(printer),
      port_(port) {}

CDetailKxStatus::~CDetailKxStatus() {
  // The thread uses this object's members: it ends before they go.
  StopWorker();
}

bool CDetailKxStatus::Initialize(std::u16string_view model_id, std::u16string_view suffix) {
  LogScope log(L"CDetailKxStatus::Initialize");
  // The thread reads these strings without a lock, so they may change only while it is not
  // running.
  if (running()) return false;
  model_id_ = model_id;
  indicator_ = PrintingIndicatorName(suffix);
  named_indicator_ = !suffix.empty();
  log.Print(L"MonitorMapFile = %ls\n", FromU16(indicator_).c_str());
  return true;
}

void CDetailKxStatus::SetPeriods(int local_seconds, int network_seconds) {
  // A value of 0 or less keeps the current period: SetPeriods(0, 60) changes only the network one.
  if (local_seconds > 0) local_period_.store(local_seconds);
  if (network_seconds > 0) network_period_.store(network_seconds);
}

int CDetailKxStatus::NameKind() const { return printer_.empty() ? kxapi::kNameByPort : kxapi::kNameByPrinter; }
const std::u16string& CDetailKxStatus::Name() const { return printer_.empty() ? port_ : printer_; }

uint32_t CDetailKxStatus::EnumChannel(int index) const { return EnumStatusChannel(index); }

int CDetailKxStatus::CheckModelIDFromKXAPI() {
  LogScope log(L"CDetailKxStatus::CheckModelIDFromKXAPI");
  // A failed check may rest on a kept device ID: ask the printer again.
  if (model_failed_) base().Refresh();
  const std::string device_id = base().KXGetDeviceID(NameKind(), Name());
  const std::string model = DeviceIdModel(device_id);
  int result = -1;
  if (!model.empty()) {
    // The device ID is in bytes, so the wanted model is converted to the ANSI code page before
    // comparing. A failed conversion counts as another model, -2; ASCII case is ignored.
    const auto wanted = base().platform().ToAnsi(model_id_);
    result = wanted && EqualsIgnoreAsciiCase(*wanted, model) ? 1 : -2;
  }
  // Both -1 and -2 set the flag, so the next check refreshes the ID first.
  model_failed_ = result != 1;
  const std::wstring shown(model.begin(), model.end());  // for the log only
  log.Print(L"ModelID = %ls, result : %d\n", shown.c_str(), result);
  return result;
}

int CDetailKxStatus::GetPrinterStatus() {
  LogScope log(L"CDetailKxStatus::GetPrinterStatus");
  // While a job prints the library is not called for status; the bytes are already in the
  // registry, and only their presence is checked.
  if (printing_) {
    log.Print(L"from Registry\n");
    return environment_.HasStoredStatus(printer_, port_) ? 1 : -1;
  }
  log.Print(L"from KXGetStatus\n");
  if (handle() <= 0) return -1;
  std::vector<uint8_t> bytes;
  const TwoCallOutcome fetched = ReadStatus(bytes);
  switch (fetched.stage) {
    case TwoCallOutcome::Stage::kFirstCall:
      // Tested before the general error case, which would turn it into -1 and hide that the status
      // is merely unavailable now.
      if (fetched.result == kxapi::kStatusNotAvailable) return -2;
      return fetched.result < 0 ? -1 : 0;
    case TwoCallOutcome::Stage::kBadSize:
      return fetched.size == 0 ? 0 : -1;
    case TwoCallOutcome::Stage::kNoBuffer:
      return -2;
    case TwoCallOutcome::Stage::kSecondCall:
      break;
  }
  if (fetched.result == 0) return 0;
  if (fetched.result < 0) return -1;
  // The reply is stored before 1 is returned, because the window reads it from there once the
  // message arrives.
  switch (environment_.WriteStoredStatus(printer_, port_, bytes, selected() ? selection().channel : 0)) {
    case StoredStatusWrite::kOk:
      return 1;
    case StoredStatusWrite::kNoLayerKey:
      return 0;  // nowhere to keep it: as if there were no reply
    case StoredStatusWrite::kFailed:
      break;
  }
  // The window reads "Status" after a 1: with the write failed it would
  // take the old bytes for new ones.
  log.Print(L"Error : Status not stored\n");
  return -1;
}

int CDetailKxStatus::RunPass(MessageSink& sink) {
  if (running()) return 0;
  // Makes Active() true without a thread; otherwise Poll would stop at its check and return 0, and
  // PostIfRunning would post nothing.
  stepping_ = true;
  SetSink(sink);
  const int next = Poll();
  // Counted after Poll, so whoever sees the new count knows that poll's message has already been
  // handed to the sink.
  polls_.fetch_add(1);
  stepping_ = false;
  return next;
}

int CDetailKxStatus::Poll() {
  LogScope log;
  log.Print(L"Status loop head\n");
  const bool printing = named_indicator_ && environment_.IsPrinting(indicator_);
  // Stored before anything else because GetPrinterStatus, called later in this same poll, picks
  // its source from it.
  printing_.store(printing);
  log.Print(L"Printing = %ls\n", printing ? L"TRUE" : L"FALSE");

  // Stays 1 when nothing prints and the model was checked before, which leads straight to a read.
  int result = 1;
  if (printing) {
    const uint32_t com_status = environment_.ReadComStatus(printer_, port_);
    result = ComStatusResult(com_status);
    if (com_status == kComNewStatus) {
      // Acknowledged first, so the next poll finds 2 and stays silent until a new status is
      // announced. The hand-off also stands in for the model check, which is then skipped after
      // the job ends.
      environment_.WriteComStatus(printer_, port_, kComStatusTaken);
      model_checked_ = true;
    }
  } else if (!model_checked_) {
    result = CheckModelIDFromKXAPI();
    if (result == 1) model_checked_ = true;
  }
  // The device ID query may have outlasted a stop; no channel is opened after one.
  if (!Active()) return 0;

  if (result < 0) {
    log.Print(L"Error deviceID process\n");
    (void)PostIfRunning(WM_RESULT_KXDEVICEID, result);
  } else {
    int opened = 1;
    if (handle() <= 0) opened = OpenStatusChannel();
    if (handle() > 0) {
      log.Print(L"Before PostMessage(WM_RESULT_KXSTATUS), iResult = %d\n", result);
      // A result of 0 comes only from the hand-off with nothing new; the channel is kept open but
      // no message is sent.
      if (result == 1) {
        result = GetPrinterStatus();
        (void)PostIfRunning(WM_RESULT_KXSTATUS, result);
      }
      log.Print(L"After PostMessage(WM_RESULT_KXSTATUS), iResult = %d\n", result);
    } else {
      if (opened == -1) {
        log.Print(L"Error:GetChannel(), Result : %d\n", opened);
        result = -1;
      }
      log.Print(L"Error status channel process\n");
      (void)PostIfRunning(WM_RESULT_KXSTCHANNEL, result);
    }
  }

  // While printing, the hand-off is looked at on every pass. Otherwise an open channel in shared
  // mode waits the network period, by default 30, and everything else, a closed channel included,
  // the local one, by default 5.
  if (printing_) return 1;
  if (handle() > 0 && (selection().mode & kxapi::kModeShared)) return network_period_.load();
  return local_period_.load();
}

void CDetailKxStatus::ThreadMain() {
  LogScope log(L"CDetailKxStatus::KxStatusThreadMain");
  if (worker_.SleepFor(std::chrono::milliseconds(initial_wait_ms_.load()))) {
    log.Print(L"Status loop start\n");
    int period = 0;
    int counted = 0;
    while (worker_.running()) {
      // Period starts at 0, so the first poll follows the initial wait directly. After a poll
      // returning 5, five passes of 1000 ms go by before the next, plus the time the poll itself
      // took.
      if (counted >= period) {
        period = Poll();
        polls_.fetch_add(1);
        counted = 0;
      }
      // Waiting pass by pass lets a changed pass length take effect at the next pass.
      if (!worker_.SleepFor(std::chrono::milliseconds(pass_ms_.load()))) break;
      ++counted;
    }
  }
  log.Print(L"Exit CDetailKxStatus::KxStatusThreadMain\n");
}

}  // namespace vrx
