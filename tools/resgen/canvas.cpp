/*
 * Draws simple shapes and a built-in bitmap font into an in-memory pixel grid, and derives pastel
 * colours from numeric ids. The shapes and the text end in Set, which drops pixels outside the
 * grid, so drawing may run over the edges. Pixels are overwritten without blending, which means
 * the last call wins. Text is looked up in a fixed glyph table and painted as scaled squares
 * through FillRect.
 */
#include "tools/resgen/canvas.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vrx::resgen {
namespace {

// One character and its rows from top to bottom; each row string must have kGlyphWidth characters,
// since DrawText indexes it that far.
struct Glyph {
  char ch;
  std::array<const char*, kGlyphHeight> rows;
};

// 5 x 7 glyphs, '#' = ink.
constexpr Glyph kGlyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'x', {"     ", "     ", "#   #", " # # ", "  #  ", " # # ", "#   #"}},
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'<', {"   # ", "  #  ", " #   ", "#    ", " #   ", "  #  ", "   # "}},
    {'>', {" #   ", "  #  ", "   # ", "    #", "   # ", "  #  ", " #   "}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
};

// Linear search with exact case: of the lower-case letters the table has x alone. The pointer
// refers to the constant table and stays valid, and null means the character is not there.
const Glyph* FindGlyph(char ch) {
  for (const Glyph& g : kGlyphs) {
    if (g.ch == ch) return &g;
  }
  return nullptr;
}

// Twelve hues, each a pastel and a darker twin; the seed picks a hue and
// steps through three lightness levels.
constexpr std::array<Colour, 12> kWheel = {{
    {255, 170, 170, 255}, {255, 205, 150, 255}, {250, 240, 140, 255}, {200, 245, 140, 255},
    {150, 235, 160, 255}, {140, 235, 215, 255}, {150, 215, 255, 255}, {165, 180, 255, 255},
    {200, 170, 255, 255}, {240, 165, 240, 255}, {255, 165, 205, 255}, {215, 215, 215, 255},
}};

}  // namespace

Colour SeedColour(std::uint32_t seed) {
  // Since 7 and 12 share no factor, twelve ids in a row land on twelve different hues: 0, 1 and 2
  // pick entries 0, 7 and 2.
  const Colour base = kWheel[(seed * 7u) % kWheel.size()];
  // Lighter or a little deeper by the seed's next digit, so neighbouring ids
  // of one hue still differ.
  const int shift = static_cast<int>((seed / kWheel.size()) % 3) * 20 - 20;
  // Ids 0 to 11 shift by -20, 12 to 23 by 0 and 24 to 35 by +20; 36 starts again at -20.
  const auto adjust = [shift](std::uint8_t v) {
    // Clamping happens in int, before the narrowing: 255 + 20 would otherwise wrap to 19.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v) + shift, 60, 255));
  };
  return {adjust(base.r), adjust(base.g), adjust(base.b), 255};
}

// Halves the colour channels, rounding down, and keeps the alpha.
Colour Darker(Colour c) {
  return {static_cast<std::uint8_t>(c.r / 2), static_cast<std::uint8_t>(c.g / 2), static_cast<std::uint8_t>(c.b / 2),
          c.a};
}

// Negative sizes become zero and give an empty grid. The pixel count uses the clamped members, so
// these must be declared before pixels_, and it is multiplied as size_t to avoid int overflow.
Canvas::Canvas(int width, int height, Colour fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

// Reading outside the grid is allowed and gives kClear.
Colour Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kClear;
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Canvas::Set(int x, int y, Colour c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = c;
}

void Canvas::FillRect(int x, int y, int w, int h, Colour c) {
  // The rectangle is cut to the grid before looping, so a large one costs no more than its visible
  // part. With x = -3 and w = 5, columns 0 and 1 are painted; a zero or negative size paints
  // nothing.
  for (int yy = std::max(y, 0); yy < std::min(y + h, height_); ++yy) {
    for (int xx = std::max(x, 0); xx < std::min(x + w, width_); ++xx) Set(xx, yy, c);
  }
}

// The frame grows inwards from the given rectangle: at x = 0, w = 10 and thickness 2 the right bar
// covers columns 8 and 9. Corners are painted twice, which has no effect because pixels are
// overwritten.
void Canvas::FrameRect(int x, int y, int w, int h, int thickness, Colour c) {
  FillRect(x, y, w, thickness, c);
  FillRect(x, y + h - thickness, w, thickness, c);
  FillRect(x, y, thickness, h, c);
  FillRect(x + w - thickness, y, thickness, h, c);
}

void Canvas::FillEllipse(int x, int y, int w, int h, Colour c) {
  if (w <= 0 || h <= 0) return;
  // Pixel centres inside the ellipse, in doubled coordinates to stay integral.
  const long long rx = w, ry = h;
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      // Distance from the centre in half pixels: for w = 4 the columns give -3, -1, 1 and 3. In a
      // 4x4 ellipse a corner gives 144 + 144 = 288, above the limit of 256 and left out, while its
      // neighbour gives 144 + 16 = 160 and is painted.
      const long long dx = 2LL * xx + 1 - rx, dy = 2LL * yy + 1 - ry;
      if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) Set(x + xx, y + yy, c);
    }
  }
}

// The apex is at the top and the base at the bottom. For w = 5 and h = 3 the rows are 1, 3 and 5
// pixels wide; a height of 1 draws the base alone and avoids dividing by h - 1 = 0.
void Canvas::FillTriangle(int x, int y, int w, int h, Colour c) {
  if (w <= 0 || h <= 0) return;
  for (int yy = 0; yy < h; ++yy) {
    // Row yy spans a width growing linearly from the apex to the base.
    const int span = h == 1 ? w : 1 + (w - 1) * yy / (h - 1);
    const int left = x + (w - span) / 2;
    FillRect(left, y + yy, span, 1, c);
  }
}

// Bresenham's line for all directions, with both ends painted. From (0,0) to (3,1) it visits
// (0,0), (1,0), (2,1) and (3,1).
void Canvas::Line(int x0, int y0, int x1, int y1, int thickness, Colour c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // An odd thickness is centred on the line; an even one reaches one pixel further up and left.
  const int half = thickness / 2;
  for (;;) {
    FillRect(x0 - half, y0 - half, thickness, thickness, c);
    if (x0 == x1 && y0 == y1) break;
    // Taken once before either update, so both tests see the same error and a diagonal step can
    // move x and y together.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

bool HasGlyph(char ch) { return FindGlyph(ch) != nullptr; }

int TextWidth(std::string_view text, int scale) {
  if (text.empty()) return 0;
  // Each character takes its width plus a one-column gap, and the gap after the last is taken off:
  // two characters at scale 2 make 2 * 6 * 2 - 2 = 22. Empty text has no gap to remove, hence the
  // early return.
  return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void DrawText(Canvas& canvas, std::string_view text, int x, int y, int scale, Colour c) {
  for (const char ch : text) {
    const Glyph* glyph = FindGlyph(ch);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        // A character without a glyph is painted as a solid block, so it stays visible in the
        // result. The null test must come first because the rest reads through the pointer.
        if (glyph == nullptr || glyph->rows[static_cast<std::size_t>(row)][col] == '#') {
          canvas.FillRect(x + col * scale, y + row * scale, scale, scale, c);
        }
      }
    }
    x += (kGlyphWidth + 1) * scale;
  }
}

// Uses the largest whole scale at which the text fits both ways, and returns it. Two characters in
// a 40x20 box get scale 2, as scale 3 would be 21 high, and start 9 pixels in and 3 down.
int DrawTextCentred(Canvas& canvas, std::string_view text, int x, int y, int w, int h, Colour c) {
  // Scale 1 is the floor: text too large even for that is still drawn, and reaches past the box.
  int scale = 1;
  while (TextWidth(text, scale + 1) <= w && kGlyphHeight * (scale + 1) <= h) ++scale;
  DrawText(canvas, text, x + (w - TextWidth(text, scale)) / 2, y + (h - kGlyphHeight * scale) / 2, scale, c);
  return scale;
}

}  // namespace vrx::resgen
