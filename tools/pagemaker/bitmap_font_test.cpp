/*
 * Tests the built-in font over the whole printable range and at its edges. The first tests check
 * the source drawings as Rows returns them: each is distinct, and only certain characters reach
 * below the baseline. The last one takes those same rows as the reference for ScaledGlyph and
 * compares the enlarged bitmap with them bit by bit.
 */
#include "tools/pagemaker/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>

namespace vrx::pagemaker::font {
namespace {

TEST(BitmapFont, EveryPrintableCharacterIsWellFormed) {
  std::set<std::array<std::uint8_t, kRows>> drawings;
  for (char c = kFirst; c <= kLast; ++c) {
    std::array<std::uint8_t, kRows> rows{};
    ASSERT_TRUE(Rows(c, rows)) << "character " << c;
    // Nothing but the space is blank, and no two characters look alike.
    bool blank = true;
    for (auto r : rows) blank = blank && r == 0;
    EXPECT_EQ(blank, c == ' ') << c;
    EXPECT_TRUE(drawings.insert(rows).second) << c << " looks like another character";
    if (c == kLast) break;
  }
}

TEST(BitmapFont, DescendersOnlyWhereExpected) {
  for (char c = kFirst; c <= kLast; ++c) {
    std::array<std::uint8_t, kRows> rows{};
    ASSERT_TRUE(Rows(c, rows));
    // The baseline lies under row 6, so rows 7 and 8 are the two descender rows.
    const bool below = rows[kAscent] != 0 || rows[kAscent + 1] != 0;
    EXPECT_EQ(below, std::string_view("gjpqy,_|").find(c) != std::string_view::npos) << c;
    if (c == kLast) break;
  }
}

TEST(BitmapFont, OutsideTheTable) {
  std::array<std::uint8_t, kRows> rows{};
  // 0x1F and 0x7F are the direct neighbours of the range 32 to 126, so they catch a bound that is
  // off by one.
  for (char c : {'\0', '\t', '\x1F', '\x7F'}) EXPECT_FALSE(Rows(c, rows)) << int{c};
  GlyphBitmap g;
  EXPECT_FALSE(ScaledGlyph('A', 0, 65, g));
  EXPECT_FALSE(ScaledGlyph('A', kMaxScale + 1, 65, g));
  EXPECT_FALSE(ScaledGlyph('\x80', 1, 65, g));
}

TEST(BitmapFont, ScalingRepeatsEachBit) {
  std::array<std::uint8_t, kRows> rows{};
  ASSERT_TRUE(Rows('A', rows));
  for (int scale : {1, 2, 3, 7, 12}) {
    GlyphBitmap g;
    ASSERT_TRUE(ScaledGlyph('A', scale, 0x141, g));
    EXPECT_EQ(g.number, 0x141u);
    EXPECT_EQ(g.width, kWidth * scale);
    EXPECT_EQ(g.height, kRows * scale);
    EXPECT_EQ(g.ascent, kAscent * scale);
    EXPECT_EQ(g.advance, kAdvance * scale);
    const int row_bytes = (g.width + 7) / 8;
    ASSERT_EQ(g.rows.size(), static_cast<std::size_t>(row_bytes * g.height));
    for (int y = 0; y < g.height; ++y) {
      // Runs to the end of the last byte, past the glyph width, so the padding bits are checked to
      // be zero. At scale 3 the width is 15, a row takes 2 bytes, and x = 15 is padding.
      for (int x = 0; x < row_bytes * 8; ++x) {
        const bool bit = g.rows[static_cast<std::size_t>(y * row_bytes + x / 8)] & (0x80 >> (x % 8));
        // Dividing by the scale leads back to the source pixel. At scale 3, x = 7 belongs to
        // column 2, which is bit 4 - 2 = 2 of the source row, while the scaled row holds it in the
        // lowest bit of byte 0.
        const bool want = x < g.width && (rows[static_cast<std::size_t>(y / scale)] & (1 << (kWidth - 1 - x / scale)));
        ASSERT_EQ(bit, want) << "scale " << scale << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vrx::pagemaker::font
