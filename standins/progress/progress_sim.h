// Our stand-in of the maker's progress interface: a scripted list of jobs
// that the progress module (VRXPRGIF.DLL) and the progress service answer
// from. A job reports its pages one read of its progress at a time; a wait
// scheduled at a page raises its flags when the job reaches that page and
// holds the job there until the flags are acknowledged. Every write and
// every open, close, start and end is recorded as one log line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::progsim {

struct ScriptJob {
  std::uint32_t job = 0;         // the interface's job identifier
  std::uint32_t window_job = 0;  // job information 3
  std::u16string document;
  std::optional<std::array<std::uint16_t, 3>> property;
  std::u16string paper_source;
  std::u16string media_type;
  std::u16string paper_size;
  std::vector<std::uint8_t> host;  // up to 34 bytes
  std::vector<std::uint16_t> ink_set;  // up to 31 codes
  std::uint32_t pages = 1;
  std::uint32_t status = 0;
  std::optional<std::uint32_t> info104;
  std::map<std::uint32_t, std::uint32_t> waits;  // page -> wait flags raised on reaching it
};

struct Script {
  std::vector<ScriptJob> jobs;
  std::vector<std::string> faults;  // operations that fault inside the module ("GetCurrentJob")
};

// Line-based text: "job ID window WINDOW_JOB" starts a job; inside it
// "document TEXT", "property A B C", "source TEXT", "media TEXT",
// "size TEXT", "host HEX..." (bytes as hex pairs), "inkset CODE...",
// "pages N", "status N", "info104 N" and "wait PAGE FLAGS" (page 0: raised
// before the first page). Numbers are
// decimal or 0x-hex; TEXT is one word or a "quoted text" (no escapes); '#'
// starts a comment. "fault OPERATION" (anywhere) makes the module raise an
// access violation inside that operation (Open, Close, Test, GetCurrentJob,
// TestJob, SetJobInfo, GetJobInfo, StartProgress, EndProgress). False with
// |error| naming the line.
[[nodiscard]] bool ParseScript(std::string_view text, Script& script, std::string& error);

// The size the progress interface answers for job information |info_id|;
// 0 for an identifier it does not know.
[[nodiscard]] std::uint32_t JobInfoSize(std::uint32_t info_id);

class ProgressSim {
 public:
  using LogFn = std::function<void(const std::string& line)>;
  explicit ProgressSim(LogFn log) : log_(std::move(log)) {}

  // Takes |script| and starts every job from its first page.
  void Reset(Script script);
  // Whether the script makes |operation| fault.
  [[nodiscard]] bool Faults(std::string_view operation);

  // The operations; results as the interface gives them (0 fails).
  [[nodiscard]] std::uint32_t Open(std::u16string_view printer, std::u16string_view port, std::uint32_t level,
                                   std::uint32_t job);
  [[nodiscard]] int Close();
  [[nodiscard]] int Test();
  [[nodiscard]] std::uint32_t GetCurrentJob();
  [[nodiscard]] int TestJob(std::uint32_t job);
  // |data| is what arrived; a write shorter than the identifier's size fails.
  [[nodiscard]] int SetJobInfo(std::uint32_t job, std::uint32_t info_id, std::span<const std::uint8_t> data);
  // Writes at most |buffer|'s size; |needed| is the identifier's size. Fails
  // (0) when the buffer is too small, the job or the identifier is unknown.
  [[nodiscard]] int GetJobInfo(std::uint32_t job, std::uint32_t info_id, std::span<std::uint8_t> buffer,
                               std::uint32_t& needed);
  [[nodiscard]] int StartProgress(std::uint32_t job);
  [[nodiscard]] int EndProgress(std::uint32_t job);

 private:
  struct Running {
    ScriptJob script;
    std::uint32_t done = 0;
    std::uint32_t waiting = 0;  // raised, not yet acknowledged
    std::uint32_t raised_up_to = 0;
    bool paused = false;
    bool finished = false;
    std::uint32_t delete_reason = 0;
  };
  Running* Find(std::uint32_t job);
  void Advance(Running& job);
  void Log(const std::string& line) {
    if (log_) log_(line);
  }

  LogFn log_;
  std::mutex mutex_;
  std::vector<Running> jobs_;
  std::vector<std::string> faults_;
};

// "SetJobInfo 7 201 01000000": how a write is logged.
[[nodiscard]] std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace vrx::progsim
