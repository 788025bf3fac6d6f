/*
 * Small GDI helpers for the controls' painting: fills, lines, polygons, a checkered brush, a copy
 * that leaves out one colour, and a redraw request that goes through the parent. They create the
 * pens, brushes and regions they need and free them before returning, while brushes passed in stay
 * the caller's.
 */
#include "monitor/controls/control_paint_win.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vrx::controls {

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
  // FillRect leaves out the right and bottom edges, so a rectangle with equal edges covers no
  // pixel.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  const win::UniqueGdiObject brush(::CreateSolidBrush(colour));
  if (brush) ::FillRect(dc, &rect, static_cast<HBRUSH>(brush.get()));
}

void FillWith(HDC dc, const RECT& rect, HBRUSH brush) {
  if (rect.right <= rect.left || rect.bottom <= rect.top || !brush) return;
  ::FillRect(dc, &rect, brush);
}

void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  const win::UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, colour));
  // Declared after the pen, so it is destroyed first and the pen is no longer selected when it is
  // deleted.
  const win::SelectedObject keep(dc, pen.get());
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
}

void FillPolygon(HDC dc, const POINT* points, int count, COLORREF fill, COLORREF outline) {
  const win::UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, outline));
  const win::UniqueGdiObject brush(::CreateSolidBrush(fill));
  const win::SelectedObject keep_pen(dc, pen.get());
  const win::SelectedObject keep_brush(dc, brush.get());
  ::Polygon(dc, points, count);
}

void FillPolygonWith(HDC dc, const POINT* points, int count, HBRUSH brush) {
  // Filling a region uses no pen, so unlike Polygon this draws no outline, and the fill mode does
  // not depend on the DC's setting.
  const win::UniqueGdiObject region(::CreatePolygonRgn(points, count, WINDING));
  if (region && brush) ::FillRgn(dc, static_cast<HRGN>(region.get()), brush);
}

void OutlinePolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  if (count < 2) return;
  const win::UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, colour));
  const win::SelectedObject keep(dc, pen.get());
  ::MoveToEx(dc, points[0].x, points[0].y, nullptr);
  // LineTo leaves out its end pixel, but the next segment starts there; the closing line back to
  // the first point completes the last corner.
  for (int i = 1; i < count; ++i) ::LineTo(dc, points[i].x, points[i].y);
  ::LineTo(dc, points[0].x, points[0].y);
}

win::UniqueGdiObject CheckerBrush(COLORREF even, COLORREF odd) {
  // A packed 24-bit DIB: the brush keeps its own colours whatever the DC's
  // text and background colours are.
  constexpr int kSide = 8;
  constexpr int kStride = kSide * 3;  // already a multiple of 4
  // With 24 bits per pixel there is no colour table, so the pixels must follow the header
  // directly, as they do in this struct.
  struct PackedDib {
    BITMAPINFOHEADER header;
    std::array<std::uint8_t, kStride * kSide> bits;
  } dib{};
  dib.header.biSize = sizeof(BITMAPINFOHEADER);
  dib.header.biWidth = kSide;
  dib.header.biHeight = kSide;
  dib.header.biPlanes = 1;
  dib.header.biBitCount = 24;
  dib.header.biCompression = BI_RGB;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const COLORREF c = (x + y) % 2 == 0 ? even : odd;
      // Rows are 24 bytes and pixels 3, so x = 2, y = 1 lies at 24 + 6 = 30. Bytes are stored
      // blue, green, red.
      std::uint8_t* p = &dib.bits[static_cast<std::size_t>(y * kStride + x * 3)];
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  }
  return win::UniqueGdiObject(::CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS));
}

// Changes the picture as well as the target: its key pixels end up black. For a key pixel the mask
// is 1, the picture becomes 0 and the target is kept, so the OR leaves the target. For any other
// pixel the mask is 0, the picture is kept and the target becomes 0, so the OR gives the picture.
void TransparentCopy(HDC target, HDC picture, int width, int height, COLORREF key) {
  const win::UniqueMemoryDc mask_dc(::CreateCompatibleDC(target));
  const win::UniqueGdiObject mask(::CreateBitmap(width, height, 1, 1, nullptr));
  // Without a mask the whole rectangle is copied, key colour included.
  if (!mask_dc || !mask) {
    ::BitBlt(target, 0, 0, width, height, picture, 0, 0, SRCCOPY);
    return;
  }
  const win::SelectedObject keep(mask_dc.get(), mask.get());
  // Colour to monochrome: pixels of the source's background colour become 1.
  const COLORREF picture_bk = ::SetBkColor(picture, key);
  const COLORREF picture_text = ::GetTextColor(picture);
  ::BitBlt(mask_dc.get(), 0, 0, width, height, picture, 0, 0, SRCCOPY);
  // Monochrome to colour: 1 becomes the destination's background colour, 0
  // its text colour. Blacken the key in the picture...
  ::SetBkColor(picture, RGB(0, 0, 0));
  ::SetTextColor(picture, RGB(255, 255, 255));
  ::BitBlt(picture, 0, 0, width, height, mask_dc.get(), 0, 0, SRCAND);
  // ...and the picture's own pixels in the target, then combine.
  const COLORREF target_bk = ::SetBkColor(target, RGB(255, 255, 255));
  const COLORREF target_text = ::SetTextColor(target, RGB(0, 0, 0));
  ::BitBlt(target, 0, 0, width, height, mask_dc.get(), 0, 0, SRCAND);
  ::BitBlt(target, 0, 0, width, height, picture, 0, 0, SRCPAINT);
  ::SetBkColor(target, target_bk);
  ::SetTextColor(target, target_text);
  ::SetBkColor(picture, picture_bk);
  ::SetTextColor(picture, picture_text);
}

// Going through the parent lets it repaint the background beneath the control before the control
// draws again. RDW_ALLCHILDREN is needed for the control itself to be included.
void InvalidateThroughParent(HWND window, const RECT* part, bool update_now) {
  RECT rect{};
  if (part != nullptr) {
    rect = *part;
  } else {
    ::GetClientRect(window, &rect);
  }
  const UINT now = update_now ? RDW_UPDATENOW : 0u;
  // For a popup GetParent returns the owner, which is not what lies beneath it, so the style is
  // checked first.
  const HWND parent = (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0 ? ::GetParent(window) : nullptr;
  if (parent == nullptr) {
    ::RedrawWindow(window, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | now);
    return;
  }
  ::MapWindowPoints(window, parent, reinterpret_cast<POINT*>(&rect), 2);
  ::RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | now);
}

}  // namespace vrx::controls
