// The rules of the job progress meter that need no operating system: the job
// information identifiers and command codes of the progress interface, which
// wait flag the window handles next, which flags are acknowledged, how a
// pending command is kept and what each command writes to the job, and when a
// job's status reading becomes the window's record. The meter thread applies
// them under its lock; the interface calls go through JobCommandPort.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "monitor/progress/progress_record.h"

namespace vrx::progress {

// Job information identifiers of the progress interface.
inline constexpr std::uint32_t kInfoWindowJob = 3;     // 4 bytes
inline constexpr std::uint32_t kInfoHostInfo = 4;      // 34 bytes
inline constexpr std::uint32_t kInfoJobProperty = 21;  // 6 bytes
inline constexpr std::uint32_t kInfoInkSet = 22;       // 64 bytes
inline constexpr std::uint32_t kInfoDocument = 23;     // 130 bytes
inline constexpr std::uint32_t kInfoPaperSource = 24;  // text, up to 64 characters
inline constexpr std::uint32_t kInfoMediaType = 25;
inline constexpr std::uint32_t kInfoPaperSize = 26;
inline constexpr std::uint32_t OVM_JOBINFO_JOBSTATUS = 101;  // 4 bytes
inline constexpr std::uint32_t OVM_JOBINFO_SHEETS = 102;     // 8 bytes
inline constexpr std::uint32_t OVM_JOBINFO_PROGRESS = 103;   // 8 bytes: done, total
inline constexpr std::uint32_t kInfo104 = 104;               // 4 bytes
inline constexpr std::uint32_t OVM_JOBINFO_COMMAND = 201;    // set
inline constexpr std::uint32_t OVM_JOBINFO_DELREASON = 202;  // set
inline constexpr std::uint32_t kInfoWaitFlags = 203;         // get; setting it acknowledges flags

// Commands: the pending command's code and the value written to the command.
inline constexpr std::uint32_t kNoCommand = 0;
inline constexpr std::uint32_t OVM_COMMAND_PAUSE = 1;
inline constexpr std::uint32_t OVM_COMMAND_RESUME = 2;
inline constexpr std::uint32_t OVM_COMMAND_DELETE = 3;
inline constexpr std::uint32_t OVM_COMMAND_BKSAVE = 10;
inline constexpr std::uint32_t OVM_COMMAND_CONTIN_MSGON = 11;
inline constexpr std::uint32_t OVM_COMMAND_CONTIN_MSGOFF = 12;
inline constexpr std::uint32_t OVM_COMMAND_CLSAVE = 13;
inline constexpr std::uint32_t OVM_COMMAND_CLCONT_MSGON = 14;
inline constexpr std::uint32_t OVM_COMMAND_CLCONT_MSGOFF = 15;
inline constexpr int kInkSaveChoices = 6;  // 0-5 -> 10-15

// The name of a command code for the log ("OVM_COMMAND_BKSAVE"); "" for others.
[[nodiscard]] const char* CommandName(std::uint32_t code);

// The ink-save command for the window's choice 0-5; none for another choice.
[[nodiscard]] std::optional<std::uint32_t> InkSaveCommand(int choice);

struct PendingCommand {
  std::uint32_t window_job = 0;
  std::uint32_t code = kNoCommand;
  std::uint32_t param = 0;  // the delete reason
};

// Stores |request| as the pending command. A pending delete is kept against
// any later request but another delete (the job is going anyway); false when
// the request was refused.
[[nodiscard]] bool OfferCommand(PendingCommand& pending, const PendingCommand& request);

// The job as the command sees it through the progress interface.
class JobCommandPort {
 public:
  virtual ~JobCommandPort() = default;
  // The job status (OVM_JOBINFO_JOBSTATUS); none when it cannot be read.
  [[nodiscard]] virtual std::optional<std::uint32_t> ReadJobStatus() = 0;
  // Writes a 4-byte value to job information |info_id|; false on failure.
  [[nodiscard]] virtual bool SetJobInfo(std::uint32_t info_id, std::uint32_t value) = 0;
};

// Sends a command taken from the pending slot for the followed window job.
// 1: nothing to send, or sent (the loop waits long); 0: not sent now or the
// write failed (the loop comes back soon). A command for another window job
// is dropped (1). Pause: status bit 0x08 sends nothing (1), an already paused
// job nothing (0), else command 1. Resume: bit 0x08 nothing (1), a paused job
// command 2, else nothing (0). Delete: the reason to the delete reason, then
// command 3. Ink-save codes 10-15 are written as they are. An unreadable
// status sends nothing (0).
[[nodiscard]] int SendJobCommand(const PendingCommand& command, std::uint32_t window_job, JobCommandPort& port);

// Wait flags.
inline constexpr std::uint32_t kWaitHighBit = 0x80000000;  // acknowledged and dropped at once
inline constexpr std::uint32_t kWaitInkSet = 0x8;          // comes with ink set data
inline constexpr std::uint32_t kWaitJobInfoFlag = 0x2000;  // announced to the window when a job is taken up
// Flags the status window handles itself (all others are cleared
// automatically); it keeps 0x20 as well when its profile language is 0. A
// meter without window clears every flag.
inline constexpr std::uint32_t kWindowKeepsFlags = 0x885;
inline constexpr std::uint32_t kWindowKeepsFlagsLanguage0 = 0x8A5;
[[nodiscard]] constexpr std::uint32_t AutoClearMask(std::uint32_t kept_by_window) { return ~kept_by_window; }
inline constexpr std::uint32_t kAutoClearWithoutWindow = 0xFFFFFFFF;

// The one wait flag the window handles next: 0x1, 0x4000, 0x8000, 0x40, 0x80,
// 0x100, 0x20, 0x20000, 0x10, 0x200, 0x8, 0x400, 0x2, 0x4, 0x2000 in this
// order, otherwise the lowest set bit; 0 when none is set.
[[nodiscard]] std::uint32_t GetWaitReason(std::uint32_t flags);

// Clears a handled reason; the window does it under the meter's lock.
inline void ClearWaitReason(std::uint32_t& reasons, std::uint32_t handled) { reasons &= ~handled; }

// The first look at fresh wait flags: bit 31 is acknowledged alone, then the
// flags within the auto-clear mask together; the rest wait for the window.
struct WaitIntake {
  std::uint32_t acknowledge_high = 0;  // kWaitHighBit or 0: written first
  std::uint32_t acknowledge_auto = 0;  // written next when not 0
  std::uint32_t remaining = 0;
};
[[nodiscard]] WaitIntake TakeWaitFlags(std::uint32_t flags, std::uint32_t auto_clear_mask);

// While waiting: the flags the window has cleared since |waiting| are
// acknowledged, except when the change is exactly 0x20 or 0x20000 (those the
// window leaves to the job); |remaining| is what is left to wait for.
struct WaitStep {
  std::uint32_t acknowledge = 0;  // written when not 0
  std::uint32_t remaining = 0;
};
[[nodiscard]] WaitStep AcknowledgeCleared(std::uint32_t waiting, std::uint32_t left_by_window);

// One pass's reading of a job through the progress interface; each part is
// none when it did not come.
struct JobStatusReading {
  std::optional<std::u16string> document;
  std::optional<std::array<std::uint16_t, 3>> property;
  std::optional<std::u16string> paper_source;
  std::optional<std::u16string> media_type;
  std::optional<std::u16string> paper_size;
  std::optional<std::uint32_t> status;
  std::optional<std::array<std::uint32_t, 2>> sheets;
  std::optional<std::array<std::uint32_t, 2>> progress;  // done, total
  std::optional<std::uint32_t> info104;
};

// Takes |reading| into |record| only when the status, the sheets and the
// progress all came (a half-read record is never shown); the other parts are
// taken as they came, the window job and option are kept. False when the
// record was left alone.
[[nodiscard]] bool TakeJobStatus(ProgressRecord& record, const JobStatusReading& reading);

}  // namespace vrx::progress
