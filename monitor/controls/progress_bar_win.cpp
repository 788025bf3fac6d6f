/*
 * Turns an existing window into a progress bar by replacing its window procedure and painting over
 * what the old one draws. Attach stores the object in the window's user data, Procedure finds it
 * there, and OnMessage passes what it does not answer itself to the previous procedure. Size
 * changes refresh the split that painting uses. The object must stay at its address until Detach,
 * which the destructor and WM_NCDESTROY both run.
 */
#include "monitor/controls/progress_bar_win.h"

#include "common/log/procedure_guard_win.h"
#include "common/win/handles_win.h"

namespace vrx::controls {
namespace {

Rect FromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

void Fill(HDC dc, const Rect& area, Colour colour) {
  if (area.right <= area.left || area.bottom <= area.top) return;
  win::UniqueGdiObject brush(CreateSolidBrush(colour));
  if (!brush) return;
  const RECT r = ToRect(area);
  FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

}  // namespace

ProgressBar::ProgressBar() {
  data_.bar = GetSysColor(COLOR_WINDOWTEXT);
  data_.background = GetSysColor(COLOR_WINDOW);
}

ProgressBar::~ProgressBar() { Detach(); }

bool ProgressBar::Attach(HWND control) {
  if (window_ != nullptr || control == nullptr || !IsWindow(control)) return false;
  window_ = control;
  // User data goes in before the procedure is swapped, since a message reaching Procedure without
  // it would get DefWindowProcW instead of the control's own handling.
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressBar::Procedure)));
  RECT client{};
  GetClientRect(control, &client);
  data_.client = FromRect(client);
  controls::Recompute(data_);
  return true;
}

void ProgressBar::Detach() {
  if (window_ == nullptr) return;
  if (IsWindow(window_)) {
    // Restored only while Procedure is still the outermost one; if another subclass was installed
    // later, writing previous_ here would cut it out of the chain.
    if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&ProgressBar::Procedure)) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    if (GetWindowLongPtrW(window_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    }
  }
  window_ = nullptr;
}

void ProgressBar::Recompute(bool redraw) {
  controls::Recompute(data_);
  // No erase is needed, because Draw fills the client area itself.
  if (redraw && window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
}

void ProgressBar::SetPosition(int position) {
  data_.position = position;
  Recompute(true);
}

void ProgressBar::Paint() {
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window_, &paint);
  if (dc == nullptr) return;
  // The static control paints first (its frame, if any); the bar goes over it.
  CallWindowProcW(previous_, window_, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  Draw(dc);
  EndPaint(window_, &paint);
}

void ProgressBar::Draw(HDC dc) {
  RECT client{};
  GetClientRect(window_, &client);
  // Splits again when the stored rectangle no longer matches the window, for example after the
  // owner wrote to the record.
  if (!(FromRect(client) == data_.client)) {
    data_.client = FromRect(client);
    controls::Recompute(data_);
  }
  // The flag decides, not the rectangles: at the minimum, filled is still one pixel wide and would
  // show as a sliver.
  if (data_.is_empty) {
    Fill(dc, data_.client, data_.background);
  } else {
    Fill(dc, data_.empty, data_.background);
    Fill(dc, data_.filled, data_.bar);
  }
}

LRESULT CALLBACK ProgressBar::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"ProgressBar::Procedure", window, message, wparam, lparam, [&] {
    auto* self = reinterpret_cast<ProgressBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wparam, lparam);
    return self->OnMessage(message, wparam, lparam);
  });
}

LRESULT ProgressBar::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = previous_;
  switch (message) {
    case WM_SIZE: {
      RECT client{};
      GetClientRect(window_, &client);
      data_.client = FromRect(client);
      Recompute(true);
      break;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_PRINTCLIENT:
      Draw(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_NCDESTROY: {
      // Detach clears window_, so the handle is saved first; the previous procedure still has to
      // see this last message.
      const HWND window = window_;
      Detach();
      return CallWindowProcW(previous, window, message, wparam, lparam);
    }
    default:
      break;
  }
  return CallWindowProcW(previous, window_, message, wparam, lparam);
}

}  // namespace vrx::controls
