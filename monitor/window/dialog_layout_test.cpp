#include "monitor/window/dialog_layout.h"

#include <gtest/gtest.h>

#include "monitor/status/status_fakes.h"
#include "monitor/window/ink_info_lookup.h"

namespace vrx::window {
namespace {

// One row per type: layout, show, enable of the six views in order, then
// the buttons and the system menu.
struct LayoutCase {
  int type;
  // The stored button going in; `button1` below is the one the type ends up with. They differ
  // where DETAIL turns 1601 into 1600, while 1612 passes through unchanged.
  int32_t button1_in;
  std::array<ViewLayout, kViewCount> views;
  bool set_buttons;
  int32_t button1;
  bool close;
  bool minimize;
};

// Types 7 and 0 expect the same row as DETAIL, which pins the fallback for unknown types. Close is
// enabled in just those rows whose resulting button is 1600 and whose type is not one of the two
// progress types; minimize is the reverse case, on for the progress types alone.
const LayoutCase kLayoutCases[] = {
    {kTypePopup, 1600, {{{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}}}, true, 1600, true, false},
    {kTypePopup, 1601, {{{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}}}, true, 1601, false, false},
    {kTypeDetail, 1601, {{{2, 1, 1}, {0, 0, 0}, {0, 1, 1}, {2, 1, 1}, {2, 1, 1}, {0, 0, 0}}}, true, 1600, true, false},
    {kTypeDetail, 1612, {{{2, 1, 1}, {0, 0, 0}, {0, 1, 1}, {2, 1, 1}, {2, 1, 1}, {0, 0, 0}}}, true, 1612, false, false},
    {7, 1600, {{{2, 1, 1}, {0, 0, 0}, {0, 1, 1}, {2, 1, 1}, {2, 1, 1}, {0, 0, 0}}}, true, 1600, true, false},
    {0, 1600, {{{2, 1, 1}, {0, 0, 0}, {0, 1, 1}, {2, 1, 1}, {2, 1, 1}, {0, 0, 0}}}, true, 1600, true, false},
    {kTypeProgress, 1600, {{{1, 0, 0}, {0, 1, 1}, {0, 1, 1}, {1, 1, 1}, {3, 0, 0}, {0, 1, 1}}}, false, 1600, false, true},
    {kTypeHideProgress, 1600, {{{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {4, 1, 0}, {4, 0, 0}, {0, 1, 0}}}, false, 1600, false,
     true},
};

TEST(DialogLayoutTest, TablePerType) {
  for (const auto& c : kLayoutCases) {
    // All rows share the same assertion lines, so the trace is what tells which type and button
    // failed.
    SCOPED_TRACE(testing::Message() << "type " << c.type << " button " << c.button1_in);
    const DialogLayout got = LayoutForType(c.type, c.button1_in);
    for (int v = 0; v < kViewCount; ++v) {
      const auto at = static_cast<size_t>(v);
      EXPECT_EQ(got.views[at].layout, c.views[at].layout) << "view " << v;
      EXPECT_EQ(got.views[at].show, c.views[at].show) << "view " << v;
      EXPECT_EQ(got.views[at].enable, c.views[at].enable) << "view " << v;
    }
    EXPECT_EQ(got.set_buttons, c.set_buttons);
    EXPECT_EQ(got.button1, c.button1);
    EXPECT_EQ(got.close_enabled, c.close);
    EXPECT_EQ(got.minimize_enabled, c.minimize);
  }
}

// Type 9 stands for any unknown number and must read as DETAIL, matching the layout fallback. The
// expected texts carry no line end.
TEST(DialogLayoutTest, LogTexts) {
  EXPECT_STREQ(DialogTypeLogText(1), "Dialog type : VRX_DLGTYPE_POPUP");
  EXPECT_STREQ(DialogTypeLogText(2), "Dialog type : VRX_DLGTYPE_DETAIL");
  EXPECT_STREQ(DialogTypeLogText(9), "Dialog type : VRX_DLGTYPE_DETAIL");
  EXPECT_STREQ(DialogTypeLogText(3), "Dialog type : VRX_DLGTYPE_PROGRESS");
  EXPECT_STREQ(DialogTypeLogText(4), "Dialog type : VRX_DLGTYPE_HIDEPROGRESS");
}

// Hidden views take no space and get no top. In the second row the first view starts at 19 + 3 =
// 22, the 100 high message puts support at 122, then tank at 142 and buttons at 232; those end at
// 262, and the closing frame gives 265 = 240 + 19 + 6.
TEST(DialogLayoutTest, HeightIsVisibleViewsCaptionAndTwoFrames) {
  // The six heights all differ, so adding the height of the wrong view shows up in the tops.
  const std::array<int, kViewCount> heights = {100, 80, 20, 90, 30, 60};
  const int frame = 3;
  const int caption = 19;
  struct Case {
    std::array<bool, kViewCount> visible;
    int height;
    std::array<std::optional<int>, kViewCount> tops;
  };
  const Case cases[] = {
      {{true, true, true, true, true, true}, 380 + 19 + 6, {{22, 122, 202, 222, 312, 342}}},
      {{true, false, true, true, true, false}, 240 + 19 + 6, {{22, std::nullopt, 122, 142, 232, std::nullopt}}},
      {{false, true, true, true, false, true}, 250 + 19 + 6, {{std::nullopt, 22, 102, 122, std::nullopt, 212}}},
      {{false, false, false, false, false, false}, 19 + 6, {}},
  };
  for (const auto& c : cases) {
    const ViewStack got = StackViews(c.visible, heights, frame, caption);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.tops, c.tops);
  }
}

// POPUP takes the row's buttons as they are. DETAIL replaces 1601 and 1612 with 1600, and also
// 1606 when the detail flag is set; 1605 with the same flag stays. The progress types and type 0
// must answer nullopt, which tells the caller to keep its pair.
TEST(DialogLayoutTest, ButtonsFromTheStatusRow) {
  struct Case {
    int type;
    int32_t b1, b2;
    bool detail_flag;
    std::optional<ButtonPair> want;
  };
  const Case cases[] = {
      {kTypePopup, 1612, 0, false, ButtonPair{1612, 0}},
      {kTypeDetail, 1612, 0, false, ButtonPair{1600, 0}},
      {kTypePopup, 1601, 0, false, ButtonPair{1601, 0}},
      {kTypeDetail, 1601, 0, false, ButtonPair{1600, 0}},
      {kTypeDetail, 1606, 1608, false, ButtonPair{1606, 1608}},
      {kTypeDetail, 1606, 0, true, ButtonPair{1600, 0}},
      {kTypePopup, 1606, 0, true, ButtonPair{1606, 0}},
      {kTypeDetail, 1605, 0, true, ButtonPair{1605, 0}},
      {kTypeProgress, 1612, 0, false, std::nullopt},
      {kTypeHideProgress, 1600, 0, false, std::nullopt},
      {kTypeNone, 1600, 0, false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ButtonsForStatus(c.type, c.b1, c.b2, c.detail_flag), c.want) << c.b1;
}

// HIDEPROGRESS uses the "title : printer" form, not the PROGRESS one. With an empty printer name
// the port takes its place, and the PROGRESS dash disappears with the name.
TEST(DialogLayoutTest, Titles) {
  EXPECT_EQ(DialogTitle(kTypeProgress, L"Mon", L"P1", L"USB001"), L"P1 - USB001");
  EXPECT_EQ(DialogTitle(kTypeProgress, L"Mon", L"", L"USB001"), L"USB001");
  EXPECT_EQ(DialogTitle(kTypePopup, L"Mon", L"P1", L"USB001"), L"Mon : P1");
  EXPECT_EQ(DialogTitle(kTypeDetail, L"Mon", L"", L"USB001"), L"Mon : USB001");
  EXPECT_EQ(DialogTitle(kTypeHideProgress, L"Mon", L"P1", L"X"), L"Mon : P1");
}

// The division truncates: 0x7FFFFFFF of 0xFFFFFFFF is just under 50 percent and gives 49. 50 of 12
// would be 416 and is held at 100. A total of zero yields no percentage and so no prefix, which
// differs from the "(0%)" of a job that has not advanced.
TEST(DialogLayoutTest, MinimisedPercentage) {
  struct Case {
    uint32_t done, total;
    std::optional<int32_t> percent;
    const wchar_t* title;
  };
  const Case cases[] = {
      {3, 12, 25, L"(25%) P - U"},
      {0, 12, 0, L"(0%) P - U"},
      {12, 12, 100, L"(100%) P - U"},
      {50, 12, 100, L"(100%) P - U"},                     // clamped
      {0xFFFFFFFFU, 0xFFFFFFFFU, 100, L"(100%) P - U"},  // no overflow
      {0x7FFFFFFFU, 0xFFFFFFFFU, 49, L"(49%) P - U"},
      {5, 0, std::nullopt, L"P - U"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    EXPECT_EQ(MinimisedTitle(c.done, c.total, L"P - U"), c.title);
  }
}

// Each slot owns four bits of the mask, slot 0 the lowest: 0x0240 has bits set in the second and
// third groups, so slots 1 and 2 are flagged. The message id decides which mask and which bits
// count. 3026 accepts 0x0008 but not 0x0001, and 3052 ignores an error mask of 0xFFFF.
TEST(DialogLayoutTest, FlaggedCartridgeSlots) {
  using Slots = std::array<bool, 4>;
  struct Case {
    int32_t detail;
    uint32_t error, warning;
    Slots want;
  };
  const Case cases[] = {
      {3024, 0x0001, 0, {true, false, false, false}},
      {3029, 0x0240, 0, {false, true, true, false}},
      {3032, 0x8888, 0, {true, true, true, true}},   // bit 3 of all four
      {3047, 0x0888, 0, {false, false, false, false}},  // bit 3 of three only
      {3026, 0x0008, 0, {true, false, false, false}},
      {3026, 0x0001, 0, {false, false, false, false}},
      {3051, 0, 0x1001, {true, false, false, true}},
      {3052, 0, 0x0020, {false, true, false, false}},
      {3052, 0xFFFF, 0x0010, {false, false, false, false}},
      {3006, 0xFFFF, 0xFFFF, {false, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(FlaggedCartridgeSlots(c.detail, c.error, c.warning), c.want) << c.detail;
}

TEST(DialogLayoutTest, MessageWithCartridgeList) {
  FakeInkInfoLookup lookup;
  lookup.lines[{4150, 2}] = L"Cyan C-20";
  lookup.lines[{4153, 0}] = L"Black K-20";
  StatusRecord record = InitialStatusRecord();
  record.InkCode[0] = 3;
  record.InkCode[1] = 4;
  record.InkCode[2] = 5;
  record.InkCode[3] = 1;
  // Flags all four slots, yet two lines are expected: the lookup holds nothing for slots 1 and 2,
  // and a missing line is dropped without leaving a blank one.
  record.Condition.Warning = 0x1111;
  // The last line keeps its CR LF as well, so the pattern's closing full stop lands on a line of
  // its own.
  EXPECT_EQ(MessageText(3051, L"Low: %s.", record, L"P", lookup), L"Low: Cyan C-20\r\nBlack K-20\r\n.");
  // A slot whose code is not its own is left out; so is a line the lookup lacks.
  record.InkCode[0] = 1;
  EXPECT_EQ(MessageText(3051, L"Low: %s.", record, L"P", lookup), L"Low: Black K-20\r\n.");
  record.Condition.Warning = 0;
  // With no slot flagged the "%s" is replaced by nothing; it does not stay in the text.
  EXPECT_EQ(MessageText(3051, L"Low: %s.", record, L"P", lookup), L"Low: .");
  // A message without a list is shown as written, "%s" and all.
  EXPECT_EQ(MessageText(3006, L"Ready %s %d", record, L"P", lookup), L"Ready %s %d");
  // The pattern comes from outside: nothing but "%s" is substituted.
  record.Condition.Warning = 0x1000;
  EXPECT_EQ(MessageText(3051, L"%n%d%s%x", record, L"P", lookup), L"%n%dBlack K-20\r\n%x");
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so "7
// tips" is 7 and "-4" is 0. A number too long for an int must end at the cap of 100, not wrap.
TEST(DialogLayoutTest, TipCountIsCapped) {
  struct Case {
    const wchar_t* text;
    int count;
  };
  const Case cases[] = {{L"3", 3}, {L" 12", 12}, {L"100", 100}, {L"101", 100}, {L"99999999999999", 100},
                        {L"", 0},  {L"x", 0},    {L"-4", 0},    {L"7 tips", 7}};
  for (const auto& c : cases) EXPECT_EQ(TipCount(c.text), c.count) << testing::PrintToString(std::wstring(c.text));
}

TEST(DialogLayoutTest, TipIdsNeedBothStrings) {
  fake::Resources resources;
  resources.texts = {{2203, L"3"}, {2300, L"a"}, {2400, L"x"}, {2301, L"b"}, {2302, L"c"}, {2402, L"y"}};
  // 2301 lacks its partner 2401 and is skipped, but the search goes on and still finds 2302.
  EXPECT_EQ(TipIds(resources), (std::vector<int>{2300, 2302}));
  // Without the count string no tip is found, even though the tip strings are still there.
  resources.texts.erase(2203);
  EXPECT_TRUE(TipIds(resources).empty());
  // A huge count stops before tip ids run into the pair range.
  fake::Resources many;
  many.texts[2203] = L"500";
  // Fills both ranges well past the cap, so tips and partners exist for k up to 199 and only the
  // cap can stop the list at 100 entries.
  for (uint32_t id = 2300; id < 2600; ++id) many.texts[id] = L"t";
  const auto ids = TipIds(many);
  ASSERT_EQ(ids.size(), 100U);
  EXPECT_EQ(ids.back(), 2399);
}

TEST(DialogLayoutTest, TipRotation) {
  TipRotation tips;
  // Passing true only makes the ink tip available; it is not in the list until a warning arrives,
  // which is why the rotation below wraps after 2302.
  tips.Reset({2300, 2301, 2302}, true);
  EXPECT_EQ(tips.current(), 2300);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tips.OnTick());
  EXPECT_TRUE(tips.OnTick());  // the fifth tick
  EXPECT_EQ(tips.current(), 2301);
  // A new job shows the next tip at once and restarts the count.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tips.OnTick());
  // Three ticks were already counted. Had the count not restarted here, the second tick of the
  // next loop would change the tip.
  EXPECT_TRUE(tips.OnProgress(7, 20));
  EXPECT_EQ(tips.current(), 2302);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tips.OnTick());
  EXPECT_TRUE(tips.OnTick());
  EXPECT_EQ(tips.current(), 2300);  // wrapped
  // The same job again changes nothing; a second value of 14 or less holds the tip.
  EXPECT_FALSE(tips.OnProgress(7, 14));
  // Ten held ticks are two full rounds of five, so a count that keeps cycling during the hold and
  // one that stands still both satisfy the steps after it.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(tips.OnTick());
  EXPECT_EQ(tips.current(), 2300);
  EXPECT_FALSE(tips.OnProgress(7, 15));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(tips.OnTick());
  EXPECT_TRUE(tips.OnTick());
  // The ink tip joins on an ink warning and leaves when both masks clear.
  EXPECT_FALSE(tips.OnStatus(0x2, 0));
  EXPECT_TRUE(tips.OnStatus(0x10, 0));
  EXPECT_EQ(tips.tips(), (std::vector<int>{2300, 2301, 2302, 2201}));
  EXPECT_FALSE(tips.OnStatus(0x10, 0));
  // The warning is gone but an error bit remains, and that is enough to keep the ink tip.
  EXPECT_FALSE(tips.OnStatus(0, 4));
  EXPECT_TRUE(tips.OnStatus(0, 0));
  EXPECT_EQ(tips.tips(), (std::vector<int>{2300, 2301, 2302}));
  // Without 2201/2202 there is no ink tip; an empty list stays at 0.
  TipRotation empty;
  empty.Reset({}, false);
  // The warning bit does match here; the list stays unchanged because Reset said the ink tip is
  // unavailable.
  EXPECT_FALSE(empty.OnStatus(0x1, 0));
  for (int i = 0; i < 5; ++i) (void)empty.OnTick();
  EXPECT_EQ(empty.current(), 0);
}

}  // namespace
}  // namespace vrx::window
