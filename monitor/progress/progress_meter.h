// CProgressMeter: follows the jobs the status window was told about through
// the progress interface on a worker thread of its own, copies each job's
// progress into the record the window shows, forwards the window's commands
// to the job and turns the interface's wait flags into wait reasons.
//
// Everything here is portable: the interface, the spooler and the window sit
// behind small interfaces (ProgressInterface, SpoolerJobs, MessageSink).
// - The lock guards the meter's state only; it is never held across a call
//   into the interface, the spooler or the sink, nor across a wait.
// - The window is only ever posted to: it may be waiting for this thread.
// - The stop flag belongs to this meter: destroying one meter leaves the
//   others running.
// - A job added while the thread is on its way out is still followed: the
//   thread looks at the list once more, under the lock, before it ends.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/thread/message_sink.h"
#include "common/thread/worker.h"
#include "common/window_messages.h"
#include "monitor/progress/meter_rules.h"
#include "monitor/progress/progress_interface.h"
#include "monitor/progress/progress_link.h"
#include "monitor/progress/progress_record.h"

namespace vrx::progress {

// The spooler's answer about one job (GetJob level 1, size only).
enum class SpoolerJobAnswer { kThere, kGone, kCannotAsk };

class SpoolerJobs {
 public:
  virtual ~SpoolerJobs() = default;
  [[nodiscard]] virtual SpoolerJobAnswer AskJob(std::u16string_view printer, std::uint32_t job) = 0;
};

struct MeterSettings {
  std::u16string printer;
  std::u16string port;
  std::u16string module_name;  // empty: the default module at level 1
  int level = kDefaultModuleLevel;
  std::u16string service_name;  // the driver's; empty: the default service
  bool enable_progress = false;  // debug switch: the list is not checked against the spooler
};

// The pauses of the meter loop; tests shorten them.
struct MeterDelays {
  std::chrono::milliseconds round{1000};
  std::chrono::milliseconds retry{10};
};

struct MeterJob {
  std::uint32_t window_job = 0;
  std::uint32_t option = 0;
  friend bool operator==(const MeterJob&, const MeterJob&) = default;
};

inline constexpr std::size_t kInkSetBytes = 64;

class ProgressMeter {
 public:
  using LinkFactory = std::function<std::unique_ptr<ProgressInterface>()>;

  ProgressMeter(LinkFactory link_factory, SpoolerJobs& spooler, MeterDelays delays = {});
  ~ProgressMeter();  // Destroy()
  ProgressMeter(const ProgressMeter&) = delete;
  ProgressMeter& operator=(const ProgressMeter&) = delete;

  // 0 when already initialised, 1 otherwise.
  [[nodiscard]] int Initialize(MeterSettings settings);
  // The window to notify; null for none (then every wait flag is cleared
  // automatically unless a mask is set). Shared, so that a post under way on
  // the thread outlives a change of window.
  void SetSink(std::shared_ptr<MessageSink> sink);
  void SetAutoClearMask(std::uint32_t mask);

  // False when the job is already listed. Starts the thread when the list
  // was empty and no thread follows jobs.
  [[nodiscard]] bool AddPMJob(std::uint32_t window_job, std::uint32_t option);
  [[nodiscard]] std::size_t JobCount() const;
  [[nodiscard]] std::optional<MeterJob> JobAt(std::size_t index) const;

  // Commands for the job (taken by the thread on its next pass); false when
  // refused (a pending delete stays, an ink-save choice outside 0-5).
  bool CancelJob(std::uint32_t window_job, std::uint32_t reason);
  bool PauseJob(std::uint32_t window_job);
  bool ResumeJob(std::uint32_t window_job);
  bool SendInkSaveCommand(std::uint32_t window_job, int choice);

  // The wait reason to handle next; 0 when none.
  [[nodiscard]] std::uint32_t GetWaitReason() const;
  // The window has handled |bits|.
  void ClearWaitReason(std::uint32_t bits);
  [[nodiscard]] std::array<std::uint8_t, kHostInfoBytes> GetJobHostInfo() const;
  [[nodiscard]] std::array<std::uint8_t, kInkSetBytes> GetInkSet() const;
  // The current record when it is valid.
  [[nodiscard]] bool GetRecord(ProgressRecord& out) const;
  [[nodiscard]] PendingCommand pending_command() const;

  // Stops this meter's thread and waits for it without limit.
  void Destroy();
  [[nodiscard]] bool thread_running() const;

 private:
  class Pass;
  void Main(Worker& worker);
  void RunOnce(Worker& worker);
  [[nodiscard]] bool IsJobRemaining();
  [[nodiscard]] bool CheckWaitReason(Worker& worker, Pass& pass, std::uint32_t window_job);
  void ProgressMeterProc(Worker& worker, Pass& pass, std::uint32_t window_job);
  void ReadFixedInformation(Pass& pass, JobStatusReading& reading);
  [[nodiscard]] bool ReadJobInformation(Pass& pass, JobStatusReading& reading);
  [[nodiscard]] int SendPendingCommand(Pass& pass, std::uint32_t window_job);
  [[nodiscard]] bool Stopping(const Worker& worker) const { return stop_.load() || !worker.running(); }
  void Post(std::uint32_t message, std::uint32_t window_job);

  LinkFactory link_factory_;
  SpoolerJobs& spooler_;
  MeterDelays delays_;
  std::atomic<bool> stop_{false};
  Worker worker_;

  mutable std::mutex mutex_;  // everything below
  bool initialized_ = false;
  MeterSettings settings_;
  std::shared_ptr<MessageSink> sink_;
  std::uint32_t auto_clear_mask_ = kAutoClearWithoutWindow;
  std::vector<MeterJob> jobs_;
  bool thread_alive_ = false;  // a thread follows the list (set by AddPMJob, cleared by the thread as it ends)
  bool jobs_remain_ = false;
  ProgressRecord record_;
  bool record_valid_ = false;
  PendingCommand pending_;
  std::uint32_t wait_reason_ = 0;
  std::array<std::uint8_t, kInkSetBytes> ink_set_{};
};

// CProgressInfo: the window's copy of the current job's record.
class ProgressInfo {
 public:
  void SetRecord(const ProgressRecord& record) {
    record_ = record;
    present_ = true;
  }
  void ClearRecord() {
    record_.Clear();
    present_ = false;
  }
  void EnableDisplay(bool enabled) { display_enabled_ = enabled; }
  // 1 and the record when one is present and the display is enabled or
  // |force| is set; otherwise 0 and a zero record.
  [[nodiscard]] int GetProgressData(ProgressRecord& out, bool force) const;

 private:
  ProgressRecord record_;
  bool present_ = false;
  bool display_enabled_ = true;
};

// Follows |window_job| with a meter of its own (every wait flag cleared
// automatically) and destroys the meter again. False when the meter cannot
// be initialised.
[[nodiscard]] bool WaitForPrintingCompletion(ProgressMeter& meter, MeterSettings settings, std::uint32_t window_job);

}  // namespace vrx::progress
