/*
 * Puts the TrackBarData logic behind a window procedure. TrackBarMessage translates window
 * messages into calls on the record, and Apply carries out the returned flags as timer, capture,
 * focus, redraw and WM_HSCROLL calls. The record is created in WM_CREATE, hangs in window slot 0
 * and is deleted in WM_DESTROY; outside that span messages go to DefWindowProcW. A message filter
 * on the thread feeds dialog arrow keys into the same WM_KEYDOWN path. Painting composes the bar
 * in a memory bitmap filled with a key colour, so the parent shows wherever nothing was drawn.
 */
#include "monitor/controls/track_bar_win.h"

#include <windowsx.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "common/log/procedure_guard_win.h"
#include "common/win/handles_win.h"
#include "monitor/controls/control_classes_win.h"
#include "monitor/controls/control_paint_win.h"

namespace vrx::controls {
namespace {

// The window's record: the track bar's data first (slot 0 points at it), and
// the message-filter hook this window installed.
struct TrackWindow {
  TrackBarData bar;
  win::UniqueHook hook;
};
// offsetof is defined for standard-layout types, and with bar at offset 0 the pointer in slot 0
// can be read as a TrackWindow or as a TrackBarData.
static_assert(std::is_standard_layout_v<TrackWindow>);
static_assert(offsetof(TrackWindow, bar) == 0);

// Posted to itself when the focus must come back while an arrow key is held:
// taking it inside WM_KILLFOCUS would be undone by the SetFocus in progress.
constexpr UINT kRetakeFocus = WM_USER + 100;

// Meant for windows of this class: in another class slot 0 holds something else, or does not
// exist.
TrackWindow* WindowOf(HWND window) { return reinterpret_cast<TrackWindow*>(::GetWindowLongPtrW(window, 0)); }

bool IsTrackBarWindow(HWND window) {
  // A name longer than 31 characters is cut, which cannot make it equal to the much shorter class
  // name. The comparison ignores case, as window class names do.
  wchar_t name[32] = {};
  if (window == nullptr || ::GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0) return false;
  return ::lstrcmpiW(name, kTrackBarClass) == 0;
}

// Dialog key messages: arrow keys meant for a track bar go to it as
// WM_KEYDOWN and the dialog manager does not see them, so they move the
// slider instead of the focus.
LRESULT CALLBACK MessageFilter(int code, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardHookProcedure(L"MessageFilter", code, wparam, lparam, [&]() -> LRESULT {
    if (code == MSGF_DIALOGBOX && lparam != 0) {
      const MSG* msg = reinterpret_cast<const MSG*>(lparam);
      // The four arrow codes are consecutive (left, up, right, down), so one range covers them.
      // WM_KEYUP is left to the dialog manager, which dispatches it to the bar and so ends the
      // hold.
      if (msg->message == WM_KEYDOWN && msg->wParam >= kKeyLeft && msg->wParam <= kKeyDown &&
          IsTrackBarWindow(msg->hwnd)) {
        ::SendMessageW(msg->hwnd, WM_KEYDOWN, msg->wParam, msg->lParam);
        // Non-zero tells the dialog manager that the message is done. It also ends the hook chain
        // here, so with several bars on the thread the key is delivered once.
        return 1;
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  });
}

// Vertical extent of the thumb: an arrow pointing down at the ticks.
struct ThumbShape {
  int top;
  int body_bottom;
  int point;
};
ThumbShape ShapeOf(const TrackBarData& bar) {
  const int top = bar.client.top + 2 - bar.metrics.depth[0] / 2;
  const int channel = bar.client.top + bar.channel_y;
  // The body reaches half as far below the channel as above it. The tip lies half a thumb width
  // further down, 7 pixels for a thumb of 14, which gives slants of about 45 degrees.
  const int body_bottom = channel + (channel - top) / 2;
  return {top, body_bottom, body_bottom + bar.metrics.thumb_width / 2};
}

void DrawChannel(HDC dc, const TrackBarData& bar) {
  const int y = bar.client.top + bar.channel_y;
  // The groove runs 2 pixels past the first and last position: for pixels 12 to 112 it goes from
  // 10 to 114.
  const int left = PixelOf(bar, 0) - 2;
  const int right = PixelOf(bar, bar.maximum) + 2;
  const COLORREF shadow = SystemColour(COLOR_BTNSHADOW);
  const COLORREF highlight = SystemColour(COLOR_BTNHIGHLIGHT);
  FillSolid(dc, {left, y - 2, right, y + 2}, SystemColour(COLOR_BTNFACE));
  DrawLine(dc, left, y - 2, right, y - 2, shadow);
  DrawLine(dc, left + 1, y - 1, right - 1, y - 1, SystemColour(COLOR_WINDOWTEXT));
  DrawLine(dc, left, y - 2, left, y + 2, shadow);
  DrawLine(dc, left, y + 2, right + 1, y + 2, highlight);
  DrawLine(dc, right, y - 2, right, y + 2, highlight);
}

void DrawTicks(HDC dc, const TrackBarData& bar) {
  // Starting 3 pixels below the tip keeps the ticks clear of the thumb wherever it stands.
  const int top = ShapeOf(bar).point + 3;
  const COLORREF colour = SystemColour(COLOR_WINDOWTEXT);
  for (const Tick& tick : TicksOf(bar)) DrawLine(dc, tick.x, top, tick.x, top + tick.length, colour);
}

void DrawThumb(HDC dc, const TrackBarData& bar) {
  const ThumbShape s = ShapeOf(bar);
  const int left = bar.thumb_x;
  // The last column that belongs to the thumb: at thumb_x 5 and width 14 it is 18, and middle is 5
  // + 13 / 2 = 11.
  const int right = bar.thumb_x + bar.metrics.thumb_width - 1;
  const int middle = left + (right - left) / 2;
  const POINT outline[] = {{left, s.top}, {right, s.top}, {right, s.body_bottom}, {middle, s.point}, {left, s.body_bottom}};
  const COLORREF face = SystemColour(COLOR_BTNFACE);
  const COLORREF highlight = SystemColour(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = SystemColour(COLOR_BTNSHADOW);
  // A disabled bar and one being dragged share the checkered face.
  if (bar.enabled && !bar.dragging) {
    FillPolygon(dc, outline, 5, face, face);
  } else {
    const win::UniqueGdiObject checker = CheckerBrush(highlight, face);
    FillPolygonWith(dc, outline, 5, static_cast<HBRUSH>(checker.get()));
  }
  // Lit from the upper left: highlight on the left and top, shadow inside
  // the dark outline on the right and the lower right slant.
  const COLORREF text = SystemColour(COLOR_WINDOWTEXT);
  DrawLine(dc, left, s.body_bottom, left, s.top, highlight);
  DrawLine(dc, left, s.top, right, s.top, highlight);
  DrawLine(dc, left, s.body_bottom, middle, s.point, highlight);
  DrawLine(dc, right, s.top, right, s.body_bottom + 1, text);
  DrawLine(dc, right, s.body_bottom, middle, s.point, text);
  DrawLine(dc, right - 1, s.top + 1, right - 1, s.body_bottom, shadow);
  DrawLine(dc, right - 1, s.body_bottom, middle, s.point - 1, shadow);
}

void Paint(HWND window, const TrackBarData& bar, HDC target) {
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);
  if (width <= 0 || height <= 0) return;
  const win::UniqueMemoryDc picture(::CreateCompatibleDC(target));
  // Made from the target, not from picture: a new memory DC holds a monochrome bitmap, and one
  // compatible with it would have no colours.
  const win::UniqueGdiObject bitmap(::CreateCompatibleBitmap(target, width, height));
  if (!picture || !bitmap) return;
  // Declared after the bitmap and the DC so that it is destroyed before them; a bitmap still
  // selected into a DC cannot be deleted.
  const win::SelectedObject keep(picture.get(), bitmap.get());
  FillSolid(picture.get(), client, kTransparencyKey);
  // The order matters: the thumb is drawn after the channel it covers.
  DrawChannel(picture.get(), bar);
  if (bar.show_ticks) DrawTicks(picture.get(), bar);
  DrawThumb(picture.get(), bar);
  if (bar.has_focus) {
    // A dotted frame whose gaps let the parent through (an inverting focus
    // rectangle would invert the transparency key instead).
    const win::UniqueGdiObject dots = CheckerBrush(SystemColour(COLOR_WINDOWTEXT), kTransparencyKey);
    ::FrameRect(picture.get(), &client, static_cast<HBRUSH>(dots.get()));
  }
  TransparentCopy(target, picture.get(), width, height, kTransparencyKey);
}

// The message is sent, not posted, so the parent's handler runs before this returns and may send
// commands back or even destroy the bar. ShowMove, Apply and the kTrackMessage case therefore do
// not touch the record after this call.
void Notify(HWND window, const TrackBarData& bar) {
  const HWND parent = ::GetParent(window);
  if (parent == nullptr) return;
  const Notification n = ScrollNotification(bar, reinterpret_cast<std::uintptr_t>(window));
  ::SendMessageW(parent, WM_HSCROLL, static_cast<WPARAM>(n.wparam), static_cast<LPARAM>(n.lparam));
}

// The strip between the old and the new thumb is redrawn at once, then the
// parent hears of the move.
void ShowMove(HWND window, const TrackBarData& bar, const Rect& before) {
  const Rect after = ThumbRect(bar);
  // Covers both places over the full height. A thumb going from 55..69 to 80..94 gives a strip
  // from 55 to 95.
  const RECT strip{std::min(before.left, after.left), bar.client.top, std::max(before.right, after.right) + 1,
                   bar.client.bottom};
  InvalidateThroughParent(window, &strip, true);
  Notify(window, bar);
}

void Apply(HWND window, TrackWindow& w, const InputResult& r, const Rect& before) {
  if (r.stop_timer) ::KillTimer(window, kRepeatTimer);
  if (r.start_timer) ::SetTimer(window, kRepeatTimer, kRepeatPeriodMs, nullptr);
  if (r.capture) ::SetCapture(window);
  // Another window may have taken the capture meanwhile, and ReleaseCapture would take it away
  // from that one.
  if (r.release && ::GetCapture() == window) ::ReleaseCapture();
  // SetFocus sends WM_SETFOCUS at once, which re-enters TrackBarMessage before the move below is
  // shown.
  if (r.take_focus && ::GetFocus() != window) ::SetFocus(window);
  if (r.moved) {
    ShowMove(window, w.bar, before);
  } else if (r.repaint) {
    InvalidateThroughParent(window, nullptr, false);
  }
}

}  // namespace

// The pointer follows later changes of the bar and is good until WM_DESTROY deletes the record, so
// keep it no longer than the window.
const TrackBarData* TrackRecord(HWND bar) {
  const TrackWindow* w = WindowOf(bar);
  return w ? &w->bar : nullptr;
}

namespace {

LRESULT TrackBarMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    RECT client{};
    ::GetClientRect(window, &client);
    // The smart pointer owns the record until slot 0 takes it over through release(); an exception
    // before that frees it.
    auto created = std::make_unique<TrackWindow>();
    created->bar = NewTrackBar({client.left, client.top, client.right, client.bottom});
    // The thread id limits the hook to messages of the thread that creates the window.
    created->hook.reset(::SetWindowsHookExW(WH_MSGFILTER, MessageFilter, create ? create->hInstance : nullptr,
                                            ::GetCurrentThreadId()));
    ::SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(created.release()));
    return 0;
  }
  TrackWindow* w = WindowOf(window);
  if (w == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  TrackBarData& bar = w->bar;
  // Taken before the handlers run, as they change the position at once and ShowMove needs the old
  // place.
  const Rect before = ThumbRect(bar);
  switch (message) {
    case WM_DESTROY:
      ::KillTimer(window, kRepeatTimer);
      if (bar.dragging && ::GetCapture() == window) ::ReleaseCapture();
      ::SetWindowLongPtrW(window, 0, 0);
      // Slot 0 is already zero, so messages still to come, such as WM_NCDESTROY, find no record
      // instead of a deleted one.
      delete w;  // removes the hook
      return 0;
    case WM_SIZE: {
      // Keep the position, lay out again for the new width.
      RECT client{};
      ::GetClientRect(window, &client);
      // The command below expects a real maximum, so the offset is added back: 10 + 20 sends 30,
      // and the range stays the same while the layout is redone.
      bar.client = {client.left, client.top, client.right, client.bottom};
      (void)ApplyTrackCommand(bar, kTrackSetMaximum, static_cast<std::int64_t>(bar.offset) + bar.maximum);
      return 0;
    }
    case WM_SETFOCUS:
      Apply(window, *w, GainFocus(bar), before);
      return 0;
    case WM_KILLFOCUS: {
      InputResult r = LoseFocus(bar);
      if (r.take_focus) {
        // Cleared so that Apply does not call SetFocus from inside WM_KILLFOCUS; the posted
        // message does it later.
        r.take_focus = false;
        ::PostMessageW(window, kRetakeFocus, 0, 0);
      }
      Apply(window, *w, r, before);
      return 0;
    }
    case kRetakeFocus:
      // By the time the message arrives the arrow may have been released or the focus may be back;
      // then there is nothing to do.
      if (bar.arrow_held && ::GetFocus() != window) ::SetFocus(window);
      return 0;
    case WM_ENABLE:
      bar.enabled = wparam != 0;
      InvalidateThroughParent(window, nullptr, false);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      const HDC dc = ::BeginPaint(window, &ps);
      if (dc) Paint(window, bar, dc);
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(window, bar, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_KEYDOWN:
      // Bit 30 of lParam is set when the key was already down, which marks an auto-repeat.
      Apply(window, *w, KeyDown(bar, static_cast<int>(wparam), (lparam & 0x40000000) != 0), before);
      return 0;
    case WM_KEYUP:
      Apply(window, *w, KeyUp(bar, static_cast<int>(wparam)), before);
      return 0;
    case WM_TIMER:
      if (wparam != kRepeatTimer) break;
      Apply(window, *w, TimerTick(bar), before);
      return 0;
    case WM_MOUSEMOVE:
      // GET_X_LPARAM keeps the sign: with the mouse captured the pointer can be left of the
      // window, and -40 must not become 65496.
      Apply(window, *w, MouseMove(bar, GET_X_LPARAM(lparam), (wparam & MK_LBUTTON) != 0), before);
      return 0;
    case WM_LBUTTONDOWN:
      Apply(window, *w, MouseDown(bar, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)), before);
      return 0;
    case WM_LBUTTONUP:
      Apply(window, *w, MouseUp(bar), before);
      return 0;
    case kTrackMessage: {
      const CommandResult r = ApplyTrackCommand(bar, static_cast<std::int64_t>(wparam), static_cast<std::int64_t>(lparam));
      // Just the commands that ask for it are reported to the parent; other changes are only
      // redrawn.
      if (r.notify) {
        ShowMove(window, bar, before);
      } else if (r.repaint) {
        InvalidateThroughParent(window, nullptr, false);
      }
      return static_cast<LRESULT>(r.value);
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

LRESULT CALLBACK TrackBarWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"TrackBarWindowProc", window, message, wparam, lparam,
                              [&] { return TrackBarMessage(window, message, wparam, lparam); });
}

}  // namespace vrx::controls
