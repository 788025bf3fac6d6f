/*
 * Checks each watermark step on small inputs whose results can be worked out by hand. Pixel tests
 * compare whole buffers, so a change to a neighbouring channel or pixel shows up as well.
 * Placement tests use one page and image size throughout and vary the block, while the header test
 * writes fields at their offsets and reads them back. The record test compares the size fields
 * with the actual length instead of fixing every byte.
 */
#include "render/marks/watermark.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::marks {
namespace {

// Integer division rounds the darkness down, which the expected values depend on: 0 at 50 keeps
// 127 and gives 128, and 200 at 150 gives 255 - 82 = 173.
TEST(Watermark, DensityRule) {
  struct Case {
    std::uint8_t value;
    std::uint32_t density;
    std::uint8_t want;
  } const cases[] = {
      {0, 50, 128}, {200, 50, 228}, {0, 100, 0}, {77, 100, 77}, {255, 0, 255}, {0, 0, 255},
      {0, 150, 0},      // darker than black stays black
      {200, 150, 173},  // densities above 100 keep darkening
      {100, 1000, 0},   {0, 65535, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DensityValue(c.value, c.density), c.want) << int{c.value} << " " << c.density;
}

// The second pixel, with blue 1, is nearly black and must keep its value. The later calls work on
// the already tinted bitmap, so their order matters.
TEST(Watermark, TintTakesPureBlackOnly) {
  Bitmap b;
  b.width = 3;
  b.height = 1;
  b.bgr = {0, 0, 0, 1, 0, 0, 255, 255, 255};
  TintAndDensity(b, true, 0x0000FF /* red */, 100);
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{0, 0, 255, 1, 0, 0, 255, 255, 255}));
  Bitmap untouched = b;
  TintAndDensity(b, false, 0x00FF00, 100);
  EXPECT_EQ(b.bgr, untouched.bgr);
  // Both 0 and 1 become 128 here, since 255 x 50 / 100 and 254 x 50 / 100 each round down to 127.
  TintAndDensity(b, false, 0, 50);
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{128, 128, 255, 128, 128, 128, 255, 255, 255}));
}

TEST(Watermark, GreyOnlyAboveEightBits) {
  Bitmap b;
  b.width = 1;
  b.height = 1;
  b.source_bits = 24;
  // Unequal channels expose a swapped order: the right weights give 72, while exchanging red and
  // blue would give 36.
  b.bgr = {10, 20, 200};  // blue, green, red
  MakeGrey(b);
  const std::uint8_t grey = static_cast<std::uint8_t>((38 * 200 + 76 * 20 + 14 * 10) >> 7);
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{grey, grey, grey}));
  b.source_bits = 8;
  b.bgr = {10, 20, 200};
  MakeGrey(b);
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{10, 20, 200}));
}

TEST(Watermark, SizeAndAnchors) {
  WatermarkBlock block;
  block.size = 50;
  // Page 1000 x 2000, image 100 x 50: fits 10 times wide; half of that.
  struct Case {
    std::int16_t anchor;
    std::int64_t left, top;
  } const cases[] = {
      {0, 250, 875}, {1, 0, 0}, {9, 0, 0}, {-3, 0, 0}, {2, 500, 0}, {3, 0, 1750},
      {4, 500, 1750}, {5, 250, 0}, {6, 0, 875}, {7, 500, 875}, {8, 250, 1750},
  };
  // A 500 x 250 image leaves 500 x 1750 free, so each expected position is none, half or all of
  // that space.
  for (const Case& c : cases) {
    block.anchor = c.anchor;
    const Placement p = PlaceWatermark(1000, 2000, 100, 50, block, false);
    EXPECT_EQ(p.width, 500u);
    EXPECT_EQ(p.height, 250u);
    EXPECT_EQ(p.left, c.left) << c.anchor;
    EXPECT_EQ(p.top, c.top) << c.anchor;
  }
  // Anchor 4 with offsets 0: the lower right corners meet.
  block.anchor = 4;
  // At full size the image is 1000 x 500, so it touches both sides and its top lies at 1500.
  block.size = 100;
  Placement p = PlaceWatermark(1000, 2000, 100, 50, block, false);
  EXPECT_EQ(p.left + static_cast<std::int64_t>(p.width), 1000);
  EXPECT_EQ(p.top + static_cast<std::int64_t>(p.height), 2000);
  // Offsets: percent of the page, or 1/100 percent on print path 3.
  block.anchor = 1;
  block.offset_x = 10;
  block.offset_y = -5;
  p = PlaceWatermark(1000, 2000, 100, 50, block, false);
  EXPECT_EQ(p.left, 100);
  EXPECT_EQ(p.top, -100);
  // The same offsets shrink a hundredfold: 10 x 1000 / 10000 = 1 and -5 x 2000 / 10000 = -1.
  p = PlaceWatermark(1000, 2000, 100, 50, block, true);
  EXPECT_EQ(p.left, 1);
  EXPECT_EQ(p.top, -1);
  // Nothing drawn: size 0 or negative, an empty image or page.
  for (const std::int16_t size : {std::int16_t{0}, std::int16_t{-5}}) {
    block.size = size;
    EXPECT_EQ(PlaceWatermark(1000, 2000, 100, 50, block, false).width, 0u);
  }
  block.size = 100;
  EXPECT_EQ(PlaceWatermark(1000, 2000, 0, 50, block, false).width, 0u);
  EXPECT_EQ(PlaceWatermark(0, 2000, 100, 50, block, false).width, 0u);
  // The width comes out as 1 but the height rounds to 0, and the placement is then dropped as a
  // whole.
  EXPECT_EQ(PlaceWatermark(1, 1, 100, 50, block, false).width, 0u);
}

TEST(Watermark, BlockFromTheHeader) {
  // Starting from zeros leaves the kind at 0, which Drawn() needs further down.
  std::vector<std::uint8_t> header(spool::kHeaderSize, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(header.data() + at, &v, 2); };
  // A second flag bit is set too, so the stamp flag has to be tested as a bit and not by equality.
  put16(kWatermarkFlags, kStampResource | 0x2);
  put16(kWatermarkPath, 105);
  const std::uint32_t color = 0x0000FF;
  std::memcpy(header.data() + kWatermarkColor, &color, 4);
  put16(kWatermarkDensity, 40);
  put16(kWatermarkAnchor, 4);
  put16(kWatermarkSize, 80);
  // The cast keeps the two's complement bits, which must be read back as a signed -3.
  put16(kWatermarkOffsetX, static_cast<std::uint16_t>(-3));
  put16(kWatermarkOffsetY, 7);
  WatermarkBlock b = ReadWatermarkBlock(header);
  EXPECT_EQ(b.stamp, 105);
  EXPECT_TRUE(b.path.empty());
  EXPECT_EQ(b.color, color);
  EXPECT_EQ(b.density, 40);
  EXPECT_EQ(b.anchor, 4);
  EXPECT_EQ(b.size, 80);
  EXPECT_EQ(b.offset_x, -3);
  EXPECT_EQ(b.offset_y, 7);
  EXPECT_TRUE(b.Drawn());
  put16(kWatermarkKind, 1);  // not an image watermark
  EXPECT_FALSE(ReadWatermarkBlock(header).Drawn());
  // A path filling all 260 units has no terminator: it ends there.
  put16(kWatermarkFlags, 0);
  for (std::size_t i = 0; i < kWatermarkPathUnits; ++i) put16(kWatermarkPath + 2 * i, 'a');
  EXPECT_EQ(ReadWatermarkBlock(header).path.size(), kWatermarkPathUnits);
  // 600 bytes end inside the path field, short of the block's end, so the size of 80 written
  // earlier must not count.
  EXPECT_FALSE(ReadWatermarkBlock(std::span<const std::uint8_t>(header).first(600)).Drawn());
}

TEST(Watermark, ImageRecordHoldsTogether) {
  Bitmap b;
  // A width of 5 needs padding in both planes: 15 pixel bytes become 16, and 5 mask bytes become
  // 8.
  b.width = 5;
  b.height = 2;
  b.bgr.assign(30, 7);
  const std::vector<std::uint8_t> r = ImageRecord(b, 10, 20, 60, 40, kWatermarkBlend);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], spool::kMaskedImage);
  EXPECT_EQ(r.size() % 4, 0u);
  // Both bytes of the blend code are equal, so comparing the first one is enough.
  EXPECT_EQ(r[spool::kMaskedImageBlend], spool::kBlendAnd);
  std::uint32_t data = 0, mask = 0;
  std::memcpy(&data, r.data() + spool::kImageDataSize, 4);
  std::memcpy(&mask, r.data() + spool::kMaskedImageMaskSize, 4);
  EXPECT_EQ(mask, 8u * 2);
  EXPECT_EQ(spool::kMaskedImageHeadSize + data, r.size());
  EXPECT_TRUE(ImageRecord(Bitmap{}, 0, 0, 1, 1, kWatermarkBlend).empty());
}

}  // namespace
}  // namespace vrx::render::marks
