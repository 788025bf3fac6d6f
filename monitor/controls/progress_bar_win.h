// The progress bar: a static control subclassed to fill a rectangle in
// proportion to a position. Owners write the record (position, limits,
// direction, colours) and call Recompute; the arithmetic is the portable
// core's (progress_bar.h).
#pragma once

#include <windows.h>

#include "monitor/controls/progress_bar.h"

namespace vrx::controls {

class ProgressBar {
 public:
  // Bar in the window-text colour on the window colour, range 0...100, position 0.
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Subclasses |control| and keeps this object in its user data. False when
  // the control is not a window or this bar is already attached.
  [[nodiscard]] bool Attach(HWND control);
  void Detach();

  // The record the owner writes (position, step, maximum, minimum, direction,
  // bar and background colours as COLORREF).
  [[nodiscard]] ProgressBarData& data() { return data_; }
  [[nodiscard]] const ProgressBarData& data() const { return data_; }

  // Splits the last client rectangle into the filled and empty parts; with
  // |redraw| the control is invalidated without erasing.
  void Recompute(bool redraw);

  // Position, then Recompute(true).
  void SetPosition(int position);

  [[nodiscard]] HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void Draw(HDC dc);

  HWND window_ = nullptr;
  WNDPROC previous_ = nullptr;
  ProgressBarData data_;
};

}  // namespace vrx::controls
