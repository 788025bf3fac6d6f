// The track bar control's portable core: its record, the WM_USER commands,
// the layout arithmetic (pixels per step with the remainder spread over the
// positions, or several positions per pixel when the range is wider than the
// channel), the keys with auto-repeat as a state machine, paging and
// dragging. The Win32 layer feeds messages in, then paints, starts or kills
// timer 99, captures the mouse and sends WM_HSCROLL as the results say.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "monitor/controls/ink_meter.h"

namespace vrx::controls {

inline constexpr int kRepeatTimer = 99;
inline constexpr int kRepeatPeriodMs = 100;

// Virtual keys the track bar answers.
inline constexpr int kKeyPageUp = 33;
inline constexpr int kKeyPageDown = 34;
inline constexpr int kKeyEnd = 35;
inline constexpr int kKeyHome = 36;
inline constexpr int kKeyLeft = 37;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyRight = 39;
inline constexpr int kKeyDown = 40;

enum class RepeatState : std::int32_t { kIdle = 0, kPressed = 1, kRepeating = 2, kOtherKey = 3 };

struct TrackMetrics {
  std::array<int, 3> depth{};  // thumb depth offsets
  int thumb_width = 0;
  int right_margin = 0;
  int left_margin = 0;
};

struct TrackBarData {
  int thumb_x = 0;
  int channel_y = 0;
  int maximum = 1;   // the minimum is always 0 after normalising
  int minimum = 0;
  int page_step = 1;
  bool show_ticks = false;
  bool has_focus = false;
  bool dragging = false;
  int mark = -1;
  int tick_frequency = 1;
  int offset = 0;  // the real minimum
  bool arrow_held = false;
  Rect client;
  int usable = 1;          // b
  int per_step = 1;        // pixels per step, or positions per pixel in fit mode
  int unit_pixels = 1;     // pixels per unit (a unit is one position, or per_step in fit mode)
  TrackMetrics metrics;
  int position = 0;
  int previous = 0;
  std::array<int, 3> interval{};  // every interval-th unit gets one extra pixel (0 = unused)
  int leftover = 0;               // extra pixels on the last units
  bool enabled = true;
  RepeatState repeat = RepeatState::kIdle;
  int repeat_key = 0;
  bool fit = false;
  int style = 0;
};

// The record as WM_CREATE leaves it, laid out for the client rectangle.
[[nodiscard]] TrackBarData NewTrackBar(const Rect& client);

// Recomputes the usable width, the step sizes and the remainder's spread.
void LayOut(TrackBarData& bar);

// Channel pixel (x) of position |p| (relative to the offset, 0...maximum).
[[nodiscard]] int PixelOf(const TrackBarData& bar, int p);
// Position whose pixel is nearest to |x|, ties to the lower position.
[[nodiscard]] int PositionAt(const TrackBarData& bar, int x);

// Result of a command: the value WM_USER returns and whether to repaint.
struct CommandResult {
  std::int64_t value = 0;
  bool repaint = false;
  bool notify = false;
};
[[nodiscard]] CommandResult ApplyTrackCommand(TrackBarData& bar, std::int64_t command, std::int64_t value);

// What an input event asks the window to do.
struct InputResult {
  bool moved = false;        // position changed: repaint the strip and notify
  bool start_timer = false;  // timer 99, 100 ms
  bool stop_timer = false;
  bool capture = false;
  bool release = false;
  bool take_focus = false;
  bool repaint = false;
};
// WM_KEYDOWN; |repeat| is the auto-repeat bit (lParam bit 30).
[[nodiscard]] InputResult KeyDown(TrackBarData& bar, int key, bool repeat);
[[nodiscard]] InputResult KeyUp(TrackBarData& bar, int key);
[[nodiscard]] InputResult TimerTick(TrackBarData& bar);
[[nodiscard]] InputResult MouseDown(TrackBarData& bar, int x, int y);
[[nodiscard]] InputResult MouseMove(TrackBarData& bar, int x, bool left_button);
[[nodiscard]] InputResult MouseUp(TrackBarData& bar);
// Focus changes. SetFocus while an arrow is held only clears the held flag;
// KillFocus while one is held asks for the focus back.
[[nodiscard]] InputResult GainFocus(TrackBarData& bar);
[[nodiscard]] InputResult LoseFocus(TrackBarData& bar);

// Tick marks under the channel, left to right: a short one (3 pixels) at
// every pixel that shows a multiple of the tick frequency, a long one (4
// pixels) at the minimum, the maximum and the mark. One tick per pixel at
// most, so the count is bounded by the usable width.
inline constexpr int kShortTick = 3;
inline constexpr int kLongTick = 4;
struct Tick {
  int x = 0;
  int length = 0;
  friend bool operator==(const Tick&, const Tick&) = default;
};
[[nodiscard]] std::vector<Tick> TicksOf(const TrackBarData& bar);

// The thumb's rectangle (for hit testing and the strip to redraw).
[[nodiscard]] Rect ThumbRect(const TrackBarData& bar);

// WM_HSCROLL for the current position, for a window handle |window|.
struct Notification {
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};
[[nodiscard]] Notification ScrollNotification(const TrackBarData& bar, std::uint64_t window);

}  // namespace vrx::controls
