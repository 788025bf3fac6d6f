// The status window's layouts as plain data: which of the six views each
// dialog type shows and enables, the system menu states, the buttons a status
// row asks for, the stacking of the visible views, the titles, the list of
// affected cartridges under a message, and the tips with their rotation.
// The Win32 views only carry these decisions out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "monitor/status/status_record.h"

namespace vrx {
class ResourceModule;
}

namespace vrx::window {

class InkInfoLookup;

// Dialog types (0 before the first change).
inline constexpr int kTypeNone = 0;
inline constexpr int kTypePopup = 1;
inline constexpr int kTypeDetail = 2;
inline constexpr int kTypeProgress = 3;
inline constexpr int kTypeHideProgress = 4;

// The six views, in the order every per-view loop follows.
enum ViewIndex : int {
  kViewMessage = 0,
  kViewProgress = 1,
  kViewSupport = 2,
  kViewTank = 3,
  kViewButton = 4,
  kViewTip = 5,
};
inline constexpr int kViewCount = 6;

// Resource strings of the layouts.
inline constexpr int kStringTitle = 1100;
inline constexpr int32_t kButtonNone = 0;
inline constexpr int32_t kButtonClose = 1600;
inline constexpr int32_t kButtonStop = 1601;
inline constexpr int32_t kButtonInkCancel = 1606;
inline constexpr int32_t kButtonInkStopReset = 1612;

struct ViewLayout {
  int layout = 0;  // layout type given to the view; 0: the view takes none
  int show = 0;
  int enable = 0;
};

struct DialogLayout {
  std::array<ViewLayout, kViewCount> views{};
  bool set_buttons = false;       // the button view gets the stored pair
  int32_t button1 = kButtonNone;  // the stored button 1 the type uses
  bool close_enabled = false;     // system menu Close
  bool minimize_enabled = false;  // system menu Minimize and WS_MINIMIZEBOX
};

// Any type other than 1, 3 and 4 lays out as DETAIL.
[[nodiscard]] int NormalisedType(int type);
// What ChangeDialogType does for |type| with the stored button 1.
[[nodiscard]] DialogLayout LayoutForType(int type, int32_t button1);
// "Dialog type : VRX_DLGTYPE_..." of the debug log.
[[nodiscard]] const char* DialogTypeLogText(int type);

// ChangeDialogSize: each visible view's top (x is always the frame) and the
// window height: caption + frame, the visible views stacked, one more frame.
struct ViewStack {
  std::array<std::optional<int>, kViewCount> tops{};
  int height = 0;
};
[[nodiscard]] ViewStack StackViews(const std::array<bool, kViewCount>& visible,
                                   const std::array<int, kViewCount>& heights, int frame, int caption);

// The button pair the status row asks for in |type|; nullopt outside POPUP
// and DETAIL (the pair is kept). |created_with_detail| is the status
// object's detail flag.
struct ButtonPair {
  int32_t button1 = kButtonNone;
  int32_t button2 = kButtonNone;
  friend bool operator==(const ButtonPair&, const ButtonPair&) = default;
};
[[nodiscard]] std::optional<ButtonPair> ButtonsForStatus(int type, int32_t row_button1, int32_t row_button2,
                                                         bool created_with_detail);

// Titles. PROGRESS: printer " - " port (the dash only with a printer name);
// others: |title| " : " printer (the port when the printer name is empty).
[[nodiscard]] std::wstring DialogTitle(int type, const std::wstring& title, const std::wstring& printer,
                                       const std::wstring& port);
// done * 100 / total in 64 bits, clamped to 0...100; nullopt when total is 0.
[[nodiscard]] std::optional<int32_t> ProgressPercent(uint32_t done, uint32_t total);
// The minimised PROGRESS title: "(25%) " and the normal title; the normal
// title alone when there is no percentage.
[[nodiscard]] std::wstring MinimisedTitle(uint32_t done, uint32_t total, const std::wstring& title);

// Messages whose text takes the list of affected cartridges ("%s").
[[nodiscard]] bool IsCartridgeListMessage(int32_t detail_id);
// The slots the message names, from the record's condition masks.
[[nodiscard]] std::array<bool, 4> FlaggedCartridgeSlots(int32_t detail_id, uint32_t error, uint32_t warning);
// One CR LF ended line per flagged slot whose ink code is the slot's own.
[[nodiscard]] std::wstring CartridgeList(int32_t detail_id, const StatusRecord& record, const std::wstring& printer,
                                         InkInfoLookup& lookup);
// The message text: |pattern| (the DetailId string) with the list in its
// "%s" when the message takes one; the pattern itself otherwise.
[[nodiscard]] std::wstring MessageText(int32_t detail_id, const std::wstring& pattern, const StatusRecord& record,
                                       const std::wstring& printer, InkInfoLookup& lookup);

// Tips: string 2203 holds the count; tip k is string 2300 + k, present only
// with 2400 + k. The count is capped where 2300 + k would reach 2400 + 0.
inline constexpr int kStringTipCount = 2203;
inline constexpr int kStringTipFirst = 2300;
inline constexpr int kStringTipPairFirst = 2400;
inline constexpr int kStringInkTip = 2201;
inline constexpr int kStringInkTipPair = 2202;
inline constexpr int kMaxTips = kStringTipPairFirst - kStringTipFirst;
inline constexpr uint32_t kInkWarningBits = 0x11111111;

// The tip count a string states: leading decimal digits, clamped to
// 0...kMaxTips; 0 for anything else.
[[nodiscard]] int TipCount(const std::wstring& text);
// The string ids of the tips |resources| carries.
[[nodiscard]] std::vector<int> TipIds(ResourceModule& resources);

// The tips' rotation: the list (with the ink tip while an ink warning lasts),
// the shown index, and the tick count of the 3-second timer.
class TipRotation {
 public:
  TipRotation() = default;
  // |tips|: the fixed list; |ink_tip|: whether 2201/2202 both exist.
  void Reset(std::vector<int> tips, bool ink_tip);
  // A new status's masks: the ink tip joins on an ink warning and leaves when
  // both masks are clear. Answers whether the list changed.
  bool OnStatus(uint32_t warning, uint32_t error);
  // A new progress record: a new job (id differs from the last) shows the
  // next tip at once and restarts the count. Answers whether the tip changed.
  bool OnProgress(uint32_t job_id, uint32_t param);
  // One timer tick: every fifth shows the next tip, except while a job entry
  // with a second value of 14 or less is reported. Answers whether the tip
  // changed.
  bool OnTick();
  // Index + 1, wrapping at the end of the list.
  void Next();

  [[nodiscard]] const std::vector<int>& tips() const { return list_; }
  [[nodiscard]] int index() const { return index_; }
  // The shown tip's string id; 0 for an empty list.
  [[nodiscard]] int current() const;

 private:
  std::vector<int> list_;
  bool ink_tip_available_ = false;
  bool ink_tip_on_ = false;
  int index_ = 0;
  int ticks_ = 0;
  uint32_t last_job_ = 0;
  bool quiet_ = false;  // a job entry with a second value of 14 or less
};

inline constexpr int kTipTimerId = 1;
inline constexpr unsigned kTipTimerMs = 3000;
inline constexpr int kTipTicksPerTip = 5;

}  // namespace vrx::window
