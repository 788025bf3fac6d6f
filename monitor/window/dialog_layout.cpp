/*
 * Holds the decisions behind the status window: which views and buttons a dialog type gets, where
 * views are stacked, and which titles, cartridge lists and tips it shows. Most functions compute a
 * result from their arguments, so a caller can apply it to the window separately. TipRotation is
 * the part with state: Reset gives it a tip list, status, progress and tick calls move it on, and
 * their return value reports whether the list or position was updated.
 */
#include "monitor/window/dialog_layout.h"

#include <algorithm>

#include "common/log/scope_log.h"
#include "monitor/status/status_environment.h"
#include "monitor/status/url_format.h"
#include "monitor/window/ink_info_lookup.h"

namespace vrx::window {

// An unknown type is treated as the detail dialog, so the switches built on this need no error
// path.
int NormalisedType(int type) {
  switch (type) {
    case kTypePopup:
    case kTypeProgress:
    case kTypeHideProgress:
      return type;
    default:
      return kTypeDetail;
  }
}

DialogLayout LayoutForType(int type, int32_t button1) {
  DialogLayout out;
  auto& v = out.views;
  switch (NormalisedType(type)) {
    case kTypePopup:
      v[kViewMessage] = {1, 1, 1};
      v[kViewProgress] = {0, 0, 0};
      v[kViewSupport] = {0, 1, 1};
      v[kViewTank] = {1, 1, 1};
      v[kViewButton] = {1, 1, 1};
      v[kViewTip] = {0, 0, 0};
      out.set_buttons = true;
      out.button1 = button1;
      // The close box follows the button: it is enabled exactly when the first button is the close
      // button.
      out.close_enabled = button1 == kButtonClose;
      out.minimize_enabled = false;
      break;
    case kTypeProgress:
      v[kViewMessage] = {1, 0, 0};
      v[kViewProgress] = {0, 1, 1};
      v[kViewSupport] = {0, 1, 1};
      v[kViewTank] = {1, 1, 1};
      v[kViewButton] = {3, 0, 0};
      v[kViewTip] = {0, 1, 1};
      out.button1 = button1;
      out.minimize_enabled = true;
      break;
    case kTypeHideProgress:
      v[kViewMessage] = {1, 0, 0};
      v[kViewProgress] = {0, 1, 0};
      v[kViewSupport] = {0, 1, 0};
      v[kViewTank] = {4, 1, 0};
      v[kViewButton] = {4, 0, 0};
      v[kViewTip] = {0, 1, 0};
      out.button1 = button1;
      out.minimize_enabled = true;
      break;
    default:  // DETAIL: a stop button becomes a close button here
      v[kViewMessage] = {2, 1, 1};
      v[kViewProgress] = {0, 0, 0};
      v[kViewSupport] = {0, 1, 1};
      v[kViewTank] = {2, 1, 1};
      v[kViewButton] = {2, 1, 1};
      v[kViewTip] = {0, 0, 0};
      out.set_buttons = true;
      out.button1 = button1 == kButtonStop ? kButtonClose : button1;
      // Uses the button after the replacement, so a stop button turned into close also enables the
      // close box.
      out.close_enabled = out.button1 == kButtonClose;
      out.minimize_enabled = false;
      break;
  }
  return out;
}

const char* DialogTypeLogText(int type) {
  switch (NormalisedType(type)) {
    case kTypePopup:
      return "Dialog type : VRX_DLGTYPE_POPUP";
    case kTypeProgress:
      return "Dialog type : VRX_DLGTYPE_PROGRESS";
    case kTypeHideProgress:
      return "Dialog type : VRX_DLGTYPE_HIDEPROGRESS";
    default:
      return "Dialog type : VRX_DLGTYPE_DETAIL";
  }
}

// Places visible views in index order below frame and caption. A hidden view takes no height and
// keeps its default top. With frame 8, caption 20 and heights 100, hidden, 50, the tops are 28 and
// 128 and the total height is 186.
ViewStack StackViews(const std::array<bool, kViewCount>& visible, const std::array<int, kViewCount>& heights,
                     int frame, int caption) {
  ViewStack out;
  int y = frame + caption;
  for (int i = 0; i < kViewCount; ++i) {
    const auto at = static_cast<size_t>(i);
    if (!visible[at]) continue;
    out.tops[at] = y;
    y += heights[at];
  }
  out.height = y + frame;
  return out;
}

std::optional<ButtonPair> ButtonsForStatus(int type, int32_t row_button1, int32_t row_button2,
                                           bool created_with_detail) {
  // Compares the type as given, without normalising it, so an unknown type yields no buttons here
  // although it gets the detail layout.
  if (type != kTypePopup && type != kTypeDetail) return std::nullopt;
  ButtonPair pair{row_button1, row_button2};
  if (type == kTypeDetail) {
    if (row_button1 == kButtonStop || row_button1 == kButtonInkStopReset) pair.button1 = kButtonClose;
    // The ink cancel button is replaced only if the dialog was created as a detail dialog;
    // otherwise it stays. The second button passes through unchanged.
    if (row_button1 == kButtonInkCancel && created_with_detail) pair.button1 = kButtonClose;
  }
  return pair;
}

// A progress title is made of printer and port and ignores the given title. Other types use the
// port only when the printer name is empty.
std::wstring DialogTitle(int type, const std::wstring& title, const std::wstring& printer, const std::wstring& port) {
  if (type == kTypeProgress) {
    std::wstring out = printer;
    if (!printer.empty()) out += L" - ";
    return out + port;
  }
  return title + L" : " + (printer.empty() ? port : printer);
}

std::optional<int32_t> ProgressPercent(uint32_t done, uint32_t total) {
  if (total == 0) return std::nullopt;
  // Widened to 64 bits because a 32-bit product would wrap once done exceeds 42,949,672.
  const uint64_t percent = static_cast<uint64_t>(done) * 100U / total;
  // A done count above the total is shown as 100.
  return static_cast<int32_t>(std::min<uint64_t>(percent, 100));
}

std::wstring MinimisedTitle(uint32_t done, uint32_t total, const std::wstring& title) {
  const auto percent = ProgressPercent(done, total);
  if (!percent) return title;
  const std::array<int32_t, 1> numbers{*percent};
  // "%%" prints the sign, so 45 gives "(45%) ". The title is added after formatting, which keeps a
  // '%' in it as plain text.
  const auto prefix = FormatPattern(L"(%d%%) ", numbers, {}, 32);
  return prefix ? *prefix + title : title;
}

// These IDs mirror the cases in FlaggedCartridgeSlots. One added here but not there would flag no
// slot and give an empty list.
bool IsCartridgeListMessage(int32_t detail_id) {
  switch (detail_id) {
    case 3024:
    case 3026:
    case 3029:
    case 3032:
    case 3047:
    case 3051:
    case 3052:
      return true;
    default:
      return false;
  }
}

// Slot s owns bits 4s to 4s+3 of both masks, and the message decides which of them count. Error
// 0x21 sets bit 0 of slot 0 and bit 1 of slot 1: message 3024 flags both slots, while 3026 ignores
// bit 0 and flags slot 1 alone.
std::array<bool, 4> FlaggedCartridgeSlots(int32_t detail_id, uint32_t error, uint32_t warning) {
  std::array<bool, 4> out{};
  const auto bit = [](uint32_t mask, unsigned n) { return ((mask >> n) & 1U) != 0; };
  switch (detail_id) {
    case 3024:
    case 3029:
    case 3032:
    case 3047: {
      // In this group the fourth bit matters only when the four slots all have it: 0x8888 flags
      // them all, 0x0008 flags none.
      bool all_fourth = true;
      for (unsigned s = 0; s < 4; ++s) {
        out[s] = bit(error, 4 * s) || bit(error, 4 * s + 1) || bit(error, 4 * s + 2);
        all_fourth = all_fourth && bit(error, 4 * s + 3);
      }
      if (all_fourth) out.fill(true);
      break;
    }
    case 3026:
      for (unsigned s = 0; s < 4; ++s) out[s] = bit(error, 4 * s + 1) || bit(error, 4 * s + 2) || bit(error, 4 * s + 3);
      break;
    case 3051:
      for (unsigned s = 0; s < 4; ++s) out[s] = bit(warning, 4 * s);
      break;
    case 3052:
      for (unsigned s = 0; s < 4; ++s) out[s] = bit(warning, 4 * s + 1);
      break;
    default:
      break;
  }
  return out;
}

namespace {
struct SlotRow {
  uint16_t code;
  int string_id;
  int cartridge;
};
// The position in this table is the slot number, used for the flags and for the record's ink codes
// as well, so the rows can't be reordered on their own.
constexpr std::array<SlotRow, 4> kSlotRows = {{{3, 4150, 2}, {4, 4151, 3}, {5, 4152, 4}, {1, 4153, 0}}};
}  // namespace

std::wstring CartridgeList(int32_t detail_id, const StatusRecord& record, const std::wstring& printer,
                           InkInfoLookup& lookup) {
  const auto flagged = FlaggedCartridgeSlots(detail_id, record.Condition.Error, record.Condition.Warning);
  std::wstring out;
  for (size_t s = 0; s < kSlotRows.size(); ++s) {
    // A flagged slot is listed only if the record holds the ink code expected at that position.
    if (!flagged[s] || record.InkCode[s] != kSlotRows[s].code) continue;
    const std::wstring line = lookup.CartridgeTypeLine(printer, kSlotRows[s].string_id, kSlotRows[s].cartridge);
    if (!line.empty()) out += line + L"\r\n";
  }
  return out;
}

std::wstring MessageText(int32_t detail_id, const std::wstring& pattern, const StatusRecord& record,
                         const std::wstring& printer, InkInfoLookup& lookup) {
  // Other messages are returned untouched, so a '%' in their text is not interpreted.
  if (!IsCartridgeListMessage(detail_id)) return pattern;
  const std::array<std::wstring, 1> texts{CartridgeList(detail_id, record, printer, lookup)};
  const auto text = FormatPattern(pattern, {}, texts, 4096);
  LogScope log;
  log.Print(L"csSubMsg = %ls\n", (text ? *text : pattern).c_str());
  // If the filled text would exceed 4096 characters, the unfilled pattern is shown instead.
  return text ? *text : pattern;
}

int TipCount(const std::wstring& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == L' ' || text[at] == L'\t')) ++at;
  int count = 0;
  bool any = false;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
    any = true;
    // Clamping at each digit, not after the loop, keeps a long digit run from overflowing the int.
    count = std::min(count * 10 + (text[at] - L'0'), kMaxTips);
  }
  return any ? count : 0;
}

std::vector<int> TipIds(ResourceModule& resources) {
  std::vector<int> out;
  const auto count_text = resources.LoadText(kStringTipCount);
  if (!count_text) return out;
  const int count = TipCount(*count_text);
  for (int k = 0; k < count; ++k) {
    const auto tip = static_cast<uint32_t>(kStringTipFirst + k);
    const auto pair = static_cast<uint32_t>(kStringTipPairFirst + k);
    // A tip needs both of its strings, the second at the same offset k. Incomplete pairs are
    // skipped without ending the list, and only the first ID is stored.
    if (resources.LoadText(tip) && resources.LoadText(pair)) out.push_back(kStringTipFirst + k);
  }
  return out;
}

// Starts again at the first tip but keeps the last job and the quiet state, so a job already seen
// doesn't advance the new list.
void TipRotation::Reset(std::vector<int> tips, bool ink_tip) {
  list_ = std::move(tips);
  ink_tip_available_ = ink_tip;
  ink_tip_on_ = false;
  index_ = 0;
  ticks_ = 0;
}

bool TipRotation::OnStatus(uint32_t warning, uint32_t error) {
  if (!ink_tip_available_) return false;
  // The flag stops repeated warnings from adding the ink tip twice.
  if (!ink_tip_on_ && (warning & kInkWarningBits) != 0) {
    list_.push_back(kStringInkTip);
    ink_tip_on_ = true;
    return true;
  }
  // Clearing the ink bits is not enough: the tip stays until warning and error are both zero.
  if (ink_tip_on_ && warning == 0 && error == 0) {
    const auto found = std::find(list_.begin(), list_.end(), kStringInkTip);
    if (found != list_.end()) {
      const auto removed = static_cast<int>(found - list_.begin());
      list_.erase(found);
      // Keeps the position inside the shortened list: with three tips and the ink tip showing at
      // index 2, removal leaves two and the index becomes 1.
      if (index_ > removed || index_ >= static_cast<int>(list_.size())) index_ = index_ > 0 ? index_ - 1 : 0;
    }
    ink_tip_on_ = false;
    return true;
  }
  return false;
}

bool TipRotation::OnProgress(uint32_t job_id, uint32_t param) {
  // Updated on every call, even when the job is unchanged, because the parameter can move within
  // one job.
  quiet_ = job_id != 0 && param <= 14;
  if (job_id == last_job_) return false;
  // Job 0 is remembered too, so the same job ID coming back after it counts as new and advances
  // the tip.
  last_job_ = job_id;
  if (job_id == 0) return false;
  Next();
  // The new tip gets a full period before a tick can replace it.
  ticks_ = 0;
  return true;
}

bool TipRotation::OnTick() {
  if (++ticks_ < kTipTicksPerTip) return false;
  // Reset before the quiet check, so a period that ends while quiet is dropped and not made up
  // later.
  ticks_ = 0;
  if (quiet_) return false;
  Next();
  return true;
}

void TipRotation::Next() {
  LogScope log(L"CTipView::ChangeNextTip");
  // Logs the index on both ways out. It refers to index_ itself and so prints the final value, and
  // it is declared after the log so that it is destroyed first.
  const struct Exit {
    LogScope& log;
    const int& index;
    ~Exit() { log.Print(L"m_iNowIndex = %d\n", index); }
  } exit{log, index_};
  if (list_.empty()) {
    index_ = 0;
    return;
  }
  // Wraps to the start: with three tips, index 2 is followed by 0, and a single tip stays at 0.
  index_ = index_ + 1 >= static_cast<int>(list_.size()) ? 0 : index_ + 1;
}

// Returns 0 when there are no tips, so callers must not take that as a string ID.
int TipRotation::current() const {
  if (list_.empty()) return 0;
  return list_[static_cast<size_t>(std::min<int>(index_, static_cast<int>(list_.size()) - 1))];
}

}  // namespace vrx::window
