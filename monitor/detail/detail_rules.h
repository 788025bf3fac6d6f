// The status window's decisions as plain data and functions: which layout a
// status and the jobs ask for (the condition table), which status number
// stands in when there is no reply, when a sound plays, how the progress
// check follows the meter's jobs, what a job information block sent to the
// window asks for, and the help context of a tip. CDetail (detail_win.h)
// only carries them out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "monitor/progress/progress_record.h"

namespace vrx::detail {

// --- The dialog condition table ---------------------------------------------

// A condition code is the status part plus the job part; the flag bits say
// what else must hold for a row.
inline constexpr uint32_t kStatusNormal = 0x001;
inline constexpr uint32_t kStatusError = 0x002;  // the notification decision asks for a popup
inline constexpr uint32_t kJobNone = 0x100;
inline constexpr uint32_t kJobPrinting = 0x200;
inline constexpr uint32_t kJobsWaiting = 0x400;
inline constexpr uint32_t kFlagAutoClose = 0x10000;  // the auto-close flag must be set
inline constexpr uint32_t kFlagSame = 0x20000;       // the real status number did not change
inline constexpr uint32_t kFlagInfo = 0x100000;      // the cartridge information dialog is open
inline constexpr uint32_t kConditionMask = 0xFFFF;
inline constexpr int kAnyType = -1;

struct ConditionRow {
  int current_type;
  uint32_t condition;
  int new_type;  // 0 closes the window
};

// The first matching row wins. Types: 1 popup, 2 detail, 3 progress, 4 hidden progress.
inline constexpr std::array<ConditionRow, 14> kConditionTable = {{
    {2, 0x401 | kFlagAutoClose, 4},
    {3, 0x401 | kFlagAutoClose, 4},
    {4, 0x401, 4},
    {4, 0x402 | kFlagSame, 4},
    {4, 0x402, 1},
    {1, 0x402, 1},
    {kAnyType, 0x101 | kFlagAutoClose | kFlagInfo, 4},
    {kAnyType, 0x101 | kFlagAutoClose, 0},
    {kAnyType, 0x101, 2},
    {kAnyType, 0x102, 2},
    {kAnyType, 0x201, 3},
    {kAnyType, 0x202, 1},
    {kAnyType, 0x401, 2},
    {kAnyType, 0x402, 2},
}};

struct ConditionFacts {
  int current_type = 0;
  bool error = false;         // the status's notification asks for a popup
  bool printing = false;      // the window's progress record shows a printing job
  bool jobs_waiting = false;  // the progress meter holds jobs
  bool auto_close = false;
  bool info_dialog = false;
  bool same_status = false;   // real status number equal to the previous decision's
};

[[nodiscard]] uint32_t ConditionCode(const ConditionFacts& facts);

struct ConditionMatch {
  int row = -1;
  uint32_t code = 0;
  int new_type = 0;
};
// Every code finds a row: the rows for any type cover all six codes.
[[nodiscard]] ConditionMatch MatchCondition(const ConditionFacts& facts);

// --- Substituted status numbers ---------------------------------------------

inline constexpr int32_t kNoPortBusy = 16;
inline constexpr int32_t kNoCommQuiet = 21;
inline constexpr int32_t kNoCommReported = 22;
inline constexpr int32_t kNoOffline = 59;
inline constexpr int32_t kNoSearching = 1000;

struct SubstituteFacts {
  bool offline = false;           // the spooler says the printer works offline
  int enable_get_status_err = 0;  // the model's "EnableGetStatusErr"
  bool status_received = true;    // a status was taken, or the start delay ran out
};

// A communication error: offline 59, else 22 when errors are to be reported,
// else 21 (1000 while no status was received yet).
[[nodiscard]] int32_t CommunicationErrorNo(const SubstituteFacts& facts);

// A failure of the status thread (the device ID or channel results, and the
// "ComStatus" results): -2 port busy 16, -3 22, -4 offline 59, anything else
// a communication error.
[[nodiscard]] int32_t ChannelFailureNo(int result, const SubstituteFacts& facts);

// The watchdog's emergency. |com_result| is the "ComStatus" hand-shake's
// result (ComStatusResult), nullopt without a printing indicator.
struct EmergencyOutcome {
  int32_t status_no = kNoSearching;
  bool communication_error = false;  // -1: the first one shows the extra messages
};
[[nodiscard]] EmergencyOutcome EmergencyStatus(std::optional<int> com_result, const SubstituteFacts& facts);

// What a failed read of the stored status shows: nullopt when nothing
// changes (0 no news, -2), else the communication error.
[[nodiscard]] std::optional<int32_t> StoredStatusFailureNo(int error, const SubstituteFacts& facts);

// The start of a popup ("ComStatus", read when the layer key opened).
struct DefaultStatus {
  bool take_stored = false;  // "ComStatus" 1: show the stored status
  int32_t status_no = kNoCommQuiet;
};
[[nodiscard]] DefaultStatus DefaultStatusFor(bool key_opened, uint32_t com_status, bool offline);

// --- Sounds -----------------------------------------------------------------

// One sound per change of the simple status number, only while the window
// takes its status from the registry and has sounds at all.
class SoundGate {
 public:
  // Whether the status's sound plays now.
  [[nodiscard]] bool Decide(bool active, bool sound_switch, int32_t simple_no);
  [[nodiscard]] int32_t last() const { return last_; }

 private:
  int32_t last_ = -1;
};

// --- The progress check -----------------------------------------------------

struct ProgressCheckState {
  progress::ProgressRecord record;  // the window's copy
  bool valid = false;
  bool finished = false;    // the shown job ended: it reads 100 of 100 pages
  bool job_buttons = true;  // buttons 1 and 325 belong to the shown job
  uint32_t ink_order_job = 0;
};

struct ProgressCheckActions {
  int clear_ink_order = 0;   // 0 none, else the log's number (1 or 2)
  bool show_job_buttons = false;
  bool found = false;        // the meter had a valid record
};

// One check against the meter's current record (nullopt: none valid).
[[nodiscard]] ProgressCheckActions CheckProgress(ProgressCheckState& state,
                                                 const std::optional<progress::ProgressRecord>& meter_record);

// The shown job's end: 100 of 100 done, job information 104 present with 0.
void MarkFinished(ProgressCheckState& state);

// --- A job information block sent to the window ------------------------------

inline constexpr int kRequestRefused = 0;    // the block does not parse: nothing happens
inline constexpr int kRequestNothing = 1;    // a flag byte 8
inline constexpr int kRequestDetail = 2;
inline constexpr int kRequestAddJob = 3;

struct WindowRequest {
  int request = kRequestRefused;
  uint32_t job = 0;
  uint32_t option = 0;
};
// Read within |bytes| only, whatever size the block claims.
[[nodiscard]] WindowRequest ReadWindowRequest(std::span<const uint8_t> bytes);

// --- The tip's help ---------------------------------------------------------

// The help context number of a tip's help text: "0x"/"0X" and hexadecimal
// digits (any other character, or a text of two characters or less, gives
// 0), else the decimal value. Negative numbers open no help.
[[nodiscard]] int32_t HelpContextNumber(std::wstring_view text);

}  // namespace vrx::detail
