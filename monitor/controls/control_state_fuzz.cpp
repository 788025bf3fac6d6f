// libFuzzer target: any byte string as a stream of commands, keys, mouse
// events and focus changes through an ink meter and a track bar, plus
// progress bar and gauge recomputes, with the invariants checked after
// every step.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "monitor/controls/ink_meter.h"
#include "monitor/controls/progress_bar.h"
#include "monitor/controls/sector_graph.h"
#include "monitor/controls/track_bar.h"

namespace {

using namespace vrx::controls;

// Turns the fuzz bytes into typed values. Reads past the end yield zeros instead of failing, so a
// step cut short by the end of the data still completes and the main loop then stops on More().
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  [[nodiscard]] bool More() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::int32_t Int() {
    std::uint32_t v = 0;
    // The first byte read is the most significant: 00 00 01 02 gives 258.
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return static_cast<std::int32_t>(v);
  }
  // Mostly small values, sometimes any 32 bits.
  std::int32_t Value() {
    const std::uint8_t kind = Byte();
    // Kinds 0 to 199 map to -30 to 169, around the edges of the 0 to 100 range; 200 to 255 are
    // dropped and the next four bytes give the value.
    if (kind < 200) return static_cast<std::int32_t>(kind) - 30;
    return Int();
  }
  // The low half passes through uint32 so that a negative one is not sign-extended over the high
  // half.
  std::int64_t Wide() { return (static_cast<std::int64_t>(Int()) << 32) | static_cast<std::uint32_t>(Int()); }
};

void Check(bool ok) {
  // Traps in every build, unlike assert, which NDEBUG removes; the fuzzer reports the trap as a
  // crash.
  if (!ok) __builtin_trap();
}

// Recomputes everything derived from the meter and checks that it stays inside the bar. Calls
// whose result is discarded run only to show that they cope with this state.
void CheckMeter(const InkMeterData& meter, const Rect& client) {
  for (std::int32_t v : meter.values) Check(v >= 0 && v <= 100);
  const int level = ShownLevel(meter);
  Check(level >= 0 && level <= 100);
  (void)FillColour(meter);
  (void)MarkOf(meter);
  (void)ShowsCaption(meter);
  const BarGeometry g = BarGeometryOf(meter, client);
  Check(g.usable >= 0 && g.height >= 0 && g.height <= g.usable);
  Check(g.level_y >= g.top && g.level_y <= g.top + g.height);
  Check(g.body_right >= g.body_left);
  for (const Segment& s : SegmentsOf(meter.kind, g.body_left, g.body_right)) {
    Check(s.left >= g.body_left && s.right <= g.body_right && s.left <= s.right);
  }
  const MarkPlace place = PlaceMark(g, 16, 16);
  // A mark of 16 x 16 must fit whole between the bar's top and the level line, or between the
  // level line and the bar's bottom. Other placements are not checked.
  if (place.placement == kMarkAbove) Check(place.y >= g.top && place.y + 16 <= g.level_y);
  if (place.placement == kMarkBelow) Check(place.y >= g.level_y && place.y + 16 <= g.top + g.height);
  const TankGeometry t = TankGeometryOf(client.Width(), client.Height(), level);
  Check(t.liquid >= 0 && t.liquid <= t.box_height);
}

void CheckTrack(const TrackBarData& bar) {
  Check(bar.maximum >= 1 && bar.minimum == 0);
  Check(bar.position >= 0 && bar.position <= bar.maximum);
  Check(bar.mark >= -1 && bar.mark <= bar.maximum);
  Check(bar.usable >= 1 && bar.per_step >= 1 && bar.unit_pixels >= 1);
  const int origin = PixelOf(bar, 0);
  const int end = PixelOf(bar, bar.maximum);
  // The exact span is demanded only where the scale's right end fits an int. The sum is taken in
  // 64 bits so that the test itself cannot overflow.
  if (static_cast<std::int64_t>(bar.client.left) + bar.metrics.left_margin + bar.usable <= INT_MAX) {
    Check(static_cast<std::int64_t>(end) - origin == bar.usable);
  }
  // Monotonic around the position and at a few spread points.
  const int points[] = {0, bar.position, bar.maximum / 3, bar.maximum / 2, bar.maximum - 1, bar.maximum};
  for (int p : points) {
    // p + 1 is looked up below, so the maximum itself is left out; with a maximum of 1 only
    // position 0 is compared.
    if (p < 0 || p >= bar.maximum) continue;
    const int step = PixelOf(bar, p + 1) - PixelOf(bar, p);
    Check(step >= 0);
    // Outside fit mode a step takes at least unit_pixels and at most four pixels more. In fit mode
    // neighbouring positions may share a pixel, so only the order is checked.
    if (!bar.fit) Check(step >= bar.unit_pixels && step <= bar.unit_pixels + 4);
  }
  const int here = PixelOf(bar, bar.position);
  // The round trip compares pixels, not positions, because several positions can fall on one pixel
  // in fit mode.
  Check(PixelOf(bar, PositionAt(bar, here)) == here);
}

void CheckProgress(const ProgressBarData& bar) {
  const Rect& c = bar.client;
  // The fuzzer also builds clients with swapped edges; nothing is demanded of those.
  if (c.left > c.right || c.top > c.bottom) return;
  const Rect& f = bar.filled;
  const Rect& e = bar.empty;
  switch (bar.direction) {
    case 1: case 3:
      Check(f.bottom == e.top || f.top == e.bottom);
      // The parts must meet at one edge and may pass the client by one pixel. The bounds are
      // 64-bit because c.top - 1 would overflow at the lowest int.
      Check(f.top >= std::int64_t{c.top} - 1 && f.bottom <= std::int64_t{c.bottom} + 1);
      break;
    default:
      Check(f.right == e.left || f.left == e.right);
      Check(f.left >= std::int64_t{c.left} - 1 && f.right <= std::int64_t{c.right} + 1);
      break;
  }
}

}  // namespace

// Four bytes size the two controls, then each step takes one byte to choose an action and further
// bytes as its arguments. Meter, block and track bar live through the whole run, so later steps
// act on the state that earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  // Sides run from -20 to 490, so empty and inverted clients are covered too.
  const Rect client{0, 0, static_cast<int>(in.Byte()) * 2 - 20, static_cast<int>(in.Byte()) * 2 - 20};
  InkMeterData meter = NewInkMeter(client);
  InkMeterParam block{};
  TrackBarData bar = NewTrackBar({static_cast<int>(in.Byte()) - 50, 0, static_cast<int>(in.Byte()) * 4, 30});
  int steps = 0;
  while (in.More() && ++steps < 2000) {
    switch (in.Byte() % 12) {
      case 0: {  // write one int32 of the block
        // Picks a whole word inside the block. The block is kept between steps, so several of
        // these writes can prepare one later meter command.
        const std::size_t word = in.Byte() % (sizeof block / 4);
        const std::int32_t v = in.Value();
        std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + word * 4, &v, 4);
        break;
      }
      case 1: {  // meter command, with or without the block
        const std::uint8_t b = in.Byte();
        // The low seven bits give commands -20 to 107 and the top bit withholds the block: 0x95 is
        // command 1 with a null block.
        const std::int64_t command = static_cast<std::int64_t>(b & 0x7F) - 20;
        const InkMeterData before = meter;
        const int r = ApplyMeterCommand(meter, command, (b & 0x80) != 0 ? nullptr : &block);
        // A command that is not applied must leave the meter untouched, byte for byte, which
        // catches half-applied changes.
        if (r != kApplied) Check(std::memcmp(&before, &meter, sizeof meter) == 0);
        if (r == kApplied) Check(meter.mode == command && meter.enabled == 1);
        CheckMeter(meter, client);
        break;
      }
      case 2:
        EnableMeter(meter, (in.Byte() & 1) != 0);
        CheckMeter(meter, client);
        break;
      case 3: {  // track bar command
        const std::int64_t command = in.Byte() % 13;
        const std::int64_t v = (in.Byte() & 1) != 0 ? in.Wide() : in.Value();
        (void)ApplyTrackCommand(bar, command, v);
        if (command < 4 || command > 6) break;  // the tick commands: ticks are costly in fit mode
        const std::vector<Tick> ticks = TicksOf(bar);
        // Tick positions strictly increase from the first pixel of the scale to the last, so there
        // can be at most usable + 1 of them.
        Check(!ticks.empty() && ticks.size() <= static_cast<std::size_t>(bar.usable) + 1);
        Check(ticks.front().x == PixelOf(bar, 0) && ticks.back().x == PixelOf(bar, bar.maximum));
        for (std::size_t i = 1; i < ticks.size(); ++i) Check(ticks[i - 1].x < ticks[i].x);
        break;
      }
      case 4: {
        const int key = 30 + in.Byte() % 14;
        (void)KeyDown(bar, key, (in.Byte() & 1) != 0);
        break;
      }
      case 5:
        (void)KeyUp(bar, 30 + in.Byte() % 14);
        break;
      case 6:
        (void)TimerTick(bar);
        break;
      case 7: {
        const int x = in.Value();
        const int y = in.Byte() % 40;
        (void)MouseDown(bar, x, y);
        break;
      }
      case 8: {
        const int x = in.Value();
        (void)MouseMove(bar, x, (in.Byte() & 1) != 0);
        break;
      }
      case 9:
        if ((in.Byte() & 1) != 0) {
          (void)MouseUp(bar);
        } else {
          (void)((in.Byte() & 1) != 0 ? GainFocus(bar) : LoseFocus(bar));
        }
        break;
      case 10: {
        ProgressBarData p;
        p.position = in.Value();
        p.minimum = in.Value();
        p.maximum = in.Value();
        // Directions 0 to 4: 1 and 3 are checked as vertical, the rest as horizontal.
        p.direction = in.Byte() % 5;
        p.client = {in.Value(), in.Value(), in.Value(), in.Value()};
        Recompute(p);
        CheckProgress(p);
        break;
      }
      case 11: {
        const Rect r{0, 0, in.Byte() * 3, in.Byte() * 2};
        const int value = in.Value();
        const GaugeGeometry g = GaugeGeometryOf(r, value);
        // The right edge is exclusive, and the value point may not drop below the gauge's centre,
        // whatever the value.
        Check(g.value_point.x >= g.box.left && g.value_point.x < g.box.right);
        Check(g.value_point.y >= g.box.top && g.value_point.y <= g.centre.y);
        (void)GaugePaintOf(in.Byte() % 9 - 1, g, (in.Byte() & 1) != 0, {in.Value(), in.Value()});
        break;
      }
    }
    // Runs after every step, even one that did not touch the track bar; the meter is checked only
    // in the steps that change it.
    CheckTrack(bar);
  }
  return 0;
}
