// The ink meter window: what reaches the screen for each drawing, the marks
// from the module's bitmaps, the caption font rule, transparency and the
// click notification.
#include "monitor/controls/ink_meter_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "monitor/controls/control_classes_win.h"
#include "monitor/controls/control_test_window_win.h"
#include "monitor/controls/track_bar_win.h"
#include "monitor/resources/resource_ids.h"

namespace vrx::controls {
namespace {

// COLORREF keeps blue in the high byte (0x00BBGGRR), so in the tables below 0xFFFF00 is cyan,
// 0x00FFFF yellow and 0xFF00FF magenta.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kWarningColour = RGB(255, 160, 0);  // the test marks' faces
constexpr COLORREF kErrorColour = RGB(220, 0, 0);

// The test program is the instance for the window classes and also the module the marks are loaded
// from.
HINSTANCE Self() { return ::GetModuleHandleW(nullptr); }
// The block carries its module as a 64-bit integer, so the handle is converted through uintptr_t.
std::uint64_t SelfModule() { return reinterpret_cast<std::uintptr_t>(Self()); }

// A block with the count word, one value word and the other fields.
struct Block {
  // The kind in the setup commands, but the background COLORREF in kMeterSolidBackground.
  int count = 0;
  int word = 0;  // 0: no value word
  int value = 0;
  int index = 0;
  int maximum = 100;
  int a = 0;
  // The setup commands read this as the click id, where 0 is an id like any other and -1 means
  // none; the marked commands read it as the mark kind, 1 for error and 0 for warning.
  int b = 0;
  bool module = true;
  // Starts from a zeroed block and fills at most one value word. Words count from 1, so word 2
  // lands in values[1]; with a word of 0 or above kValueWords the value is dropped and all words
  // stay 0.
  [[nodiscard]] InkMeterParam Make() const {
    InkMeterParam p{};
    p.count = count;
    if (word >= 1 && word <= kValueWords) p.values[word - 1] = value;
    p.module = module ? SelfModule() : 0;
    p.index = index;
    p.maximum = maximum;
    p.argument_a = a;
    p.argument_b = b;
    return p;
  }
};

struct Command {
  int command;
  Block block;
  // Sends a null address in place of the block, to try commands with and without the block they
  // read.
  bool null_block = false;
};

// Sends the commands in order. Each block lives on the stack for one pass only, which is enough
// because SendMessage returns after the window has handled the command. Painting is a separate
// step: tests that read pixels call Update on the parent first.
void Send(HWND meter, const std::vector<Command>& commands) {
  for (const Command& c : commands) {
    const InkMeterParam p = c.block.Make();
    SendMeterCommand(meter, c.command, c.null_block ? nullptr : &p);
  }
}

// Converts the Win32 rectangle to the Rect that BarGeometryOf takes. Client rectangles start at
// (0, 0), so right and bottom are the width and height.
Rect ClientOf(HWND window) {
  RECT r{};
  ::GetClientRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

// Formats a colour for failure messages in COLORREF order, so pure red prints as 0x0000FF. The
// longest result, "0x" with eight digits and the terminator, takes 11 of the 16 characters.
std::string Hex(COLORREF c) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%06lX", static_cast<unsigned long>(c));
  return text;
}

class InkMeterTest : public testing::Test {
 protected:
  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns a handle. After a failed creation the test therefore goes on with a null handle.
  HWND AddMeter(int x, int y, int w, int h, int id = 0) {
    const HWND meter = parent_.AddChild(kInkMeterClass, x, y, w, h, id);
    EXPECT_NE(meter, nullptr);
    return meter;
  }
  // Declared before parent_ so that it is constructed first and destroyed last: the classes are in
  // use for as long as the parent and its meters exist.
  ControlClassesUse classes_{Self()};
  test::ParentWindow parent_{640, 480};
};

// Checks the state a new meter has before any command reaches it, and that MeterRecord returns the
// very pointer held in slot 0.
TEST_F(InkMeterTest, CreationLeavesTheRecordInSlotZero) {
  ASSERT_TRUE(classes_);
  const HWND meter = AddMeter(10, 10, 40, 120);
  const InkMeterData* record = MeterRecord(meter);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(reinterpret_cast<const void*>(::GetWindowLongPtrW(meter, 0)), record);
  EXPECT_EQ(record->mode, 0);
  EXPECT_EQ(record->enabled, 1);
  EXPECT_EQ(record->percent_caption, 1);
  // -1 stands for "no click id"; 0 could not, since it is an id that notifies.
  EXPECT_EQ(record->click_id, -1);
  EXPECT_EQ(record->background, kTransparencyKey);
  EXPECT_EQ(record->client_right, 40);
  EXPECT_EQ(record->client_bottom, 120);
  // The record holds the palette handle as an integer. GetObjectType returns 0 for a handle that
  // is no GDI object, so this also shows that the palette exists.
  EXPECT_EQ(::GetObjectType(reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(record->palette))),
            static_cast<DWORD>(OBJ_PAL));
  EXPECT_EQ(::GetClassLongPtrW(meter, GCL_CBWNDEXTRA), kWindowExtraBytes);
}

// Fill colour below the level line, white above it, in the flat bars.
TEST_F(InkMeterTest, FlatBarsFillBelowTheLevelAndLeaveWhiteAbove) {
  struct Case {
    const char* name;
    std::vector<Command> commands;
    COLORREF below;
  };
  // The level goes into the value word the drawing reads: word 1 for the half bar whatever its
  // kind, the word numbered like the kind for the ink bars, and the word named by the index for
  // the partial bars. The blue case keeps kind and index apart: kind 10 gives the colour, index 1
  // picks word 1.
  const Case cases[] = {
      {"half bar", {{kMeterHalfKind, {.count = 2}}, {kMeterHalfLevel, {.word = 1, .value = 60}}}, RGB(0, 0, 0)},
      {"cyan", {{kMeterInkKind, {.count = 2}}, {kMeterInkLevel, {.word = 2, .value = 60}}}, 0xFFFF00},
      {"yellow", {{kMeterInkKind, {.count = 4}}, {kMeterInkLevel, {.word = 4, .value = 40}}}, 0x00FFFF},
      {"red", {{kMeterInkKind, {.count = 9}}, {kMeterInkLevel, {.word = 9, .value = 50}}}, 0x5000FF},
      {"grey", {{kMeterInkKind, {.count = 12}}, {kMeterInkLevel, {.word = 12, .value = 50}}}, 0xC4C4C4},
      {"partial magenta",
       {{kMeterPartialSetup, {.count = 3, .index = 3}}, {kMeterPartialLevel, {.word = 3, .value = 50}}},
       0xFF00FF},
      {"partial bottom-aligned blue",
       {{kMeterPartialSetup, {.count = 10, .index = 1, .maximum = 60, .a = 1}},
        {kMeterPartialLevel, {.word = 1, .value = 70}}},
       0xFF0050},
      {"partial light magenta, no caption",
       {{kMeterPartialSetup, {.count = 6, .index = 6}}, {kMeterPartialWarning, {.word = 6, .value = 50, .a = 0}}},
       0xFF80FF},
      {"level clamped to 100",
       {{kMeterInkKind, {.count = 7}}, {kMeterInkLevel, {.word = 7, .value = 250}}},
       0x008080},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND meter = AddMeter(x, 10, 50, 160);
    x += 60;
    Send(meter, c.commands);
    parent_.Update();
    const InkMeterData& record = *MeterRecord(meter);
    // The probe points are computed from the record the window holds after the commands, so they
    // follow the level line of each case instead of using fixed coordinates.
    const BarGeometry g = BarGeometryOf(record, ClientOf(meter));
    const int mid = (g.body_left + g.body_right) / 2;
    // Three pixels under the level line and, next, three above the bar's bottom: both lie in the
    // fill but clear of the edges.
    EXPECT_EQ(test::PixelAt(meter, mid, g.level_y + 3), c.below) << Hex(test::PixelAt(meter, mid, g.level_y + 3));
    EXPECT_EQ(test::PixelAt(meter, mid, g.top + g.height - 3), c.below);
    // A nearly full bar has no white left to probe. In the clamped case 250 is shown as 100, so
    // the fill reaches the top and top + 3 is coloured.
    if (ShownLevel(record) < 95) {
      EXPECT_EQ(test::PixelAt(meter, mid, g.top + 3), kWhite);
    }
  }
}

// The two meters differ only in the bottom-align flag (argument A). With a maximum of 50, a level
// of 100 fills the whole bar, but the bar itself has only half the height.
TEST_F(InkMeterTest, PartialBarTopsOutAtItsMaximumAndAlignsToTheBottom) {
  const HWND top = AddMeter(10, 10, 50, 160);
  const HWND bottom = AddMeter(70, 10, 50, 160);
  Send(top, {{kMeterPartialSetup, {.count = 2, .index = 2, .maximum = 50, .a = 0}},
             {kMeterPartialLevel, {.word = 2, .value = 100}}});
  Send(bottom, {{kMeterPartialSetup, {.count = 2, .index = 2, .maximum = 50, .a = 1}},
                {kMeterPartialLevel, {.word = 2, .value = 100}}});
  parent_.Update();
  const BarGeometry gt = BarGeometryOf(*MeterRecord(top), ClientOf(top));
  const BarGeometry gb = BarGeometryOf(*MeterRecord(bottom), ClientOf(bottom));
  // One middle column serves both meters, as they have the same width.
  const int mid = (gt.body_left + gt.body_right) / 2;
  // Full bars of half the height: one at the top, one at the bottom.
  EXPECT_EQ(test::PixelAt(top, mid, gt.top + 3), 0xFFFF00u);
  // Just under the shortened bar the parent must show through; a bar of full height would have its
  // cyan fill here.
  EXPECT_EQ(test::PixelAt(top, mid, gt.top + gt.height + 10), test::kParentColour);
  EXPECT_EQ(test::PixelAt(bottom, mid, gb.top + 3), 0xFFFF00u);
  EXPECT_EQ(test::PixelAt(bottom, mid, gb.top - 30), test::kParentColour);
  // Keeps the test from passing when both bars sit at the same place: the bottom-aligned one has
  // to start well below the other.
  EXPECT_GT(gb.top, gt.top + 40);
}

TEST_F(InkMeterTest, KindElevenFadesToWhiteAndModeEighteenDithers) {
  const HWND grey = AddMeter(10, 10, 50, 160);
  Send(grey, {{kMeterInkKind, {.count = 11}}, {kMeterInkLevel, {.word = 11, .value = 80}}});
  const HWND dithered = AddMeter(70, 10, 50, 160);
  // Argument A is 0, so no mark can cover the pixels probed below.
  Send(dithered, {{kMeterPartialSetup, {.count = 2, .index = 2}},
                  {kMeterPartialMarked, {.word = 2, .value = 60, .a = 0}}});
  parent_.Update();

  const BarGeometry g = BarGeometryOf(*MeterRecord(grey), ClientOf(grey));
  const int mid = (g.body_left + g.body_right) / 2;
  // One sample just under the level line and one near the bottom. Equal channels make the colour a
  // grey, and the bottom must be lighter by more than 30. As a channel ends at 255, the upper
  // sample has to lie between 192 and 224.
  const COLORREF high = test::PixelAt(grey, mid, g.level_y + 2);
  const COLORREF low = test::PixelAt(grey, mid, g.top + g.height - 3);
  EXPECT_EQ(GetRValue(high), GetGValue(high));
  EXPECT_EQ(GetRValue(high), GetBValue(high));
  EXPECT_GE(GetRValue(high), 192);
  EXPECT_GT(GetRValue(low), GetRValue(high) + 30);

  const BarGeometry d = BarGeometryOf(*MeterRecord(dithered), ClientOf(dithered));
  const int dx = (d.body_left + d.body_right) / 2;
  // Two neighbours in one row must be one ink pixel and one white pixel. Either order is accepted,
  // because which comes first depends on where the column falls in the pattern.
  const COLORREF a = test::PixelAt(dithered, dx, d.level_y + 5);
  const COLORREF b = test::PixelAt(dithered, dx + 1, d.level_y + 5);
  EXPECT_NE(a, b);
  EXPECT_TRUE((a == 0xFFFF00 && b == kWhite) || (a == kWhite && b == 0xFFFF00)) << Hex(a) << " " << Hex(b);
}

TEST_F(InkMeterTest, SegmentedBarFillsEachSegmentWithItsInk) {
  struct Case {
    int kind;
    std::vector<int> levels;  // value words 2...
  };
  // The levels of a case share one level line. For kind 2 the words are 2 = 50, 3 = 80, 4 = 90 and
  // 5 = 60, and the smaller of words 2 and 5 gives 50. The highest level in the table is 70, so
  // the top of every bar stays white.
  const Case cases[] = {
      {2, {50, 80, 90, 60}},        // the smaller of words 2 and 5
      {4, {50, 50, 50}},
      {5, {40, 60, 60, 60}},
      {7, {70, 70, 70, 70, 70, 70}},
      {8, {55, 55, 55, 55}},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const HWND meter = AddMeter(x, 10, 110, 160);
    x += 120;
    InkMeterParam p = Block{.count = c.kind}.Make();
    SendMeterCommand(meter, kMeterCartridgeKind, &p);
    // The first level goes to values[1], which is word 2. Word 1 stays 0, and the kind in the
    // count word is kept from the first command.
    for (std::size_t i = 0; i < c.levels.size(); ++i) p.values[i + 1] = c.levels[i];
    SendMeterCommand(meter, kMeterCartridgeLevels, &p);
    parent_.Update();
    const InkMeterData& record = *MeterRecord(meter);
    const BarGeometry g = BarGeometryOf(record, ClientOf(meter));
    // The segments are laid out one pixel inside the body on each side, and each brings the colour
    // expected at its middle.
    const auto segments = SegmentsOf(c.kind, g.body_left + 1, g.body_right - 1);
    // Without this an empty list would skip the loop and the case would pass with nothing checked.
    ASSERT_FALSE(segments.empty());
    for (const Segment& s : segments) {
      const int mid = (s.left + s.right) / 2;
      EXPECT_EQ(test::PixelAt(meter, mid, g.level_y + 4), s.colour) << Hex(s.colour);
      EXPECT_EQ(test::PixelAt(meter, mid, g.top + 3), kWhite);
    }
  }
}

// The tank's liquid lies between the colour and its lighter tint; the empty
// part is white (0xC8C8C8 when faded); a level above 100 fills the tank.
TEST_F(InkMeterTest, TankShowsLiquidBelowItsLevel) {
  struct Case {
    int kind;
    int level;
    int mode;
  };
  // The level of 120 tests the clamp to 100, and the last case tests the faded drawing. Three
  // cases stay at 50 or below and so also have their empty part probed.
  const Case cases[] = {{2, 50, kMeterTankLevel}, {3, 30, kMeterTankLevel}, {4, 70, kMeterTankLevel},
                        {1, 60, kMeterTankLevel}, {2, 120, kMeterTankLevel}, {3, 50, kMeterTankFaded}};
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " mode " << c.mode);
    const int w = 90;
    const int h = 130;
    const HWND meter = AddMeter(x, 10, w, h);
    x += 100;
    Send(meter, {{kMeterTankSetup, {.count = c.kind, .index = c.kind}},
                 {c.mode, {.word = c.kind, .value = c.level, .a = 0}}});
    parent_.Update();
    const InkMeterData& record = *MeterRecord(meter);
    const int level = std::min(c.level, 100);
    EXPECT_EQ(ShownLevel(record), level);
    // Takes the clamped level, not the one sent, since the geometry has to match the drawing.
    const TankGeometry t = TankGeometryOf(w, h, level);
    const double pi = std::numbers::pi;
    // The box is drawn in projection: the front edge rises at 22.5 degrees, so a front edge of 50
    // spans 46 pixels across and 19 up. The depth edge takes up dx pixels to the left of the front
    // face.
    const int fx = static_cast<int>(std::lround(t.front_edge * std::cos(pi / 8)));
    const int fy = static_cast<int>(std::lround(t.front_edge * std::sin(pi / 8)));
    const int dx = static_cast<int>(std::lround(t.depth_edge * std::sin(pi / 3)));
    // The middle of the front face, in the liquid and in the empty part.
    const int mx = dx + fx / 2;
    // The bottom edge of the front face slopes, so in its middle column it lies half of fy above
    // the last pixel row. Heights within the face are measured up from here.
    const int base = h - 1 - fy / 2;
    COLORREF colour = KindColour(c.kind);
    if (c.mode == kMeterTankFaded) colour = FadedColour(colour);
    const COLORREF tint = LighterTint(colour);
    // Accepts a channel anywhere between the two colours, with 2 to spare for rounding. It sorts
    // the ends itself, as the tint's channel may be equal to or above the colour's.
    const auto between = [](int v, int a, int b) { return v >= std::min(a, b) - 2 && v <= std::max(a, b) + 2; };
    bool dithered = false;
    // Reads two rows, one above the other, half way up the liquid. The faded tank mixes 0x9B9B9B
    // into its liquid, so a single pixel could hit either the pattern or the liquid colour.
    for (int dy = 0; dy < 2; ++dy) {
      const COLORREF liquid = test::PixelAt(meter, mx, base - t.liquid / 2 + dy);
      if (liquid == 0x9B9B9B) {
        dithered = true;
        continue;
      }
      EXPECT_TRUE(between(GetRValue(liquid), GetRValue(colour), GetRValue(tint)) &&
                  between(GetGValue(liquid), GetGValue(colour), GetGValue(tint)) &&
                  between(GetBValue(liquid), GetBValue(colour), GetBValue(tint)))
          << Hex(liquid) << " not between " << Hex(colour) << " and " << Hex(tint);
    }
    // At least one of the two rows must show the pattern in a faded tank, and neither may in the
    // others.
    EXPECT_EQ(dithered, c.mode == kMeterTankFaded);
    // At higher levels the liquid comes too close to the box's top edge for a dependable probe of
    // the empty part.
    if (level <= 50) {
      // Under the box's top edge, above the liquid's surface.
      const COLORREF empty = test::PixelAt(meter, mx, base - t.box_height + 4);
      EXPECT_EQ(empty, c.mode == kMeterTankFaded ? 0xC8C8C8u : kWhite) << Hex(empty);
    }
    EXPECT_EQ(test::PixelAt(meter, 1, 1), test::kParentColour);  // outside the box
  }
}

TEST_F(InkMeterTest, TransparentMetersShowTheParentOutsideTheDrawing) {
  struct Case {
    const char* name;
    bool solid;
    COLORREF background;
    int mode_command;
    COLORREF outside;
  };
  // Each expected colour holds at two opposite corners, where no bar is drawn. The solid black
  // case matters because its colour value is 0, which must still count as a chosen background.
  const Case cases[] = {
      {"transparent half bar", false, 0, kMeterHalfLevel, test::kParentColour},
      {"transparent background only", false, 0, kMeterBlank, test::kParentColour},
      {"solid white", true, 0xFFFFFF, kMeterHalfLevel, kWhite},
      {"solid black", true, 0x000000, kMeterHalfLevel, RGB(0, 0, 0)},
      {"solid green", true, 0x00FF00, kMeterBlank, 0x00FF00},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND meter = AddMeter(x, 10, 60, 160);
    x += 70;
    // Sent before the kind and level commands, so the corner probes also show that a solid
    // background outlives later commands.
    if (c.solid) Send(meter, {{kMeterSolidBackground, {.count = static_cast<int>(c.background)}}});
    Send(meter, {{kMeterHalfKind, {.count = 1}}, {c.mode_command, {.word = 1, .value = 40}}});
    parent_.Update();
    EXPECT_EQ(test::PixelAt(meter, 1, 1), c.outside);
    EXPECT_EQ(test::PixelAt(meter, 58, 158), c.outside);
    EXPECT_EQ(MeterRecord(meter)->solid_background, c.solid ? 1 : 0);
  }
}

TEST_F(InkMeterTest, DisablingClearsTheLevelsAndTheNextCommandReenables) {
  const HWND meter = AddMeter(10, 10, 50, 160);
  Send(meter, {{kMeterInkKind, {.count = 2}}, {kMeterInkLevel, {.word = 2, .value = 60}}});
  ::EnableWindow(meter, FALSE);
  parent_.Update();
  // The reference stays good for the whole test, because the record belongs to the window; later
  // commands show through it.
  const InkMeterData& record = *MeterRecord(meter);
  EXPECT_EQ(record.enabled, 0);
  EXPECT_EQ(record.values[1], 0);
  const BarGeometry g = BarGeometryOf(record, ClientOf(meter));
  const int mid = (g.body_left + g.body_right) / 2;
  // Half way up, the cyan fill of level 60 has given way to the system's button face colour.
  EXPECT_EQ(test::PixelAt(meter, mid, g.top + g.height / 2), ::GetSysColor(COLOR_BTNFACE));
  // The level command alone sets the enabled flag again; EnableWindow is not called. The kind is
  // not sent again either, so the cyan checked below shows that disabling clears the levels but
  // keeps the kind.
  Send(meter, {{kMeterInkLevel, {.word = 2, .value = 60}}});
  parent_.Update();
  EXPECT_EQ(record.enabled, 1);
  EXPECT_EQ(test::PixelAt(meter, mid, g.top + g.height - 3), 0xFFFF00u);
}

TEST_F(InkMeterTest, NullBlocksAreIgnoredWhereABlockIsNeeded) {
  const HWND meter = AddMeter(10, 10, 90, 130);
  Send(meter, {{kMeterTankSetup, {.count = 3, .index = 3}}, {kMeterTankLevel, {.word = 3, .value = 40}}});
  const InkMeterData& record = *MeterRecord(meter);
  // 22 needs the block: ignored, mode kept.
  Send(meter, {{kMeterTankLevel, {}, true}});
  // Both the mode and the level of 40 in word 3 must come through the ignored command unchanged.
  EXPECT_EQ(record.mode, kMeterTankLevel);
  EXPECT_EQ(record.values[2], 40);
  // 24 needs none: the shown word becomes 1 and the error mark is drawn.
  Send(meter, {{kMeterTankError, {}, true}});
  parent_.Update();
  EXPECT_EQ(record.mode, kMeterTankError);
  EXPECT_EQ(record.values[2], 1);
  EXPECT_EQ(record.mark_id, IDB_MARK_ERROR);
}

// Marks come from the module of the last kind-setting command, in the first
// size that fits, with the mask letting the bar show around the face.
TEST_F(InkMeterTest, MarksAreDrawnFromTheModuleInTheSizeThatFits) {
  struct Case {
    const char* name;
    int width;
    std::vector<Command> commands;
    int mark_id;        // 0: no mark
    int placement;
    COLORREF face;
  };
  // With the module field 0 there is nowhere to load a mark from.
  const Block no_module{.count = 2, .module = false};
  // The mark id also tells the size: the base id where the meter is wide enough, 4 more for the 24
  // pixel mark and 8 more for the 16 pixel one. The half bar takes the small mark even in a 60
  // pixel meter, its bar being narrower. At level 20 the mark fits above the level line; at 95 it
  // has to go below.
  const Case cases[] = {
      {"warning above the level", 60,
       {{kMeterInkKind, {.count = 2}}, {kMeterInkWarning, {.word = 2, .value = 20}}}, IDB_MARK_WARNING, kMarkAbove,
       kWarningColour},
      {"warning below a high level", 60,
       {{kMeterInkKind, {.count = 2}}, {kMeterInkWarning, {.word = 2, .value = 95}}}, IDB_MARK_WARNING, kMarkBelow,
       kWarningColour},
      {"error, empty", 60, {{kMeterInkKind, {.count = 3}}, {kMeterInkError, {}}}, IDB_MARK_ERROR, kMarkAbove,
       kErrorColour},
      {"narrow: 24 pixels wide", 31, {{kMeterInkKind, {.count = 3}}, {kMeterInkError, {}}}, IDB_MARK_ERROR + 4,
       kMarkAbove, kErrorColour},
      {"half bar: 16 pixels wide", 60, {{kMeterHalfKind, {.count = 1}}, {kMeterHalfWarning, {}}},
       IDB_MARK_WARNING + 8, kMarkAbove, kWarningColour},
      {"too narrow for any", 15, {{kMeterInkKind, {.count = 3}}, {kMeterInkError, {}}}, 0, 0, 0},
      {"marked, error kind", 60,
       {{kMeterPartialSetup, {.count = 4, .index = 4}}, {kMeterPartialMarked, {.word = 4, .value = 30, .a = 1, .b = 1}}},
       IDB_MARK_ERROR, kMarkAbove, kErrorColour},
      {"marked but not shown", 60,
       {{kMeterPartialSetup, {.count = 4, .index = 4}}, {kMeterPartialMarked, {.word = 4, .value = 30, .a = 0, .b = 1}}},
       0, 0, 0},
      {"half bar marked, warning", 60,
       {{kMeterHalfKind, {.count = 1}}, {kMeterHalfMarked, {.word = 1, .value = 10, .a = 1, .b = 0}}},
       IDB_MARK_WARNING + 8, kMarkAbove, kWarningColour},
      {"cartridge error", 100, {{kMeterCartridgeKind, {.count = 5}}, {kMeterCartridgeError, {}}}, IDB_MARK_ERROR,
       kMarkAbove, kErrorColour},
      {"tank warning", 90,
       {{kMeterTankSetup, {.count = 2, .index = 2}}, {kMeterTankWarning, {.word = 2, .value = 50, .a = 0}}},
       IDB_MARK_WARNING, kMarkBeside, kWarningColour},
      {"no module", 60, {{kMeterInkKind, no_module}, {kMeterInkError, {}}}, 0, 0, 0},
  };
  int x = 10;
  int y = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts a new row when a meter would pass the parent's right side. The cartridge case gets
    // there with x = 548: 548 + 100 = 648 is over 630, so it moves to x = 10, y = 170.
    if (x + c.width > 630) {
      x = 10;
      y += 160;
    }
    const HWND meter = AddMeter(x, y, c.width, 150);
    x += c.width + 8;
    Send(meter, c.commands);
    parent_.Update();
    const InkMeterData& record = *MeterRecord(meter);
    EXPECT_EQ(record.mark_id, c.mark_id);
    // Without a mark there is no placement or position to check.
    if (c.mark_id == 0) continue;
    EXPECT_EQ(record.placement, c.placement);
    // (2, 5) is on the face of every size, away from the symbol.
    EXPECT_EQ(test::PixelAt(meter, record.mark_x + 2, record.mark_y + 5), c.face);
    // The fill colour is fixed as cyan because the one case with this placement uses kind 2. A new
    // case of another kind would need its own colour here.
    if (c.placement == kMarkBelow) {
      // The mask keeps the bar's fill at the mark's corner.
      EXPECT_EQ(test::PixelAt(meter, record.mark_x, record.mark_y), 0xFFFF00u);
    }
    if (c.placement == kMarkBeside) {
      RECT client{};
      ::GetClientRect(meter, &client);
      // Beside a tank, the mark ends flush with the right side of the client area.
      EXPECT_EQ(record.mark_x + record.mark_size, client.right);
    }
  }
}

// Resource modules are often loaded as data files; a value that is no
// module draws no mark.
TEST_F(InkMeterTest, MarksComeFromDataFileModulesAndNotFromOtherValues) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  // The same program file opened as data, so it holds the same marks as the image case. It is
  // released only after the loop, because the first meter carries this handle.
  const HMODULE data_file = ::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data_file, nullptr);
  // Static, so that its address lies in the program's own mapped data: readable memory, yet not
  // the start of a module.
  static const int kStaticValue = 0;
  struct Case {
    const char* name;
    // An integer, not a handle, so that values that are no module can be passed too.
    std::uint64_t module;
    int mark_id;
  };
  // The two real modules must give the error mark. The others must give none and must not bring
  // the window down, whether the value points into mapped memory or to nothing.
  const Case cases[] = {
      {"data file", reinterpret_cast<std::uintptr_t>(data_file), IDB_MARK_ERROR},
      {"image", SelfModule(), IDB_MARK_ERROR},
      {"inside the image", SelfModule() + 0x1000, 0},
      {"not mapped", 0x10, 0},
      {"static data", reinterpret_cast<std::uintptr_t>(&kStaticValue), 0},
      {"far away", 0x7FFFFFFF0000ull, 0},
  };
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND meter = AddMeter(x, 10, 60, 150);
    x += 70;
    InkMeterParam p = Block{.count = 3}.Make();
    // Overrides the module Make filled in. The error command that follows sends no block, so the
    // module it uses can only be the one kept from this kind command.
    p.module = c.module;
    SendMeterCommand(meter, kMeterInkKind, &p);
    SendMeterCommand(meter, kMeterInkError);
    parent_.Update();
    EXPECT_EQ(MeterRecord(meter)->mark_id, c.mark_id);
  }
  ::FreeLibrary(data_file);
}

TEST_F(InkMeterTest, DisabledMetersDrawNoMark) {
  const HWND meter = AddMeter(10, 10, 60, 150);
  Send(meter, {{kMeterInkKind, {.count = 3}}, {kMeterInkError, {}}});
  parent_.Update();
  // Makes sure there is a mark to lose; otherwise the check after disabling would prove nothing.
  EXPECT_EQ(MeterRecord(meter)->mark_id, IDB_MARK_ERROR);
  ::EnableWindow(meter, FALSE);
  parent_.Update();
  EXPECT_EQ(MeterRecord(meter)->mark_id, 0);
}

TEST_F(InkMeterTest, CaptionStartsAtNinePointsAndShrinksToFit) {
  struct Case {
    int width;
    bool smaller;
  };
  // An 80 pixel meter has room for the caption at its starting size, while 14 pixels force a
  // smaller one.
  const Case cases[] = {{80, false}, {14, true}};
  int x = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const HWND meter = AddMeter(x, 10, c.width, 160);
    x += c.width + 10;
    // No module is given, so no warning mark is drawn and the caption is judged alone.
    Send(meter, {{kMeterInkKind, {.count = 4, .module = false}}, {kMeterInkWarning, {.word = 4, .value = 40}}});
    parent_.Update();
    const int points = MeterRecord(meter)->point_size;
    if (c.smaller) {
      // However narrow the meter, the size must not shrink to 0.
      EXPECT_GE(points, 1);
      EXPECT_LT(points, kCaptionStartPoints);
    } else {
      EXPECT_EQ(points, kCaptionStartPoints);
    }
  }
}

TEST_F(InkMeterTest, ClickNotifiesTheParentOnlyWithAClickId) {
  struct Case {
    bool set;
    int id;
    bool sends;
    WPARAM wparam;
  };
  // Without a setup, and with -1, nothing is sent. 0x12345 arrives as 0x2345 because only the low
  // 16 bits are passed on, and 0 is sent like any other id.
  const Case cases[] = {{false, 0, false, 0}, {true, -1, false, 0}, {true, 1234, true, 1234},
                        {true, 0x12345, true, 0x2345}, {true, 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The child id of 77 differs from every click id in the table, so a notification carrying the
    // window's own id would be noticed.
    const HWND meter = AddMeter(10, 10, 50, 100, 77);
    if (c.set) Send(meter, {{kMeterPartialSetup, {.count = 2, .index = 2, .b = c.id}}});
    // Drops whatever the parent received during creation and setup, leaving only what the click
    // causes.
    parent_.received().clear();
    ::SendMessageW(meter, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    if (!c.sends) {
      EXPECT_TRUE(parent_.received().empty());
    } else {
      // ASSERT, because the next check reads element 0 and must not run on an empty list.
      ASSERT_EQ(parent_.received().size(), 1u);
      EXPECT_EQ(parent_.received()[0],
                (test::Received{WM_COMMAND, c.wparam, reinterpret_cast<LPARAM>(meter)}));
    }
    ::DestroyWindow(meter);
  }
}

// Every command over every kind paints (Wine counts no GDI objects, so a
// leak would only show on Windows; the owners make one unlikely).
TEST_F(InkMeterTest, EveryDrawingPaints) {
  // One meter goes through all combinations, so each drawing also has to cope with the state left
  // by the one before.
  const HWND meter = AddMeter(10, 10, 90, 140);
  // Runs one past the last named command: 28 has no drawing of its own, but it must still be
  // stored as the mode and survive a paint.
  for (int command = 0; command <= 28; ++command) {
    for (int kind = 1; kind <= 12; ++kind) {
      InkMeterParam p = Block{.count = kind, .index = kind, .maximum = 80, .a = 1, .b = kind % 2}.Make();
      // The words run from 9 to 108, so word 12 also covers a level above 100.
      for (int w = 1; w <= 12; ++w) p.values[w - 1] = w * 9;
      // Here the count word is a colour, not a kind: white for odd kinds and black for even ones.
      if (command == kMeterSolidBackground) p.count = kind % 2 ? 0xFFFFFF : 0;
      SendMeterCommand(meter, command, &p);
      parent_.Update();
      // Painting happens before this check, so a drawing that changed the mode would be caught
      // too. ASSERT stops at the first mismatch.
      ASSERT_EQ(MeterRecord(meter)->mode, command);
    }
  }
  EXPECT_TRUE(::IsWindow(meter));
}

// A gallery for looking at: flat bars of every kind, cartridges, tanks with
// and without marks, and track bars. Saved under build/win64/screens/.
TEST_F(InkMeterTest, GalleryScreenshot) {
  // A parent of its own, larger than the fixture's, since the widest row reaches x = 886.
  test::ParentWindow gallery(900, 640);
  const auto add = [&](int x, int y, int w, int h) {
    return gallery.AddChild(kInkMeterClass, x, y, w, h);
  };
  for (int kind = 1; kind <= 12; ++kind) {
    const HWND m = add(10 + (kind - 1) * 45, 10, 40, 140);
    // Every third kind shows the warning drawing, so one row holds bars with and without marks, at
    // levels from 8 to 96.
    const int command = kind % 3 == 0 ? kMeterInkWarning : kMeterInkLevel;
    Send(m, {{kMeterInkKind, {.count = kind}}, {command, {.word = kind, .value = kind * 8}}});
  }
  for (int kind = 2; kind <= 8; ++kind) {
    const HWND m = add(560 + (kind - 2) * 47, 10, 44, 140);
    InkMeterParam p = Block{.count = kind}.Make();
    SendMeterCommand(m, kMeterCartridgeKind, &p);
    // Fills words 2 to 7 with levels from 38 to 83, after the kind command has been sent.
    for (int w = 2; w <= 7; ++w) p.values[w - 1] = 20 + w * 9;
    SendMeterCommand(m, kind == 3 ? kMeterCartridgeWarning : kMeterCartridgeLevels, &p);
  }
  for (int kind = 1; kind <= 12; ++kind) {
    const HWND m = add(10 + (kind - 1) * 73, 170, 68, 100);
    // Kinds 4, 5 and 6 show the warning, error and faded tanks; the others show plain levels.
    const int command = kind == 4 ? kMeterTankWarning : kind == 5 ? kMeterTankError : kind == 6 ? kMeterTankFaded
                                                                                               : kMeterTankLevel;
    Send(m, {{kMeterTankSetup, {.count = kind, .index = kind}},
             {command, {.word = kind, .value = 10 + kind * 7, .a = kind == 6 ? 1 : 0, .b = 1}}});
  }
  const HWND partial = add(10, 290, 50, 140);
  Send(partial, {{kMeterPartialSetup, {.count = 5, .index = 5, .maximum = 60, .a = 1}},
                 {kMeterPartialWarning, {.word = 5, .value = 45, .a = 1}}});
  const HWND dither = add(70, 290, 50, 140);
  Send(dither, {{kMeterPartialSetup, {.count = 1, .index = 1}},
                {kMeterPartialMarked, {.word = 1, .value = 70, .a = 1, .b = 0}}});
  const HWND half = add(130, 290, 50, 140);
  Send(half, {{kMeterHalfKind, {.count = 1}}, {kMeterHalfMarked, {.word = 1, .value = 35, .a = 1, .b = 1}}});
  const HWND solid = add(190, 290, 50, 140);
  Send(solid, {{kMeterSolidBackground, {.count = 0xFFFFFF}}, {kMeterInkKind, {.count = 10}},
               {kMeterInkError, {}}});
  const HWND segmented_marked = add(250, 290, 90, 140);
  {
    InkMeterParam p = Block{.count = 6}.Make();
    SendMeterCommand(segmented_marked, kMeterCartridgeKind, &p);
    for (int w = 2; w <= 6; ++w) p.values[w - 1] = 60;
    // Asks for the mark to be shown. Argument B stays 0, which selects the warning mark.
    p.argument_a = 1;
    SendMeterCommand(segmented_marked, kMeterCartridgeMarked, &p);
  }
  const HWND big_tank = add(350, 290, 140, 200);
  Send(big_tank, {{kMeterTankSetup, {.count = 2, .index = 2}}, {kMeterTankWarning, {.word = 2, .value = 64, .a = 1}}});

  // This bar is the taller of the two and receives the keyboard focus below, so the picture has
  // one track bar with focus and one without.
  const HWND large = gallery.AddChild(kTrackBarClass, 520, 300, 300, 34, 0, WS_TABSTOP);
  // MAKELONG puts its first value in the low word and the second in the high word, so the range is
  // 0 to 20.
  SendTrackCommand(large, kTrackSetRange, MAKELONG(0, 20));
  SendTrackCommand(large, kTrackShowTicks, 1);
  SendTrackCommand(large, kTrackSetTickFrequency, 5);
  SendTrackCommand(large, kTrackSetMark, 12);
  SendTrackCommand(large, kTrackSetPosition, 7);
  ::SetFocus(large);
  const HWND small = gallery.AddChild(kTrackBarClass, 520, 350, 300, 22);
  SendTrackCommand(small, kTrackSetRange, MAKELONG(0, 1000));
  SendTrackCommand(small, kTrackShowTicks, 1);
  SendTrackCommand(small, kTrackSetTickFrequency, 100);
  SendTrackCommand(small, kTrackSetPosition, 640);
  // Everything has to be painted before the screen is saved.
  gallery.Update();
  // Only the saving is checked; how the drawings look is left to the eye.
  EXPECT_TRUE(test::SaveScreen(gallery.get(), L"controls_gallery"));
}

}  // namespace
}  // namespace vrx::controls
