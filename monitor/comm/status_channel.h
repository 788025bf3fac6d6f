// Status read on a worker thread, so that no window waits for the printer.
// CKxStatChannel opens a status channel, reads one reply and posts the
// outcome; CDetailKxStatus is the status window's form, polling for the
// window's whole life: while a job prints it takes the status the driver's
// process left in the registry, otherwise it reads the printer itself and
// stores the reply there. Results leave as posted messages (1064, 1065,
// 1066); the running flag is checked before every post.
//
// Portable: the operating system's part (the printing indicator and the
// registry values) comes through StatusPollEnvironment, so the poll runs
// natively against a fake library and a fake environment.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/thread/message_sink.h"
#include "common/thread/worker.h"
#include "monitor/comm/kx_api.h"

namespace vrx {

// How a write of "Status" and "Channel" ended.
enum class StoredStatusWrite {
  kOk,
  kNoLayerKey,  // the printer has no layer key: nothing could be stored
  kFailed,      // the key could not be opened or a value not written
};

// The printer's state outside the library: the printing indicator the
// driver's process keeps while a job prints, and the layer key's values.
class StatusPollEnvironment {
 public:
  virtual ~StatusPollEnvironment() = default;
  // Whether the named mapping exists (opened and closed again at once).
  [[nodiscard]] virtual bool IsPrinting(std::u16string_view indicator) = 0;
  // "ComStatus": 1 when the layer key cannot be opened, 2 when missing.
  [[nodiscard]] virtual uint32_t ReadComStatus(std::u16string_view printer, std::u16string_view port) = 0;
  virtual void WriteComStatus(std::u16string_view printer, std::u16string_view port, uint32_t value) = 0;
  [[nodiscard]] virtual StoredStatusWrite WriteStoredStatus(std::u16string_view printer, std::u16string_view port,
                                                            std::span<const uint8_t> reply, uint32_t channel) = 0;
  // Whether a non-empty "Status" can be read.
  [[nodiscard]] virtual bool HasStoredStatus(std::u16string_view printer, std::u16string_view port) = 0;
};

class CKxStatChannel : public CKxApiChannel {
 public:
  using Callback = void (*)(void* user, int result);

  // Names the printer by |name_kind| and |name|; selects no channel yet.
  CKxStatChannel(CKxApiBase& base, int name_kind, std::u16string_view name);
  virtual ~CKxStatChannel();  // ends the thread, waiting for it

  // Refused while running. |sink| receives the results and must outlive the
  // thread; |caller_callback| and |caller_user| are kept for the caller, not called here.
  [[nodiscard]] virtual bool StartStatusThread(MessageSink& sink, Callback caller_callback = nullptr,
                                               void* caller_user = nullptr);
  // Clears the running flag; with |wait| joins the thread and closes the
  // channel it opened.
  virtual void EndStatusThread(bool wait);
  // 1 a reply is kept, 0 no reply, a negative library result, -1 without an
  // open channel, -2 when the reply's buffer cannot be had.
  [[nodiscard]] virtual int GetPrinterStatus();
  // The status channels this object tries, in order; 0 past the end.
  [[nodiscard]] virtual uint32_t EnumChannel(int index) const;

  // 1 opened, 0 a channel selected but not opened, -1 no channel.
  [[nodiscard]] int OpenStatusChannel();

  [[nodiscard]] bool running() const { return worker_.running(); }
  // The channel the thread selected (0 before) and whether it reaches the
  // printer remotely; readable from any thread.
  [[nodiscard]] uint32_t selected_channel() const { return selected_channel_.load(); }
  [[nodiscard]] bool selected_remote() const { return selected_remote_.load(); }
  // The last reply read by GetPrinterStatus (empty before the first).
  [[nodiscard]] std::vector<uint8_t> reply() const;
  [[nodiscard]] Callback callback() const { return callback_; }
  [[nodiscard]] void* user() const { return user_; }

  // The wait before the first read and the length of one pass of the poll
  // (500 ms and 1000 ms); shorter in tests.
  void SetTimings(std::chrono::milliseconds initial_wait, std::chrono::milliseconds pass);

 protected:
  virtual void ThreadMain();
  // The thread runs, or a caller steps the poll itself.
  [[nodiscard]] bool Active() const { return worker_.running() || stepping_; }
  // Posts while active; false when not active or the post failed.
  bool PostIfRunning(uint32_t message, int result);
  void SetSink(MessageSink& sink) { sink_ = &sink; }
  // The two-call read on the open channel into |bytes| (size + 1 zeroed
  // bytes); after a second call with a result above 0, |bytes| holds just
  // the reply (never more than the first call announced).
  [[nodiscard]] TwoCallOutcome ReadStatus(std::vector<uint8_t>& bytes);
  // Stops the worker; derived destructors call it before their members go.
  void StopWorker() { worker_.Stop(true); }

  Worker worker_;
  bool stepping_ = false;  // RunPass outside the thread
  std::atomic<std::chrono::milliseconds::rep> initial_wait_ms_{500};
  std::atomic<std::chrono::milliseconds::rep> pass_ms_{1000};

 private:
  MessageSink* sink_ = nullptr;
  Callback callback_ = nullptr;
  void* user_ = nullptr;
  mutable std::mutex reply_mutex_;
  std::vector<uint8_t> reply_;
  std::atomic<uint32_t> selected_channel_{0};
  std::atomic<bool> selected_remote_{false};
};

class CDetailKxStatus : public CKxStatChannel {
 public:
  // Named by printer, or by port when the printer name is empty.
  CDetailKxStatus(CKxApiBase& base, std::u16string_view printer, std::u16string_view port,
                  StatusPollEnvironment& environment);
  ~CDetailKxStatus() override;

  // Refused while the thread runs. Keeps the model ID and builds the
  // printing indicator's name: "VXTMON_" + |suffix| with '\' made '/'.
  [[nodiscard]] bool Initialize(std::u16string_view model_id, std::u16string_view suffix);
  // Seconds between polls when nothing prints (both above 0).
  void SetPeriods(int local_seconds, int network_seconds);

  // Printing: 1 when a stored status can be read, else -1. Not printing: 1
  // a reply was read and stored, 0 no reply (or no layer key to store it
  // in), -1 error or the store failed, -2 status not available now or no
  // buffer.
  [[nodiscard]] int GetPrinterStatus() override;
  [[nodiscard]] uint32_t EnumChannel(int index) const override;
  // 1 the device ID's model is the model ID, -1 it has none, -2 another.
  [[nodiscard]] int CheckModelIDFromKXAPI();

  // One poll outside the thread, posting to |sink| (for a caller that steps
  // the poll itself, and tests): returns the seconds until the next poll.
  // Does nothing (0) while the thread runs.
  [[nodiscard]] int RunPass(MessageSink& sink);

  [[nodiscard]] const std::u16string& indicator() const { return indicator_; }
  // Whether the window takes its status from the registry (a job prints).
  // The popup's start sets it before the thread runs.
  [[nodiscard]] bool printing() const { return printing_.load(); }
  void set_printing(bool printing) { printing_.store(printing); }
  // Polls finished so far, by the thread or RunPass: each is a point where a
  // message could have been posted (tests wait for it rather than a time).
  [[nodiscard]] int polls() const { return polls_.load(); }
  [[nodiscard]] bool model_checked() const { return model_checked_; }

 protected:
  void ThreadMain() override;

 private:
  // One poll: the printing check, the hand-off or the model check, at most
  // one message; returns the seconds until the next poll.
  [[nodiscard]] int Poll();
  [[nodiscard]] int NameKind() const;
  [[nodiscard]] const std::u16string& Name() const;

  StatusPollEnvironment& environment_;
  std::u16string printer_;
  std::u16string port_;
  std::u16string model_id_;
  std::u16string indicator_;
  bool named_indicator_ = false;  // a suffix was given: an empty one names no printer
  std::atomic<bool> printing_{false};
  bool model_checked_ = false;
  bool model_failed_ = false;  // the last model check failed: ask the printer again
  std::atomic<int> polls_{0};
  std::atomic<int> local_period_{5};
  std::atomic<int> network_period_{30};
};

// The status window's reading of "ComStatus" while a job prints: 1 a new
// status is stored, 0 nothing new, -1 the poll failed quietly, -2 port busy,
// -3 the poll failed and is to be reported, -4 the printer is offline.
[[nodiscard]] int ComStatusResult(uint32_t com_status);

// The printing indicator's name for |suffix|.
[[nodiscard]] std::u16string PrintingIndicatorName(std::u16string_view suffix);

}  // namespace vrx
