/*
 * Draws the gauge with GDI and ties one gauge object to its window. Create makes the window over
 * the placeholder and stores the object in g_current; the window procedure looks the object up
 * there and lets it paint only when the message is for that object's own window. The setters store
 * state and invalidate, so drawing happens later, in Paint, from the geometry computed last. The
 * lock covers that geometry and the reset of the handle in WindowGone, not the kind, marker or
 * colours.
 */
#include "monitor/controls/sector_graph_win.h"

#include <algorithm>
#include <atomic>

#include "common/log/scope_log.h"
#include "common/log/procedure_guard_win.h"
#include "monitor/controls/animated_picture_win.h"
#include "monitor/controls/view_base_win.h"

namespace vrx::controls {
namespace {

std::atomic<CSectorGraph*> g_current{nullptr};

LRESULT RemainInkViewMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      // WM_CREATE arrives inside CreateWindowExW, so Create stores the new gauge only after that
      // call has returned; stored earlier, it would be wiped here.
      g_current.store(nullptr);
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint and EndPaint run even when there is no gauge to paint, because they validate
      // the window; without them WM_PAINT would keep coming.
      if (HDC dc = BeginPaint(window, &paint)) {
        CSectorGraph* gauge = g_current.load();
        if (gauge != nullptr && gauge->window() == window) gauge->Paint(dc);
        EndPaint(window, &paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT: {
      CSectorGraph* gauge = g_current.load();
      // The caller supplies the device context in wparam, so there is no BeginPaint here.
      if (gauge != nullptr && gauge->window() == window) gauge->Paint(reinterpret_cast<HDC>(wparam));
      return 0;
    }
    case WM_NCDESTROY: {
      // Destroyed with its parent before the gauge object: forget the handle.
      CSectorGraph* gauge = g_current.load();
      if (gauge != nullptr && gauge->window() == window) gauge->WindowGone();
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK RemainInkViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"RemainInkViewProcedure", window, message, wparam, lparam,
                              [&] { return RemainInkViewMessage(window, message, wparam, lparam); });
}

// 8 x 8 monochrome patterns, one WORD per row; 0 bits take the text colour.
constexpr WORD kFixedHatch[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
constexpr WORD kCheckerHatch[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

win::UniqueGdiObject Brush(COLORREF colour) { return win::UniqueGdiObject(CreateSolidBrush(colour)); }
win::UniqueGdiObject Pen(int width, COLORREF colour) { return win::UniqueGdiObject(CreatePen(PS_SOLID, width, colour)); }

// Pie runs counter-clockwise from the radial through |from| to the one through |to|. Right end to
// left end therefore gives the upper half, and value point to left end gives the part from 0 up to
// the value.
void DrawPie(HDC dc, const Rect& box, Point from, Point to) {
  Pie(dc, box.left, box.top, box.right, box.bottom, from.x, from.y, to.x, to.y);
}

void DrawDisc(HDC dc, Point centre, int radius, COLORREF colour) {
  win::UniqueGdiObject pen = Pen(1, colour);
  win::UniqueGdiObject brush = Brush(colour);
  win::SelectedObject pen_in(dc, pen.get());
  win::SelectedObject brush_in(dc, brush.get());
  // Ellipse leaves out the right and bottom edges, hence the + 1: radius 3 around x = 10 passes 7
  // and 14 and covers 7...13, with the centre in the middle.
  Ellipse(dc, centre.x - radius, centre.y - radius, centre.x + radius + 1, centre.y + radius + 1);
}

}  // namespace

gui::WindowClassUse UseRemainInkViewClass(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &RemainInkViewProcedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  // A system colour used as class background is passed as its index plus one.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  window_class.lpszClassName = kRemainInkViewClass;
  return gui::WindowClassUse(window_class);
}

HWND CreateRemainInkView(HINSTANCE instance, const RECT& rect, HWND parent, int id, DWORD style, const wchar_t* name) {
  // For a child window the menu argument carries the control id. Create passes style 0, without
  // WS_VISIBLE, so the window stays hidden until it has been placed and laid out.
  return CreateWindowExW(WS_EX_LEFT, kRemainInkViewClass, name, WS_CHILD | style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// Moves |view| without resizing it. With a null handle the output rectangles stay untouched; after
// a failed move they are still filled in, and only the result tells of the failure.
bool PlaceRemainInkView(HWND view, HWND parent, HWND other, RECT* client, RECT* window) {
  if (view == nullptr || parent == nullptr || other == nullptr) return false;
  const POINT at = DialogPosition(parent, other);
  const bool moved = SetWindowPos(view, nullptr, at.x, at.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
  if (client != nullptr) GetClientRect(view, client);
  if (window != nullptr) GetWindowRect(view, window);
  return moved;
}

// Holds the critical section for one scope. It cannot be copied, so each enter is matched by one
// leave.
class CSectorGraph::Lock {
 public:
  explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~Lock() { LeaveCriticalSection(&section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

CSectorGraph::CSectorGraph() { InitializeCriticalSection(&lock_); }

// The order matters. The gauge first stops being current, so messages sent by DestroyWindow no
// longer reach it; then the window goes, then the class use, and the lock last. The exchange
// clears g_current only if it still names this gauge, and it needs a local copy because it
// overwrites its first argument on failure.
CSectorGraph::~CSectorGraph() {
  CSectorGraph* self = this;
  g_current.compare_exchange_strong(self, nullptr);
  if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
  icon_.reset();
  class_use_.reset();  // after the window is gone
  DeleteCriticalSection(&lock_);
}

CSectorGraph* CSectorGraph::Current() { return g_current.load(); }

bool CSectorGraph::Create(HWND parent, HINSTANCE resources) {
  LogScope log(L"CSectorGraph::Create");
  if (window_ != nullptr) return false;  // one window per gauge
  resources_ = resources;
  HWND placeholder = parent != nullptr ? GetDlgItem(parent, kGaugeControlId) : nullptr;
  const HINSTANCE instance = OwnModule();
  if (placeholder != nullptr && !class_use_) class_use_ = UseRemainInkViewClass(instance);
  RECT rect{};
  // The client rectangle starts at 0, 0, so it gives the new window the placeholder's size only;
  // PlaceRemainInkView supplies the position afterwards.
  if (placeholder != nullptr) GetClientRect(placeholder, &rect);
  HWND window = placeholder != nullptr && class_use_
                    ? CreateRemainInkView(instance, rect, parent, kGaugeControlId, 0, L"CSectorGraph")
                    : nullptr;
  if (window == nullptr) {
    log.Print(L"gauge not created\n");
    client_ = outer_ = RECT{};
    parent_ = nullptr;
    id_ = 0;
    return false;
  }
  // The placeholder is hidden only once the new window exists, so a failed creation leaves it as
  // it was.
  ShowWindow(placeholder, SW_HIDE);
  window_ = window;
  parent_ = parent;
  id_ = kGaugeControlId;
  (void)PlaceRemainInkView(window_, parent_, placeholder, &client_, &outer_);
  Recompute();
  // The geometry is ready before the gauge becomes current, and the gauge is current before it is
  // shown, so the first WM_PAINT finds both.
  g_current.store(this);
  ShowWindow(window_, SW_SHOW);
  return true;
}

// With the handle cleared, the setters still store their values but invalidate nothing, and the
// destructor does not destroy the window again.
void CSectorGraph::WindowGone() {
  Lock lock(lock_);
  window_ = nullptr;
}

// Without a window the geometry is computed from an empty rectangle. The lock is released before
// the redraw is requested.
void CSectorGraph::Recompute() {
  {
    Lock lock(lock_);
    RECT client{};
    if (window_ != nullptr) GetClientRect(window_, &client);
    client_ = client;
    geometry_ = GaugeGeometryOf({client.left, client.top, client.right, client.bottom}, value_);
  }
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

GaugeGeometry CSectorGraph::geometry() {
  Lock lock(lock_);
  return geometry_;
}

void CSectorGraph::SetValue(int value) {
  value_ = std::clamp(value, 0, 100);
  Recompute();
}

void CSectorGraph::SetKind(int kind) {
  kind_ = kind;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void CSectorGraph::SetMarker(bool on, int x, int y) {
  marker_on_ = on;
  marker_ = {x, y};
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void CSectorGraph::SetHatchColour(COLORREF colour) {
  hatch_ = colour;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

// Called from Paint, so the same id returns at once and a repaint does not reload the icon. The id
// is stored before loading: a failed load leaves the icon empty and is not retried until the id
// changes.
void CSectorGraph::UseIcon(int id) {
  if (id == icon_id_) return;
  icon_id_ = id;
  icon_.reset();
  if (id == 0) return;
  const HINSTANCE module = resources_ != nullptr ? resources_ : OwnModule();
  icon_.reset(static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0)));
}

// Paints from back to front, so each part covers the ones before it. The geometry is copied under
// the lock, which is then free while GDI draws.
void CSectorGraph::Paint(HDC dc) {
  GaugeGeometry g;
  {
    Lock lock(lock_);
    g = geometry_;
  }
  const GaugePaint paint = GaugePaintOf(kind_, g, marker_on_, marker_);

  RECT client{0, 0, g.width, g.height};
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

  win::UniqueGdiObject outline = Pen(1, outline_);
  {
    win::SelectedObject pen_in(dc, outline.get());
    {
      win::SelectedObject brush_in(dc, GetStockObject(NULL_BRUSH));
      DrawPie(dc, g.box, g.right_end, g.left_end);
    }
    win::UniqueGdiObject face = Brush(paint.face);
    win::SelectedObject brush_in(dc, face.get());
    DrawPie(dc, g.box, g.right_end, g.left_end);
  }

  if (paint.hatch) {
    const bool fixed = hatch_ == kGaugeHatchDefault;
    // The bitmap has no colours of its own; they come from the device context's text and
    // background colours, which are therefore set before the pie is drawn and put back after it.
    // The default hatch colour selects one pattern, any other colour the second.
    win::UniqueGdiObject pattern(CreateBitmap(8, 8, 1, 1, fixed ? kFixedHatch : kCheckerHatch));
    win::UniqueGdiObject hatch(pattern ? CreatePatternBrush(static_cast<HBITMAP>(pattern.get())) : nullptr);
    const COLORREF text = SetTextColor(dc, hatch_);
    const COLORREF back = SetBkColor(dc, RGB(255, 255, 255));
    {
      win::SelectedObject pen_in(dc, outline.get());
      win::SelectedObject brush_in(dc, hatch.get());
      DrawPie(dc, g.box, g.right_end, g.left_end);
    }
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }

  if (paint.remaining_fill) {
    // R2_MASKPEN combines the brush with what is already there by a bitwise AND: white pixels take
    // the fill colour and black ones stay black, so lines drawn earlier show through.
    const int mode = SetROP2(dc, R2_MASKPEN);
    win::UniqueGdiObject fill = Brush(remaining_);
    {
      win::SelectedObject pen_in(dc, GetStockObject(NULL_PEN));
      win::SelectedObject brush_in(dc, fill.get());
      DrawPie(dc, g.box, g.value_point, g.left_end);
    }
    SetROP2(dc, mode);
  }

  if (paint.needle) {
    win::UniqueGdiObject needle = Pen(kNeedleWidth, needle_);
    {
      win::SelectedObject pen_in(dc, needle.get());
      MoveToEx(dc, g.centre.x, g.centre.y, nullptr);
      LineTo(dc, g.needle_tip.x, g.needle_tip.y);
    }
    // The hub is drawn after the needle and covers its start at the centre.
    DrawDisc(dc, g.centre, kHubRadius, hub_);
  }

  UseIcon(paint.icon);
  // Size 0 without DI_DEFAULTSIZE draws the icon at its own size, the 32 x 32 asked for when
  // loading.
  if (icon_) DrawIconEx(dc, g.icon.x, g.icon.y, icon_.get(), 0, 0, 0, nullptr, DI_NORMAL);

  if (paint.marker) DrawDisc(dc, marker_, kMarkerRadius, kGaugeMarker);
}

}  // namespace vrx::controls
