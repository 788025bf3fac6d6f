// A small raster to draw the stand-in pictures into: RGBA pixels, a few
// shapes without smoothing (so an indexed bitmap keeps only the colours
// drawn), and a built-in 5 x 7 font scaled up so that each picture shows its
// resource id legibly on a screenshot.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vrx::resgen {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;  // a: 0 transparent, 255 opaque
  friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour kBlack{0, 0, 0, 255};
inline constexpr Colour kWhite{255, 255, 255, 255};
inline constexpr Colour kClear{0, 0, 0, 0};

// A colour for |seed| from a fixed wheel, light enough for dark text;
// different seeds give visibly different colours.
[[nodiscard]] Colour SeedColour(std::uint32_t seed);
// The same hue, darker (for frames and accents).
[[nodiscard]] Colour Darker(Colour c);

class Canvas {
 public:
  Canvas(int width, int height, Colour fill = kWhite);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  // Pixel (x, y), y = 0 at the top; outside the canvas: transparent black.
  [[nodiscard]] Colour At(int x, int y) const;
  void Set(int x, int y, Colour c);  // ignored outside the canvas

  void FillRect(int x, int y, int w, int h, Colour c);
  void FrameRect(int x, int y, int w, int h, int thickness, Colour c);
  void FillEllipse(int x, int y, int w, int h, Colour c);
  // Triangle pointing up inside the box.
  void FillTriangle(int x, int y, int w, int h, Colour c);
  void Line(int x0, int y0, int x1, int y1, int thickness, Colour c);

 private:
  int width_;
  int height_;
  std::vector<Colour> pixels_;
};

// The built-in font: digits, upper-case letters, space and "!-<>#x".
// Characters without a glyph draw as a filled box.
inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
[[nodiscard]] bool HasGlyph(char ch);
// Width in pixels of |text| at |scale| (one blank column between glyphs).
[[nodiscard]] int TextWidth(std::string_view text, int scale);
void DrawText(Canvas& canvas, std::string_view text, int x, int y, int scale, Colour c);
// Draws |text| centred in the box at the largest scale that fits (at least
// 1); answers the scale used.
int DrawTextCentred(Canvas& canvas, std::string_view text, int x, int y, int w, int h, Colour c);

}  // namespace vrx::resgen
