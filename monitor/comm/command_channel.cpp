/*
 * Sends short printer commands on a channel and turns the library's answers into a reply length
 * and bytes. A caller's request waits in a queue until the worker opens the first usable channel
 * of its table; each round then builds at most one request for that channel, sends it, reads the
 * reply, stores it and announces it to the sink. On the network channel the print server state
 * decides whether job resets and cartridge requests travel in the management or the plain form.
 * Two mutexes guard the request and reply queues separately, and neither is held during a send or
 * an announcement.
 */
#include "monitor/comm/command_channel.h"

#include <algorithm>
#include <utility>

#include "common/log/scope_log.h"
#include "common/window_messages.h"
#include "monitor/snmp/print_server.h"
#include "monitor/snmp/snmp_reader.h"

namespace vrx {
namespace {

// The size test comes first because std::equal walks the whole marker and would read past a
// shorter reply. The cast makes the comparison bytewise even where char is signed.
bool StartsWith(std::span<const uint8_t> bytes, std::string_view marker) {
  return bytes.size() >= marker.size() && std::equal(marker.begin(), marker.end(), bytes.begin(),
                                                     [](char m, uint8_t b) { return static_cast<uint8_t>(m) == b; });
}

// The packet's community must not reach the log: dump a masked copy.
void DumpCommand(LogScope& log, std::span<const uint8_t> bytes, bool network, const wchar_t* caption) {
  // Local commands carry no community, so they are dumped as they are.
  if (network) {
    const snmp::Bytes masked = snmp::MaskPacketCommunity(bytes);
    LogDump(log, masked.data(), static_cast<int>(masked.size()), caption);
  } else {
    LogDump(log, bytes.data(), static_cast<int>(bytes.size()), caption);
  }
}

}  // namespace

// Compares prefixes, so text after the marker is ignored: "pj:01:OK;" counts as paper discharge
// done. The match is exact, including case and the closing semicolon of the "rj" markers;
// "rj:BUSY" without it is kOther.
CommandReply ClassifyCommandReply(std::span<const uint8_t> reply) {
  if (StartsWith(reply, snmp::kReplyInkReturnDone)) return CommandReply::kInkReturnDone;
  if (StartsWith(reply, snmp::kReplyPaperDischargeDone)) return CommandReply::kPaperDischargeDone;
  if (StartsWith(reply, snmp::kReplyJobResetDone)) return CommandReply::kJobResetDone;
  if (StartsWith(reply, snmp::kReplyJobResetRefused)) return CommandReply::kJobResetRefused;
  if (StartsWith(reply, snmp::kReplyJobResetBusy)) return CommandReply::kJobResetBusy;
  return CommandReply::kOther;
}

// Only a managed interface that sent a reply is judged; other states end the retries at once, even
// if the bytes say busy. With "rj:BUSY;" and a managed interface, attempts 1 and 2 give kResend
// and attempt 3 gives kGiveUp.
ResetRetry DecideResetRetry(int print_server_state, int result, std::span<const uint8_t> reply, int attempts) {
  if (print_server_state != snmp::kPrintServerManaged || result <= 0) return ResetRetry::kDone;
  // Both the byte count and the buffer bound what is read. A result of 4 with "rj:BUSY;" leaves
  // "rj:B", which matches no marker and gives kIgnore.
  const size_t length = std::min(reply.size(), static_cast<size_t>(result));
  switch (ClassifyCommandReply(reply.first(length))) {
    case CommandReply::kJobResetDone:
      return ResetRetry::kDone;
    case CommandReply::kJobResetRefused:
    case CommandReply::kJobResetBusy:
      return attempts < kMaxResetAttempts ? ResetRetry::kResend : ResetRetry::kGiveUp;
    default:
      return ResetRetry::kIgnore;
  }
}

// The range is tested before the remainder, since % keeps the sign of a negative operand in C++.
// Request 6 gives 6 % 4 = 2 and so slot 3, the same as request 2.
std::optional<int> CartridgeInfoNumber(int request) {
  if (request < 0 || request > 7) return std::nullopt;
  return request % 4 + snmp::kCartridgeInfoFirst;
}

// --- CKxApiEx ---------------------------------------------------------------

CKxApiEx::CKxApiEx(CKxApiBase& base, int name_kind, std::u16string_view name)
    : CKxApiChannel(base, name_kind, name), name_kind_(name_kind), name_(name) {}

CKxApiEx::~CKxApiEx() = default;

// A send result of 0 or more goes on to the reply; GetPrinterReply is virtual, so on a network
// channel the same call also unwraps the SNMP packet.
int CKxApiEx::CommonKXSend(std::span<const uint8_t> bytes, std::vector<uint8_t>& reply) {
  LogScope log(L"CKxApiEx::CommonKXSend");
  reply.clear();
  // Reset before the handle check, so that a call on a closed channel cannot leave an earlier
  // success behind; GetPrinterStatus derives its sent flag from this field.
  last_send_result_ = kxapi::kChannelNotOpen;
  if (handle() <= 0) return kxapi::kChannelNotOpen;
  log.Print(L"KXSend : before\n");
  const int result = KXSend(handle(), bytes.data(), static_cast<int>(bytes.size()));
  last_send_result_ = result;
  log.Print(L"KXSend : after\n");
  log.Print(L"Result : %d\n", result);
  if (result < 0) return result;
  return GetPrinterReply(reply);
}

// Asks for the size first and for the bytes second. Missing data and unbelievable sizes both
// become 0, while other library errors come back as negative values, so callers can tell silence
// from failure.
int CKxApiEx::ReceiveReply(int timeout_ms, bool network, std::vector<uint8_t>& reply) {
  LogScope log(L"CKxApiEx::ReceiveReply");
  reply.clear();
  std::vector<uint8_t> buffer;
  int received = 0;
  const TwoCallOutcome outcome = KxTwoCall(
      [&](uint8_t* bytes, int* size) {
        // The timeout applies to each of the two calls, so a local reply may take up to twice 5000
        // ms.
        int result = KXReceive(handle(), bytes, size, timeout_ms);
        if (network) {
          log.Print(bytes ? L"KXReceive(2nd) : iResult = %d, iSize = %d\n" : L"KXReceive(1st) : iResult = %d, iSize = %d\n",
                    result, *size);
        } else {
          log.Print(L"iResult = %d, iSize = %d\n", result, *size);
        }
        // Taken only from the call with a buffer; the announced size of the first call is kept
        // apart in outcome.size and serves as the upper bound below.
        if (bytes) received = *size;
        // A first answer without an error goes on to the size check too, so a
        // size of 0 ends as "no reply" rather than an empty allocation.
        if (!bytes && result >= 0) result = kxapi::kBufferTooSmall;
        return result;
      },
      [&](size_t n) -> uint8_t* {
        // Refused before the second call: the library is told the announced size.
        if (n > static_cast<size_t>(kMaxCommandReply) + 1) return nullptr;
        // n is one more than the announced size, so an announcement of 65536 still passes with n =
        // 65537, and 65537 is refused.
        buffer.assign(n, 0);
        return buffer.data();
      });
  switch (outcome.stage) {
    case TwoCallOutcome::Stage::kFirstCall:
      return outcome.result == kxapi::kNoData ? 0 : outcome.result;
    case TwoCallOutcome::Stage::kBadSize:
    case TwoCallOutcome::Stage::kNoBuffer:
      log.Print(L"Error : reply size %d not believed\n", outcome.size);
      return 0;
    case TwoCallOutcome::Stage::kSecondCall:
      break;
  }
  if (outcome.result == kxapi::kNoData) return 0;
  if (outcome.result < 0) return outcome.result;
  // The count the library reports never reaches past the buffer it was given.
  const int length = std::clamp(received, 0, outcome.size);
  // On the paths that returned earlier the reply stays empty from the clear at the top, so no
  // bytes accompany an error.
  reply.assign(buffer.begin(), buffer.begin() + length);
  return length;
}

int CKxApiEx::GetPrinterReply(std::vector<uint8_t>& reply) {
  return ReceiveReply(kLocalReceiveTimeoutMs, false, reply);
}

int CKxApiEx::GetCsicReplacementReset(std::vector<uint8_t>& reply) {
  return CommonKXSend(snmp::kCommandReplacementReset, reply);
}

// --- CKxApiEx2 --------------------------------------------------------------

CKxApiEx2::CKxApiEx2(CKxApiBase& base, int name_kind, std::u16string_view name) : CKxApiEx(base, name_kind, name) {}

// The selection exists before the channel is opened, so the handle is checked as well.
bool CKxApiEx2::OnNetworkChannel() const { return handle() > 0 && selection().channel == kxapi::kChannelNetwork; }

void CKxApiEx2::set_community(std::string community) {
  LogScope log(L"CKxApiEx2::set_community");
  community_ = std::move(community);
  const std::string masked = snmp::MaskCommunity(community_);
  const std::wstring text(masked.begin(), masked.end());
  log.Print(L"SNMP community : %ls\n", text.c_str());
}

// The raw packet goes into a buffer of its own, and the caller's reply receives just the value
// read out of it. Receive errors and 0 pass through without any parsing.
int CKxApiEx2::GetPrinterReply(std::vector<uint8_t>& reply) {
  if (!OnNetworkChannel()) return CKxApiEx::GetPrinterReply(reply);
  LogScope log(L"CKxApiEx2::GetPrinterReply");
  std::vector<uint8_t> packet;
  const int received = ReceiveReply(kNetworkReceiveTimeoutMs, true, packet);
  reply.clear();
  if (received <= 0) return received;
  // This outcome feeds the log lines below; the returned length, the reply bytes and
  // last_packet_error_ come from the next call.
  const snmp::SnmpReplyOutcome outcome = snmp::ReadSnmpReply(packet);
  const int length = snmp::GetPrinterReplyFromPacket(packet, reply, last_packet_error_);
  switch (outcome.step) {
    case snmp::ReplyStep::kParseFailed:
      log.Print(L"Packet result error\n");
      break;
    case snmp::ReplyStep::kPacketError:
      log.Print(L"Packet error : error status = %d, error index = %d\n", outcome.error_status, outcome.error_index);
      break;
    default:
      log.Print(L"iObjectIDNum : %d\n", static_cast<int>(outcome.binding_count));
      if (outcome.binding_count == 1) {
        log.Print(L"< OBJECT ID >\n");
        log.Print(L"< VALUE >\n");
        log.Print(L"iObjectValueLen = %d\n", static_cast<int>(outcome.value_length));
      }
      break;
  }
  return length;
}

// Chooses the form by channel: a management packet on a managed network interface, the bare
// command on the status channel. Anything else, including a network interface that is plain or not
// yet checked, gets -1 and sends nothing.
int CKxApiEx2::GetCsicReplacementReset(std::vector<uint8_t>& reply) {
  reply.clear();
  if (handle() <= 0) return kxapi::kChannelNotOpen;
  if (OnNetworkChannel() && print_server_state() == snmp::kPrintServerManaged) {
    return GetCsicReplacementResetNetWork(reply);
  }
  if (selection().channel == kxapi::kChannelStatus) return CKxApiEx::GetCsicReplacementReset(reply);
  return -1;
}

int CKxApiEx2::GetCsicReplacementResetNetWork(std::vector<uint8_t>& reply) {
  LogScope log(L"CKxApiEx2::GetCsicReplacementResetNetWork");
  reply.clear();
  const auto packet = snmp::MakeCommandPacket(snmp::kCommandReplacementReset, community_);
  if (!packet) return -1;
  log.Print(L"packet length = %d\n", static_cast<int>(packet->size()));
  DumpCommand(log, *packet, true, L"packet:");
  return CommonKXSend(*packet, reply);
}

int CKxApiEx2::GetPrinterStatus(bool* sent) {
  LogScope log(L"CKxApiEx2::GetPrinterStatus");
  if (sent) *sent = false;
  const auto packet = snmp::MakeCommandPacket(snmp::kCommandStatus, community_);
  if (!packet) return -1;
  log.Print(L"packet length = %d\n", static_cast<int>(packet->size()));
  DumpCommand(log, *packet, true, L"packet:");
  std::vector<uint8_t> reply;
  const int result = CommonKXSend(*packet, reply);
  // CommonKXSend reads a reply only after a send that went through; its own
  // errors and the library's send errors both come back before that.
  if (sent) *sent = last_send_result_ >= 0;
  return result;
}

// Hands the device ID and a way to send "st" to snmp::CheckPrintServer, which may decide without
// sending. The answer goes into a local first, and print_server_state_ changes only once the
// request is known to have left.
int CKxApiEx2::CheckPrintServer() {
  LogScope log(L"CKxApiEx2::CheckPrintServer");
  if (!OnNetworkChannel()) return snmp::kPrintServerUnknown;
  const std::string device_id = base().KXGetDeviceID(name_kind_, name_);
  bool sent = false;
  int checked = print_server_state();
  const int result = snmp::CheckPrintServer(device_id, [&] { return GetPrinterStatus(&sent); }, checked);
  // A definite answer without a successful send would rest on a transport failure, so it is
  // reported as unknown and the stored state is kept.
  if (result != snmp::kPrintServerUnknown && !sent) {
    log.Print(L"Error : the status request could not be sent, Print Server Type stays %d\n", print_server_state());
    return snmp::kPrintServerUnknown;
  }
  if (result != snmp::kPrintServerUnknown) print_server_state_.store(checked);
  log.Print(L"result : Print Server Type = %d\n", result);
  return result;
}

// --- CKxCmdChnl -------------------------------------------------------------

CKxCmdChnl::CKxCmdChnl(CKxApiBase& base, int name_kind, std::u16string_view name) : CKxApiEx2(base, name_kind, name) {}

// The thread runs on this object's members, so it has to be joined before they are destroyed.
CKxCmdChnl::~CKxCmdChnl() { EndBlockingThread(true); }

// The sink, the table and the timing are read by the thread without a lock, so they are replaced
// only while no thread exists. Requests queued before the start are kept and sent once a channel
// opens.
bool CKxCmdChnl::StartBlockingThread(std::unique_ptr<MessageSink> sink, std::span<const uint32_t> channels,
                                     Timing timing) {
  LogScope log(L"CKxCmdChnl::StartBlockingThread");
  if (worker_.running()) {
    log.Print(L"Error : the thread is running\n");
    return false;
  }
  // A thread stopped without waiting may still be finishing its round; it
  // must be gone before its sink and table are replaced.
  worker_.Stop(true);
  sink_ = std::move(sink);
  channels_.clear();
  for (const uint32_t channel : channels) {
    if (channel == 0) break;
    channels_.push_back(channel);
  }
  timing_ = timing;
  return worker_.Start(L"CKxCmdChnl::KxBlockingThreadMain", [this](Worker& worker) { ThreadMain(worker, channels_); });
}

bool CKxCmdChnl::StartBlockingThread(CallbackSink::Callback callback, void* user, std::span<const uint32_t> channels) {
  return StartBlockingThread(std::make_unique<CallbackSink>(callback, user), channels, kCallbackTiming);
}

// The thread is told to stop before the queues are emptied. Without waiting, a round in progress
// may still add its reply afterwards. The channel itself stays open, so a later start reuses it.
void CKxCmdChnl::EndBlockingThread(bool wait) {
  LogScope log(L"CKxCmdChnl::EndBlockingThread");
  log.Print(L"Enter CKxCmdChnl::EndBlockingThread\n");
  worker_.Stop(wait);
  {
    const std::lock_guard lock(send_mutex_);
    requests_.clear();
  }
  {
    const std::lock_guard lock(reply_mutex_);
    replies_.clear();
  }
  log.Print(L"Exit CKxCmdChnl::EndBlockingThread\n");
}

// The bytes are copied, so the caller's buffer may go away after the call.
bool CKxCmdChnl::QueueRequest(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > snmp::kMaxPacketBytes) return false;
  Request request;
  request.bytes.assign(bytes.begin(), bytes.end());
  return Queue(std::move(request));
}

// The id is given out under the same lock as the insertion; it lets Pass recognise its own request
// after the queue was unlocked.
bool CKxCmdChnl::Queue(Request request) {
  const std::lock_guard lock(send_mutex_);
  request.id = next_request_id_++;
  requests_.push_back(std::move(request));
  return true;
}

// Returns a copy and leaves the reply queued, so a reader calls DropFirstReply once it is done
// with it.
std::optional<CKxCmdChnl::Reply> CKxCmdChnl::FirstReply() const {
  const std::lock_guard lock(reply_mutex_);
  if (replies_.empty()) return std::nullopt;
  return replies_.front();
}

void CKxCmdChnl::DropFirstReply() {
  const std::lock_guard lock(reply_mutex_);
  if (!replies_.empty()) replies_.pop_front();
}

size_t CKxCmdChnl::request_count() const {
  const std::lock_guard lock(send_mutex_);
  return requests_.size();
}

size_t CKxCmdChnl::reply_count() const {
  const std::lock_guard lock(reply_mutex_);
  return replies_.size();
}

// The local command built here is thrown away; what gets queued is the raw name table, because the
// final form depends on the channel at sending time.
bool CKxCmdChnl::ResetPrinterRJ(uint32_t job_id, uint8_t name_type, std::span<const uint8_t> name_table) {
  LogScope log(L"CKxCmdChnl::ResetPrinterRJ");
  log.Print(L"JobName table size = %d\n", static_cast<int>(name_table.size()));
  log.Print(L"JobNameType = %d\n", name_type);
  // Every form takes the same limits; the local one tells whether they hold.
  if (!snmp::BuildLocalRJcommand({job_id, name_type, name_table})) {
    log.Print(L"Error : rj command not built\n");
    return false;
  }
  Request request;
  request.kind = RequestKind::kJobReset;
  request.bytes.assign(name_table.begin(), name_table.end());
  request.job_id = job_id;
  request.name_type = name_type;
  return Queue(std::move(request));
}

bool CKxCmdChnl::RequestCartridgeInfo(int request) {
  const auto n = CartridgeInfoNumber(request);
  if (!n) return false;
  Request info;
  info.kind = RequestKind::kCartridgeInfo;
  info.cartridge = *n;
  return Queue(std::move(info));
}

// Runs on the worker just before the send. Raw requests go out unchanged even on the network
// channel, so whoever queues one supplies the form the channel needs. Cartridge requests are
// wrapped only for a managed interface.
std::optional<std::vector<uint8_t>> CKxCmdChnl::WireBytes(const Request& request) const {
  LogScope log(L"CKxCmdChnl::WireBytes");
  const bool managed = OnNetworkChannel() && print_server_state() == snmp::kPrintServerManaged;
  switch (request.kind) {
    case RequestKind::kRaw:
      return request.bytes;
    case RequestKind::kJobReset: {
      const snmp::JobReset reset{request.job_id, request.name_type, request.bytes};
      // An interface not known yet gets the plain form, which every interface takes.
      const auto command = !OnNetworkChannel() ? snmp::BuildLocalRJcommand(reset)
                           : managed           ? snmp::BuildNetWkRJcommandMibD4(reset, community_)
                                               : snmp::BuildNetWkRJcommand(reset, community_);
      if (command) log.Print(L"rj command length = %d\n", static_cast<int>(command->size()));
      return command;
    }
    case RequestKind::kCartridgeInfo: {
      const auto command = snmp::CartridgeInfoCommand(request.cartridge);
      if (!command) return std::nullopt;
      if (managed) return snmp::MakeCommandPacket(*command, community_);
      return std::vector<uint8_t>(command->begin(), command->end());
    }
  }
  return std::nullopt;
}

// SleepFor returning false ends the thread, during the initial delay as well as between rounds. A
// round that gave up early is counted too.
void CKxCmdChnl::ThreadMain(Worker& worker, std::span<const uint32_t> channels) {
  if (!worker.SleepFor(timing_.initial)) return;
  do {
    Pass(channels);
    passes_.fetch_add(1);
  } while (worker.SleepFor(timing_.pause));
}

// Takes the first channel of the table that can be selected with mode 0x0003. If that one does not
// open, the remaining entries are not tried; the next round starts again from the top.
bool CKxCmdChnl::OpenFromTable(std::span<const uint32_t> channels) {
  LogScope log(L"CKxCmdChnl::OpenFromTable");
  if (channels.empty()) {
    log.Print(L"Channel selected table NULL\n");
    return false;
  }
  for (const uint32_t channel : channels) {
    if (SelectChannel(channel, 0x0003) != 1) continue;
    if (OpenChannel() <= 0) return false;
    // Copies in atomics, so that other threads can read them without touching the channel's own
    // state.
    open_handle_.store(handle());
    open_channel_.store(channel);
    if (channel == kxapi::kChannelNetwork) (void)CheckPrintServer();
    return true;
  }
  log.Print(L"Channel select error\n");
  return false;
}

void CKxCmdChnl::Pass(std::span<const uint32_t> channels) {
  LogScope log(L"CKxCmdChnl::KxBlockingThreadMain");
  if (handle() <= 0 && !OpenFromTable(channels)) return;

  Request request;
  {
    const std::lock_guard lock(send_mutex_);
    if (requests_.empty()) return;
    // Copied rather than taken out, so it still counts as queued until it has been handled. The
    // lock ends here because the send and its receives can last for seconds.
    request = requests_.front();
  }
  // A check that failed on its transport is made again before each command
  // until it gives an answer.
  if (OnNetworkChannel() && print_server_state() == snmp::kPrintServerUnknown) (void)CheckPrintServer();

  log.Print(L"send request is found !!\n");
  auto bytes = WireBytes(request);
  if (bytes) {
    DumpCommand(log, *bytes, OnNetworkChannel(), L"send command data:");
    Reply reply;
    reply.result = CommonKXSend(*bytes, reply.reply);
    // Bytes belong to a positive result only, so a reader never finds data next to an error.
    if (reply.result <= 0) reply.reply.clear();
    // Moved last, after the dump and the send have used the bytes.
    reply.request = std::move(*bytes);
    DeliverReply(std::move(reply));
  } else {
    log.Print(L"Error : request not built, dropped\n");
  }

  const std::lock_guard lock(send_mutex_);
  // Only this request: the queue may have been emptied and refilled meanwhile.
  if (!requests_.empty() && requests_.front().id == request.id) requests_.pop_front();
}

// The result is saved first because the reply is moved into the queue before it is announced. When
// a full queue drops its oldest entry, the announcement of that entry is already out, so a
// receiver must be ready for FirstReply to return nothing.
void CKxCmdChnl::DeliverReply(Reply reply) {
  LogScope log(L"CKxCmdChnl::DeliverReply");
  const int result = reply.result;
  {
    const std::lock_guard lock(reply_mutex_);
    if (replies_.size() >= kMaxReplies) {
      log.Print(L"Error : reply queue full, the oldest reply is dropped\n");
      replies_.pop_front();
    }
    replies_.push_back(std::move(reply));
  }
  const int handle_now = handle() > 0 ? handle() : 0;
  // Posted with reply_mutex_ released, so a sink that calls straight back into FirstReply does not
  // deadlock.
  if (sink_ && sink_->Post(WM_KXCMD_REPLY, handle_now, result)) return;
  // Nobody was told about it, so nobody will take it: it would pair up with
  // the next announcement.
  log.Print(L"Error : reply not announced, dropped\n");
  const std::lock_guard lock(reply_mutex_);
  if (!replies_.empty()) replies_.pop_back();
}

}  // namespace vrx
