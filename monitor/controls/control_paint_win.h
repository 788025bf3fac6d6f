// Drawing helpers shared by the ink meter and the track bar: solid fills and
// lines through owned pens and brushes, two-colour checker brushes, and the
// copy of an off-screen picture that leaves the key colour's pixels showing
// what the target already holds.
#pragma once

#include <windows.h>

#include "common/win/handles_win.h"

namespace vrx::controls {

[[nodiscard]] inline COLORREF SystemColour(int index) { return ::GetSysColor(index); }

// Fills |rect| (right and bottom exclusive).
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
// Fills |rect| with |brush|.
void FillWith(HDC dc, const RECT& rect, HBRUSH brush);
// A one-pixel line from (x0, y0) up to but without (x1, y1).
void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour);
// A polygon filled with |fill| and outlined with |outline|.
void FillPolygon(HDC dc, const POINT* points, int count, COLORREF fill, COLORREF outline);
// A polygon filled with |brush| and no outline.
void FillPolygonWith(HDC dc, const POINT* points, int count, HBRUSH brush);
// The outline of a polygon, closed.
void OutlinePolygon(HDC dc, const POINT* points, int count, COLORREF colour);

// An 8x8 brush whose pixels alternate between |even| ((x + y) even) and |odd|.
[[nodiscard]] win::UniqueGdiObject CheckerBrush(COLORREF even, COLORREF odd);

// Copies |width| x |height| of |picture| to |target| at (0, 0), leaving the
// target's pixels wherever the picture holds |key|. Done with a monochrome
// mask (SRCAND, then SRCPAINT) rather than clipping; the picture's key pixels
// are blackened on the way.
void TransparentCopy(HDC target, HDC picture, int width, int height, COLORREF key);

// Invalidates |window| for a repaint that needs fresh pixels of its parent
// behind it: the window's rectangle in the parent (erased, with the children
// that overlap it), or the window itself when it has no parent. |part| limits
// the area (client coordinates of |window|); null means the whole window.
void InvalidateThroughParent(HWND window, const RECT* part, bool update_now);

}  // namespace vrx::controls
