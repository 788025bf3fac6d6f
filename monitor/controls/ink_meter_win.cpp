/*
 * Paints the ink meter control and answers its window messages. WM_CREATE puts an allocated record
 * into the window's extra bytes, and WM_DESTROY takes it out and frees it. Between the two, meter
 * commands only change the record through ApplyMeterCommand and invalidate the window; the picture
 * is made later, when Paint chooses a bar or a tank from the record's mode, draws it off screen
 * and copies it to the target. Painting also writes back to the record: client rectangle, level
 * line, caption size and the mark's position.
 */
#include "monitor/controls/ink_meter_win.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

#include "common/log/procedure_guard_win.h"
#include "common/win/handles_win.h"
#include "monitor/controls/control_paint_win.h"

namespace vrx::controls {
namespace {

// The window's record: the meter's data first, so that the pointer in slot 0
// is the InkMeterData the other modules expect there.
struct MeterWindow {
  // Has to stay the first member; new members go after it.
  InkMeterData data{};
  // data.palette holds the same handle as a number, so replacing this one alone would leave an old
  // handle in the record.
  win::UniqueGdiObject palette;
};
// A pointer to a standard-layout struct can be converted to a pointer to its first member; readers
// of slot 0 rely on exactly that, and a virtual function here would break it.
static_assert(std::is_standard_layout_v<MeterWindow>);
static_assert(offsetof(MeterWindow, data) == 0);

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kLightGrey = 0xC0C0C0;
// Stands in for white in the empty part of the tank in mode 25.
constexpr COLORREF kFadedEmpty = 0xC8C8C8;
constexpr COLORREF kBorderGrey = 0x9B9B9B;
constexpr int kGreyEntries = 64;

// Null before WM_CREATE has filled the slot and again after WM_DESTROY has cleared it, so callers
// have to check. The window must be an ink meter, since the slot's value is cast without a test.
MeterWindow* WindowOf(HWND window) { return reinterpret_cast<MeterWindow*>(::GetWindowLongPtrW(window, 0)); }

win::UniqueGdiObject GreyPalette() {
  // LOGPALETTE declares room for a single entry, so this struct repeats its layout with 64 and is
  // cast for CreatePalette.
  struct {
    WORD version;
    WORD entries;
    PALETTEENTRY colours[kGreyEntries];
  } logical{};
  logical.version = 0x300;
  logical.entries = kGreyEntries;
  for (int i = 0; i < kGreyEntries; ++i) {
    // MulDiv rounds to nearest: entry 1 is 4 and entry 63 is 251, so the ramp stops just short of
    // white.
    const auto grey = static_cast<BYTE>(::MulDiv(i, 255, kGreyEntries));
    logical.colours[i] = {grey, grey, grey, 0};
  }
  return win::UniqueGdiObject(::CreatePalette(reinterpret_cast<const LOGPALETTE*>(&logical)));
}

Rect ToRect(const RECT& r) { return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)}; }
RECT ToRECT(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// The module the marks come from, when the value names a module image or a
// module loaded as a data file (whose handle carries flags in its low bits)
// in this process: anything else would send the resource lookup into
// arbitrary memory.
HMODULE MarkModule(const InkMeterData& meter) {
  if (meter.module == 0) return nullptr;
  const auto value = static_cast<std::uintptr_t>(meter.module);
  // Clears the two low flag bits to get the address of the image itself: 0x400002 becomes
  // 0x400000.
  const auto* base = reinterpret_cast<const void*>(value & ~static_cast<std::uintptr_t>(3));
  MEMORY_BASIC_INFORMATION info{};
  if (::VirtualQuery(base, &info, sizeof(info)) != sizeof(info)) return nullptr;
  // Modules loaded normally are MEM_IMAGE; those opened as plain data files are MEM_MAPPED.
  if (info.State != MEM_COMMIT || (info.Type != MEM_IMAGE && info.Type != MEM_MAPPED)) return nullptr;
  // The signature test below reads memory, so the page must be accessible and the region large
  // enough to hold a DOS header.
  if ((info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0 || info.RegionSize < sizeof(IMAGE_DOS_HEADER)) return nullptr;
  if (info.BaseAddress != base) return nullptr;  // a module starts its region
  if (static_cast<const IMAGE_DOS_HEADER*>(base)->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
  // Returns the value with its flag bits, not the masked address, because the resource functions
  // use those bits to recognise a module loaded as data.
  return reinterpret_cast<HMODULE>(value);
}

win::UniqueGdiObject LoadBitmapResource(HMODULE module, int id) {
  // Zero width and height without LR_DEFAULTSIZE load the bitmap at its own size; a missing
  // resource gives an empty handle.
  return win::UniqueGdiObject(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

SIZE BitmapSize(HGDIOBJ bitmap) {
  BITMAP info{};
  // A missing bitmap measures 0 x 0, which ChooseMarkSize takes as a size that failed to load.
  if (!bitmap || ::GetObjectW(bitmap, sizeof(info), &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// A mark image with its mask, in the largest size that fits.
struct Mark {
  // Stays 0 when there is no mark to draw; callers test this and not the handles.
  int id = 0;
  win::UniqueGdiObject image;
  win::UniqueGdiObject mask;
  SIZE size{0, 0};
};

// Loads the first of the mark's four sizes whose width is at most
// |available|; no mark when the image or its mask is missing.
Mark LoadMark(const InkMeterData& meter, int available) {
  Mark mark;
  const int base = MarkOf(meter);
  const HMODULE module = MarkModule(meter);
  if (base == 0 || module == nullptr) return mark;
  std::array<win::UniqueGdiObject, kMarkSizes> images;
  std::array<int, kMarkSizes> widths{};
  // All four sizes are loaded before choosing, because the choice needs every width.
  for (std::size_t i = 0; i < images.size(); ++i) {
    images[i] = LoadBitmapResource(module, base + static_cast<int>(i) * 4);
    widths[i] = static_cast<int>(BitmapSize(images[i].get()).cx);
  }
  const int chosen = ChooseMarkSize(widths, available);
  if (chosen < 0) return mark;
  // For the warning mark, choice 2 gives image 15000 + 8 = 15008 and mask 15010.
  const int id = base + chosen * 4;
  win::UniqueGdiObject mask = LoadBitmapResource(module, id + kMaskOffset);
  if (!mask) return mark;
  mark.id = id;
  // Only the chosen image moves into the result; the other three are released when the array goes
  // out of scope.
  mark.image = std::move(images[static_cast<std::size_t>(chosen)]);
  mark.mask = std::move(mask);
  mark.size = BitmapSize(mark.image.get());
  return mark;
}

// The mask clears the mark's shape to white (MERGEPAINT), the image is then
// ANDed in: the image is white wherever the mask lets the picture through.
void DrawMark(HDC dc, const Mark& mark, int x, int y) {
  const win::UniqueMemoryDc source(::CreateCompatibleDC(dc));
  if (!source) return;
  // When the source bitmap is monochrome, BitBlt turns 0 bits into the text colour and 1 bits into
  // the background colour, so black and white keep the mask as it is. The caller's colours are
  // restored at the end.
  const COLORREF text = ::SetTextColor(dc, kBlack);
  const COLORREF back = ::SetBkColor(dc, kWhite);
  {
    // MERGEPAINT ORs in the inverted mask: black mask pixels turn the target white, white ones
    // leave it alone. This has to come first, because the image ANDed onto white yields its own
    // colours, while ANDed onto the picture it would mix with it.
    const win::SelectedObject keep(source.get(), mark.mask.get());
    ::BitBlt(dc, x, y, mark.size.cx, mark.size.cy, source.get(), 0, 0, MERGEPAINT);
  }
  {
    const win::SelectedObject keep(source.get(), mark.image.get());
    ::BitBlt(dc, x, y, mark.size.cx, mark.size.cy, source.get(), 0, 0, SRCAND);
  }
  ::SetTextColor(dc, text);
  ::SetBkColor(dc, back);
}

// Called at the start of each drawing, so a mark from the previous paint does not linger in the
// record when this one draws none or returns early. Only the level line gets a real value.
void ForgetMark(InkMeterData& meter, int level_y) {
  meter.mark_id = 0;
  meter.mark_size = 0;
  meter.mark_x = 0;
  meter.mark_y = 0;
  meter.placement = 0;
  meter.spare_height = 0;
  meter.level_y = level_y;
}

win::UniqueGdiObject CaptionFont(HDC dc, int points) {
  LOGFONTW font{};
  // Converts points to pixels at 72 points per inch; the minus sign asks for character height
  // without internal leading. At 96 dpi, 9 points give -12.
  font.lfHeight = -::MulDiv(points, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = DEFAULT_QUALITY;
  constexpr wchar_t kFace[] = L"Arial";
  std::copy(std::begin(kFace), std::end(kFace), font.lfFaceName);
  return win::UniqueGdiObject(::CreateFontIndirectW(&font));
}

// The "%d%%" caption centred in |strip| on |back|, in Arial from 9 points
// down until it fits the strip.
void DrawCaption(HDC dc, InkMeterData& meter, const RECT& strip, int level, COLORREF back, COLORREF colour) {
  const std::string narrow = CaptionText(level);
  // Widening character by character is enough here, as the text holds only digits and a percent
  // sign.
  const std::wstring text(narrow.begin(), narrow.end());
  const int strip_width = static_cast<int>(strip.right - strip.left);
  const int strip_height = static_cast<int>(strip.bottom - strip.top);
  const int points = FitCaptionPoints(
      [&](int p) {
        const win::UniqueGdiObject font = CaptionFont(dc, p);
        // Declared after the font, so it goes out of scope first and the font is no longer
        // selected when it is deleted.
        const win::SelectedObject keep(dc, font.get());
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return TextSize{static_cast<int>(size.cx), static_cast<int>(size.cy)};
      },
      strip_width, strip_height);
  // The result lies between 1 and 9, so it fits the record's byte.
  meter.point_size = static_cast<std::uint8_t>(points);
  // The text is drawn with a transparent background, so the strip has to be filled first or the
  // bar would show between the letters.
  FillSolid(dc, strip, back);
  const win::UniqueGdiObject font = CaptionFont(dc, points);
  const win::SelectedObject keep(dc, font.get());
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF previous = ::SetTextColor(dc, colour);
  RECT area = strip;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SetTextColor(dc, previous);
  ::SetBkMode(dc, mode);
}

// ---------------------------------------------------------------------------
// Flat and segmented bars.

struct BarStyle {
  bool enabled = true;
  bool dither = false;  // modes 18-20: checkerboards instead of solid faces
  // Used for the frame of the body and for the segment ticks at its foot.
  COLORREF outline = 0;
  COLORREF empty = kWhite;
};

// Gathers the choices that depend on mode, state and background, so the drawing functions below
// share one answer. Mode 20 is dithered like 18 and 19 but keeps the window text colour for its
// outline.
BarStyle StyleOf(const InkMeterData& meter) {
  BarStyle style;
  style.enabled = meter.enabled != 0;
  const int mode = meter.mode;
  style.dither = mode == 18 || mode == 19 || mode == 20;
  style.outline = SystemColour(COLOR_WINDOWTEXT);
  if (mode == 18 || mode == 19) {
    const bool plain_back =
        meter.solid_background != 0 && (meter.background == 0xFFFFFF || meter.background == 0x000000);
    // A white frame would vanish on a solid white background, so solid white and solid black both
    // get light grey.
    style.outline = plain_back ? kLightGrey : kWhite;
  }
  style.empty = style.enabled ? kWhite : SystemColour(COLOR_BTNFACE);
  return style;
}

// The lid: a slab of depth q on top of the body, its top face a
// parallelogram in the face colour, a shadowed side and highlighted edges.
void DrawLid(HDC dc, const BarGeometry& g) {
  // The slab is at least one pixel thick, while its position comes from the unadjusted depth. With
  // depth 6 and bar top 9, the top face spans y 0 to 6 and the front strip 6 to 9.
  const int q = std::max(1, g.depth);
  const int left = g.body_left;
  const int right = g.body_right;
  const int top = g.top - g.depth * 3 / 2;
  const int face_bottom = top + q;
  // The slanted top needs q pixels of the width; in a narrower body its corners would cross over.
  if (right - left <= q) return;
  const COLORREF face = SystemColour(COLOR_BTNFACE);
  const COLORREF shadow = SystemColour(COLOR_BTNSHADOW);
  const COLORREF highlight = SystemColour(COLOR_BTNHIGHLIGHT);
  const POINT top_face[] = {{left, face_bottom}, {left + q, top}, {right - 1, top}, {right - 1 - q, face_bottom}};
  FillPolygon(dc, top_face, 4, face, face);
  FillSolid(dc, ToRECT(left, face_bottom, right - q, g.top), face);
  const POINT side[] = {{right - 1 - q, face_bottom}, {right - 1, top}, {right - 1, g.top}, {right - 1 - q, g.top}};
  FillPolygon(dc, side, 4, shadow, shadow);
  // The highlights come after the fills, which would otherwise cover them.
  DrawLine(dc, left, face_bottom, left + q, top, highlight);
  DrawLine(dc, left + q, top, right - 1, top, highlight);
  DrawLine(dc, left, face_bottom, left, g.top, highlight);
  DrawLine(dc, left, face_bottom, right - 1 - q, face_bottom, highlight);
}

void DrawScale(HDC dc, const InkMeterData& meter, const BarGeometry& g, const BarStyle& style) {
  // Applies only to a solid black background, where dark ticks could not be seen.
  const bool white_ticks = meter.solid_background != 0 && meter.background == 0x000000;
  const COLORREF colour = white_ticks ? kWhite : SystemColour(style.enabled ? COLOR_WINDOWTEXT : COLOR_BTNSHADOW);
  const int x = g.area.left;
  for (int y : g.scale_y) {
    // A disabled scale looks engraved: a light line one pixel down and to the right, drawn first
    // so that the shadow-coloured tick lies over it.
    if (!style.enabled) DrawLine(dc, x + 2, y + 1, x + 6, y + 1, SystemColour(COLOR_BTNHIGHLIGHT));
    DrawLine(dc, x + 1, y, x + 5, y, colour);
  }
}

// Fills one column range of the body: the empty part above the level line
// and |colour| below it (or the kind 11 grey gradient, or a checkerboard).
void FillColumn(HDC dc, const InkMeterData& meter, const BarStyle& style, int left, int right, int top, int bottom,
                int level_y, COLORREF colour, bool inverted_dither) {
  // Keeps the level line inside the column. With rows 10 to 97, a full bar's line at 9 becomes 10
  // and the empty part has no height; an empty bar's line at 98 becomes 97.
  const int line = std::clamp(level_y, top, bottom);
  const RECT empty = ToRECT(left, top, right, line);
  const RECT full = ToRECT(left, line, right, bottom);
  if (style.dither && style.enabled) {
    const win::UniqueGdiObject above = CheckerBrush(kWhite, kLightGrey);
    FillWith(dc, empty, static_cast<HBRUSH>(above.get()));
    const win::UniqueGdiObject below =
        inverted_dither ? CheckerBrush(kWhite, colour) : CheckerBrush(colour, kWhite);
    FillWith(dc, full, static_cast<HBRUSH>(below.get()));
    return;
  }
  FillSolid(dc, empty, style.empty);
  // The empty part already has the button face colour when disabled, so the column becomes one
  // flat area and no level can be read from it.
  if (!style.enabled) {
    FillSolid(dc, full, SystemColour(COLOR_BTNFACE));
    return;
  }
  if (meter.kind == 11 && meter.mode != 18 && bottom > line) {
    // Light grey fading to white at the bottom.
    const int span = std::max(1, bottom - 1 - line);
    for (int y = line; y < bottom; ++y) {
      // Runs from 192 on the level line to 255 in the last row; 64 rows give a span of 63 and one
      // step of grey per row. The minimum span of 1 avoids a division by zero for a single row.
      const int grey = 192 + (y - line) * 63 / span;
      // PALETTERGB makes a palette device match the grey against the selected logical palette.
      DrawLine(dc, left, y, right, y, PALETTERGB(grey, grey, grey));
    }
    return;
  }
  FillSolid(dc, full, colour);
}

// Works from back to front: lid and scale, the coloured columns, the frame, then mark and caption.
// The mark comes before the caption because a mark in the empty part pushes the caption down.
void DrawBar(HDC dc, InkMeterData& meter, const Rect& client, bool segmented) {
  const BarGeometry g = BarGeometryOf(meter, client);
  const BarStyle style = StyleOf(meter);
  const int left = g.body_left;
  const int right = g.body_right;
  const int top = g.top;
  const int bottom = g.top + g.height;
  ForgetMark(meter, g.level_y);
  // With fewer than three pixels either way, nothing is left inside the frame. The record already
  // holds its cleared mark by now.
  if (right - left < 3 || bottom - top < 3) return;

  DrawLid(dc, g);
  DrawScale(dc, meter, g, style);

  // Leaves one pixel on each side for the frame drawn afterwards.
  const int inner_left = left + 1;
  const int inner_right = right - 1;
  if (segmented) {
    std::vector<Segment> segments = SegmentsOf(meter.kind, inner_left, inner_right);
    // A kind without a layout is drawn as one black segment across the whole body.
    if (segments.empty()) segments.push_back({inner_left, inner_right, KindColour(0)});
    const bool ditherless_kinds = meter.mode == 20;
    for (const Segment& s : segments) {
      // Swaps the checkerboard's two colours for these two inks; it has an effect only while the
      // column is dithered.
      const bool inverted = ditherless_kinds && (s.colour == 0x000000 || s.colour == 0x008080);
      FillColumn(dc, meter, style, s.left, s.right, top + 1, bottom - 1, g.level_y, s.colour, inverted);
    }
    // Starts at 1 because grooves lie between neighbours: shadow on the last column of the left
    // segment, highlight on the first column of the right one.
    for (std::size_t i = 1; i < segments.size(); ++i) {
      const int x = segments[i].left;
      DrawLine(dc, x - 1, top + 1, x - 1, bottom - 1, SystemColour(COLOR_BTNSHADOW));
      DrawLine(dc, x, top + 1, x, bottom - 1, SystemColour(COLOR_BTNHIGHLIGHT));
    }
  } else {
    const COLORREF colour = FillColour(meter);
    FillColumn(dc, meter, style, inner_left, inner_right, top + 1, bottom - 1, g.level_y, colour, false);
  }
  {
    // The null brush keeps the columns already painted. Rectangle leaves out its right and bottom
    // coordinates, so the frame falls exactly on the pixel kept free around them.
    const win::UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, style.outline));
    const win::SelectedObject keep_pen(dc, pen.get());
    const win::SelectedObject keep_brush(dc, ::GetStockObject(NULL_BRUSH));
    ::Rectangle(dc, left, top, right, bottom);
  }
  if (segmented) {
    for (int x : SegmentTicks(meter.kind, inner_left, inner_right)) {
      DrawLine(dc, x, bottom - 4, x, bottom, style.outline);
    }
  }

  // The mark goes into the empty part, below the level line or beside the bar.
  const int level = std::clamp(ShownLevel(meter), 0, 100);
  // Just below the frame, unless a mark placed above the level moves it down.
  int caption_top = top + 1;
  const Mark mark = LoadMark(meter, right - left);
  if (mark.id != 0) {
    const MarkPlace place = PlaceMark(g, static_cast<int>(mark.size.cx), static_cast<int>(mark.size.cy));
    DrawMark(dc, mark, place.x, place.y);
    // The record describes the mark just drawn; without one it keeps the zeros from ForgetMark.
    meter.mark_id = mark.id;
    meter.mark_size = static_cast<std::int32_t>(mark.size.cx);
    meter.mark_x = place.x;
    meter.mark_y = place.y;
    meter.placement = place.placement;
    meter.spare_height = place.room;
    if (place.placement == kMarkAbove) caption_top = place.y + static_cast<int>(mark.size.cy) + 1;
  }
  if (ShowsCaption(meter)) {
    // The caption goes on white inside the empty part if 15 rows fit. In a 40 x 100 client with
    // top 9 and no mark above, the strip ends at 25, which works up to level 82; from 83 on the
    // line is at 24 or higher up.
    if (caption_top + kCaptionStripHeight <= g.level_y) {
      DrawCaption(dc, meter, ToRECT(inner_left, caption_top, inner_right, caption_top + kCaptionStripHeight), level,
                  kWhite, kBlack);
    } else {
      // Otherwise the strip covers the top of the area, lid included, in button colours.
      const int strip_top = g.area.top;
      DrawCaption(dc, meter, ToRECT(g.area.left, strip_top, g.area.right, strip_top + kCaptionStripHeight), level,
                  SystemColour(COLOR_BTNFACE), SystemColour(COLOR_WINDOWTEXT));
    }
  }
}

// ---------------------------------------------------------------------------
// The three-dimensional tank.

TRIVERTEX Vertex(POINT p, COLORREF c) {
  TRIVERTEX v{};
  v.x = p.x;
  v.y = p.y;
  // GradientFill takes 16 bits per channel, so each byte moves to the upper half: 0xFF becomes
  // 0xFF00.
  v.Red = static_cast<COLOR16>(GetRValue(c) << 8);
  v.Green = static_cast<COLOR16>(GetGValue(c) << 8);
  v.Blue = static_cast<COLOR16>(GetBValue(c) << 8);
  return v;
}

// Averages channel by channel, rounding down: 255 and 150 give 202. Averaging the packed values
// would carry from one channel into the next.
COLORREF Mix(COLORREF a, COLORREF b) {
  return RGB((GetRValue(a) + GetRValue(b)) / 2, (GetGValue(a) + GetGValue(b)) / 2, (GetBValue(a) + GetBValue(b)) / 2);
}

// A quadrilateral a-b-c-d shaded from its corners' colours, as two triangles.
void ShadeQuad(HDC dc, const std::array<POINT, 4>& p, const std::array<COLORREF, 4>& c) {
  TRIVERTEX vertices[4];
  for (std::size_t i = 0; i < 4; ++i) vertices[i] = Vertex(p[i], c[i]);
  // The two triangles share the diagonal from corner 0 to corner 2, so the order of the corners
  // decides which way the shading folds.
  GRADIENT_TRIANGLE triangles[2] = {{0, 1, 2}, {0, 2, 3}};
  ::GradientFill(dc, vertices, 4, triangles, 2, GRADIENT_FILL_TRIANGLE);
}

// Every other pixel of the region becomes |colour|: D & P with a black and
// white checker, then D | P with the colour and black.
void DitherOver(HDC dc, HRGN region, COLORREF colour) {
  // Selecting a null region would lift the clipping instead of setting it.
  if (!region) return;
  ::SelectClipRgn(dc, region);
  RECT box{};
  ::GetRgnBox(region, &box);
  const win::UniqueGdiObject holes = CheckerBrush(kWhite, kBlack);
  // Black must sit where the first brush is white, and the colour where it is black: the AND
  // clears every other pixel and the OR fills exactly those, leaving the rest untouched.
  const win::UniqueGdiObject dots = CheckerBrush(kBlack, colour);
  constexpr DWORD kAndPattern = 0x00A000C9;  // DPa
  constexpr DWORD kOrPattern = 0x00FA0089;   // DPo
  {
    const win::SelectedObject keep(dc, holes.get());
    ::PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, kAndPattern);
  }
  {
    const win::SelectedObject keep(dc, dots.get());
    ::PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, kOrPattern);
  }
  ::SelectClipRgn(dc, nullptr);
}

// Screen y grows downwards, so raising a point means subtracting.
POINT Up(POINT p, int by) { return {p.x, p.y - by}; }

// Finds the four bottom corners of the box and lifts them with Up to the liquid's height or the
// box's height for everything above. The silhouette is filled with the empty colour first and the
// liquid painted over it; scale, outline, caption and mark follow on top.
void DrawTank(HDC dc, InkMeterData& meter, int width, int height, bool gradients) {
  const int level = std::clamp(ShownLevel(meter), 0, 100);
  const TankGeometry t = TankGeometryOf(width, height, level);
  ForgetMark(meter, height - 1 - t.liquid);
  // The level line is already recorded here, so a window too small to draw still has a current
  // record.
  if (width < 4 || height < 4 || t.depth_edge <= 0) return;
  const double pi = std::numbers::pi;
  const double c = t.front_edge;
  const double d = t.depth_edge;
  // Turns the two edges into pixel steps: the front edge rises at 22.5 degrees, the depth edge at
  // 30. A 101 x 201 window has edges 88 and 22, giving fx 81, fy 34, dx 19 and dy 11; dx + fx is
  // then 100, the last column.
  const int fx = static_cast<int>(std::lround(c * std::cos(pi / 8)));
  const int fy = static_cast<int>(std::lround(c * std::sin(pi / 8)));
  const int dx = static_cast<int>(std::lround(d * std::sin(pi / 3)));
  const int dy = static_cast<int>(std::lround(d * std::cos(pi / 3)));
  const int bottom = height - 1;
  // The near bottom corner, the front edge rising to the right from it and
  // the depth edge receding to the upper left.
  const POINT near_corner{dx, bottom};
  // The steps are rounded separately, so their sum could pass the last column; the limit keeps the
  // corner inside.
  const POINT right_corner{std::min(width - 1, dx + fx), bottom - fy};
  const POINT left_corner{0, bottom - dy};
  // The same step back from the right corner as from the near corner to the left one, which keeps
  // the edges parallel.
  const POINT far_corner{right_corner.x - dx, bottom - fy - dy};
  const int box = t.box_height;
  const int liquid = t.liquid;

  const bool faded = meter.mode == 25;
  const bool enabled = meter.enabled != 0;
  COLORREF colour = enabled ? FillColour(meter) : SystemColour(COLOR_BTNFACE);
  // Fading comes before the tint below, so both ends of the gradient are faded.
  if (faded) colour = FadedColour(colour);
  const COLORREF tint = LighterTint(colour);
  const COLORREF empty = faded ? kFadedEmpty : kWhite;

  // The six corners of the box's silhouette; the near top corner lies inside it and the rear
  // bottom corner is hidden.
  const POINT outline[] = {near_corner,       right_corner,          Up(right_corner, box),
                           Up(far_corner, box), Up(left_corner, box), left_corner};
  FillPolygon(dc, outline, 6, empty, empty);

  if (liquid > 0) {
    // Corner order matters: the colours passed to ShadeQuad match these points one by one, and the
    // front starts at its upper left, where the light tint goes.
    const std::array<POINT, 4> front = {Up(near_corner, liquid), Up(right_corner, liquid), right_corner, near_corner};
    const std::array<POINT, 4> side = {Up(left_corner, liquid), Up(near_corner, liquid), near_corner, left_corner};
    const std::array<POINT, 4> surface = {Up(left_corner, liquid), Up(far_corner, liquid), Up(right_corner, liquid),
                                          Up(near_corner, liquid)};
    // Paint allows shading only on displays with more than 8 bits per pixel; others get flat faces
    // in the full colour.
    if (gradients) {
      const COLORREF mid = Mix(tint, colour);
      ShadeQuad(dc, front, {tint, mid, colour, mid});     // diagonal, light at the upper left
      ShadeQuad(dc, side, {tint, tint, colour, colour});  // vertical
      ShadeQuad(dc, surface, {tint, tint, mid, mid});
    } else {
      FillPolygon(dc, front.data(), 4, colour, colour);
      FillPolygon(dc, side.data(), 4, colour, colour);
      FillPolygon(dc, surface.data(), 4, colour, colour);
    }
    if (faded) {
      // The silhouette again, at the liquid's height, so the dither covers its three visible faces
      // and leaves the empty part alone.
      const POINT body[] = {left_corner, near_corner, right_corner, Up(right_corner, liquid), Up(far_corner, liquid),
                            Up(left_corner, liquid)};
      const win::UniqueGdiObject region(::CreatePolygonRgn(body, 6, WINDING));
      DitherOver(dc, static_cast<HRGN>(region.get()), kBorderGrey);
    }
    // The liquid's edges.
    const POINT top_edge[] = {Up(left_corner, liquid), Up(near_corner, liquid), Up(right_corner, liquid),
                              Up(far_corner, liquid)};
    OutlinePolygon(dc, top_edge, 4, kBorderGrey);
  }

  // Scale: three short lines along the front face at 1/4, 1/2 and 3/4.
  const int sx = static_cast<int>(std::lround(t.scale_length * std::cos(pi / 8)));
  const int sy = static_cast<int>(std::lround(t.scale_length * std::sin(pi / 8)));
  // These are heights above the bottom, unlike the bar's scale, which holds y positions. The lines
  // slant with the front edge.
  for (int y : t.scale_y) {
    const POINT from = Up(near_corner, y);
    DrawLine(dc, from.x, from.y, from.x + sx, from.y - sy, kBlack);
  }

  // Outline, the near vertical edge and the top's near edges; a highlight
  // just inside the near edge.
  DrawLine(dc, near_corner.x + 1, near_corner.y - 2, near_corner.x + 1, near_corner.y - box + 2, kWhite);
  // Drawn after the fills, which reach the same corner points and would cover the lines.
  OutlinePolygon(dc, outline, 6, kBlack);
  DrawLine(dc, near_corner.x, near_corner.y, near_corner.x, near_corner.y - box, kBlack);
  const POINT top_near[] = {Up(left_corner, box), Up(near_corner, box), Up(right_corner, box)};
  DrawLine(dc, top_near[0].x, top_near[0].y, top_near[1].x, top_near[1].y, kBlack);
  DrawLine(dc, top_near[1].x, top_near[1].y, top_near[2].x, top_near[2].y, kBlack);

  // The caption over the middle of the front face: in the empty part above
  // the liquid's surface when there is room, else low on the liquid, on a
  // strip of the empty colour.
  if (ShowsCaption(meter)) {
    // Works along the middle of the front face, whose lower edge there is half of fy above the
    // bottom. For 101 x 201 at level 50 with box 155 and liquid 77, middle_bottom is 183.
    const int middle_bottom = bottom - fy / 2;
    // How far the liquid's slanted surface reaches above the front edge at that column: 11 + 19 *
    // 34 / 81 = 18 in the same example. The test on fx avoids a division by zero.
    const int surface = liquid > 0 ? dy + (fx > 0 ? dx * fy / fx : 0) : 0;
    const int empty_top = middle_bottom - box + 2;
    const int empty_bottom = middle_bottom - liquid - surface - 1;
    // Centres the strip in the free part: between 30 and 87 there are 57 rows, so a 15 row strip
    // starts at 51.
    int strip_top = empty_top + (empty_bottom - empty_top - kCaptionStripHeight) / 2;
    // At level 100 the free part comes out negative, and the strip goes three rows above the lower
    // edge, at 165.
    if (empty_bottom - empty_top < kCaptionStripHeight) strip_top = middle_bottom - kCaptionStripHeight - 3;
    // The strip takes the middle three fifths of the front face, x 35 to 83 in the example.
    const RECT strip = ToRECT(near_corner.x + fx / 5, strip_top, near_corner.x + fx * 4 / 5, strip_top + kCaptionStripHeight);
    DrawCaption(dc, meter, strip, level, empty, kBlack);
  }

  // The mark at the bottom right corner.
  const Mark mark = LoadMark(meter, width);
  if (mark.id != 0) {
    const int x = width - static_cast<int>(mark.size.cx);
    const int y = height - static_cast<int>(mark.size.cy);
    DrawMark(dc, mark, x, y);
    meter.mark_id = mark.id;
    meter.mark_size = static_cast<std::int32_t>(mark.size.cx);
    meter.mark_x = x;
    meter.mark_y = y;
    // The tank does not use PlaceMark: its mark goes in this corner whatever the level, recorded
    // as beside with the full height as room.
    meter.placement = kMarkBeside;
    meter.spare_height = height;
  }
}

// ---------------------------------------------------------------------------

void Paint(HWND window, MeterWindow& meter, HDC target) {
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);
  if (width <= 0 || height <= 0) return;
  // Refreshes the client rectangle on each paint, since the one stored at creation is out of date
  // once the window is resized.
  InkMeterData& data = meter.data;
  data.client_left = client.left;
  data.client_top = client.top;
  data.client_right = client.right;
  data.client_bottom = client.bottom;

  const win::UniqueMemoryDc picture(::CreateCompatibleDC(target));
  // Made compatible with the target and not with the memory DC, which starts out with a monochrome
  // bitmap and would yield another one.
  const win::UniqueGdiObject bitmap(::CreateCompatibleBitmap(target, width, height));
  if (!picture || !bitmap) return;
  const win::SelectedObject keep_bitmap(picture.get(), bitmap.get());
  // Until command 26 sets a colour this is the transparency key, so whatever the drawing leaves
  // uncovered drops out in the final copy.
  const COLORREF background = data.background;
  FillPolygon(picture.get(), std::array<POINT, 4>{POINT{0, 0}, POINT{width, 0}, POINT{width, height}, POINT{0, height}}.data(), 4,
              background, background);

  const int bits = ::GetDeviceCaps(target, BITSPIXEL) * ::GetDeviceCaps(target, PLANES);
  switch (DrawingOf(data.mode)) {
    case MeterDrawing::kHalfBar:
    case MeterDrawing::kKindBar:
    case MeterDrawing::kPartialBar:
    case MeterDrawing::kEmptyBar:
      DrawBar(picture.get(), data, ToRect(client), false);
      break;
    case MeterDrawing::kSegmented:
      DrawBar(picture.get(), data, ToRect(client), true);
      break;
    case MeterDrawing::kTank:
      DrawTank(picture.get(), data, width, height, bits > 8);
      break;
    // Shows the bare background, and clears the mark and level line that an earlier mode left in
    // the record.
    case MeterDrawing::kBackground:
      ForgetMark(data, 0);
      break;
  }

  const HPALETTE palette = static_cast<HPALETTE>(meter.palette.get());
  // TRUE selects it as a background palette, so the control does not take palette entries from the
  // foreground window. The previous palette goes back once the copy is done.
  const HPALETTE previous = palette ? ::SelectPalette(target, palette, TRUE) : nullptr;
  if (palette) ::RealizePalette(target);
  if (data.solid_background != 0) {
    ::BitBlt(target, 0, 0, width, height, picture.get(), 0, 0, SRCCOPY);
  } else {
    TransparentCopy(target, picture.get(), width, height, kTransparencyKey);
  }
  if (previous) ::SelectPalette(target, previous, TRUE);
}

// A solid meter repaints itself; a transparent one has its parent repaint
// the area behind it first.
void Invalidate(HWND window, const InkMeterData& data) {
  if (data.solid_background != 0) {
    ::InvalidateRect(window, nullptr, TRUE);
  } else {
    // The transparent copy skips key-coloured pixels, which would keep whatever the last paint
    // left there if the parent did not redraw them.
    InvalidateThroughParent(window, nullptr, false);
  }
}

}  // namespace

// The pointer leads into the window's own record: it is valid until WM_DESTROY, and commands and
// paints change what it points to. Null when the window holds no record.
const InkMeterData* MeterRecord(HWND meter) {
  const MeterWindow* w = WindowOf(meter);
  return w ? &w->data : nullptr;
}

namespace {

// Creation and destruction come first, because they make and remove the record; the second switch
// can then count on having one. Messages that arrive before WM_CREATE or after WM_DESTROY go to
// the default procedure.
LRESULT InkMeterMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  MeterWindow* meter = message == WM_CREATE ? nullptr : WindowOf(window);
  switch (message) {
    case WM_CREATE: {
      RECT client{};
      ::GetClientRect(window, &client);
      // Owned here until release() hands it to the window slot, so an exception in between still
      // frees it.
      auto created = std::make_unique<MeterWindow>();
      created->data = NewInkMeter(ToRect(client));
      created->palette = GreyPalette();
      created->data.palette = reinterpret_cast<std::uintptr_t>(created->palette.get());
      ::SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(created.release()));
      return 0;
    }
    case WM_DESTROY: {
      ::SetWindowLongPtrW(window, 0, 0);
      // The slot is cleared before the delete, so messages that still follow, such as
      // WM_NCDESTROY, find null and not a freed record.
      delete meter;
      return 0;
    }
    default:
      break;
  }
  if (meter == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_ENABLE:
      // Disabling also clears the levels, so enabling again shows an empty meter until a command
      // brings a new level.
      EnableMeter(meter->data, wparam != 0);
      Invalidate(window, meter->data);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      const HDC dc = ::BeginPaint(window, &ps);
      // EndPaint is called whether or not a DC was obtained: BeginPaint and EndPaint belong
      // together.
      if (dc) Paint(window, *meter, dc);
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_PRINTCLIENT:
      Paint(window, *meter, reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_LBUTTONDOWN:
      // A click id of -1 means clicks are not reported. Otherwise the parent gets WM_COMMAND with
      // the id in the low word and 0 in the high word, as for a button click: id 1005 arrives as
      // 1005.
      if (meter->data.click_id != -1) {
        const HWND parent = ::GetParent(window);
        if (parent) {
          ::SendMessageW(parent, WM_COMMAND, static_cast<WPARAM>(meter->data.click_id & 0xFFFF),
                         reinterpret_cast<LPARAM>(window));
        }
      }
      return 0;
    case kMeterMessage: {
      // The block is read in place, so the sender's lparam has to be null or point to an
      // InkMeterParam in this process that stays valid during the call.
      const auto* block = reinterpret_cast<const InkMeterParam*>(lparam);
      // The result tells ignored commands apart for tests; the window repaints either way.
      (void)ApplyMeterCommand(meter->data, static_cast<std::int64_t>(wparam), block);
      Invalidate(window, meter->data);
      return ::DefWindowProcW(window, message, wparam, lparam);
    }
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

LRESULT CALLBACK InkMeterWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // Exceptions must not unwind into the system code that calls a window procedure, and with
  // noexcept one that got past the guard would end the process.
  return GuardWindowProcedure(L"InkMeterWindowProc", window, message, wparam, lparam,
                              [&] { return InkMeterMessage(window, message, wparam, lparam); });
}

}  // namespace vrx::controls
