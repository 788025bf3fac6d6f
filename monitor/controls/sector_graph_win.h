// The remaining-ink gauge: a window of class VRXRemainInkViewClass placed
// over a placeholder control, painting a half ellipse with a needle, the
// remaining fill, a hatch, an icon and a marker by its state kind. Geometry
// and the choice of what to paint come from the portable core
// (sector_graph.h). One gauge is current per process; the class's window
// procedure paints it.
#pragma once

#include <windows.h>

#include "common/gui/window_class_win.h"
#include "common/win/handles_win.h"
#include "monitor/controls/sector_graph.h"
#include "monitor/resources/resource_ids.h"

namespace vrx::controls {

inline constexpr wchar_t kRemainInkViewClass[] = L"VRXRemainInkViewClass";
inline constexpr int kGaugeControlId = IDC_GAUGE_PLACEHOLDER;
inline constexpr COLORREF kGaugeHatchDefault = 0x000000;

// One counted use of the class for |instance| (registered on the first use).
[[nodiscard]] gui::WindowClassUse UseRemainInkViewClass(HINSTANCE instance);
// A child window of the class in |rect| (parent client coordinates); the
// class must be in use for |instance|.
[[nodiscard]] HWND CreateRemainInkView(HINSTANCE instance, const RECT& rect, HWND parent, int id, DWORD style,
                                       const wchar_t* name);
// Places |view| over |other| (both children of |parent|), reckoning |other|'s
// position as CViewBase::MoveControl does; answers the view's new client and
// window rectangles when asked.
bool PlaceRemainInkView(HWND view, HWND parent, HWND other, RECT* client, RECT* window);

class CSectorGraph {
 public:
  CSectorGraph();
  ~CSectorGraph();
  CSectorGraph(const CSectorGraph&) = delete;
  CSectorGraph& operator=(const CSectorGraph&) = delete;

  // Hides |parent|'s placeholder control 31002, creates the gauge over it
  // (value 0, kind 0), makes it the current gauge and shows it. Icons come
  // from |resources| (none = this module). False when the placeholder or the
  // window is missing (the gauge then stays inactive) or the gauge already
  // has its window.
  [[nodiscard]] bool Create(HWND parent, HINSTANCE resources = nullptr);

  // Value 0...100 (clamped); recomputes the geometry and redraws.
  void SetValue(int value);
  // State kind 0...6 (others paint as 0); redraws.
  void SetKind(int kind);
  // Marker point in client coordinates; shown only when on and both
  // coordinates are 5 or more.
  void SetMarker(bool on, int x, int y);
  // Hatch colour of kind 6 (default black: the fixed pattern).
  void SetHatchColour(COLORREF colour);

  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] int value() const { return value_; }
  [[nodiscard]] int kind() const { return kind_; }
  [[nodiscard]] int icon_id() const { return icon_id_; }
  [[nodiscard]] GaugeGeometry geometry();

  // The gauge the window class paints (null when none).
  [[nodiscard]] static CSectorGraph* Current();

  void Paint(HDC dc);
  // The window was destroyed (with its parent) before this object.
  void WindowGone();

 private:
  class Lock;
  void Recompute();
  void UseIcon(int id);

  CRITICAL_SECTION lock_{};
  gui::WindowClassUse class_use_;
  HWND window_ = nullptr;
  HWND parent_ = nullptr;
  int id_ = 0;
  RECT client_{};
  RECT outer_{};
  HINSTANCE resources_ = nullptr;
  int value_ = 0;
  int kind_ = 0;
  GaugeGeometry geometry_;
  COLORREF outline_ = kGaugeOutline;
  COLORREF remaining_ = kGaugeRemaining;
  COLORREF hatch_ = kGaugeHatchDefault;
  COLORREF needle_ = 0;
  COLORREF hub_ = 0;
  bool marker_on_ = false;
  Point marker_;
  int icon_id_ = 0;
  win::UniqueIcon icon_;
};

}  // namespace vrx::controls
