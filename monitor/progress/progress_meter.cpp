/*
 * Follows print jobs on one worker thread and reports their state to a window through posted
 * messages. AddPMJob lists a job and starts the worker if none is alive; Main then calls RunOnce,
 * which loads the link, opens a handle, matches the interface's current job to a listed one and
 * copies its state into a shared record. Commands travel the other way through a single pending
 * slot that the worker empties. The mutex guards this shared state and is not held during link
 * calls. Initialize must come before AddPMJob, because the worker copies the settings, and Destroy
 * ends the worker for good.
 */
#include "monitor/progress/progress_meter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/log/scope_log.h"

namespace vrx::progress {
namespace {

// Assembles the value low byte first whatever the machine's order, so 2A 00 00 00 gives 42. Fewer
// than four bytes after the offset give no value.
std::optional<std::uint32_t> ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  if (bytes.size() < offset + 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

// A text from the interface: at most the bytes it reported and the buffer
// holds, up to the first terminator.
std::u16string ReadText(std::span<const std::uint8_t> bytes, std::uint32_t reported) {
  // Counts whole 16-bit units, so an odd last byte is ignored: a 130-byte buffer with 28 bytes
  // reported gives 14 units.
  const std::size_t usable = std::min<std::size_t>(bytes.size(), reported) / 2;
  std::u16string text;
  for (std::size_t i = 0; i < usable; ++i) {
    const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

}  // namespace

// One opened progress handle and the job being followed on it; the calls it
// makes run without the meter's lock.
class ProgressMeter::Pass final : public JobCommandPort {
 public:
  // Borrows the link and the handle; RunOnce closes and frees them. The handle may be 0, and
  // RunOnce then makes no call through the pass.
  Pass(ProgressInterface& link, ProgressHandle handle) : link_(link), handle_(handle) {}

  // Returns the full buffer of the requested size even when less was reported, so callers can
  // index it without checking its length. The reported size is capped at the buffer's.
  std::optional<std::vector<std::uint8_t>> Get(std::uint32_t job, std::uint32_t info_id, std::size_t size,
                                               std::uint32_t* reported = nullptr) {
    std::vector<std::uint8_t> buffer(size, 0);
    std::uint32_t needed = 0;
    if (link_.GetJobInfo(handle_, job, info_id, buffer, needed) == 0) return std::nullopt;
    if (reported) *reported = std::min<std::uint32_t>(needed, static_cast<std::uint32_t>(size));
    return buffer;
  }
  std::optional<std::uint32_t> Get32(std::uint32_t job, std::uint32_t info_id) {
    const auto bytes = Get(job, info_id, 4);
    return bytes ? ReadU32(*bytes, 0) : std::nullopt;
  }
  std::optional<std::array<std::uint32_t, 2>> GetPair(std::uint32_t job, std::uint32_t info_id) {
    const auto bytes = Get(job, info_id, 8);
    if (!bytes) return std::nullopt;
    // Both reads have a value because Get returned exactly 8 bytes.
    return std::array<std::uint32_t, 2>{*ReadU32(*bytes, 0), *ReadU32(*bytes, 4)};
  }
  std::optional<std::u16string> GetText(std::uint32_t job, std::uint32_t info_id, std::size_t size) {
    std::uint32_t reported = 0;
    const auto bytes = Get(job, info_id, size, &reported);
    if (!bytes) return std::nullopt;
    // A reported size of 0 does not mean an empty text: the whole buffer is then searched for the
    // terminator.
    return ReadText(*bytes, reported == 0 ? static_cast<std::uint32_t>(size) : reported);
  }
  // Writes low byte first, the counterpart of ReadU32. False means the interface refused the
  // value.
  bool Set32(std::uint32_t job, std::uint32_t info_id, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return link_.SetJobInfo(handle_, job, info_id, bytes) != 0;
  }

  // JobCommandPort, for the job being followed.
  std::optional<std::uint32_t> ReadJobStatus() override { return Get32(job_, OVM_JOBINFO_JOBSTATUS); }
  // Lets progress::SendJobCommand work without knowing the handle or the job number; both come
  // from this pass.
  bool SetJobInfo(std::uint32_t info_id, std::uint32_t value) override { return Set32(job_, info_id, value); }

  ProgressInterface& link_;
  ProgressHandle handle_;
  // Stays 0 until RunOnce finds a listed job. CheckWaitReason and ProgressMeterProc take the
  // number from here, so it must be set before they run.
  std::uint32_t job_ = 0;  // the interface's job
};

// No thread starts here; the first AddPMJob does that.
ProgressMeter::ProgressMeter(LinkFactory link_factory, SpoolerJobs& spooler, MeterDelays delays)
    : link_factory_(std::move(link_factory)), spooler_(spooler), delays_(delays) {}

// The worker uses this object's members, so it must have ended before they are destroyed.
ProgressMeter::~ProgressMeter() { Destroy(); }

// Returns 1 when the settings were taken and 0 when the meter already had some, which then stay as
// they are.
int ProgressMeter::Initialize(MeterSettings settings) {
  LogScope log(L"CProgressMeter::Initialize");
  const std::lock_guard lock(mutex_);
  if (initialized_) return 0;
  // The default name goes with its own level, so the level passed in is replaced as well.
  if (settings.module_name.empty()) {
    settings.module_name = std::u16string(kDefaultModuleName);
    settings.level = kDefaultModuleLevel;
    log.Print(L"I/F name not found\n");
  }
  log.Print(L"I/F level = %d\n", settings.level);
  settings_ = std::move(settings);
  initialized_ = true;
  return 1;
}

// May change while the worker runs: Post takes its own shared copy, which keeps the earlier sink
// alive until that call is over.
void ProgressMeter::SetSink(std::shared_ptr<MessageSink> sink) {
  const std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void ProgressMeter::SetAutoClearMask(std::uint32_t mask) {
  const std::lock_guard lock(mutex_);
  auto_clear_mask_ = mask;
}

// A window job is listed once, even if the second request has another option; false reports the
// duplicate. True says that the job was listed, not that it is being followed yet.
bool ProgressMeter::AddPMJob(std::uint32_t window_job, std::uint32_t option) {
  LogScope log(L"CProgressMeter::AddPMJob");
  bool start = false;
  {
    const std::lock_guard lock(mutex_);
    if (std::any_of(jobs_.begin(), jobs_.end(), [&](const MeterJob& j) { return j.window_job == window_job; })) {
      return false;
    }
    jobs_.push_back({window_job, option});
    // The flag is claimed under the same lock as the push, so two callers cannot both start a
    // worker, and a living worker cannot miss the new job.
    if (!thread_alive_ && !stop_.load()) {
      thread_alive_ = true;
      start = true;
    }
  }
  if (!start) return true;
  // A previous thread has decided to end (it cleared thread_alive_ under the
  // lock as its last step): let it finish, then start afresh.
  log.Print(L"enter : WaitForSingleObject[1]\n");
  // Must run without the lock, because the ending thread may still need it to finish.
  worker_.Stop(true);
  // Destroy may have run since the lock was released, so stop_ is asked again. Taking the flag
  // back lets a later call try once more if the start failed.
  if (stop_.load() || !worker_.Start(L"CProgressMeter::ProgressMain", [this](Worker& w) { Main(w); })) {
    const std::lock_guard lock(mutex_);
    thread_alive_ = false;
  }
  return true;
}

std::size_t ProgressMeter::JobCount() const {
  const std::lock_guard lock(mutex_);
  return jobs_.size();
}

// Returns a copy. The worker removes jobs, so an index taken from JobCount may already be out of
// range and then gives nothing.
std::optional<MeterJob> ProgressMeter::JobAt(std::size_t index) const {
  const std::lock_guard lock(mutex_);
  if (index >= jobs_.size()) return std::nullopt;
  return jobs_[index];
}

// Only places the command in the slot; the worker delivers it from SendPendingCommand. The result
// is that of OfferCommand, not of the interface.
bool ProgressMeter::CancelJob(std::uint32_t window_job, std::uint32_t reason) {
  LogScope log(L"CProgressMeter::CancelJob");
  log.Print(L"dwReason : 0x%08x\n", reason);
  const std::lock_guard lock(mutex_);
  return OfferCommand(pending_, {window_job, OVM_COMMAND_DELETE, reason});
}

bool ProgressMeter::PauseJob(std::uint32_t window_job) {
  const std::lock_guard lock(mutex_);
  return OfferCommand(pending_, {window_job, OVM_COMMAND_PAUSE, 0});
}

bool ProgressMeter::ResumeJob(std::uint32_t window_job) {
  const std::lock_guard lock(mutex_);
  return OfferCommand(pending_, {window_job, OVM_COMMAND_RESUME, 0});
}

// A choice without a command code returns false and leaves the slot alone.
bool ProgressMeter::SendInkSaveCommand(std::uint32_t window_job, int choice) {
  const auto code = InkSaveCommand(choice);
  if (!code) return false;
  const std::lock_guard lock(mutex_);
  return OfferCommand(pending_, {window_job, *code, 0});
}

std::uint32_t ProgressMeter::GetWaitReason() const {
  const std::lock_guard lock(mutex_);
  // The namespace is spelled out because the member function hides the free one of the same name.
  return progress::GetWaitReason(wait_reason_);
}

// Changes only the local bits. The worker, waiting in CheckWaitReason, sees the difference on its
// next round and acknowledges it to the interface.
void ProgressMeter::ClearWaitReason(std::uint32_t bits) {
  const std::lock_guard lock(mutex_);
  progress::ClearWaitReason(wait_reason_, bits);
}

// Does not ask for a valid record, since RunOnce stores the host bytes before the first status
// makes the record valid.
std::array<std::uint8_t, kHostInfoBytes> ProgressMeter::GetJobHostInfo() const {
  const std::lock_guard lock(mutex_);
  std::array<std::uint8_t, kHostInfoBytes> host{};
  std::memcpy(host.data(), record_.bytes.data() + record::HostInfo::kOffset, host.size());
  return host;
}

// Gives the set from the last wait that delivered one; it is not cleared when that wait ends.
std::array<std::uint8_t, kInkSetBytes> ProgressMeter::GetInkSet() const {
  const std::lock_guard lock(mutex_);
  return ink_set_;
}

// On false, the caller's record is untouched. A record is valid from the first status taken until
// ProgressMeterProc ends.
bool ProgressMeter::GetRecord(ProgressRecord& out) const {
  const std::lock_guard lock(mutex_);
  if (!record_valid_) return false;
  out = record_;
  return true;
}

PendingCommand ProgressMeter::pending_command() const {
  const std::lock_guard lock(mutex_);
  return pending_;
}

void ProgressMeter::Destroy() {
  LogScope log(L"CProgressMeter::Destroy");
  // Set before waiting, so that posting stops and the loops see it. It is not reset, so no worker
  // starts after this. The wait runs without the lock, which the worker needs to finish.
  stop_.store(true);
  log.Print(L"enter : WaitForSingleObject[2]\n");
  worker_.Stop(true);
  const std::lock_guard lock(mutex_);
  thread_alive_ = false;
}

bool ProgressMeter::thread_running() const {
  const std::lock_guard lock(mutex_);
  return thread_alive_;
}

void ProgressMeter::Post(std::uint32_t message, std::uint32_t window_job) {
  if (stop_.load()) return;  // a meter being destroyed tells its window nothing more
  std::shared_ptr<MessageSink> sink;
  {
    const std::lock_guard lock(mutex_);
    // The sink is called after the lock is released, so a sink that calls back into the meter does
    // not block on it.
    sink = sink_;
  }
  if (sink) (void)sink->Post(message, 0, static_cast<intptr_t>(window_job));
}

void ProgressMeter::Main(Worker& worker) {
  for (;;) {
    // A return does not mean the list is done: a failed load drops one job, and the loop goes
    // round for the rest.
    RunOnce(worker);
    // The last look at the list, under the lock: a job added meanwhile saw
    // the thread alive and counts on it.
    const std::lock_guard lock(mutex_);
    // The test and the cleared flag share one lock; otherwise a job added between them would have
    // no thread to follow it.
    if (Stopping(worker) || jobs_.empty()) {
      thread_alive_ = false;
      return;
    }
  }
}

// With progress enabled the list is only checked for being empty. Without it, the spooler is asked
// about each job, and those it calls gone leave the list.
bool ProgressMeter::IsJobRemaining() {
  LogScope log(L"CProgressMeter::IsJobRemaining");
  std::vector<MeterJob> jobs;
  MeterSettings settings;
  {
    const std::lock_guard lock(mutex_);
    // Worked on as a copy so that the spooler is asked without the lock; erasing by value then
    // works even if the list has changed meanwhile.
    jobs = jobs_;
    settings = settings_;
  }
  if (!settings.enable_progress) {
    for (const MeterJob& job : jobs) {
      if (spooler_.AskJob(settings.printer, job.window_job) != SpoolerJobAnswer::kGone) continue;
      const std::lock_guard lock(mutex_);
      std::erase(jobs_, job);
    }
  }
  const std::lock_guard lock(mutex_);
  jobs_remain_ = !jobs_.empty();
  if (!jobs_remain_) log.Print(L"size of m_JobArray = 0\n");
  return jobs_remain_;
}

// Keeps one loaded link until the list is empty or a stop is asked for. The outer loop opens
// handles, the inner one follows the jobs found on a handle.
void ProgressMeter::RunOnce(Worker& worker) {
  LogScope log(L"CProgressMeter::ProgressMain");
  MeterSettings settings;
  std::uint32_t starting_job = 0;
  {
    const std::lock_guard lock(mutex_);
    settings = settings_;
    if (jobs_.empty()) return;
    starting_job = jobs_.front().window_job;
  }
  std::unique_ptr<ProgressInterface> link = link_factory_ ? link_factory_() : nullptr;
  bool loaded = link && link->Load(settings.module_name, settings.printer, starting_job, settings.service_name);
  // Only the local copy of the settings changes, so Open below uses the default level while the
  // next RunOnce tries the driver's module again.
  if (link && !loaded && settings.level == kDriverModuleLevel) {
    settings.module_name = std::u16string(kDefaultModuleName);
    settings.level = kDefaultModuleLevel;
    loaded = link->Load(settings.module_name, settings.printer, starting_job, settings.service_name);
  }
  if (!loaded) {
    log.Print(L"Delete Oldest Job\n");
    const std::lock_guard lock(mutex_);
    // Without this Main would retry the same job forever. With jobs 42 and 43 listed, 42 is
    // dropped and 43 gets the next attempt.
    if (!jobs_.empty()) jobs_.erase(jobs_.begin());
    return;
  }

  while (!Stopping(worker) && IsJobRemaining()) {
    std::vector<MeterJob> jobs;
    {
      const std::lock_guard lock(mutex_);
      jobs = jobs_;
    }
    ProgressHandle handle = 0;
    for (const MeterJob& job : jobs) {
      // The first listed job that yields a handle is enough, because the loop below follows
      // whichever listed job the interface calls current.
      handle = link->Open(settings.printer, settings.port, static_cast<std::uint32_t>(settings.level), job.window_job);
      if (handle != 0) break;
    }
    Pass pass(*link, handle);
    while (handle != 0 && !Stopping(worker) && link->Test(handle) != 0) {
      const std::uint32_t iface_job = link->GetCurrentJob(handle);
      // The interface numbers jobs its own way; this item translates, for example, its job 7 to
      // window job 42, the number kept in the list.
      const auto window_job = pass.Get32(iface_job, kInfoWindowJob);
      std::optional<MeterJob> listed;
      if (window_job) {
        const std::lock_guard lock(mutex_);
        for (const MeterJob& job : jobs_) {
          // The whole entry is copied because its option goes into the record and its value is
          // needed for erasing it. An unlisted job is passed over until the next round.
          if (job.window_job == *window_job) listed = job;
        }
      }
      if (listed) {
        pass.job_ = iface_job;
        {
          const std::lock_guard lock(mutex_);
          // Wipes what the previous job left; GetRecord returns false until a status for this job
          // is taken.
          record_.Clear();
          record_valid_ = false;
          layout::Write<record::JobId>(record_.data(), listed->window_job);
          layout::Write<record::Param>(record_.data(), listed->option);
        }
        if (const auto host = pass.Get(iface_job, kInfoHostInfo, kHostInfoBytes)) {
          const std::lock_guard lock(mutex_);
          std::memcpy(record_.bytes.data() + record::HostInfo::kOffset, host->data(), kHostInfoBytes);
        }
        const auto flags = pass.Get32(iface_job, kInfoWaitFlags);
        if (flags && (*flags & kWaitJobInfoFlag) != 0) Post(WM_PROGRESSIF_JOBINFO, listed->window_job);
        // False from the wait means the job vanished, so there is no progress left to follow.
        if (CheckWaitReason(worker, pass, listed->window_job)) ProgressMeterProc(worker, pass, listed->window_job);
        // On a stop the job stays listed and nothing is posted. Otherwise this last status message
        // goes out with the record already invalid, which tells a reader that the job has ended.
        if (!Stopping(worker)) {
          Post(WM_PROGRESSIF_STATUS, listed->window_job);
          const std::lock_guard lock(mutex_);
          std::erase(jobs_, *listed);
        }
      }
      (void)worker.SleepFor(delays_.round);
    }
    {
      // A command nobody took is dropped together with the record, so it cannot reach a job on the
      // next handle.
      const std::lock_guard lock(mutex_);
      record_.Clear();
      record_valid_ = false;
      pending_ = {};
    }
    if (handle != 0) (void)link->Close(handle);
    (void)worker.SleepFor(delays_.round);
  }
  (void)link->Free();
}

// Returns 1 when there was nothing to send, so that 0 means only a failed send and makes
// ProgressMeterProc wait the retry delay.
int ProgressMeter::SendPendingCommand(Pass& pass, std::uint32_t window_job) {
  PendingCommand command;
  {
    const std::lock_guard lock(mutex_);
    // Taking and emptying are one step, so a command offered while this one is being sent finds a
    // free slot. A failed command is not put back.
    command = std::exchange(pending_, PendingCommand{});
  }
  if (command.code == kNoCommand) return 1;
  LogScope log(L"CProgressMeter::SendJobCommand");
  const int result = progress::SendJobCommand(command, window_job, pass);
  if (const char* name = CommandName(command.code); *name != 0) {
    log.Print(L"%hs\n", name);
    log.Print(L"exit : OVMA_SetJobInfo(OVM_JOBINFO_COMMAND) : Result %ls\n", result ? L"TRUE" : L"FALSE");
  }
  return result;
}

// Holds the worker while the job waits for the user. False means the job disappeared during the
// wait; a stop also returns true, so callers check Stopping themselves.
bool ProgressMeter::CheckWaitReason(Worker& worker, Pass& pass, std::uint32_t window_job) {
  LogScope log(L"CProgressMeter::CheckWaitReason");
  const auto flags = pass.Get32(pass.job_, kInfoWaitFlags);
  if (!flags || *flags == 0) {
    log.Print(L"WaitReason Not Found\n");
    return true;
  }
  std::uint32_t mask = 0;
  std::shared_ptr<MessageSink> sink;
  {
    const std::lock_guard lock(mutex_);
    mask = auto_clear_mask_;
    sink = sink_;
  }
  const WaitIntake intake = TakeWaitFlags(*flags, mask);
  // Acknowledging means writing the flag back to the item it was read from.
  if (intake.acknowledge_high != 0) (void)pass.Set32(pass.job_, kInfoWaitFlags, intake.acknowledge_high);
  if (intake.acknowledge_auto != 0) {
    log.Print(L"AutoClear : dwAutoClearFlag = 0x%08x\n", intake.acknowledge_auto);
    (void)pass.Set32(pass.job_, kInfoWaitFlags, intake.acknowledge_auto);
  }
  std::uint32_t waiting = intake.remaining;
  if ((waiting & kWaitInkSet) != 0) {
    // Fetched before the window is told, so GetInkSet already has the data when the message
    // arrives.
    const auto ink = pass.Get(pass.job_, kInfoInkSet, kInkSetBytes);
    if (ink) {
      const std::lock_guard lock(mutex_);
      std::copy(ink->begin(), ink->end(), ink_set_.begin());
    } else {
      (void)pass.Set32(pass.job_, kInfoWaitFlags, kWaitInkSet);
      // Without the data the window would have nothing to show, so the flag is acknowledged and
      // left out of the wait.
      waiting &= ~kWaitInkSet;
    }
  }
  if (waiting == 0) return true;
  {
    const std::lock_guard lock(mutex_);
    // Published before the message, because the window reads it through GetWaitReason.
    wait_reason_ = waiting;
  }
  if (sink) Post(WM_PROGRESSIF_WAIT, window_job);
  bool under_way = true;
  while (waiting != 0 && worker.SleepFor(delays_.round) && !stop_.load()) {
    // The job can end while the user is still deciding; without this test the wait would go on for
    // a job that no longer exists.
    if (pass.link_.TestJob(pass.handle_, pass.job_) == 0) {
      under_way = false;
      break;
    }
    bool command_pending = false;
    std::uint32_t left = 0;
    {
      const std::lock_guard lock(mutex_);
      command_pending = pending_.code != kNoCommand;
      left = wait_reason_;
    }
    // ProgressMeterProc cannot send commands while this loop runs, so they are sent here. The bits
    // are looked at again on the next round.
    if (command_pending) {
      log.Print(L"Sorrel notify command flag on\n");
      (void)SendPendingCommand(pass, window_job);
      continue;
    }
    // Nothing was cleared by the window since the last round.
    if (left == waiting) continue;
    const WaitStep step = AcknowledgeCleared(waiting, left);
    if (step.acknowledge != 0) (void)pass.Set32(pass.job_, kInfoWaitFlags, step.acknowledge);
    waiting = step.remaining;
    log.Print(L"Remainder WaitReason : dwRemainsReason = 0x%08x\n", waiting);
  }
  const std::lock_guard lock(mutex_);
  // Reset on each way out of the loop, so no reason of a finished wait remains visible.
  wait_reason_ = 0;
  return under_way;
}

// Each missing item simply stays empty. The document gets 130 bytes, that is 65 units with the
// terminator.
void ProgressMeter::ReadFixedInformation(Pass& pass, JobStatusReading& reading) {
  reading.document = pass.GetText(pass.job_, kInfoDocument, 130);
  if (const auto property = pass.Get(pass.job_, kInfoJobProperty, 6)) {
    // Six bytes form three 16-bit values, low byte first: 34 12 becomes 0x1234. The paper and
    // media texts are asked for only if these arrived.
    std::array<std::uint16_t, 3> values{};
    for (std::size_t i = 0; i < 3; ++i) {
      values[i] = static_cast<std::uint16_t>((*property)[2 * i] | ((*property)[2 * i + 1] << 8));
    }
    reading.property = values;
    reading.paper_source = pass.GetText(pass.job_, kInfoPaperSource, 2 * kRecordTextUnits);
    reading.media_type = pass.GetText(pass.job_, kInfoMediaType, 2 * kRecordTextUnits);
    reading.paper_size = pass.GetText(pass.job_, kInfoPaperSize, 2 * kRecordTextUnits);
  }
}

bool ProgressMeter::ReadJobInformation(Pass& pass, JobStatusReading& reading) {
  ReadFixedInformation(pass, reading);
  reading.status = pass.Get32(pass.job_, OVM_JOBINFO_JOBSTATUS);
  // The status is the one item a reading cannot do without; a missing sheet or progress pair is
  // left for TakeJobStatus to judge.
  if (!reading.status) return false;
  reading.sheets = pass.GetPair(pass.job_, OVM_JOBINFO_SHEETS);
  reading.progress = pass.GetPair(pass.job_, OVM_JOBINFO_PROGRESS);
  reading.info104 = pass.Get32(pass.job_, kInfo104);
  return true;
}

// Follows one job from StartProgress to EndProgress, which also runs after a stop. The job's end
// is noticed by TestJob returning 0.
void ProgressMeter::ProgressMeterProc(Worker& worker, Pass& pass, std::uint32_t window_job) {
  LogScope log(L"CProgressMeter::ProgressMeterProc");
  (void)pass.link_.StartProgress(pass.handle_, pass.job_);
  {
    // The job's fixed information first, so that the window has it before
    // the first page.
    JobStatusReading first;
    // Read into a local first because these are link calls; the lock is taken only for copying.
    // Items that did not arrive keep the cleared values from RunOnce.
    ReadFixedInformation(pass, first);
    const std::lock_guard lock(mutex_);
    void* r = record_.data();
    if (first.document) layout::WriteWide<record::Document>(r, *first.document);
    if (first.property) {
      layout::Write<record::Property0>(r, (*first.property)[0]);
      layout::Write<record::Property1>(r, (*first.property)[1]);
      layout::Write<record::Property2>(r, (*first.property)[2]);
    }
    if (first.paper_source) layout::WriteWide<record::PaperSource>(r, *first.paper_source);
    if (first.media_type) layout::WriteWide<record::MediaType>(r, *first.media_type);
    if (first.paper_size) layout::WriteWide<record::PaperSize>(r, *first.paper_size);
  }
  // Each round goes from host bytes to waits, status and commands. A failed step sleeps for the
  // retry delay and starts again here, where TestJob decides whether the job still exists.
  while (!Stopping(worker) && pass.link_.TestJob(pass.handle_, pass.job_) != 0) {
    if (const auto host = pass.Get(pass.job_, kInfoHostInfo, kHostInfoBytes)) {
      const std::lock_guard lock(mutex_);
      std::memcpy(record_.bytes.data() + record::HostInfo::kOffset, host->data(), kHostInfoBytes);
    }
    if (!CheckWaitReason(worker, pass, window_job)) {
      (void)worker.SleepFor(delays_.retry);
      continue;
    }
    JobStatusReading reading;
    if (!ReadJobInformation(pass, reading)) {
      log.Print(L"error ReceiveJobStatus\n");
      (void)worker.SleepFor(delays_.retry);
      continue;
    }
    bool taken = false;
    {
      const std::lock_guard lock(mutex_);
      taken = TakeJobStatus(record_, reading);
      // A later reading that is not taken leaves the record valid with the earlier status.
      if (taken) record_valid_ = true;
    }
    if (taken) {
      // The pair is read without a check, so TakeJobStatus must accept only readings that have it.
      log.Print(L" Job Progress : %d/%d\n", static_cast<int>((*reading.progress)[0]),
                static_cast<int>((*reading.progress)[1]));
      Post(WM_PROGRESSIF_STATUS, window_job);
    }
    const int sent = SendPendingCommand(pass, window_job);
    (void)worker.SleepFor(sent == 0 ? delays_.retry : delays_.round);
  }
  (void)pass.link_.EndProgress(pass.handle_, pass.job_);
  // Only the flag is dropped; the bytes stay until RunOnce clears them.
  const std::lock_guard lock(mutex_);
  record_valid_ = false;
}

// Force overrides a disabled display but not an absent record: present and disabled gives 1 with
// force and 0 without. Unlike ProgressMeter::GetRecord, the refusal clears the caller's record.
int ProgressInfo::GetProgressData(ProgressRecord& out, bool force) const {
  LogScope log(L"CProgressInfo::GetProgressData");
  if (present_ && (display_enabled_ || force)) {
    log.Print(L"JobInfo Enable: Progressmeter %ls\n", force ? L"forced" : L"enabled");
    out = record_;
    return 1;
  }
  log.Print(L"JobInfo Disable\n");
  out.Clear();
  return 0;
}

bool WaitForPrintingCompletion(ProgressMeter& meter, MeterSettings settings, std::uint32_t window_job) {
  // A meter that was initialized before returns 0 here, which passes, and keeps its earlier
  // settings.
  if (meter.Initialize(std::move(settings)) < 0) return false;
  // Set before the job is added, because the worker may read the mask as soon as it starts.
  meter.SetAutoClearMask(kAutoClearWithoutWindow);
  (void)meter.AddPMJob(window_job, 0);
  meter.Destroy();
  return true;
}

}  // namespace vrx::progress
