// The track bar window: its commands, keys with auto-repeat, mouse paging
// and dragging, the WM_HSCROLL notifications to the parent, the focus rule
// and the message-filter hook.
#include "monitor/controls/track_bar_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "monitor/controls/control_classes_win.h"
#include "monitor/controls/control_test_window_win.h"
#include "monitor/controls/ink_meter_win.h"

namespace vrx::controls {
namespace {

HINSTANCE Self() { return ::GetModuleHandleW(nullptr); }

// MAKELONG cuts both values to 16 bits and yields a signed 32-bit number. The ranges used here
// stay at 1000 or below, so the sign bit is never set.
LPARAM Range(int minimum, int maximum) { return MAKELONG(minimum, maximum); }

class TrackBarTest : public testing::Test {
 protected:
  // The default size has the tall layout with 220 - 14 - 10 = 196 usable pixels. EXPECT is used
  // because ASSERT needs a function that returns void.
  HWND AddBar(int width = 220, int height = 30, int y = 10) {
    const HWND bar = parent_.AddChild(kTrackBarClass, 10, y, width, height, 5, WS_TABSTOP);
    EXPECT_NE(bar, nullptr);
    return bar;
  }
  // WM_HSCROLL messages received, in order.
  std::vector<test::Received> Scrolls() {
    std::vector<test::Received> scrolls;
    for (const auto& r : parent_.received()) {
      if (r.message == WM_HSCROLL) scrolls.push_back(r);
    }
    return scrolls;
  }
  // The message expected in the default style: the low 16 bits of the handle in the high word, the
  // position in the low word. A handle ending in 0xABCD at position 51 gives 0xABCD0033.
  static test::Received DefaultScroll(HWND bar, int position) {
    const auto low = static_cast<LPARAM>(reinterpret_cast<std::uintptr_t>(bar) & 0xFFFF);
    return {WM_HSCROLL, 0, (low << 16) | (position & 0xFFFF)};
  }

  // Declared before parent_, so the classes are there before a window is created and go after the
  // windows are gone; a class cannot be unregistered while a window of it exists.
  ControlClassesUse classes_{Self()};
  test::ParentWindow parent_{400, 200};
};

TEST_F(TrackBarTest, CreationLaysOutForTheHeightAndHooksTheThread) {
  struct Case {
    int height;
    int thumb_width;
    int channel_y;
  };
  // 23 and 22 are the two sides of the height limit between the large and the small thumb.
  const Case cases[] = {{30, 14, 10}, {23, 14, 10}, {22, 8, 7}, {18, 8, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const HWND bar = AddBar(200, c.height);
    const TrackBarData* record = TrackRecord(bar);
    ASSERT_NE(record, nullptr);
    // Slot 0 holds the address of the whole window record, which equals that of its bar member
    // because bar comes first.
    EXPECT_EQ(reinterpret_cast<const void*>(::GetWindowLongPtrW(bar, 0)), record);
    EXPECT_EQ(record->metrics.thumb_width, c.thumb_width);
    EXPECT_EQ(record->channel_y, c.channel_y);
    // A new bar has the range 0 to 1, even before a range command.
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetMaximum), 1);
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 0);
    ::DestroyWindow(bar);
  }
}

// Each step: command, value, expected answer; then how many WM_HSCROLL came.
TEST_F(TrackBarTest, CommandsSetAndAnswer) {
  struct Step {
    int command;
    std::int64_t value;
    std::int64_t answer;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t scrolls;
  };
  // Values and answers are real positions: in the range 10 to 20, setting 5 falls outside and
  // reads back as 10. The step case goes 5, 6, 5, 4 and so sends three messages. Commands 10 and
  // 99 have no name in TrackCommand and answer 0.
  const Case cases[] = {
      {"position outside the range gives the minimum",
       {{kTrackSetRange, Range(0, 100), 0}, {kTrackSetPosition, 150, 0}, {kTrackGetPosition, 0, 0}}, 0},
      {"position inside", {{kTrackSetRange, Range(0, 100), 0}, {kTrackSetPosition, 40, 0}, {kTrackGetPosition, 0, 40},
                           {kTrackGetMaximum, 0, 100}}, 0},
      {"equal minimum and maximum give 0...1",
       {{kTrackSetRange, Range(5, 5), 0}, {kTrackGetMaximum, 0, 1}, {kTrackGetPosition, 0, 0}}, 0},
      {"an offset range",
       {{kTrackSetRange, Range(10, 20), 0}, {kTrackSetPosition, 15, 0}, {kTrackGetPosition, 0, 15},
        {kTrackGetMaximum, 0, 20}, {kTrackSetPosition, 5, 0}, {kTrackGetPosition, 0, 10}}, 0},
      {"mark inside and outside",
       {{kTrackSetRange, Range(0, 50), 0}, {kTrackSetMark, 25, 1}, {kTrackSetMark, 60, 0}}, 0},
      {"maximum alone", {{kTrackSetRange, Range(0, 100), 0}, {kTrackSetMaximum, 60, 0}, {kTrackGetMaximum, 0, 60},
                         {kTrackSetPosition, 50, 0}, {kTrackGetPosition, 0, 50}}, 0},
      {"steps notify", {{kTrackSetRange, Range(0, 10), 0}, {kTrackSetPosition, 5, 0}, {kTrackStep, 1, 0},
                        {kTrackGetPosition, 0, 6}, {kTrackStep, 0, 0}, {kTrackStep, 0, 0},
                        {kTrackGetPosition, 0, 4}}, 3},
      {"page, ticks, frequency and style answer 0",
       {{kTrackSetPage, 10, 0}, {kTrackShowTicks, 1, 0}, {kTrackSetTickFrequency, 5, 0}, {kTrackNotifyStyle, 0, 0},
        {10, 0, 0}, {99, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND bar = AddBar();
    // Drops what the parent received while the bar was created, so that the count covers the steps
    // alone.
    parent_.received().clear();
    for (const Step& s : c.steps) {
      EXPECT_EQ(SendTrackCommand(bar, s.command, s.value), s.answer) << "command " << s.command;
    }
    EXPECT_EQ(Scrolls().size(), c.scrolls);
    ::DestroyWindow(bar);
  }
}

TEST_F(TrackBarTest, NotificationStyles) {
  const HWND bar = AddBar();
  SendTrackCommand(bar, kTrackSetRange, Range(100, 200));
  SendTrackCommand(bar, kTrackSetPosition, 150);
  parent_.received().clear();
  SendTrackCommand(bar, kTrackStep, 1);
  // Changing the style sends nothing itself, so two messages are expected: 151 in the default
  // style and 152 in the other.
  SendTrackCommand(bar, kTrackNotifyStyle);
  SendTrackCommand(bar, kTrackStep, 1);
  const auto scrolls = Scrolls();
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[0], DefaultScroll(bar, 151));
  // Here the position is in wParam together with the marker bit, and lParam carries the whole
  // handle instead of its low word.
  EXPECT_EQ(scrolls[1], (test::Received{WM_HSCROLL, 152 | 0x80000, reinterpret_cast<LPARAM>(bar)}));
}

TEST_F(TrackBarTest, FitModeWhenTheRangeIsWiderThanTheChannel) {
  const HWND bar = AddBar(60, 30);  // 36 usable pixels
  SendTrackCommand(bar, kTrackSetRange, Range(0, 1000));
  // A reference into the live record: it shows later changes without being fetched again, as long
  // as the window exists.
  const TrackBarData& record = *TrackRecord(bar);
  EXPECT_TRUE(record.fit);
  // 1000 positions share 36 pixels, so a pixel has to stand for several of them: 1000 / 37 + 1 =
  // 28.
  EXPECT_GE(record.per_step, 2);
  SendTrackCommand(bar, kTrackSetPosition, 999);
  // Fit mode coarsens pixels and drags, not the stored position: 999 comes back exactly although
  // it is no multiple of 28.
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 999);
  parent_.received().clear();
  SendTrackCommand(bar, kTrackStep, 1);
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 1000);
  ::SendMessageW(bar, WM_KEYDOWN, VK_HOME, 1);
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 0);
  // One message for the step and one for Home; setting the position sent none.
  EXPECT_EQ(Scrolls().size(), 2u);
  // Dragging in fit mode lands on the positions the pixels show.
  const Rect thumb = ThumbRect(record);
  ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.left + thumb.right) / 2, 5));
  ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(PixelOf(record, 1000), 5));
  const auto dragged = static_cast<int>(SendTrackCommand(bar, kTrackGetPosition));
  EXPECT_GT(dragged, 900);
  // Several positions share the last pixel, so the drag is judged by the pixel it shows and not by
  // hitting 1000 exactly.
  EXPECT_EQ(PixelOf(record, dragged), PixelOf(record, 1000));
  ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(PixelOf(record, 1000), 5));
  parent_.Update();
}

TEST_F(TrackBarTest, KeysMoveAndNotify) {
  struct Case {
    int key;
    int expected;
  };
  const Case cases[] = {{VK_PRIOR, 40}, {VK_NEXT, 60}, {VK_END, 100}, {VK_HOME, 0}, {VK_LEFT, 49},
                        {VK_UP, 49},    {VK_RIGHT, 51}, {VK_DOWN, 51}, {VK_TAB, 50}, {'A', 50}};
  const HWND bar = AddBar();
  SendTrackCommand(bar, kTrackSetRange, Range(0, 100));
  SendTrackCommand(bar, kTrackSetPage, 10);
  // An lParam of 1 is a fresh press with bit 30 clear. The release that follows keeps an arrow
  // from counting as held in the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SendTrackCommand(bar, kTrackSetPosition, 50);
    parent_.received().clear();
    ::SendMessageW(bar, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1);
    ::SendMessageW(bar, WM_KEYUP, static_cast<WPARAM>(c.key), static_cast<LPARAM>(0xC0000001u));
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), c.expected);
    const auto scrolls = Scrolls();
    // 50 is the start, so here it stands for keys that do not move the bar, and those must not
    // notify either.
    if (c.expected == 50) {
      EXPECT_TRUE(scrolls.empty());
    } else {
      ASSERT_EQ(scrolls.size(), 1u);
      EXPECT_EQ(scrolls[0], DefaultScroll(bar, c.expected));
    }
  }
}

// One step on the press; once the key auto-repeats timer 99 runs and each
// tick is one step; the release stops the timer.
TEST_F(TrackBarTest, HeldArrowRepeatsOnTheTimerUntilReleased) {
  // Bit 30 of lParam: the key was down before this message.
  constexpr LPARAM kRepeatBit = 0x40000000;
  const HWND bar = AddBar();
  SendTrackCommand(bar, kTrackSetRange, Range(0, 100));
  SendTrackCommand(bar, kTrackSetPosition, 50);
  parent_.received().clear();
  ::SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 51);
  ::SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, kRepeatBit | 1);
  // The first auto-repeat just starts the timer; it does not move the bar itself.
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 51);
  EXPECT_EQ(TrackRecord(bar)->repeat, RepeatState::kRepeating);
  // KillTimer succeeds only for an existing timer, so this shows that it was started. Stopping it
  // also keeps real ticks from mixing with those sent below.
  EXPECT_TRUE(::KillTimer(bar, kRepeatTimer));  // it was running; the ticks come by hand now
  for (int tick = 0; tick < 3; ++tick) ::SendMessageW(bar, WM_TIMER, kRepeatTimer, 0);
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 54);
  ::SendMessageW(bar, WM_TIMER, 42, 0);  // not ours
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 54);
  ::SendMessageW(bar, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(TrackRecord(bar)->repeat, RepeatState::kIdle);
  ::SendMessageW(bar, WM_TIMER, kRepeatTimer, 0);
  // A tick that arrives after the release finds kIdle and moves nothing.
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 54);
  EXPECT_FALSE(::KillTimer(bar, kRepeatTimer));
  const auto scrolls = Scrolls();
  // One message for the press and one for each of the three ticks, 51 to 54. The auto-repeat, the
  // foreign timer and the late tick sent none.
  ASSERT_EQ(scrolls.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(scrolls[static_cast<std::size_t>(i)], DefaultScroll(bar, 51 + i));

  // Another key while repeating stops the timer.
  ::SendMessageW(bar, WM_KEYDOWN, VK_LEFT, 1);
  ::SendMessageW(bar, WM_KEYDOWN, VK_LEFT, kRepeatBit | 1);
  ::SendMessageW(bar, WM_KEYDOWN, VK_HOME, 1);
  // This time the test did not stop the timer by hand, so the call fails because Home already did.
  EXPECT_FALSE(::KillTimer(bar, kRepeatTimer));
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 0);
}

TEST_F(TrackBarTest, ClicksPageTowardsTheClickAndTheThumbDrags) {
  const HWND bar = AddBar(220, 30);
  SendTrackCommand(bar, kTrackSetRange, Range(0, 100));
  SendTrackCommand(bar, kTrackSetPage, 10);
  const TrackBarData& record = *TrackRecord(bar);
  struct Case {
    int start;
    int click_at;  // position whose pixel is clicked
    int expected;
  };
  // At 5 and 95 the page of 10 is cut at the ends of the range. Both are still far enough from the
  // end for the clicked pixel to lie outside the thumb; on the thumb the click would start a drag.
  const Case cases[] = {{50, 0, 40}, {50, 100, 60}, {5, 0, 0}, {95, 100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " click at " << c.click_at);
    SendTrackCommand(bar, kTrackSetPosition, c.start);
    parent_.received().clear();
    const int x = PixelOf(record, c.click_at);
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 25));
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(x, 25));
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), c.expected);
    // The press sends the message and the release adds none, since no drag was going on.
    EXPECT_EQ(Scrolls().size(), 1u);
    EXPECT_EQ(::GetFocus(), bar);
  }

  SendTrackCommand(bar, kTrackSetPosition, 30);
  parent_.received().clear();
  // Read after the position was set to 30, so that the press below lands in the middle of the
  // thumb.
  const Rect thumb = ThumbRect(record);
  ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.left + thumb.right) / 2, 5));
  EXPECT_TRUE(record.dragging);
  // With the capture the bar keeps getting mouse moves when the pointer leaves it, as the move to
  // x = -40 below needs.
  EXPECT_EQ(::GetCapture(), bar);
  ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(PixelOf(record, 70), 5));
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 70);
  ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(PixelOf(record, 70), 6));  // same position
  ::SendMessageW(bar, WM_MOUSEMOVE, 0, MAKELPARAM(PixelOf(record, 20), 5));  // button up: ignored
  // Neither message above changed anything: the first maps to the same position, the second has no
  // button down.
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 70);
  ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-40), 5)));
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 0);  // left of the channel: the minimum
  ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(10, 5));
  EXPECT_FALSE(record.dragging);
  // The release ends both the drag and the capture, so the next move stays without effect although
  // its button flag is set.
  EXPECT_EQ(::GetCapture(), nullptr);
  ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(PixelOf(record, 90), 5));
  EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), 0);
  const auto scrolls = Scrolls();
  // One message for 70 and one for 0; moves that leave the position as it was are not reported.
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(scrolls[0], DefaultScroll(bar, 70));
  EXPECT_EQ(scrolls[1], DefaultScroll(bar, 0));
}

TEST_F(TrackBarTest, FocusComesBackWhileAnArrowIsHeld) {
  const HWND bar = AddBar(200, 30, 10);
  const HWND other = AddBar(200, 30, 60);
  ::SetFocus(bar);
  EXPECT_TRUE(TrackRecord(bar)->has_focus);
  ::SetFocus(other);
  // No arrow is held yet, so the focus leaves at once. The second half repeats this with the right
  // arrow down.
  EXPECT_FALSE(TrackRecord(bar)->has_focus);

  ::SetFocus(bar);
  ::SendMessageW(bar, WM_KEYDOWN, VK_RIGHT, 1);  // held
  ::SetFocus(other);
  // The bar takes the focus back through a message posted to itself, so nothing happens until the
  // queue is emptied.
  test::PumpMessages();
  EXPECT_EQ(::GetFocus(), bar);
  EXPECT_TRUE(TrackRecord(bar)->has_focus);
  ::SendMessageW(bar, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
  ::SetFocus(other);
  test::PumpMessages();
  // Releasing the arrow lifts the rule; pumping again shows that no request for the focus was left
  // in the queue.
  EXPECT_EQ(::GetFocus(), other);
  EXPECT_FALSE(TrackRecord(bar)->has_focus);
}

// Dialog key messages: arrows for a track bar go to it and are consumed;
// other keys and other windows are left to the dialog manager. The hook
// goes with the window.
TEST_F(TrackBarTest, MessageFilterHandsDialogArrowsToTheTrackBar) {
  const HWND bar = AddBar();
  SendTrackCommand(bar, kTrackSetRange, Range(0, 100));
  SendTrackCommand(bar, kTrackSetPosition, 50);
  // With to_bar false the message is addressed to the parent, which the filter has to leave alone.
  struct Case {
    bool to_bar;
    UINT message;
    WPARAM key;
    int filter_code;
    bool consumed;
    int position;
  };
  // The position carries over from row to row: 50, 51, 50, 51, and then it stays, because Tab,
  // Page Down, a key release, a menu's filter code and a foreign window are not taken.
  const Case cases[] = {
      {true, WM_KEYDOWN, VK_RIGHT, MSGF_DIALOGBOX, true, 51},  {true, WM_KEYDOWN, VK_LEFT, MSGF_DIALOGBOX, true, 50},
      {true, WM_KEYDOWN, VK_DOWN, MSGF_DIALOGBOX, true, 51},   {true, WM_KEYDOWN, VK_TAB, MSGF_DIALOGBOX, false, 51},
      {true, WM_KEYDOWN, VK_NEXT, MSGF_DIALOGBOX, false, 51},  {true, WM_KEYUP, VK_RIGHT, MSGF_DIALOGBOX, false, 51},
      {true, WM_KEYDOWN, VK_RIGHT, MSGF_MENU, false, 51},      {false, WM_KEYDOWN, VK_RIGHT, MSGF_DIALOGBOX, false, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << " " << c.key << " " << c.filter_code << " " << c.to_bar);
    MSG msg{};
    msg.hwnd = c.to_bar ? bar : parent_.get();
    msg.message = c.message;
    msg.wParam = c.key;
    msg.lParam = 1;
    // CallMsgFilterW runs the thread's message-filter hooks as a dialog's message loop would, so
    // no dialog is needed. A non-zero result means a hook consumed the message.
    EXPECT_EQ(::CallMsgFilterW(&msg, c.filter_code) != FALSE, c.consumed);
    ::SendMessageW(bar, WM_KEYUP, c.key, static_cast<LPARAM>(0xC0000001u));
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), c.position);
  }
  ::DestroyWindow(bar);
  MSG msg{};
  msg.hwnd = parent_.get();
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_RIGHT;
  EXPECT_FALSE(::CallMsgFilterW(&msg, MSGF_DIALOGBOX));
}

// An in-memory dialog template: controls by class name, as the resource
// module's templates name them.
class DialogTemplate {
 public:
  DialogTemplate(int width, int height) {
    DLGTEMPLATE header{};
    // Without DS_SETFONT no font data follows the title, so the three zero words complete the
    // header. The dialog is a child, hence it needs a parent when it is created.
    header.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    header.cx = static_cast<short>(width);
    header.cy = static_cast<short>(height);
    Append(&header, sizeof(header));
    AppendWords({0, 0, 0});  // no menu, the default class, no title
  }
  void Add(const wchar_t* class_name, int id, int x, int y, int w, int h, DWORD style) {
    // Item records must start on a 4-byte boundary, and the strings of the item before may end on
    // an odd word.
    Align(4);
    DLGITEMTEMPLATE item{};
    item.style = WS_CHILD | WS_VISIBLE | style;
    item.x = static_cast<short>(x);
    item.y = static_cast<short>(y);
    item.cx = static_cast<short>(w);
    item.cy = static_cast<short>(h);
    item.id = static_cast<WORD>(id);
    Append(&item, sizeof(item));
    // The terminating zero is copied too, since it marks the end of the name inside the template.
    Append(class_name, (std::wcslen(class_name) + 1) * sizeof(wchar_t));
    AppendWords({0, 0});  // no title, no creation data
    // The header's item count tells how many records to read. The address is worked out anew each
    // time because appending may have moved the buffer.
    reinterpret_cast<DLGTEMPLATE*>(bytes_.data())->cdit++;
  }
  // The pointer is good until the next Add, which may reallocate the bytes.
  [[nodiscard]] const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }

 private:
  void Append(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void AppendWords(std::initializer_list<WORD> words) {
    for (WORD w : words) Append(&w, sizeof(w));
  }
  void Align(std::size_t to) {
    while (bytes_.size() % to != 0) bytes_.push_back(0);
  }
  std::vector<std::uint8_t> bytes_;
};

// TRUE for WM_INITDIALOG lets the dialog manager set the initial focus; FALSE leaves other
// messages to its default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

// In a dialog built from a template, the arrow keys that the dialog manager
// would take for moving the focus move the slider; Tab still moves the focus.
TEST_F(TrackBarTest, DialogTemplatesCreateTheControlsAndArrowsReachTheSlider) {
  DialogTemplate dialog(200, 100);
  dialog.Add(L"BUTTON", 1, 5, 5, 50, 14, WS_TABSTOP | BS_PUSHBUTTON);
  // Template sizes are dialog units, so the width in pixels depends on the font; the checks below
  // therefore use positions and no pixels.
  dialog.Add(kTrackBarClass, 2, 5, 25, 150, 20, WS_TABSTOP);
  dialog.Add(kInkMeterClass, 3, 160, 5, 30, 80, 0);
  const HWND window = ::CreateDialogIndirectParamW(Self(), dialog.get(), parent_.get(), PlainDialog, 0);
  // Creation fails when a control's class is not registered, so this also shows that both classes
  // are found by name.
  ASSERT_NE(window, nullptr);
  const HWND bar = ::GetDlgItem(window, 2);
  const HWND meter = ::GetDlgItem(window, 3);
  ASSERT_NE(TrackRecord(bar), nullptr);
  ASSERT_NE(MeterRecord(meter), nullptr);
  InkMeterParam block{};
  block.count = 2;
  // The ink meter from the same template has to be a working control too: its record takes the
  // kind from the block's count.
  SendMeterCommand(meter, kMeterInkKind, &block);
  EXPECT_EQ(MeterRecord(meter)->kind, 2);

  SendTrackCommand(bar, kTrackSetRange, Range(0, 10));
  SendTrackCommand(bar, kTrackSetPosition, 5);
  ::SetFocus(bar);
  struct Case {
    WPARAM key;
    int position;
    bool focus_stays;
  };
  // Positions run on from 5: 6, 7, 6, 5. Tab has to be last, because it moves the focus away and
  // every row starts by requiring it on the bar.
  const Case cases[] = {{VK_RIGHT, 6, true}, {VK_DOWN, 7, true}, {VK_LEFT, 6, true}, {VK_UP, 5, true},
                        {VK_TAB, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(::GetFocus(), bar);
    MSG msg{};
    msg.hwnd = bar;
    msg.message = WM_KEYDOWN;
    msg.wParam = c.key;
    msg.lParam = 1;
    // IsDialogMessageW calls the message-filter hooks before handling the key itself. It answers
    // TRUE for an arrow taken by the hook and also for Tab, which it handles.
    EXPECT_TRUE(::IsDialogMessageW(window, &msg));
    // The release travels the same way and is dispatched to the bar. Without it the arrow would
    // count as held, and the bar would fetch the focus back after Tab.
    msg.message = WM_KEYUP;
    msg.lParam = static_cast<LPARAM>(0xC0000001u);
    ::IsDialogMessageW(window, &msg);
    test::PumpMessages();
    EXPECT_EQ(SendTrackCommand(bar, kTrackGetPosition), c.position);
    EXPECT_EQ(::GetFocus() == bar, c.focus_stays);
  }
  ::DestroyWindow(window);
}

TEST_F(TrackBarTest, PaintsChannelThumbAndTicksOverTheParent) {
  const HWND bar = AddBar(220, 34);
  SendTrackCommand(bar, kTrackSetRange, Range(0, 10));
  SendTrackCommand(bar, kTrackShowTicks, 1);
  SendTrackCommand(bar, kTrackSetPosition, 3);
  parent_.Update();
  const TrackBarData& record = *TrackRecord(bar);
  const Rect thumb = ThumbRect(record);
  // The background shows the parent; the thumb's face is the button face;
  // a tick hangs under the channel at an unoccupied position.
  EXPECT_EQ(test::PixelAt(bar, 2, 32), test::kParentColour);
  // Two pixels left of the middle at y = 6 lies inside the face, clear of the outline and above
  // the channel.
  EXPECT_EQ(test::PixelAt(bar, (thumb.left + thumb.right) / 2 - 2, 6), ::GetSysColor(COLOR_BTNFACE));
  const std::vector<Tick> ticks = TicksOf(record);
  ASSERT_FALSE(ticks.empty());
  bool tick_seen = false;
  // The last tick belongs to position 10, far from the thumb at 3. The column is searched from y =
  // 20 down because the top of a tick depends on the thumb's shape.
  for (int y = 20; y < 34; ++y) tick_seen |= test::PixelAt(bar, ticks.back().x, y) == ::GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_TRUE(tick_seen);
  // Dragging paints a checkered face.
  ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((thumb.left + thumb.right) / 2, 5));
  parent_.Update();
  const int cx = (thumb.left + thumb.right) / 2 - 2;
  // The checkered brush alternates from pixel to pixel, so two neighbours on one row differ; on
  // the plain face they would be equal.
  EXPECT_NE(test::PixelAt(bar, cx, 6), test::PixelAt(bar, cx + 1, 6));
  ::SendMessageW(bar, WM_LBUTTONUP, 0, 0);
  // A key move redraws the strip at once: the old place shows the parent again.
  ::SendMessageW(bar, WM_KEYDOWN, VK_END, 1);
  // There is no Update call before this: the key handler itself must have redrawn the strip. The
  // pixel is above the channel, so nothing but the parent can show there.
  EXPECT_EQ(test::PixelAt(bar, cx, 6), test::kParentColour);
  const Rect moved = ThumbRect(record);
  EXPECT_EQ(test::PixelAt(bar, (moved.left + moved.right) / 2 - 2, 6), ::GetSysColor(COLOR_BTNFACE));
}

}  // namespace
}  // namespace vrx::controls
