/*
 * Turns facts gathered by the caller into decisions and performs no window, registry or spooler
 * work itself. The status functions feed one another: special results are mapped first, and
 * whatever is left falls through to CommunicationErrorNo. Memory between calls exists in just two
 * places, the last number in SoundGate and the ProgressCheckState the caller passes in, so those
 * calls depend on the ones before. Text and block input is parsed tolerantly, with unusable
 * numbers dropped, saturated or read as 0.
 */
#include "monitor/detail/detail_rules.h"

#include <limits>

#include "monitor/progress/job_info_block.h"

namespace vrx::detail {

namespace rec = progress::record;

// Exactly one status bit and one job bit are set, which gives six possible codes. Printing
// outranks waiting jobs: an error with both is 0x202, with waiting jobs alone 0x402.
uint32_t ConditionCode(const ConditionFacts& facts) {
  const uint32_t status = facts.error ? kStatusError : kStatusNormal;
  const uint32_t job = facts.printing ? kJobPrinting : facts.jobs_waiting ? kJobsWaiting : kJobNone;
  return status | job;
}

// Row order carries meaning, so specific rows must stay above general ones. From type 4 with code
// 0x402, an unchanged status stops at row 3 and keeps type 4, while a changed one fails the
// kFlagSame test and reaches row 4, type 1.
ConditionMatch MatchCondition(const ConditionFacts& facts) {
  ConditionMatch match;
  match.code = ConditionCode(facts);
  for (size_t i = 0; i < kConditionTable.size(); ++i) {
    const ConditionRow& row = kConditionTable[i];
    if (row.current_type != kAnyType && row.current_type != facts.current_type) continue;
    if ((row.condition & kConditionMask) != match.code) continue;
    // A flag only restricts rows that carry it; a fact that is true never rules out a row without
    // the flag.
    if ((row.condition & kFlagAutoClose) && !facts.auto_close) continue;
    if ((row.condition & kFlagInfo) && !facts.info_dialog) continue;
    if ((row.condition & kFlagSame) && !facts.same_status) continue;
    match.row = static_cast<int>(i);
    match.new_type = row.new_type;
    return match;
  }
  // Reached only if the table no longer covers a code. Callers must then look at row, still -1,
  // because new_type 0 alone reads as closing the window.
  return match;
}

int32_t CommunicationErrorNo(const SubstituteFacts& facts) {
  if (facts.offline) return kNoOffline;
  if (facts.enable_get_status_err > 0) return kNoCommReported;
  return facts.status_received ? kNoCommQuiet : kNoSearching;
}

int32_t ChannelFailureNo(int result, const SubstituteFacts& facts) {
  switch (result) {
    case -2: return kNoPortBusy;
    case -3: return kNoCommReported;
    case -4: return kNoOffline;
    default: return CommunicationErrorNo(facts);
  }
}

EmergencyOutcome EmergencyStatus(std::optional<int> com_result, const SubstituteFacts& facts) {
  EmergencyOutcome outcome;
  if (!com_result || *com_result == 0) return outcome;  // searching
  // Handled before ChannelFailureNo, which would give the same number but could not set the flag.
  if (*com_result == -1) {
    outcome.communication_error = true;
    outcome.status_no = CommunicationErrorNo(facts);
    return outcome;
  }
  outcome.status_no = ChannelFailureNo(*com_result, facts);
  return outcome;
}

std::optional<int32_t> StoredStatusFailureNo(int error, const SubstituteFacts& facts) {
  if (error == 0 || error == -2) return std::nullopt;
  return CommunicationErrorNo(facts);
}

DefaultStatus DefaultStatusFor(bool key_opened, uint32_t com_status, bool offline) {
  DefaultStatus status;
  // Without the key the offline flag is not consulted, and the default 21 stands.
  if (!key_opened) return status;
  switch (com_status) {
    case 1: status.take_stored = true; break;
    case 3: status.status_no = kNoPortBusy; break;
    case 4: status.status_no = kNoCommReported; break;
    case 5: status.status_no = kNoOffline; break;
    default: status.status_no = offline ? kNoOffline : kNoCommQuiet; break;
  }
  return status;
}

bool SoundGate::Decide(bool active, bool sound_switch, int32_t simple_no) {
  if (!active) {
    // Forgetting the number lets the same status sound again once the window is active.
    last_ = -1;
    return false;
  }
  const bool play = sound_switch && simple_no != last_;
  // Stored even with the switch off, so turning sounds on later does not play for a status already
  // shown.
  last_ = simple_no;
  return play;
}

// The job number in the record is left alone, as the next CheckProgress compares against it.
void MarkFinished(ProgressCheckState& state) {
  state.finished = true;
  auto* bytes = state.record.data();
  layout::Write<rec::ProgressDone>(bytes, 100);
  layout::Write<rec::ProgressTotal>(bytes, 100);
  layout::Write<rec::Info104Present>(bytes, 1);
  layout::Write<rec::Info104>(bytes, 0);
}

// A job change takes two checks. With job 7 shown and 8 in the meter, the first marks 7 finished,
// returns clear 1 and stores 8 in ink_order_job; the second copies the record of 8 and shows its
// buttons, without clear 2 because ink_order_job already matches.
ProgressCheckActions CheckProgress(ProgressCheckState& state,
                                   const std::optional<progress::ProgressRecord>& meter_record) {
  ProgressCheckActions actions;
  // Read before the record is overwritten below; 0 stands for no shown job.
  const uint32_t previous = state.valid ? progress::ReadField<rec::JobId>(state.record) : 0;
  actions.found = meter_record.has_value();
  // A record whose Param is 0 counts as found but is otherwise treated like no job.
  const bool with_option = meter_record && progress::ReadField<rec::Param>(*meter_record) != 0;
  if (with_option) {
    const uint32_t job = progress::ReadField<rec::JobId>(*meter_record);
    if (state.valid && !state.finished && state.job_buttons && job != previous) {
      // The shown job ended and another follows: show the end first, take the
      // new job at the next check.
      MarkFinished(state);
      actions.clear_ink_order = 1;
      state.ink_order_job = job;
      return actions;
    }
    state.record = *meter_record;
    state.valid = true;
    state.finished = false;
    if (job != previous) {
      state.job_buttons = true;
      actions.show_job_buttons = true;
    }
    if (state.ink_order_job != 0 && state.ink_order_job != job) actions.clear_ink_order = 2;
    state.ink_order_job = job;
    return actions;
  }
  // The end is shown for one check; finished then blocks this branch and the next check empties
  // the record.
  if (state.valid && !state.finished && state.job_buttons) {
    MarkFinished(state);
    actions.clear_ink_order = 1;
    state.ink_order_job = meter_record ? progress::ReadField<rec::JobId>(*meter_record) : 0;
    return actions;
  }
  state.record.Clear();
  state.valid = false;
  state.finished = false;
  state.job_buttons = true;
  return actions;
}

namespace {

// The C runtime's signed conversion of a UTF-16 number: blanks, a sign,
// digits; beyond 32 bits it saturates. None without a digit.
std::optional<int64_t> ParseSaturated(std::span<const uint8_t> data) {
  const size_t units = data.size() / 2;
  // Units are assembled low byte first from single bytes, so the data needs no alignment; an odd
  // last byte is ignored.
  auto unit_at = [&](size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  size_t i = 0;
  while (i < units && (unit_at(i) == u' ' || unit_at(i) == u'\t')) ++i;
  bool negative = false;
  if (i < units && (unit_at(i) == u'+' || unit_at(i) == u'-')) negative = unit_at(i++) == u'-';
  int64_t value = 0;
  bool any = false;
  constexpr int64_t kLimit = int64_t{1} << 32;
  for (; i < units && unit_at(i) >= u'0' && unit_at(i) <= u'9'; ++i) {
    // Digits past the limit are skipped, not added, so a long number cannot overflow 64 bits, and
    // it still saturates below.
    if (value < kLimit) value = value * 10 + (unit_at(i) - u'0');
    any = true;
  }
  if (!any) return std::nullopt;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return value;
}

// A usable number of an item: parsed, and not one of the overflow marks.
std::optional<uint32_t> ItemNumber(std::span<const uint8_t> block, const progress::JobInfoItem& item) {
  // subspan checks no bounds itself, so a nonzero offset and size must already lie within the
  // block.
  if (item.data_offset == 0 || item.data_size == 0) return std::nullopt;
  const auto value = ParseSaturated(block.subspan(item.data_offset, item.data_size));
  if (!value || *value == std::numeric_limits<int32_t>::max() || *value == std::numeric_limits<int32_t>::min()) {
    return std::nullopt;
  }
  // A negative number wraps: -1 becomes 4294967295.
  return static_cast<uint32_t>(*value);
}

}  // namespace

WindowRequest ReadWindowRequest(std::span<const uint8_t> bytes) {
  WindowRequest request;
  progress::JobInfoBlock block;
  if (progress::ParseJobInfoBlock(bytes, block) != progress::JobInfoError::kOk) return request;
  request.request = kRequestDetail;
  if (block.HasFlag(progress::kJobInfoFlagNoDialogChange)) {
    request.request = kRequestNothing;
    return request;
  }
  // Kept apart from the number because job 0 also counts as a job. If an item type repeats, its
  // last usable number wins.
  bool have_job = false;
  for (const auto& item : block.items) {
    if (item.type == progress::kJobInfoItemJobId) {
      if (const auto job = ItemNumber(bytes, item)) {
        request.job = *job;
        have_job = true;
      }
    } else if (item.type == progress::kJobInfoItemOption) {
      if (const auto option = ItemNumber(bytes, item)) request.option = *option;
    }
  }
  if (have_job) request.request = kRequestAddJob;
  return request;
}

int32_t HelpContextNumber(std::wstring_view text) {
  // The prefix must be at the very start: "0x1F" gives 1 * 16 + 15 = 31, but with a leading blank
  // the decimal branch reads 0 and stops at the x.
  if (text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
    if (text.size() <= 2) return 0;
    uint32_t value = 0;
    for (const wchar_t c : text.substr(2)) {
      uint32_t digit = 0;
      if (c >= L'0' && c <= L'9') {
        digit = static_cast<uint32_t>(c - L'0');
      } else if (c >= L'a' && c <= L'f') {
        digit = static_cast<uint32_t>(c - L'a' + 10);
      } else if (c >= L'A' && c <= L'F') {
        digit = static_cast<uint32_t>(c - L'A' + 10);
      } else {
        return 0;
      }
      value = value * 16u + digit;  // wraps like the 32-bit original
    }
    // Values from 0x80000000 up turn negative, so "0xFFFFFFFF" gives -1.
    return static_cast<int32_t>(value);
  }
  // Decimal as the C runtime reads it: blanks, a sign, digits, saturating.
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Tested after each digit, so value stays far within 64 bits. "-2147483648" also leaves here,
    // with the correct minimum.
    if (value > std::numeric_limits<int32_t>::max()) {
      return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace vrx::detail
