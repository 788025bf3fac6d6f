/*
 * Exercises the stage chain on small synthetic images and compares its rows with values worked out
 * independently: hand-traced numbers, a floating-point interpolation, or a second run with other
 * windows or threads. Seeded noise images feed a chain, a helper writes a rectangle into an R, G,
 * B buffer, and the assertions read that buffer by pixel index. The edge classifier and its block
 * filler are also called directly, with marks spelled as small text patterns. The image views only
 * point into the test images, so an image has to outlive the chains built on it.
 */
#include "render/photo/image_stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "render/photo/edge_classes.h"

namespace vrx::render::photo {
namespace {

// An image of R, G, B rows (layout code 2) with its pixels.
struct TestImage {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  [[nodiscard]] ImageView view() const { return {rgb.data(), width, height, std::size_t(width) * 3, LayoutForCode(2)}; }
  // Coordinates outside the image are clamped to it, so interpolation taps beyond the border read
  // the repeated edge pixel, as the stages do with theirs.
  [[nodiscard]] int at(std::int32_t x, std::int32_t y, int c) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
  }
};

// A linear congruential generator whose unsigned overflow wraps by definition, so a seed gives the
// same pixels on any platform. The sample is the top byte because the low bits of such a generator
// repeat after short periods.
TestImage Noise(std::int32_t width, std::int32_t height, std::uint32_t seed) {
  TestImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
  for (std::uint8_t& v : image.rgb) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

// The whole output of a chain as R, G, B rows.
std::vector<std::uint8_t> Produce(OutputStage& chain, const Rect& rect, std::int32_t first_row, std::int32_t rows,
                                  std::int32_t width, std::vector<std::uint8_t> into = {}) {
  // An empty buffer is replaced by a zeroed one; a buffer passed in must already hold width x rows
  // x 3 bytes and is drawn over, not cleared.
  if (into.empty()) into.assign(std::size_t(width) * std::size_t(rows) * 3, 0);
  Destination dest;
  // Only the column offset is added here. Rows are placed through first_row, so a rectangle
  // starting lower in the unit still lands on its own lines.
  dest.pixels = into.data() + std::size_t(rect.x0) * 3;
  dest.width = rect.x1 - rect.x0;
  dest.rows = rows;
  dest.first_row = first_row;
  dest.stride = std::size_t(width) * 3;
  dest.layout = LayoutForCode(2);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns the buffer.
  EXPECT_TRUE(chain.Write(rect, dest));
  return into;
}

std::vector<std::uint8_t> Whole(const TestImage& image, int factor, int family) {
  auto chain = BuildChain(image.view(), factor, family);
  return Produce(*chain, {0, 0, chain->width(), chain->height()}, 0, chain->height(), chain->width());
}

TEST(ImageStages, WeightsAreCubicConvolution) {
  // The same family number stands for different parameters in the two converters: family 2 is a =
  // -1.5 here but a = -1 for factor 3. For a = -1.5, k(1/2) = 0.6875 gives 704 and k(3/2) =
  // -0.1875 gives -192; two of each sum to 1024, so flat areas keep their value.
  const std::pair<int, double> factor2[] = {{2, -1.5}, {3, -2}, {4, -3}};
  for (const auto& [family, a] : factor2) {
    const Factor2Weights w = WeightsFactor2(family);
    EXPECT_EQ(w.near, std::lround(1024 * CubicKernel(0.5, a))) << family;
    EXPECT_EQ(w.far, std::lround(1024 * CubicKernel(1.5, a))) << family;
  }
  // Family 0 of factor 2 is plain averaging: the two near pixels take half each and the far ones
  // nothing.
  EXPECT_EQ(WeightsFactor2(0).near, 512);
  EXPECT_EQ(WeightsFactor2(0).far, 0);
  const std::pair<int, double> factor3[] = {{0, -1}, {2, -1}, {3, -1.5}, {4, -2}};
  for (const auto& [family, a] : factor3) {
    const Factor3Weights w = WeightsFactor3(family);
    const double offsets[4] = {-1, 0, 1, 2};
    for (int k = 0; k < 4; ++k) {
      // The argument is the signed distance from the tap to the sample point: 4/3, 1/3, -2/3 and
      // -5/3 for the offset 1/3. The kernel therefore has to accept negative x.
      EXPECT_EQ(w.third[std::size_t(k)], std::lround(1024 * CubicKernel(1.0 / 3 - offsets[k], a))) << family;
      EXPECT_EQ(w.two_thirds[std::size_t(k)], std::lround(1024 * CubicKernel(2.0 / 3 - offsets[k], a))) << family;
    }
  }
  // -192 x 255 is -48960, which does not fit 16 bits, so the table entries need their 32-bit
  // signed type.
  const auto table = WeightTable(-192);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], -192 * 255);
}

TEST(ImageStages, EnlargedSizes) {
  struct Case {
    std::int32_t w, h;
    int factor;
    std::int32_t ow, oh;
  };
  // Factor 2 only adds points between pixels, so 3 x 2 becomes 5 x 3 and a single pixel stays
  // single. Factor 3 gives a block per pixel, and the 1 x 1 case makes its taps rely entirely on
  // edge repetition.
  for (const Case& c : {Case{3, 2, 2, 5, 3}, Case{1, 1, 2, 1, 1}, Case{3, 2, 3, 9, 6}, Case{1, 1, 3, 3, 3}}) {
    const TestImage image = Noise(c.w, c.h, 7);
    auto chain = BuildChain(image.view(), c.factor, 3);
    EXPECT_EQ(chain->width(), c.ow);
    EXPECT_EQ(chain->height(), c.oh);
    const std::vector<std::uint8_t> out = Whole(image, c.factor, 3);
    // Source pixels stay where the enlarged grid meets them.
    if (c.factor == 2) {
      EXPECT_EQ(out[0], image.rgb[0]);
    }
  }
}

TEST(ImageStages, LinearHalfwayPoint) {
  // The middle pixel is (512 x 10 + 512 x 21) / 1024 = 15.5, which must round up to 16; truncation
  // would give 15. Byte 6 starts the third output pixel, which coincides with the second source
  // pixel.
  TestImage image{2, 1, {10, 10, 10, 21, 21, 21}};
  const std::vector<std::uint8_t> out = Whole(image, 2, 0);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[3], 16);
  EXPECT_EQ(out[6], 21);
}

TEST(ImageStages, UniformNeighbourhoodHasNoClassAndAUniformBlock) {
  std::array<int, 25> means{};
  means.fill(77);
  EXPECT_EQ(EdgeClass(MarksOf(means)), kNoEdgeClass);
  TestImage image{5, 5, std::vector<std::uint8_t>(75, 0)};
  // The three channels differ so that swapped or mixed channels show up, and the comparison below
  // is exact, leaving no room for rounding drift in flat areas.
  for (std::size_t i = 0; i < 75; i += 3) image.rgb[i] = 90, image.rgb[i + 1] = 140, image.rgb[i + 2] = 30;
  const std::vector<std::uint8_t> out = Whole(image, 3, 3);
  for (std::size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], 90);
    ASSERT_EQ(out[i + 1], 140);
    ASSERT_EQ(out[i + 2], 30);
  }
}

// Reads the inner 3 x 3 samples as three text rows; a slash is skipped without advancing k, so k /
// 3 - 1 and k % 3 - 1 are the row and column offsets from the centre. In "001/010/101" the first 1
// has k = 2 and sets row -1, column 1. Bits in |outer| are kept, never cleared.
std::uint32_t MarksFromInner(const char* rows, std::uint32_t outer = 0) {
  std::uint32_t marks = outer;
  int k = 0;
  for (const char* p = rows; *p != 0; ++p) {
    if (*p == '/') continue;
    if (*p == '1') marks |= MarkBit(k / 3 - 1, k % 3 - 1);
    ++k;
  }
  return marks;
}

TEST(ImageStages, EdgeClassesFromNeighbourhoods) {
  struct Case {
    const char* inner;
    std::uint32_t outer;
    int edge_class;
  };
  // The mask has 25 bits, one per sample of the 5 x 5 neighbourhood; removing the inner nine
  // leaves the 16 samples of the outer ring.
  const std::uint32_t all_outer = 0x1FFFFFFu & ~MarksFromInner("111/111/111");
  // Straight lines through the centre are decided by the outer ring: "000/111/000" is 31 when the
  // line bends up on the left and down on the right, 30 for the opposite bend, and "010/010/010"
  // without outer marks has no class. The extra corner marks in the cases for 30 and 29 must not
  // change the result.
  const Case cases[] = {
      {"001/010/101", 0, 0},   {"001/011/111", 0, 0},   {"111/110/100", 0, 1},   {"100/110/111", 0, 2},
      {"111/011/001", 0, 3},   {"000/011/111", 0, 4},   {"111/110/001", 0, 5},   {"111/011/100", 0, 6},
      {"001/110/111", 0, 7},   {"101/011/011", 0, 8},   {"110/110/101", 0, 9},   {"101/110/110", 0, 10},
      {"011/011/101", 0, 11},  {"111/100/011", 0, 12},  {"110/001/111", 0, 13},  {"011/100/111", 0, 14},
      {"111/001/110", 0, 15},  {"110/101/101", 0, 16},  {"101/101/011", 0, 17},  {"011/101/101", 0, 18},
      {"101/101/110", 0, 19},  {"001/001/111", 0, 20},  {"100/100/111", 0, 21},  {"111/001/001", 0, 22},
      {"111/100/100", 0, 23},  {"111/011/101", 0, 24},  {"101/110/111", 0, 25},  {"101/011/111", 0, 26},
      {"111/110/101", 0, 27},
      // The conditional patterns fall through to the map tests when their
      // outer samples are at least T.
      {"001/001/111", all_outer, kNoEdgeClass},
      {"000/111/000", MarkBit(-1, -2) | MarkBit(1, 2), 31},
      {"000/111/000", MarkBit(-1, 2) | MarkBit(1, -2) | MarkBit(2, 2), 30},
      {"010/010/010", MarkBit(-2, 1) | MarkBit(2, -1) | MarkBit(-2, -2), 29},
      {"010/010/010", MarkBit(-2, -1) | MarkBit(2, 1), 28},
      {"010/010/010", 0, kNoEdgeClass},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EdgeClass(MarksFromInner(c.inner, c.outer)), c.edge_class) << c.inner << " " << c.outer;
  }
}

TEST(ImageStages, ClassBlocks) {
  // NW N NE W C E SW S SE = 10 20 ... 90.
  const std::array<int, 9> inner{10, 20, 30, 40, 50, 60, 70, 80, 90};
  struct Case {
    int edge_class;
    std::array<std::uint8_t, 9> block;
  };
  const Case cases[] = {
      // a = (10 + 20 + 40) / 3 = 23, b = (50 + 30 + 70) / 3 = 50: aab/abb/bbb
      {0, {23, 23, 50, 23, 50, 50, 50, 50, 50}},
      // a = (20 + 30 + 50 + 60) >> 2 = 40, b = (10 + 40 + 70 + 80 + 90) / 5 = 58: baa/baa/bbb
      {21, {58, 40, 40, 58, 40, 40, 58, 58, 58}},
      // a = (50 + 70) >> 1 = 60, b = (40 + 80) >> 1 = 60
      {24, {60, 60, 60, 60, 60, 60, 60, 60, 60}},
      // a = (40 + 50 + 60) / 3 = 50, b = (70 + 80 + 90) / 3 = 80: aaa/aaa/bba
      {31, {50, 50, 50, 50, 50, 50, 80, 80, 50}},
      {kNoEdgeClass, {50, 50, 50, 50, 50, 50, 50, 50, 50}},
  };
  for (const Case& c : cases) {
    // Zeroed for each case, so a cell that is not written shows up as 0, a value no expected block
    // contains.
    std::array<std::uint8_t, 9> block{};
    ClassBlock(c.edge_class, inner, block);
    EXPECT_EQ(block, c.block) << c.edge_class;
  }
}

// Cubic convolution in floating point, edges repeated.
int Reference(const TestImage& image, double u, double v, int c, double a, bool linear) {
  // The linear tent is zero from distance 1 on, so the same 4 x 4 taps serve both kernels; the
  // cubic one reaches to distance 2 and needs them all.
  const auto k = [&](double x) { return linear ? std::max(0.0, 1 - std::fabs(x)) : CubicKernel(x, a); };
  const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
  double sum = 0;
  for (int j = y0 - 1; j <= y0 + 2; ++j) {
    for (int i = x0 - 1; i <= x0 + 2; ++i) sum += k(u - i) * k(v - j) * image.at(i, j, c);
  }
  // Cubic weights can be negative, so the sum may overshoot 0..255 and is clamped after rounding.
  // The long bounds match the type lround returns.
  return static_cast<int>(std::clamp(std::lround(sum), 0L, 255L));
}

TEST(ImageStages, EstimatesAgreeWithFloatingPointCubicConvolution) {
  const TestImage image = Noise(13, 11, 99);
  struct Case {
    int factor, family;
    double a;
    bool linear;
  };
  // The a values must follow the family tables of the weights test. The linear case ignores its a.
  const Case cases[] = {{2, 0, 0, true}, {2, 2, -1.5, false}, {2, 3, -2, false}, {2, 4, -3, false},
                        {3, 2, -1, false}, {3, 3, -1.5, false}, {3, 4, -2, false}};
  for (const Case& c : cases) {
    std::unique_ptr<Stage> stage = std::make_unique<SourceStage>(image.view());
    if (c.factor == 2) {
      stage = std::make_unique<Enlarger2>(std::move(stage), c.family);
    } else {
      // The last argument turns the edge estimate off, since blocks chosen by edge class would not
      // follow the cubic reference. BuildChain has no such parameter, so the chain is assembled by
      // hand.
      stage = std::make_unique<Enlarger3>(std::move(stage), c.family, true);
    }
    OutputStage chain(std::move(stage));
    const std::int32_t w = chain.width(), h = chain.height();
    const std::vector<std::uint8_t> out = Produce(chain, {0, 0, w, h}, 0, h, w);
    int worst = 0;
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          // Output positions divide back to source coordinates with pixel 0 at 0. At factor 3 the
          // last column, 38, maps to 12.67, past the last source pixel 12, so its right-hand taps
          // use the repeated edge.
          const int expected = Reference(image, double(x) / c.factor, double(y) / c.factor, ch, c.a, c.linear);
          const std::size_t at = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(ch);
          worst = std::max(worst, std::abs(expected - out[at]));
        }
      }
    }
    // One step of difference is allowed because the stages use weights rounded to 1/1024.
    EXPECT_LE(worst, 1) << "factor " << c.factor << " family " << c.family;
  }
}

TEST(ImageStages, WindowsGiveTheWholeImage) {
  const TestImage image = Noise(17, 14, 5);
  for (const int factor : {1, 2, 3}) {
    const std::vector<std::uint8_t> whole = Whole(image, factor, 3);
    auto chain = BuildChain(image.view(), factor, 3);
    const std::int32_t w = chain->width(), h = chain->height();
    // Row windows of uneven heights, each split into uneven column windows,
    // written by one chain in turn.
    std::vector<std::uint8_t> pieced(whole.size(), 0);
    // The step must equal the height used for y1, both computed from the old y, or the bands would
    // overlap or leave gaps. They start at 0, 5, 12, 17 and so on.
    for (std::int32_t y = 0; y < h; y += 5 + y % 3) {
      const std::int32_t y1 = std::min(h, y + 5 + y % 3);
      // Later column windows return to rows the chain has already delivered, so setting a
      // rectangle has to restart the stages rather than continue downwards.
      for (std::int32_t x = 0; x < w; x += 7) {
        const std::int32_t x1 = std::min(w, x + 7);
        Destination dest;
        // The pointer addresses the window's own top-left pixel, which goes with first_row = y.
        dest.pixels = pieced.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
        dest.width = x1 - x;
        dest.rows = y1 - y;
        dest.first_row = y;
        dest.stride = std::size_t(w) * 3;
        dest.layout = LayoutForCode(2);
        ASSERT_TRUE(chain->Write({x, y, x1, y1}, dest));
      }
    }
    EXPECT_EQ(pieced, whole) << "factor " << factor;
  }
}

TEST(ImageStages, OutputOrderAndDirection) {
  const TestImage image = Noise(4, 3, 11);
  struct Case {
    int code;
    bool bottom_up;
  };
  for (const Case c : {Case{1, false}, Case{2, true}, Case{4, false}, Case{8, true}}) {
    // Factor 1 puts no converter in the chain, so output samples can be compared directly with the
    // source pixels.
    auto chain = BuildChain(image.view(), 1, 0);
    const PixelLayout layout = LayoutForCode(c.code);
    std::vector<std::uint8_t> out(std::size_t(4) * 3 * layout.bytes, 0);
    Destination dest{out.data(), 4, 3, 0, std::size_t(4) * layout.bytes, layout, c.bottom_up};
    ASSERT_TRUE(chain->Write({0, 0, 4, 3}, dest));
    for (std::int32_t y = 0; y < 3; ++y) {
      // With bottom_up the pointer still addresses the start of the buffer, and unit row 0 lands
      // on the last line, 2.
      const std::int32_t line = c.bottom_up ? 2 - y : y;
      for (std::int32_t x = 0; x < 4; ++x) {
        const std::uint8_t* p = out.data() + std::size_t(line) * dest.stride + std::size_t(x) * layout.bytes;
        EXPECT_EQ(p[layout.red], image.at(x, y, 0)) << c.code;
        EXPECT_EQ(p[layout.green], image.at(x, y, 1)) << c.code;
        EXPECT_EQ(p[layout.blue], image.at(x, y, 2)) << c.code;
      }
    }
  }
  // Four-byte destinations take the outer channels swapped: code 4 puts red
  // at 3 and blue at 1.
  EXPECT_EQ(LayoutForCode(4).red, 3);
  EXPECT_EQ(LayoutForCode(4).blue, 1);
}

TEST(ImageStages, TwoThreadsGiveTheSameBytes) {
  const TestImage image = Noise(40, 60, 3);
  for (const int factor : {2, 3}) {
    // This chain only supplies the enlarged size; ProduceStrips builds its own chains from the
    // view.
    auto chain = BuildChain(image.view(), factor, 4);
    const std::int32_t w = chain->width(), h = chain->height();
    std::vector<std::uint8_t> one(std::size_t(w) * std::size_t(h) * 3), two(one.size());
    Destination dest{one.data(), w, h, 0, std::size_t(w) * 3, LayoutForCode(2), false};
    ASSERT_TRUE(ProduceStrips(image.view(), factor, 4, {0, 0, w, h}, dest, 1));
    // Only the target buffer changes between the runs, so a difference can come only from the
    // thread count.
    dest.pixels = two.data();
    ASSERT_TRUE(ProduceStrips(image.view(), factor, 4, {0, 0, w, h}, dest, 2));
    EXPECT_EQ(one, two) << factor;
  }
}

TEST(ImageStages, MapsBetweenStages) {
  const TestImage image = Noise(10, 10, 1);
  Enlarger2 twice(std::make_unique<SourceStage>(image.view()), 2);
  // The widening by 2 would pass the image on all sides here, so the result is clamped to 10 x 10.
  EXPECT_EQ(twice.MapToSource({0, 0, 19, 19}), (Rect{0, 0, 10, 10}));
  // 8 / 2 - 2 = 2 and 10 / 2 + 2 = 7; the factor 3 case below gives 9 / 3 - 2 = 1 and 12 / 3 + 2 =
  // 6.
  EXPECT_EQ(twice.MapToSource({8, 8, 10, 10}), (Rect{2, 2, 7, 7}));
  EXPECT_EQ(twice.MapFromSource({2, 2, 4, 4}), (Rect{4, 4, 8, 8}));
  // The rectangle starts at 10, the exclusive end of the source, so nothing of it lies inside the
  // image.
  EXPECT_FALSE(twice.MapFromSource({10, 10, 12, 12}));
  Enlarger3 thrice(std::make_unique<SourceStage>(image.view()), 2);
  EXPECT_EQ(thrice.MapToSource({9, 9, 12, 12}), (Rect{1, 1, 6, 6}));
}

}  // namespace
}  // namespace vrx::render::photo
