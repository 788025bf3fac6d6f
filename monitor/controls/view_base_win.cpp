/*
 * Stores a view's dialog, flags and origin, and shifts controls inside that dialog by a pixel
 * offset. The flag setters only record the value and hand back the old one, so a caller can
 * restore it later; no window is shown or enabled here. MoveControl needs Initialize first,
 * because it measures through the stored dialog handle.
 */
#include "monitor/controls/view_base_win.h"

namespace vrx::controls {

POINT DialogPosition(HWND dialog, HWND control) {
  RECT outer{};
  RECT item{};
  GetWindowRect(dialog, &outer);
  GetWindowRect(control, &item);
  const int frame = GetSystemMetrics(SM_CYDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  return {item.left - outer.left - frame, item.top - outer.top - frame - caption};
}

int CViewBase::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  dialog_ = dialog;
  resources_ = resources;
  return 1;
}

int CViewBase::SetEnable(int enable) {
  const int previous = enabled_;
  enabled_ = enable;
  return previous;
}

int CViewBase::ShowWindow(int show) {
  const int previous = visible_;
  visible_ = show;
  return previous;
}

void CViewBase::GetViewSize(int* width, int* height) {
  if (width != nullptr) *width = compact_.right - compact_.left;
  if (height != nullptr) *height = compact_.bottom - compact_.top;
}

int CViewBase::MoveView(int x, int y) {
  origin_ = {x, y};
  return 1;
}

int CViewBase::SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) { return 1; }

int CViewBase::MoveControl(HWND control, int dx, int dy) {
  if (dialog_ == nullptr || control == nullptr) return 0;
  const POINT at = DialogPosition(dialog_, control);
  // A child window is placed in its parent's client coordinates, hence the conversion above; a
  // control reckoned at 40, 50 with dx 15 and dy -4 goes to 55, 46.
  return SetWindowPos(control, nullptr, at.x + dx, at.y + dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE) ? 1 : 0;
}

}  // namespace vrx::controls
