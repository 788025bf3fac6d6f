// Command channels: short remote commands (eject paper, ink carriage, job
// reset, cartridge information) sent on a channel of their own by a worker
// thread, with the printer's replies handed back through a MessageSink
// (message WM_KXCMD_REPLY: WPARAM the channel handle, LPARAM the result).
// On the network channel commands travel in SNMP packets (snmp_packet.h).
// Portable: runs against a fake library in the host tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/thread/message_sink.h"
#include "common/thread/worker.h"
#include "monitor/comm/kx_api.h"
#include "monitor/snmp/snmp_packet.h"

namespace vrx {

// --- What the status window makes of a reply --------------------------------

enum class CommandReply {
  kOther,
  kInkReturnDone,       // "pe:01:"
  kPaperDischargeDone,  // "pj:01:"
  kJobResetDone,        // "rj:OK;"
  kJobResetRefused,     // "rj:NA;"
  kJobResetBusy,        // "rj:BUSY;"
};
// By the reply's first bytes.
[[nodiscard]] CommandReply ClassifyCommandReply(std::span<const uint8_t> reply);

// The job reset is sent at most this often in a row while the printer
// answers "not now", with this pause before each resend.
inline constexpr int kMaxResetAttempts = 3;
inline constexpr std::chrono::milliseconds kResetRetryDelay{500};

enum class ResetRetry {
  kDone,    // finished (or nothing to wait for): the attempt count becomes 0
  kResend,  // refused or busy: send again after kResetRetryDelay
  kGiveUp,  // refused or busy, attempts used up: count left as it is
  kIgnore,  // some other reply: nothing changes
};
// |attempts| is the number of resets sent so far (the first send counts 1).
[[nodiscard]] ResetRetry DecideResetRetry(int print_server_state, int result, std::span<const uint8_t> reply,
                                          int attempts);

// "ii" request of the callers (0-3 and 4-7 both name the four slots) to the
// command's n (1-4); nullopt outside 0-7.
[[nodiscard]] std::optional<int> CartridgeInfoNumber(int request);

// --- Channels ---------------------------------------------------------------

inline constexpr int kLocalReceiveTimeoutMs = 5000;
inline constexpr int kNetworkReceiveTimeoutMs = 2000;
// Command replies are a few dozen bytes; a library announcing more is lying.
inline constexpr int kMaxCommandReply = 64 * 1024;

class CKxApiEx : public CKxApiChannel {
 public:
  CKxApiEx(CKxApiBase& base, int name_kind, std::u16string_view name);
  virtual ~CKxApiEx();  // the channel is closed by CKxApiChannel

  // Sends |bytes| and reads the reply: the reply length (|reply| filled), 0
  // for no reply, or an error (kChannelNotOpen, the library's result).
  [[nodiscard]] int CommonKXSend(std::span<const uint8_t> bytes, std::vector<uint8_t>& reply);
  // The local reply: two receives of 5000 ms; -10 is no reply (0).
  [[nodiscard]] virtual int GetPrinterReply(std::vector<uint8_t>& reply);
  // The cartridge replacement reset ("ex").
  [[nodiscard]] virtual int GetCsicReplacementReset(std::vector<uint8_t>& reply);

 protected:
  // The receive part of both reply forms: every size from the library is
  // checked, the buffer is size + 1 zeroed bytes and the count taken from the
  // second call never exceeds the buffer.
  [[nodiscard]] int ReceiveReply(int timeout_ms, bool network, std::vector<uint8_t>& reply);

  int name_kind_;
  std::u16string name_;
  int last_send_result_ = kxapi::kChannelNotOpen;  // KXSend's answer in the last CommonKXSend
};

class CKxApiEx2 : public CKxApiEx {
 public:
  CKxApiEx2(CKxApiBase& base, int name_kind, std::u16string_view name);

  // On channel 0x00000004 the reply is read out of a GetResponse (2000 ms
  // receives); elsewhere the local form.
  [[nodiscard]] int GetPrinterReply(std::vector<uint8_t>& reply) override;
  [[nodiscard]] int GetCsicReplacementReset(std::vector<uint8_t>& reply) override;
  [[nodiscard]] int GetCsicReplacementResetNetWork(std::vector<uint8_t>& reply);
  // "st" in a management packet: the reply length. |sent| tells whether
  // the packet left (false when it could not be built or KXSend failed).
  [[nodiscard]] int GetPrinterStatus(bool* sent = nullptr);
  // Which network interface the printer sits behind (channel 0x00000004
  // only). A failed send leaves the state as it was and answers -1, so a
  // transport error is never taken for a plain interface.
  [[nodiscard]] int CheckPrintServer();

  [[nodiscard]] int print_server_state() const { return print_server_state_.load(); }
  [[nodiscard]] int last_packet_error() const { return last_packet_error_; }
  // The SNMP community (a machine setting); never logged in the clear. Set
  // it before the command thread starts: the thread reads it unlocked.
  void set_community(std::string community);
  [[nodiscard]] const std::string& community() const { return community_; }
  // Whether the open channel is the network channel.
  [[nodiscard]] bool OnNetworkChannel() const;

 protected:
  std::atomic<int> print_server_state_{snmp::kPrintServerUnknown};
  int last_packet_error_ = 0;
  std::string community_{snmp::kDefaultCommunity};
};

class CKxCmdChnl : public CKxApiEx2 {
 public:
  struct Reply {
    std::vector<uint8_t> request;
    std::vector<uint8_t> reply;
    int result = 0;
  };
  struct Timing {
    std::chrono::milliseconds initial{500};
    std::chrono::milliseconds pause{1000};
  };
  static constexpr Timing kWindowTiming{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)};
  static constexpr Timing kCallbackTiming{std::chrono::milliseconds(500), std::chrono::milliseconds(500)};
  // Replies the window has not taken yet; the oldest goes first.
  static constexpr size_t kMaxReplies = 16;

  CKxCmdChnl(CKxApiBase& base, int name_kind, std::u16string_view name);
  ~CKxCmdChnl() override;  // ends the thread (waiting) before the channel closes

  // Starts the thread: channels to try in order (a 0 ends the list), where
  // replies go. Refused (false) while running. The window form lives in
  // command_channel_win.h.
  [[nodiscard]] bool StartBlockingThread(std::unique_ptr<MessageSink> sink, std::span<const uint32_t> channels,
                                         Timing timing);
  // The callback form: 500 ms between rounds.
  [[nodiscard]] bool StartBlockingThread(CallbackSink::Callback callback, void* user,
                                         std::span<const uint32_t> channels);
  // Stops the thread (waiting for it when asked) and empties both queues.
  void EndBlockingThread(bool wait);
  [[nodiscard]] bool running() const { return worker_.running(); }

  // Queues one request; false for an empty or oversized one.
  [[nodiscard]] bool QueueRequest(std::span<const uint8_t> bytes);
  [[nodiscard]] std::optional<Reply> FirstReply() const;
  void DropFirstReply();
  [[nodiscard]] size_t request_count() const;
  [[nodiscard]] size_t reply_count() const;

  // Queues the "rj" job reset, built when it is sent: on the network channel
  // the management form (print server state 1) or the plain form (0, and -1
  // while unknown); else the local form. False when it cannot be built (a
  // name table above 32 bytes).
  [[nodiscard]] bool ResetPrinterRJ(uint32_t job_id, uint8_t name_type, std::span<const uint8_t> name_table);
  // Queues cartridge information request |request| (0-7); when sent it is
  // wrapped in a management packet on the network channel with print server
  // state 1.
  [[nodiscard]] bool RequestCartridgeInfo(int request);

  // Rounds the thread has finished (a round opens the channel or gives up,
  // then sends at most one request): each is a point where a reply could
  // have been posted (tests wait for it rather than a time).
  [[nodiscard]] uint64_t passes() const { return passes_.load(); }

  // The channel the thread opened (0 until then); readable from any thread.
  [[nodiscard]] uint32_t open_channel() const { return open_channel_.load(); }
  [[nodiscard]] int open_handle() const { return open_handle_.load(); }

 private:
  // Job resets and cartridge information requests are built when they are
  // sent: their form depends on the channel and the print server state,
  // neither known before the thread opened the channel.
  enum class RequestKind { kRaw, kJobReset, kCartridgeInfo };
  struct Request {
    uint64_t id = 0;
    RequestKind kind = RequestKind::kRaw;
    std::vector<uint8_t> bytes;  // the command, or the job reset's name table
    uint32_t job_id = 0;
    uint8_t name_type = 0;
    int cartridge = 0;  // n of "ii"
  };
  [[nodiscard]] bool Queue(Request request);
  // The bytes that go out for |request| on the channel as it is now.
  [[nodiscard]] std::optional<std::vector<uint8_t>> WireBytes(const Request& request) const;
  void ThreadMain(Worker& worker, std::span<const uint32_t> channels);
  // One round; false when no channel could be selected.
  void Pass(std::span<const uint32_t> channels);
  [[nodiscard]] bool OpenFromTable(std::span<const uint32_t> channels);
  void DeliverReply(Reply reply);

  Worker worker_;
  std::unique_ptr<MessageSink> sink_;
  std::vector<uint32_t> channels_;
  Timing timing_;

  mutable std::mutex send_mutex_;
  std::deque<Request> requests_;
  uint64_t next_request_id_ = 1;

  mutable std::mutex reply_mutex_;
  std::deque<Reply> replies_;

  std::atomic<uint64_t> passes_{0};
  std::atomic<uint32_t> open_channel_{0};
  std::atomic<int> open_handle_{0};
};

}  // namespace vrx
