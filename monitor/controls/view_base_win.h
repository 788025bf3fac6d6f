// The base of the status window's views: the dialog that holds a view's
// controls, the view's enabled and visible flags, its place in the dialog's
// layouts, and the operations every view answers (in this slot order).
#pragma once

#include <windows.h>

namespace vrx {
class CPrinterStatus;
namespace progress {
struct ProgressRecord;
}  // namespace progress
}  // namespace vrx

namespace vrx::controls {

// Dialog types a view is laid out for.
inline constexpr int kDialogPopup = 1;
inline constexpr int kDialogDetail = 2;
inline constexpr int kDialogProgress = 3;
inline constexpr int kDialogHideProgress = 4;

class CViewBase {
 public:
  CViewBase() = default;
  virtual ~CViewBase() = default;
  CViewBase(const CViewBase&) = delete;
  CViewBase& operator=(const CViewBase&) = delete;

  // Keeps the dialog and the resource module; answers 1.
  virtual int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra);
  virtual void Uninitialize() {}
  [[nodiscard]] virtual int IsEnable() { return enabled_; }
  // Stores the flag; answers the previous one.
  virtual int SetEnable(int enable);
  [[nodiscard]] virtual int IsVisible() { return visible_; }
  // Stores the flag; answers the previous one.
  virtual int ShowWindow(int show);
  virtual int SetDefaultFocus() { return 0; }
  // The compact rectangle's width and height.
  virtual void GetViewSize(int* width, int* height);
  // Moves the origin to x, y; answers 1.
  virtual int MoveView(int x, int y);
  // A new status (and job progress, which may be null); answers 1 when shown.
  virtual int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress);
  virtual void OnCommand(int control, WPARAM wparam, LPARAM lparam) {}
  // Moves |control| by dx, dy within the dialog (no size or z-order change):
  // its window rectangle is taken to dialog coordinates by removing the
  // dialog's left/top, its frame (x and y) and its caption (y). Answers 1 when
  // the control moved.
  virtual int MoveControl(HWND control, int dx, int dy);

  [[nodiscard]] HWND dialog() const { return dialog_; }
  [[nodiscard]] HINSTANCE resources() const { return resources_; }
  [[nodiscard]] int dialog_type() const { return dialog_type_; }
  void set_dialog_type(int type) { dialog_type_ = type; }
  [[nodiscard]] RECT compact_rect() const { return compact_; }
  [[nodiscard]] POINT origin() const { return origin_; }

 protected:
  HWND dialog_ = nullptr;
  int enabled_ = 0;
  int visible_ = 0;
  HINSTANCE resources_ = nullptr;
  RECT compact_{};
  POINT origin_{};
  int dialog_type_ = 0;
};

// Dialog client coordinates of |control| the way MoveControl reckons them:
// window rectangle minus the dialog window's left/top, minus SM_CYDLGFRAME
// from both, minus SM_CYCAPTION from y.
[[nodiscard]] POINT DialogPosition(HWND dialog, HWND control);

}  // namespace vrx::controls
