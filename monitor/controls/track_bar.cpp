/*
 * Maps positions to pixels and back, and updates the bar's record in answer to commands, keys,
 * timer ticks and the mouse. LayOut divides the usable width among units, PixelOf reads that
 * division, and FirstAtOrAfter inverts it by bisection. Positions count from 0, with the real
 * minimum kept in offset. After a change of range or width LayOut has to run before PlaceThumb,
 * since thumb_x is a stored result that hit testing relies on. The input functions draw nothing
 * and start no timer; they return what the window should do.
 */
#include "monitor/controls/track_bar.h"

#include <algorithm>
#include <climits>

namespace vrx::controls {
namespace {

// Saturates at the int limits instead of wrapping.
int ToInt(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

// A unit is what gets its own pixel: one position normally, per_step positions in fit mode. With
// maximum 1000 and per_step 7 there are 142 units, and 994...1000 all fall in the last one.
int UnitCount(const TrackBarData& bar) { return bar.fit ? bar.maximum / bar.per_step : bar.maximum; }

int UnitOf(const TrackBarData& bar, int p) { return bar.fit ? std::min(p / bar.per_step, UnitCount(bar)) : p; }

// Extra pixels before unit |u|: one per interval crossed, and one per unit
// among the last |leftover| units.
std::int64_t ExtrasBefore(const TrackBarData& bar, int u) {
  std::int64_t extras = 0;
  for (int i : bar.interval) {
    if (i > 0) extras += u / i;
  }
  const int plain = UnitCount(bar) - bar.leftover;
  if (u > plain) extras += u - plain;
  return extras;
}

// The lowest position whose pixel is at least |x|; maximum + 1 when none is
// (64-bit, as the maximum may be the largest int).
std::int64_t FirstAtOrAfter(const TrackBarData& bar, int x) {
  // Bisection works because the pixel never decreases as the position grows. mid stays below high,
  // so the extra value maximum + 1 is never passed to PixelOf and the cast fits.
  std::int64_t low = 0;
  std::int64_t high = static_cast<std::int64_t>(bar.maximum) + 1;
  while (low < high) {
    const std::int64_t mid = low + (high - low) / 2;
    if (PixelOf(bar, static_cast<int>(mid)) >= x) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

// Centres the thumb on the position's pixel.
void PlaceThumb(TrackBarData& bar) { bar.thumb_x = PixelOf(bar, bar.position) - bar.metrics.thumb_width / 2; }

// Takes a 64-bit target so that callers can add a step or a page without overflow. The result is
// false when clamping leaves the position where it was, for instance at either end.
bool MoveTo(TrackBarData& bar, std::int64_t p) {
  bar.previous = bar.position;
  bar.position = static_cast<int>(std::clamp<std::int64_t>(p, 0, bar.maximum));
  PlaceThumb(bar);
  return bar.position != bar.previous;
}

// One step in |direction| (-1 or 1). While dragging in fit mode a step goes
// to the next pixel's position, as the thumb can only show those.
bool Step(TrackBarData& bar, int direction) {
  // With 10 positions per pixel, 500...509 share one. A step up from 503 goes to 510; a step down
  // finds 500 as the first here, then the first position at the pixel of 499, which is 490.
  if (bar.fit && bar.dragging) {
    const int pixel = PixelOf(bar, bar.position);
    if (direction > 0) return pixel == INT_MAX ? false : MoveTo(bar, FirstAtOrAfter(bar, pixel + 1));
    const std::int64_t first_here = FirstAtOrAfter(bar, pixel);
    if (first_here == 0) return MoveTo(bar, 0);
    return MoveTo(bar, FirstAtOrAfter(bar, PixelOf(bar, static_cast<int>(first_here - 1))));
  }
  return MoveTo(bar, static_cast<std::int64_t>(bar.position) + direction);
}

// A new range (real values). A minimum at or above the maximum gives 0...1.
void SetRange(TrackBarData& bar, std::int64_t minimum, std::int64_t maximum) {
  // The real value is taken before offset changes, so it can survive the new range: 40 in 0...100
  // becomes position 20 in 20...100. A value that falls outside goes to the new minimum, and a
  // mark outside is dropped (-1).
  const std::int64_t real = static_cast<std::int64_t>(bar.offset) + bar.position;
  const std::int64_t real_mark = bar.mark >= 0 ? static_cast<std::int64_t>(bar.offset) + bar.mark : -1;
  if (maximum <= minimum) {
    minimum = 0;
    maximum = 1;
  }
  bar.offset = ToInt(minimum);
  bar.maximum = ToInt(std::min<std::int64_t>(maximum - minimum, INT_MAX));
  bar.minimum = 0;
  LayOut(bar);
  const auto inside = [&](std::int64_t v) { return v >= bar.offset && v <= static_cast<std::int64_t>(bar.offset) + bar.maximum; };
  bar.position = inside(real) ? static_cast<int>(real - bar.offset) : 0;
  bar.previous = bar.position;
  bar.mark = real_mark >= 0 && inside(real_mark) ? static_cast<int>(real_mark - bar.offset) : -1;
  PlaceThumb(bar);
}

}  // namespace

// The tall metrics take 14 + 10 pixels off the width, the small ones 8 + 6. LayOut comes before
// PlaceThumb, which needs its unit sizes.
TrackBarData NewTrackBar(const Rect& client) {
  TrackBarData bar;
  bar.client = client;
  if (client.Height() > 22) {
    bar.metrics = {{0, 0, 0}, 14, 10, 12};
  } else {
    bar.metrics = {{2, 3, 4}, 8, 6, 7};
  }
  bar.channel_y = 10 - bar.metrics.depth[1];
  LayOut(bar);
  PlaceThumb(bar);
  return bar;
}

// Splits the usable width b into whole pixels per unit and spreads the remainder as extra pixels.
// With b = 19 and maximum 10, each unit gets 1 pixel and 9 remain; the intervals become 2, 3 and
// 6, handing out 5 + 3 + 1. Both maximum and b are kept at 1 or more, so no division is by zero.
// thumb_x is not updated here.
void LayOut(TrackBarData& bar) {
  bar.maximum = std::max(bar.maximum, 1);
  bar.minimum = 0;
  const std::int64_t width = static_cast<std::int64_t>(bar.client.right) - bar.client.left;
  bar.usable = ToInt(std::max<std::int64_t>(1, width - bar.metrics.thumb_width - bar.metrics.right_margin));
  const int range = bar.maximum;
  const int b = bar.usable;
  int units = range;
  if (b >= range) {
    bar.fit = false;
    bar.per_step = b / range;
  } else {
    // The smallest k with range / k <= b; b >= 1 keeps k within the range.
    bar.fit = true;
    // For range 1000 and b = 100 this gives 1000 / 101 + 1 = 10, hence 100 units. b is below the
    // range here, so b + 1 cannot overflow.
    int k = range / (b + 1) + 1;
    while (range / k > b) ++k;
    bar.per_step = k;
    units = range / k;
  }
  bar.unit_pixels = b / units;
  int remaining = b % units;
  for (int& interval : bar.interval) {
    if (remaining == 0) {
      interval = 0;
      continue;
    }
    // The smallest interval that hands out no more extra pixels than remain.
    int i = units / (remaining + 1) + 1;
    while (units / i > remaining) ++i;
    interval = i;
    remaining -= units / i;
  }
  bar.leftover = remaining;
}

// With left margin 12 and the split of 19 pixels over 10 positions, position 6 lies at 12 + 6 + (3
// + 2 + 1) = 24, and position 10 at 12 + 10 + 9 = 31.
int PixelOf(const TrackBarData& bar, int p) {
  const int u = UnitOf(bar, std::clamp(p, 0, bar.maximum));
  const std::int64_t x = static_cast<std::int64_t>(bar.client.left) + bar.metrics.left_margin +
                         static_cast<std::int64_t>(u) * bar.unit_pixels + ExtrasBefore(bar, u);
  return ToInt(x);
}

// Compares the two drawn pixels around |x|. If positions 2 and 3 are at 18 and 22, then 20 is a
// tie and gives 2, while 21 gives 3. An |x| beyond either end gives that end.
int PositionAt(const TrackBarData& bar, int x) {
  const std::int64_t first = FirstAtOrAfter(bar, x);
  if (first > bar.maximum) return bar.maximum;
  if (first == 0) return 0;
  const int above = static_cast<int>(first);
  const int below = above - 1;
  const std::int64_t down = static_cast<std::int64_t>(x) - PixelOf(bar, below);
  const std::int64_t up = static_cast<std::int64_t>(PixelOf(bar, above)) - x;
  if (up < down) return above;
  // The lowest position drawn at the lower pixel.
  return static_cast<int>(FirstAtOrAfter(bar, PixelOf(bar, below)));
}

// Values for the position, mark and range are real ones, with the offset subtracted before storing
// and added when answering. Unknown commands change nothing and answer 0.
CommandResult ApplyTrackCommand(TrackBarData& bar, std::int64_t command, std::int64_t value) {
  CommandResult result;
  const std::int64_t real_max = static_cast<std::int64_t>(bar.offset) + bar.maximum;
  switch (command) {
    case 0:
      // The low word is the minimum and the high word the maximum: 0x00640000 means 0...100.
      SetRange(bar, value & 0xFFFF, (value >> 16) & 0xFFFF);
      result.repaint = true;
      break;
    case 1:
      bar.page_step = ToInt(value);
      break;
    case 2:
      bar.previous = bar.position;
      // A value out of range is not clamped to the nearer end; it goes to the minimum.
      bar.position = value >= bar.offset && value <= real_max ? static_cast<int>(value - bar.offset) : 0;
      PlaceThumb(bar);
      result.repaint = true;
      break;
    case 3:
      result.value = static_cast<std::int64_t>(bar.offset) + bar.position;
      break;
    case 4:
      bar.show_ticks = value != 0;
      result.repaint = true;
      break;
    case 5:
      if (value >= bar.offset && value <= real_max) {
        bar.mark = static_cast<int>(value - bar.offset);
        result.value = 1;
      } else {
        bar.mark = -1;
      }
      result.repaint = true;
      break;
    case 6:
      bar.tick_frequency = ToInt(value);
      result.repaint = true;
      break;
    case 7:
      if (value == 0 || value == 1) {
        Step(bar, value == 0 ? -1 : 1);
        // Notifies even when the step was stopped by an end of the range.
        result.notify = true;
        result.repaint = true;
      }
      break;
    case 8:
      // Only the maximum changes, unless it is not above the real minimum; SetRange then falls
      // back to 0...1.
      SetRange(bar, bar.offset, static_cast<std::int32_t>(value));
      result.repaint = true;
      break;
    case 9:
      result.value = real_max;
      break;
    case 11:
      bar.style = 1;
      break;
    default:
      break;
  }
  return result;
}

// The first press of an arrow steps once. Its first auto-repeat message starts the timer, and
// later ones do nothing, so the speed comes from TimerTick. A paging key pressed meanwhile stops
// the timer.
InputResult KeyDown(TrackBarData& bar, int key, bool repeat) {
  InputResult r;
  const std::int64_t page = bar.page_step;
  switch (key) {
    case kKeyPageUp: case kKeyPageDown: case kKeyEnd: case kKeyHome: {
      if (bar.repeat == RepeatState::kRepeating) {
        bar.repeat = RepeatState::kOtherKey;
        r.stop_timer = true;
      }
      std::int64_t target = bar.position;
      if (key == kKeyPageUp) target -= page;
      if (key == kKeyPageDown) target += page;
      if (key == kKeyEnd) target = bar.maximum;
      if (key == kKeyHome) target = 0;
      r.moved = MoveTo(bar, target);
      break;
    }
    case kKeyLeft: case kKeyUp: case kKeyRight: case kKeyDown: {
      const int direction = key == kKeyLeft || key == kKeyUp ? -1 : 1;
      if (repeat && key == bar.repeat_key && bar.repeat != RepeatState::kIdle) {
        // The key auto-repeats: from now on the timer moves the thumb.
        if (bar.repeat != RepeatState::kRepeating) {
          bar.repeat = RepeatState::kRepeating;
          r.start_timer = true;
        }
        break;
      }
      // A fresh arrow press takes over from the one held before, so a timer left from that one is
      // stopped.
      if (bar.repeat == RepeatState::kRepeating || bar.repeat == RepeatState::kOtherKey) r.stop_timer = true;
      bar.arrow_held = true;
      bar.repeat_key = key;
      bar.repeat = RepeatState::kPressed;
      r.moved = Step(bar, direction);
      break;
    }
    default:
      break;
  }
  r.repaint = r.moved;
  return r;
}

// Only the arrow that owns the repeat ends it; releasing one that was replaced by a later press
// has no effect.
InputResult KeyUp(TrackBarData& bar, int key) {
  InputResult r;
  if (bar.repeat == RepeatState::kIdle || key != bar.repeat_key) return r;
  r.stop_timer = true;
  bar.repeat = RepeatState::kIdle;
  bar.repeat_key = 0;
  bar.arrow_held = false;
  return r;
}

InputResult TimerTick(TrackBarData& bar) {
  InputResult r;
  // A tick that arrives after repeating has ended only asks again for the timer to stop.
  if (bar.repeat != RepeatState::kRepeating) {
    r.stop_timer = true;
    return r;
  }
  const int direction = bar.repeat_key == kKeyLeft || bar.repeat_key == kKeyUp ? -1 : 1;
  r.moved = Step(bar, direction);
  r.repaint = r.moved;
  return r;
}

std::vector<Tick> TicksOf(const TrackBarData& bar) {
  std::vector<int> long_at = {PixelOf(bar, 0), PixelOf(bar, bar.maximum)};
  if (bar.mark >= 0) long_at.push_back(PixelOf(bar, bar.mark));
  std::vector<Tick> ticks;
  const auto add = [&](int x) {
    // Comparing with the last tick alone is enough because the pixels are added in ascending
    // order.
    if (!ticks.empty() && ticks.back().x == x) return;
    const bool is_long = std::find(long_at.begin(), long_at.end(), x) != long_at.end();
    ticks.push_back({x, is_long ? kLongTick : kShortTick});
  };
  const std::int64_t f = bar.tick_frequency;
  if (f <= 0) {
    std::sort(long_at.begin(), long_at.end());
    for (int x : long_at) add(x);
    return ticks;
  }
  const int first = PixelOf(bar, 0);
  const int last = PixelOf(bar, bar.maximum);
  if (!bar.fit) {
    // One pixel or more per position: the multiples themselves, plus the long ones.
    std::vector<int> xs = long_at;
    for (std::int64_t p = 0; p <= bar.maximum; p += f) xs.push_back(PixelOf(bar, static_cast<int>(p)));
    std::sort(xs.begin(), xs.end());
    for (int x : xs) add(x);
    return ticks;
  }
  // Several positions per pixel: a pixel gets a tick when one of its
  // positions is a multiple.
  for (std::int64_t x = first; x <= last; ++x) {
    const int column = static_cast<int>(x);
    const std::int64_t low = FirstAtOrAfter(bar, column);
    const std::int64_t high = (column == INT_MAX ? static_cast<std::int64_t>(bar.maximum) + 1 : FirstAtOrAfter(bar, column + 1)) - 1;
    // Some pixels show no position. With b = 4 and maximum 5 there are 2 units, 2 pixels apart;
    // for the pixel between the first two, low is 2 and high is 1.
    const bool has_position = low <= high && low <= bar.maximum;
    // Looks for the largest multiple not above high. With frequency 25, the pixel of 500...509
    // finds 500 and gets a tick; the pixel of 510...519 also finds 500, which is below low.
    const bool multiple = has_position && (high / f) * f >= low;
    const bool is_long = std::find(long_at.begin(), long_at.end(), column) != long_at.end();
    if (multiple || is_long) add(column);
  }
  return ticks;
}

Rect ThumbRect(const TrackBarData& bar) {
  return {bar.thumb_x, bar.client.top, ToInt(static_cast<std::int64_t>(bar.thumb_x) + bar.metrics.thumb_width),
          bar.client.bottom};
}

// Pressing on the thumb starts a drag without moving it. Elsewhere the bar moves one page towards
// the click, judged from the position's pixel, and may go past the clicked point.
InputResult MouseDown(TrackBarData& bar, int x, int y) {
  InputResult r;
  r.take_focus = true;
  const Rect thumb = ThumbRect(bar);
  if (x >= thumb.left && x < thumb.right && y >= thumb.top && y < thumb.bottom) {
    bar.dragging = true;
    r.capture = true;
    r.repaint = true;
    return r;
  }
  const std::int64_t page = bar.page_step;
  const std::int64_t target = x < PixelOf(bar, bar.position) ? bar.position - page : bar.position + page;
  r.moved = MoveTo(bar, target);
  r.repaint = r.moved;
  return r;
}

// The thumb centres on the pointer, wherever on the thumb it was grabbed.
InputResult MouseMove(TrackBarData& bar, int x, bool left_button) {
  InputResult r;
  if (!bar.dragging || !left_button) return r;
  r.moved = MoveTo(bar, PositionAt(bar, x));
  r.repaint = r.moved;
  return r;
}

InputResult MouseUp(TrackBarData& bar) {
  InputResult r;
  if (!bar.dragging) return r;
  bar.dragging = false;
  r.release = true;
  r.repaint = true;
  return r;
}

InputResult GainFocus(TrackBarData& bar) {
  InputResult r;
  if (bar.arrow_held) {
    bar.arrow_held = false;
    return r;
  }
  bar.has_focus = true;
  r.repaint = true;
  return r;
}

// An arrow held down wins the focus back once: this asks for it, and GainFocus then clears
// arrow_held, so the next loss runs through. That real loss also ends any repeat and drag, as
// their closing key or mouse events may go elsewhere.
InputResult LoseFocus(TrackBarData& bar) {
  InputResult r;
  if (bar.arrow_held) {
    bar.has_focus = true;
    r.take_focus = true;
    return r;
  }
  if (bar.repeat != RepeatState::kIdle) {
    r.stop_timer = true;
    bar.repeat = RepeatState::kIdle;
    bar.repeat_key = 0;
  }
  if (bar.dragging) {
    bar.dragging = false;
    r.release = true;
  }
  bar.has_focus = false;
  r.repaint = true;
  return r;
}

Notification ScrollNotification(const TrackBarData& bar, std::uint64_t window) {
  // Only 16 bits of the real value are sent: 70000 arrives as 4464.
  const std::uint64_t value = static_cast<std::uint64_t>(static_cast<std::int64_t>(bar.offset) + bar.position) & 0xFFFF;
  Notification n;
  if (bar.style == 1) {
    n.wparam = value | 0x80000;
    n.lparam = static_cast<std::int64_t>(window);
  } else {
    // Both halves share one number: window 0x12345678 with value 5 gives 0x56780005. Style 1 sends
    // the whole handle instead and moves the value to wparam.
    n.lparam = static_cast<std::int64_t>(((window & 0xFFFF) << 16) | value);
  }
  return n;
}

}  // namespace vrx::controls
