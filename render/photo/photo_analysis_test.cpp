#include "render/photo/photo_analysis.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vrx::render::photo {
namespace {

TEST(PhotoAnalysis, HueSaturationValue) {
  struct Case {
    int r, g, b;
    int hue, saturation, value;
  };
  const Case cases[] = {
      {255, 0, 0, 0, 255, 255},   {0, 255, 0, 120, 255, 255}, {0, 0, 255, 240, 255, 255},
      {255, 0, 128, 330, 255, 255},
      // Shared maxima: G wins over R, B over G.
      {255, 255, 0, 60, 255, 255}, {0, 255, 255, 180, 255, 255}, {255, 0, 255, 300, 255, 255},
      {200, 100, 100, 0, 127, 200}, {80, 80, 80, -1, 0, 80}, {0, 0, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    const Hsv hsv = ToHsv(c.r, c.g, c.b);
    EXPECT_EQ(hsv.hue, c.hue) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.saturation, c.saturation) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.value, c.value) << c.r << "," << c.g << "," << c.b;
  }
  EXPECT_EQ(Luma(255, 255, 255), 255);
  EXPECT_EQ(Luma(200, 30, 30), 80);
}

TEST(PhotoAnalysis, GroupingTouchingImages) {
  const std::vector<PageImage> images = {
      {0, {0, 0, 100, 100}, 50, 50, 1},
      {1, {300, 300, 400, 400}, 50, 50, 1},
      {2, {100, 0, 200, 100}, 50, 50, kFormatMasked},  // shares an edge with the first
      {3, {200, 100, 300, 300}, 100, 100, 1},           // corner to corner with the third and the second
      {4, {1000, 1000, 1100, 1100}, 10, 10, 1},
  };
  const std::vector<Unit> units = GroupImages(images, false);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].members, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(units[0].rect, (spool::Bounds{0, 0, 400, 400}));
  EXPECT_EQ(units[0].flags, kUnitFormat6);
  // Largest member 200 page pixels high from 100 source rows: 200 rows for 400.
  EXPECT_EQ(units[0].source_height, 200);
  EXPECT_EQ(units[1].members, (std::vector<std::size_t>{4}));
  EXPECT_EQ(units[1].flags, 0u);
  EXPECT_EQ(units[1].source_height, 10);

  const std::vector<Unit> separate = GroupImages(images, true);
  ASSERT_EQ(separate.size(), 5u);
  for (std::size_t i = 0; i < separate.size(); ++i) EXPECT_EQ(separate[i].members, (std::vector<std::size_t>{i}));
}

TEST(PhotoAnalysis, MoreUnitsThanTheFirstTableHolds) {
  std::vector<PageImage> images;
  for (std::int32_t i = 0; i < 1100; ++i) images.push_back({std::size_t(i), {i * 10, 0, i * 10 + 5, 5}, 1, 1, 1});
  EXPECT_EQ(GroupImages(images, false).size(), 1100u);
}

TEST(PhotoAnalysis, KnownColoursGiveTheirHistogramsAndClasses) {
  // 64 x 64: the left half red (200, 30, 30), the right half blue (30, 30, 200).
  std::vector<std::uint8_t> rgb(64 * 64 * 3);
  for (std::size_t y = 0; y < 64; ++y) {
    for (std::size_t x = 0; x < 64; ++x) {
      std::uint8_t* p = rgb.data() + (y * 64 + x) * 3;
      if (x < 32) {
        p[0] = 200, p[1] = 30, p[2] = 30;
      } else {
        p[0] = 30, p[1] = 30, p[2] = 200;
      }
    }
  }
  const ImageView view{rgb.data(), 64, 64, 64 * 3, LayoutForCode(2)};
  Measurement m;
  m.step_rows = m.step_columns = SamplingStep(64 * 64);
  ASSERT_EQ(m.step_rows, 1);
  MeasureImage(view, {0, 0, 640, 640}, {0, 0, 640, 640}, m);
  EXPECT_EQ(m.samples, 4096u);
  EXPECT_EQ(m.y[80], 2048u);   // red
  EXPECT_EQ(m.y[48], 2048u);   // blue
  EXPECT_EQ(m.hue[0], 2048u);
  EXPECT_EQ(m.hue[240], 2048u);
  EXPECT_EQ(m.s[216], 4096u);
  EXPECT_EQ(m.edge[15], 64u);  // the first sample of each row
  EXPECT_EQ(m.edge[32], 64u);  // red to blue
  EXPECT_EQ(std::accumulate(m.edge.begin(), m.edge.end(), 0u), 128u);
  EXPECT_EQ(m.highlights, 0u);
  EXPECT_EQ(m.class_counts, (std::array<std::uint32_t, 4>{0, 2048, 0, 2048}));  // B blue, D red
  EXPECT_EQ(m.neutral_count, 0u);
  EXPECT_EQ(m.vivid64, 4096u);
  EXPECT_EQ(m.vivid192, 4096u);
  EXPECT_EQ(m.colour_counts, (std::array<std::uint32_t, 8>{0, 0, 0, 0, 0, 4096, 0, 0}));
  // Regions: the centre is the middle half both ways; upper and lower halves.
  EXPECT_EQ(std::accumulate(m.region[0][0].begin(), m.region[0][0].end(), 0u), 1024u);
  EXPECT_EQ(std::accumulate(m.region[1][0].begin(), m.region[1][0].end(), 0u), 3072u);
  EXPECT_EQ(std::accumulate(m.region[2][0].begin(), m.region[2][0].end(), 0u), 2048u);
  EXPECT_EQ(m.map[0].hue, 0);
  EXPECT_EQ(m.map[kMapSide - 1].hue, 240);

  // Greys: white highlights and neutral samples.
  std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  std::fill(grey.begin(), grey.begin() + 8 * 16 * 3, 255);
  Measurement g;
  MeasureImage({grey.data(), 16, 16, 16 * 3, LayoutForCode(2)}, {0, 0, 16, 16}, {0, 0, 16, 16}, g);
  EXPECT_EQ(g.highlights, 128u);
  EXPECT_EQ(g.neutral_count, 128u);  // Y = 255 is left out
  EXPECT_EQ(g.neutral_mean[128], 128u);
  // Ranges end before their end value: value 255 is in neither class 4 nor 6.
  EXPECT_EQ(g.colour_counts[4], 128u);
  EXPECT_EQ(g.colour_counts[6], 0u);
}

}  // namespace
}  // namespace vrx::render::photo
