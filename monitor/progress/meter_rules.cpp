/*
 * Works out what is written to a print job and what is copied into the window's record, keeping no
 * state of its own. A command request passes through OfferCommand into the caller's slot, and
 * SendJobCommand later turns the slot into writes on the port. Wait flags are split by
 * TakeWaitFlags, ranked by GetWaitReason and compared with the window's leftovers by
 * AcknowledgeCleared. No lock is taken here, so callers that share a slot or record between
 * threads must hold one around these calls.
 */
#include "monitor/progress/meter_rules.h"

namespace vrx::progress {

const char* CommandName(std::uint32_t code) {
  switch (code) {
    case OVM_COMMAND_PAUSE: return "OVM_COMMAND_PAUSE";
    case OVM_COMMAND_RESUME: return "OVM_COMMAND_RESUME";
    case OVM_COMMAND_DELETE: return "OVM_COMMAND_DELETE";
    case OVM_COMMAND_BKSAVE: return "OVM_COMMAND_BKSAVE";
    case OVM_COMMAND_CONTIN_MSGON: return "OVM_COMMAND_CONTIN_MSGON";
    case OVM_COMMAND_CONTIN_MSGOFF: return "OVM_COMMAND_CONTIN_MSGOFF";
    case OVM_COMMAND_CLSAVE: return "OVM_COMMAND_CLSAVE";
    case OVM_COMMAND_CLCONT_MSGON: return "OVM_COMMAND_CLCONT_MSGON";
    case OVM_COMMAND_CLCONT_MSGOFF: return "OVM_COMMAND_CLCONT_MSGOFF";
    default: return "";
  }
}

std::optional<std::uint32_t> InkSaveCommand(int choice) {
  if (choice < 0 || choice >= kInkSaveChoices) return std::nullopt;
  // The six ink-save codes run from 10 to 15 without a gap, so choice 3 gives 13. Renumbering one
  // would break this sum and the range test in SendJobCommand.
  return OVM_COMMAND_BKSAVE + static_cast<std::uint32_t>(choice);
}

bool OfferCommand(PendingCommand& pending, const PendingCommand& request) {
  // The window job is not compared, so a pending delete for job 2 also refuses a resume for job 1.
  if (pending.code == OVM_COMMAND_DELETE && request.code != OVM_COMMAND_DELETE) return false;
  pending = request;
  return true;
}

int SendJobCommand(const PendingCommand& command, std::uint32_t window_job, JobCommandPort& port) {
  if (command.code == kNoCommand || command.window_job != window_job) return 1;
  switch (command.code) {
    case OVM_COMMAND_PAUSE:
    case OVM_COMMAND_RESUME: {
      const auto status = port.ReadJobStatus();
      if (!status) return 0;
      // Tested before the paused bit, so a pause at status 0x18 gives 1 and not the 0 of an
      // already paused job.
      if ((*status & kJobStatusNoPauseResume) != 0) return 1;
      const bool paused = (*status & kJobStatusPaused) != 0;
      if (paused == (command.code == OVM_COMMAND_PAUSE)) return 0;  // already where asked
      return port.SetJobInfo(OVM_JOBINFO_COMMAND, command.code) ? 1 : 0;
    }
    case OVM_COMMAND_DELETE: {
      // The reason goes first so that the job knows why when the delete lands.
      const bool reason_written = port.SetJobInfo(OVM_JOBINFO_DELREASON, command.param);
      // Written whatever the reason's write returned; one failure of the two is enough for 0.
      const bool deleted = port.SetJobInfo(OVM_JOBINFO_COMMAND, OVM_COMMAND_DELETE);
      return reason_written && deleted ? 1 : 0;
    }
    default:
      if (command.code >= OVM_COMMAND_BKSAVE && command.code <= OVM_COMMAND_CLCONT_MSGOFF) {
        return port.SetJobInfo(OVM_JOBINFO_COMMAND, command.code) ? 1 : 0;
      }
      return 1;  // no such command: dropped
  }
}

std::uint32_t GetWaitReason(std::uint32_t flags) {
  static constexpr std::uint32_t kPriority[] = {0x1,   0x4000, 0x8000, 0x40, 0x80, 0x100, 0x20,  0x20000,
                                                0x10,  0x200,  0x8,    0x400, 0x2, 0x4,   0x2000};
  for (const std::uint32_t flag : kPriority) {
    if ((flags & flag) != 0) return flag;
  }
  // Unsigned negation wraps, which leaves just the lowest bit: 0x40800 gives 0x800.
  return flags & (0u - flags);  // lowest set bit, 0 for none
}

WaitIntake TakeWaitFlags(std::uint32_t flags, std::uint32_t auto_clear_mask) {
  WaitIntake intake;
  if ((flags & kWaitHighBit) != 0) {
    intake.acknowledge_high = kWaitHighBit;
    flags &= ~kWaitHighBit;
  }
  // Bit 31 is already gone here, so a mask of all ones does not acknowledge it twice: 0x80000001
  // gives high 0x80000000 and auto 1.
  intake.acknowledge_auto = flags & auto_clear_mask;
  intake.remaining = flags & ~auto_clear_mask;
  return intake;
}

WaitStep AcknowledgeCleared(std::uint32_t waiting, std::uint32_t left_by_window) {
  // Bits the window reports but that were not waiting drop out of both results: waiting 0x4 with
  // 0x7 left clears nothing.
  const std::uint32_t cleared = waiting & ~left_by_window;
  WaitStep step;
  step.remaining = waiting & left_by_window;
  if (cleared != 0x20 && cleared != 0x20000) step.acknowledge = cleared;
  return step;
}

bool TakeJobStatus(ProgressRecord& record, const JobStatusReading& reading) {
  // Stands before the first write, so a refused reading cannot leave the record half changed.
  if (!reading.status || !reading.sheets || !reading.progress) return false;
  void* r = record.data();
  if (reading.document) layout::WriteWide<record::Document>(r, *reading.document);
  if (reading.property) {
    layout::Write<record::Property0>(r, (*reading.property)[0]);
    layout::Write<record::Property1>(r, (*reading.property)[1]);
    layout::Write<record::Property2>(r, (*reading.property)[2]);
  }
  if (reading.paper_source) layout::WriteWide<record::PaperSource>(r, *reading.paper_source);
  if (reading.media_type) layout::WriteWide<record::MediaType>(r, *reading.media_type);
  if (reading.paper_size) layout::WriteWide<record::PaperSize>(r, *reading.paper_size);
  layout::Write<record::JobStatus>(r, *reading.status);
  layout::Write<record::Sheets0>(r, (*reading.sheets)[0]);
  layout::Write<record::Sheets1>(r, (*reading.sheets)[1]);
  layout::Write<record::ProgressDone>(r, (*reading.progress)[0]);
  layout::Write<record::ProgressTotal>(r, (*reading.progress)[1]);
  // Tells a value read as 0 from one that did not come, since both store 0 in the next field.
  layout::Write<record::Info104Present>(r, reading.info104 ? 1u : 0u);
  layout::Write<record::Info104>(r, reading.info104.value_or(0));
  return true;
}

}  // namespace vrx::progress
