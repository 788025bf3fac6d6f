/*
 * Exercises the track bar's layout, commands and input rules on a plain TrackBarData record, with
 * no window involved. NewTrackBar builds the record from a client rectangle; numbered commands and
 * the key, mouse, timer and focus calls then change it, and the tests read both the record and the
 * returned result. Commands speak in real positions, while the record stores position, mark and
 * maximum relative to offset, so a range of 10 to 30 is stored as offset 10 and maximum 20.
 * Requests such as starting the timer or taking the capture come back as flags, which the tests
 * check in place of system calls.
 */
#include "monitor/controls/track_bar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vrx::controls {
namespace {

// The cast comes before the shift because 0xFFFF << 16 does not fit a 32-bit int. The minimum must
// lie in 0 to 0xFFFF: a negative one would sign-extend over the maximum.
std::int64_t Range(int minimum, int maximum) { return (static_cast<std::int64_t>(maximum) << 16) | minimum; }

// A tall bar (thumb 14, right margin 10, left margin 12) whose usable width is |usable|.
TrackBarData Bar(int usable, int minimum, int maximum) {
  // The 24 is the thumb (14) plus the right margin (10); the left margin is not part of it.
  // Bar(100, ...) is thus 124 wide, with its first position at pixel 12 and its last at 112.
  TrackBarData bar = NewTrackBar({0, 0, usable + 24, 30});
  (void)ApplyTrackCommand(bar, 0, Range(minimum, maximum));
  return bar;
}

TEST(TrackBar, Metrics) {
  // Height 23 is the smallest tried here that gets the tall metrics; 22 below already gets the
  // flat ones.
  const TrackBarData tall = NewTrackBar({0, 0, 200, 23});
  EXPECT_EQ(tall.metrics.thumb_width, 14);
  EXPECT_EQ(tall.metrics.right_margin, 10);
  EXPECT_EQ(tall.metrics.left_margin, 12);
  EXPECT_EQ(tall.channel_y, 10);
  const TrackBarData flat = NewTrackBar({0, 0, 200, 22});
  EXPECT_EQ(flat.metrics.thumb_width, 8);
  EXPECT_EQ(flat.metrics.right_margin, 6);
  EXPECT_EQ(flat.metrics.left_margin, 7);
  EXPECT_EQ(flat.channel_y, 7);
  EXPECT_EQ(flat.maximum, 1);
  EXPECT_EQ(flat.page_step, 1);
  EXPECT_EQ(flat.tick_frequency, 1);
  EXPECT_FALSE(flat.show_ticks);
  EXPECT_TRUE(flat.enabled);
  EXPECT_EQ(flat.usable, 200 - 8 - 6);
}

TEST(TrackBar, RangeCommands) {
  // offset and maximum are the stored pair: 10 to 30 gives 10 and 30 - 10 = 20. A range that is
  // empty or reversed falls back to 0 to 1, so the stored maximum stays at least 1.
  const struct { const char* name; std::int64_t range; int offset; int maximum; } cases[] = {
      {"0-100", Range(0, 100), 0, 100},
      {"10-30", Range(10, 30), 10, 20},
      {"equal", Range(7, 7), 0, 1},
      {"minimum above maximum", Range(50, 20), 0, 1},
      {"full 16 bits", Range(0, 0xFFFF), 0, 0xFFFF},
      {"high bits ignored", Range(1, 3) | (std::int64_t{5} << 40), 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrackBarData bar = NewTrackBar({0, 0, 150, 30});
    EXPECT_EQ(ApplyTrackCommand(bar, 0, c.range).value, 0);
    EXPECT_EQ(bar.offset, c.offset);
    EXPECT_EQ(bar.maximum, c.maximum);
    EXPECT_EQ(bar.minimum, 0);
    // Command 9 adds the offset back, so the second case answers 10 + 20 = 30.
    EXPECT_EQ(ApplyTrackCommand(bar, 9, 0).value, c.offset + c.maximum);
  }
}

TEST(TrackBar, PositionOutsideRangeGoesToMinimum) {
  TrackBarData bar = Bar(100, 0, 100);
  (void)ApplyTrackCommand(bar, 2, 40);
  EXPECT_EQ(ApplyTrackCommand(bar, 3, 0).value, 40);
  (void)ApplyTrackCommand(bar, 2, 150);
  // 150 is above the maximum, yet the position becomes the minimum and is not clamped to 100.
  EXPECT_EQ(ApplyTrackCommand(bar, 3, 0).value, 0);
  // The thumb is centred on its position's pixel: left margin 12 less half the thumb width, 7.
  EXPECT_EQ(bar.thumb_x, 12 - 7);

  TrackBarData offset = Bar(100, 10, 30);
  (void)ApplyTrackCommand(offset, 2, 25);
  // Stored relative to the offset: 25 - 10 = 15. Command 3 turns it back into 25.
  EXPECT_EQ(offset.position, 15);
  EXPECT_EQ(ApplyTrackCommand(offset, 3, 0).value, 25);
  (void)ApplyTrackCommand(offset, 2, 5);
  EXPECT_EQ(ApplyTrackCommand(offset, 3, 0).value, 10);
}

TEST(TrackBar, MaximumCommand) {
  TrackBarData bar = Bar(100, 10, 30);
  (void)ApplyTrackCommand(bar, 2, 20);
  (void)ApplyTrackCommand(bar, 8, 60);
  EXPECT_EQ(bar.offset, 10);
  // The new maximum is given as a real value, so 60 is stored as 60 - 10 = 50 and the minimum
  // stays 10.
  EXPECT_EQ(bar.maximum, 50);
  EXPECT_EQ(ApplyTrackCommand(bar, 3, 0).value, 20);  // the real position survives
  (void)ApplyTrackCommand(bar, 8, 10);                // equal values
  // A maximum equal to the minimum resets the whole range to 0 to 1, so the offset of 10 is lost
  // too.
  EXPECT_EQ(bar.offset, 0);
  EXPECT_EQ(bar.maximum, 1);
  (void)ApplyTrackCommand(bar, 8, -5);                // below the minimum
  EXPECT_EQ(bar.maximum, 1);
  (void)ApplyTrackCommand(bar, 8, std::int64_t{1} << 40);  // only the int's bits count
  // The low 32 bits of 1 << 40 are zero, so the command sees 0, which equals the minimum and gives
  // 0 to 1 again.
  EXPECT_EQ(bar.maximum, 1);
}

TEST(TrackBar, MarkTicksPageStyle) {
  TrackBarData bar = Bar(100, 10, 30);
  EXPECT_EQ(ApplyTrackCommand(bar, 5, 12).value, 1);
  // The mark is stored like the position: 12 - 10 = 2.
  EXPECT_EQ(bar.mark, 2);
  EXPECT_EQ(ApplyTrackCommand(bar, 5, 31).value, 0);
  // A mark outside 10 to 30 is refused and also clears the earlier one; -1 means no mark.
  EXPECT_EQ(bar.mark, -1);
  (void)ApplyTrackCommand(bar, 4, 1);
  EXPECT_TRUE(bar.show_ticks);
  (void)ApplyTrackCommand(bar, 6, 5);
  EXPECT_EQ(bar.tick_frequency, 5);
  (void)ApplyTrackCommand(bar, 1, 4);
  EXPECT_EQ(bar.page_step, 4);
  EXPECT_EQ(ApplyTrackCommand(bar, 10, 0).value, 0);
  EXPECT_EQ(ApplyTrackCommand(bar, 11, 0).value, 0);
  // Command 11 switched the style although its value was 0.
  EXPECT_EQ(bar.style, 1);
}

TEST(TrackBar, StepCommandNotifies) {
  TrackBarData bar = Bar(100, 0, 10);
  CommandResult r = ApplyTrackCommand(bar, 7, 1);
  EXPECT_TRUE(r.notify);
  EXPECT_EQ(bar.position, 1);
  r = ApplyTrackCommand(bar, 7, 0);
  EXPECT_EQ(bar.position, 0);
  r = ApplyTrackCommand(bar, 7, 0);
  EXPECT_EQ(bar.position, 0);
  // A direction other than 0 or 1 is no step, so there is nothing to notify.
  r = ApplyTrackCommand(bar, 7, 2);
  EXPECT_FALSE(r.notify);
}

// Layouts: the last position ends exactly at the usable width and every step
// is the whole pixels per unit plus at most one extra pixel per interval.
TEST(TrackBar, LayoutTable) {
  // Up to one position per pixel, per_step and unit_pixels are both usable / range, as in 250 / 97
  // = 2. Beyond that fit is set and per_step is range / (usable + 1) + 1: 65535 / 101 + 1 = 649.
  // There unit_pixels is usable divided by the whole steps: 101 / 2 = 50 steps, and 100 / 50 = 2
  // pixels.
  const struct { int usable; int range; bool fit; int per_step; int unit_pixels; } cases[] = {
      {100, 100, false, 1, 1},   {100, 30, false, 3, 3},     {100, 7, false, 14, 14},
      {100, 1, false, 100, 100}, {100, 99, false, 1, 1},     {100, 101, true, 2, 2},
      {100, 1000, true, 10, 1},  {100, 65535, true, 649, 1}, {1, 65535, true, 32768, 1},
      {37, 36, false, 1, 1},     {250, 97, false, 2, 2},     {3, 7, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usable << " px for " << c.range);
    const TrackBarData bar = Bar(c.usable, 0, c.range);
    // The pixel checks below rest on this width, so a mismatch ends the test here.
    ASSERT_EQ(bar.usable, c.usable);
    EXPECT_EQ(bar.fit, c.fit);
    EXPECT_EQ(bar.per_step, c.per_step);
    EXPECT_EQ(bar.unit_pixels, c.unit_pixels);
    EXPECT_EQ(PixelOf(bar, 0), 12);
    EXPECT_EQ(PixelOf(bar, c.range), 12 + c.usable);
    for (int p = 1; p <= c.range; ++p) {
      const int step = PixelOf(bar, p) - PixelOf(bar, p - 1);
      if (c.fit) {
        // In fit mode neighbouring positions may share a pixel, so the distance may be 0 but must
        // not go backwards. ASSERT stops at the first bad position instead of reporting thousands.
        ASSERT_GE(step, 0);
        continue;
      }
      ASSERT_GE(step, bar.unit_pixels) << p;
      // The 3 leaves room for a step on which three intervals add their extra pixel together.
      ASSERT_LE(step, bar.unit_pixels + 3) << p;
    }
  }
}

TEST(TrackBar, RemainderIntervals) {
  // 100 pixels for 30 steps: 3 each, and every third step one more.
  const TrackBarData bar = Bar(100, 0, 30);
  EXPECT_EQ(bar.interval[0], 3);
  EXPECT_EQ(bar.interval[1], 0);
  EXPECT_EQ(bar.leftover, 0);
  EXPECT_EQ(PixelOf(bar, 2), 12 + 6);
  // 3 * 3 pixels plus the first extra one. Over 30 steps that makes 30 / 3 = 10 extras, which is
  // the whole remainder of 100 - 90.
  EXPECT_EQ(PixelOf(bar, 3), 12 + 10);
  // 37 pixels for 36 steps: one extra pixel, half way.
  const TrackBarData one = Bar(37, 0, 36);
  EXPECT_EQ(one.interval[0], 19);
  EXPECT_EQ(PixelOf(one, 18), 12 + 18);
  // Step 19 is the first multiple of the interval, so it carries the one extra pixel: 19 + 1 = 20.
  // There is no second multiple up to 36.
  EXPECT_EQ(PixelOf(one, 19), 12 + 20);
  EXPECT_EQ(PixelOf(one, 36), 12 + 37);
  // 250 pixels for 97 steps: 2 each and 56 extra, in three intervals.
  const TrackBarData three = Bar(250, 0, 97);
  // The extras are 250 - 97 * 2 = 56. Every second step takes 97 / 2 = 48 of them and every
  // eleventh takes 97 / 11 = 8, which leaves nothing for a third interval.
  EXPECT_EQ(three.interval[0], 2);   // 48 extra
  EXPECT_EQ(three.interval[1], 11);  // 8 more
  EXPECT_EQ(three.interval[2], 0);
  EXPECT_EQ(three.leftover, 0);
}

TEST(TrackBar, ZeroWidthStillEnds) {
  TrackBarData bar = NewTrackBar({0, 0, 0, 30});
  (void)ApplyTrackCommand(bar, 0, Range(0, 0xFFFF));
  // The margins alone are wider than the window; the usable width is held at 1, so the layout has
  // no zero or negative divisor.
  EXPECT_EQ(bar.usable, 1);
  EXPECT_TRUE(bar.fit);
  EXPECT_EQ(PixelOf(bar, 0xFFFF), 13);
  // One pixel past the left margin is worth one per_step, 65535 / 2 + 1 = 32768.
  EXPECT_EQ(PositionAt(bar, 13), 32768);
}

TEST(TrackBar, LargestRange) {
  TrackBarData bar = NewTrackBar({0, 0, 124, 30});
  (void)ApplyTrackCommand(bar, 8, INT32_MAX);
  EXPECT_EQ(bar.maximum, INT32_MAX);
  EXPECT_TRUE(bar.fit);
  EXPECT_EQ(PositionAt(bar, 1000), INT32_MAX);
  EXPECT_EQ(PixelOf(bar, INT32_MAX), 112);
  (void)KeyDown(bar, kKeyEnd, false);
  // While dragging in fit mode an arrow moves by per_step, here about 21 million. From INT32_MAX a
  // step to the right would overflow an int, so the position has to stay at the maximum.
  bar.dragging = true;
  (void)KeyDown(bar, kKeyRight, false);
  EXPECT_EQ(bar.position, INT32_MAX);
  (void)KeyDown(bar, kKeyLeft, false);
  EXPECT_LT(bar.position, INT32_MAX);
}

TEST(TrackBar, PositionAtNearestPixel) {
  const TrackBarData bar = Bar(60, 0, 30);  // two pixels per step
  // Position p sits at pixel 12 + 2p. Pixel 13 is as far from 0 as from 1, and such ties go to the
  // lower position; pixels beyond the ends clamp.
  const struct { int x; int position; } cases[] = {
      {-100, 0}, {12, 0}, {13, 0} /* tie */, {14, 1}, {15, 1} /* tie */, {16, 2}, {71, 29}, {72, 30}, {500, 30},
  };
  for (const auto& c : cases) EXPECT_EQ(PositionAt(bar, c.x), c.position) << c.x;
  const TrackBarData fit = Bar(100, 0, 1000);  // ten positions per pixel
  EXPECT_EQ(PositionAt(fit, 12), 0);
  EXPECT_EQ(PositionAt(fit, 13), 10);
  EXPECT_EQ(PositionAt(fit, 112), 1000);
}

TEST(TrackBar, HeldArrowRepeatsOnTimer) {
  TrackBarData bar = Bar(100, 0, 100);
  // The third argument tells whether the key was already down. A first press moves one step at
  // once and leaves the timer alone.
  InputResult r = KeyDown(bar, kKeyRight, false);
  EXPECT_TRUE(r.moved);
  EXPECT_FALSE(r.start_timer);
  EXPECT_EQ(bar.position, 1);
  EXPECT_TRUE(bar.arrow_held);
  EXPECT_EQ(bar.repeat, RepeatState::kPressed);
  r = KeyDown(bar, kKeyRight, true);
  EXPECT_TRUE(r.start_timer);
  EXPECT_FALSE(r.moved);
  EXPECT_EQ(bar.repeat, RepeatState::kRepeating);
  // From here on movement comes from the timer: 1 + 3 ticks = 4.
  for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(TimerTick(bar).moved);
  EXPECT_EQ(bar.position, 4);
  r = KeyDown(bar, kKeyRight, true);  // further auto-repeats change nothing
  EXPECT_FALSE(r.moved || r.start_timer);
  r = KeyUp(bar, kKeyRight);
  EXPECT_TRUE(r.stop_timer);
  EXPECT_EQ(bar.repeat, RepeatState::kIdle);
  EXPECT_FALSE(bar.arrow_held);
  r = TimerTick(bar);  // a tick already queued
  EXPECT_FALSE(r.moved);
  EXPECT_EQ(bar.position, 4);
}

TEST(TrackBar, OtherKeyWhileRepeating) {
  // The position starts at 0, so the left arrow cannot move it and the 10 checked below comes from
  // the page step alone.
  TrackBarData bar = Bar(100, 0, 100);
  (void)ApplyTrackCommand(bar, 1, 10);
  (void)KeyDown(bar, kKeyLeft, false);
  (void)KeyDown(bar, kKeyLeft, true);
  const InputResult r = KeyDown(bar, kKeyPageDown, false);
  EXPECT_TRUE(r.stop_timer);
  EXPECT_EQ(bar.repeat, RepeatState::kOtherKey);
  EXPECT_EQ(bar.position, 10);
  // The arrow is still down, but in kOtherKey ticks are ignored until its release brings the state
  // back to kIdle.
  EXPECT_FALSE(TimerTick(bar).moved);
  (void)KeyUp(bar, kKeyLeft);
  EXPECT_EQ(bar.repeat, RepeatState::kIdle);
}

TEST(TrackBar, Keys) {
  const struct { int key; int from; int to; } cases[] = {
      {kKeyPageUp, 50, 40}, {kKeyPageDown, 50, 60}, {kKeyPageUp, 5, 0}, {kKeyPageDown, 95, 100},
      {kKeyEnd, 50, 100},   {kKeyHome, 50, 0},      {kKeyLeft, 50, 49}, {kKeyUp, 50, 49},
      {kKeyRight, 50, 51},  {kKeyDown, 50, 51},     {kKeyLeft, 0, 0},   {kKeyDown, 100, 100},
      {65, 50, 50},
  };
  for (const auto& c : cases) {
    // A new bar for each case, because no KeyUp is sent and a held arrow would carry over into the
    // next key.
    TrackBarData bar = Bar(100, 0, 100);
    (void)ApplyTrackCommand(bar, 1, 10);
    (void)ApplyTrackCommand(bar, 2, c.from);
    const InputResult r = KeyDown(bar, c.key, false);
    EXPECT_EQ(bar.position, c.to) << c.key << " from " << c.from;
    // A key pressed at the end of the range, or one the bar does not know, such as 65, reports no
    // move.
    EXPECT_EQ(r.moved, c.from != c.to);
  }
}

TEST(TrackBar, MouseDragAndPaging) {
  TrackBarData bar = Bar(100, 0, 100);
  (void)ApplyTrackCommand(bar, 1, 25);
  (void)ApplyTrackCommand(bar, 2, 50);
  const Rect thumb = ThumbRect(bar);
  EXPECT_EQ(thumb.left, 12 + 50 - 7);
  EXPECT_EQ(thumb.right, thumb.left + 14);
  InputResult r = MouseDown(bar, 100, 5);  // right of the thumb: one page up the range
  EXPECT_TRUE(r.moved && r.take_focus);
  EXPECT_EQ(bar.position, 75);
  r = MouseDown(bar, 0, 5);
  EXPECT_EQ(bar.position, 50);
  r = MouseDown(bar, 0, 5);
  r = MouseDown(bar, 0, 5);
  r = MouseDown(bar, 0, 5);  // clamped
  EXPECT_EQ(bar.position, 0);
  // The position is 0, so the thumb starts at pixel 5 and x = 8 hits it. That begins a drag
  // instead of paging and moves nothing yet.
  r = MouseDown(bar, ThumbRect(bar).left + 3, 5);
  EXPECT_TRUE(r.capture);
  EXPECT_TRUE(bar.dragging);
  EXPECT_FALSE(r.moved);
  // The position follows the pointer's pixel, 45 - 12 = 33; where on the thumb it was grabbed does
  // not shift it.
  r = MouseMove(bar, 12 + 33, true);
  EXPECT_TRUE(r.moved);
  EXPECT_EQ(bar.position, 33);
  EXPECT_EQ(bar.previous, 0);
  r = MouseMove(bar, 12 + 40, false);  // button up: no drag
  EXPECT_EQ(bar.position, 33);
  r = MouseUp(bar);
  EXPECT_TRUE(r.release);
  EXPECT_FALSE(bar.dragging);
  // The button is down again, but MouseUp ended the drag, so the move is ignored.
  r = MouseMove(bar, 12 + 60, true);
  EXPECT_EQ(bar.position, 33);
}

TEST(TrackBar, FitModeDragStepsByPixel) {
  TrackBarData bar = Bar(100, 0, 1000);
  bar.dragging = true;
  (void)KeyDown(bar, kKeyRight, false);
  // 1000 positions over 100 pixels give a per_step of 10, so one arrow key during a drag moves the
  // thumb by a visible pixel. Without the drag it moves by 1.
  EXPECT_EQ(bar.position, 10);
  (void)KeyDown(bar, kKeyLeft, false);
  EXPECT_EQ(bar.position, 0);
  bar.dragging = false;
  (void)KeyDown(bar, kKeyRight, false);
  EXPECT_EQ(bar.position, 1);
}

TEST(TrackBar, Focus) {
  TrackBarData bar = Bar(100, 0, 100);
  EXPECT_TRUE(GainFocus(bar).repaint);
  EXPECT_TRUE(bar.has_focus);
  (void)KeyDown(bar, kKeyRight, false);
  InputResult r = LoseFocus(bar);  // an arrow is held: the focus comes back
  EXPECT_TRUE(r.take_focus);
  EXPECT_TRUE(bar.has_focus);
  r = GainFocus(bar);
  // Regaining the focus forgets the held arrow. Otherwise the next LoseFocus would ask for the
  // focus back as well and the bar could not be left.
  EXPECT_FALSE(bar.arrow_held);
  r = LoseFocus(bar);
  EXPECT_TRUE(r.stop_timer);
  EXPECT_FALSE(bar.has_focus);
  EXPECT_EQ(bar.repeat, RepeatState::kIdle);
}

TEST(TrackBar, Ticks) {
  TrackBarData bar = Bar(100, 0, 10);  // ten pixels per step
  (void)ApplyTrackCommand(bar, 6, 5);
  EXPECT_EQ(TicksOf(bar), (std::vector<Tick>{{12, kLongTick}, {62, kShortTick}, {112, kLongTick}}));
  (void)ApplyTrackCommand(bar, 5, 3);
  (void)ApplyTrackCommand(bar, 6, 0);  // no frequency: only the long ones
  EXPECT_EQ(TicksOf(bar), (std::vector<Tick>{{12, kLongTick}, {42, kLongTick}, {112, kLongTick}}));
  (void)ApplyTrackCommand(bar, 6, 4);
  // The mark 3 sits at 12 + 30 = 42; multiples of 4 add positions 4 and 8 at 52 and 92. The list
  // is ordered by pixel.
  EXPECT_EQ(TicksOf(bar), (std::vector<Tick>{{12, kLongTick}, {42, kLongTick}, {52, kShortTick},
                                             {92, kShortTick}, {112, kLongTick}}));
  // Fit mode: ten positions per pixel; frequency 25 marks a pixel in every 2 or 3.
  TrackBarData fit = Bar(100, 0, 1000);
  (void)ApplyTrackCommand(fit, 6, 25);
  const std::vector<Tick> ticks = TicksOf(fit);
  // Positions 0, 25, ... 1000 are 1000 / 25 + 1 = 41.
  ASSERT_EQ(ticks.size(), 41u);
  EXPECT_EQ(ticks.front(), (Tick{12, kLongTick}));
  EXPECT_EQ(ticks[1], (Tick{14, kShortTick}));  // position 25 sits at pixel 2
  EXPECT_EQ(ticks.back(), (Tick{112, kLongTick}));
  // Frequency 1 over the largest range: one tick per pixel, no more.
  TrackBarData wide = NewTrackBar({0, 0, 124, 30});
  (void)ApplyTrackCommand(wide, 8, INT32_MAX);
  // Pixels 12 to 112, both ends included.
  EXPECT_EQ(TicksOf(wide).size(), 101u);
}

TEST(TrackBar, Notifications) {
  TrackBarData bar = Bar(100, 10, 30);
  (void)ApplyTrackCommand(bar, 2, 25);
  Notification n = ScrollNotification(bar, 0x1234ABCD);
  EXPECT_EQ(n.wparam, 0u);
  // The default style has room for just the low 16 bits of the window value, in the high word; the
  // low word is the real position, 15 + 10.
  EXPECT_EQ(n.lparam, (std::int64_t{0xABCD} << 16) | 25);
  (void)ApplyTrackCommand(bar, 11, 0);
  n = ScrollNotification(bar, 0x1234ABCD);
  // The other style moves the position to wparam with a marker bit, which frees lparam for the
  // whole window value.
  EXPECT_EQ(n.wparam, 0x80000u | 25);
  EXPECT_EQ(n.lparam, 0x1234ABCD);
}

}  // namespace
}  // namespace vrx::controls
