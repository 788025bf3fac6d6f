// The page maker's built-in bitmap font: printable ASCII on a 5 x 9 grid in
// a 6 x 10 cell (seven rows above the baseline, two for descenders), scaled
// by whole pixels into glyph definitions. Test pages need readable text
// that looks the same in our raster and in the PostScript twin; a font of
// our own keeps both free of any font file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tools/pagemaker/record_writer.h"

namespace vrx::pagemaker::font {

inline constexpr char kFirst = 32;
inline constexpr char kLast = 126;
inline constexpr int kWidth = 5;    // glyph columns
inline constexpr int kRows = 9;     // glyph rows, descenders included
inline constexpr int kAscent = 7;   // rows above the baseline
inline constexpr int kAdvance = 6;  // cell width
inline constexpr int kLineHeight = 10;
inline constexpr int kMaxScale = 200;

// The drawing of |c| as written in the table; empty outside 32-126.
[[nodiscard]] std::string_view Source(char c);

// Rows of |c|, bit 4 the leftmost column; false outside 32-126 or for a
// malformed table entry.
[[nodiscard]] bool Rows(char c, std::array<std::uint8_t, kRows>& rows);

struct Metrics {
  int width, height, bearing, ascent, advance;
};
[[nodiscard]] Metrics ScaledMetrics(int scale);

// |c| enlarged |scale| times (1 to kMaxScale) as glyph |number|.
[[nodiscard]] bool ScaledGlyph(char c, int scale, std::uint32_t number, GlyphBitmap& glyph);

}  // namespace vrx::pagemaker::font
