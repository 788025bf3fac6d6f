/*
 * Checks the conversions with a transform whose answer is easy to predict, 255 minus each byte,
 * and which counts its calls and pixels. Builders lay out pen, brush and image records in memory;
 * the tests run them through RecordConverter and compare whole records, so a stray write to flags,
 * padding or reserved bytes shows up. The counts show savings that the output bytes cannot, such
 * as remembered colours and reduced images. Failures are forced at a chosen call number, to check
 * that nothing half done is left behind.
 */
#include "render/color/record_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::color {
namespace {
namespace sp = spool;
using Bytes = std::vector<std::uint8_t>;

// Inverts every channel; fails on a chosen call; counts pixels and calls.
class Inverting : public ColorTransform {
 public:
  // Accepts the same buffer as input and output, which the conversion code passes: each output
  // byte depends only on the input byte at the same place.
  bool Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override {
    ++calls;
    pixels += count;
    // calls was raised first, so numbering starts at 1, a failed call counts too, and the default
    // of -1 never matches.
    if (calls == fail_on_call) return false;
    // 255 is odd, so no byte is its own inverse and each converted byte differs visibly from the
    // original.
    for (std::size_t i = 0; i < 3 * count; ++i) out[i] = static_cast<std::uint8_t>(255 - in[i]);
    return true;
  }
  int calls = 0;
  int fail_on_call = -1;
  std::size_t pixels = 0;
};

void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

Bytes Pen(std::uint8_t flags, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes rec(sp::kPenLength, 0);
  rec[0] = sp::kPen;
  rec[1] = flags;
  rec[8] = r, rec[9] = g, rec[10] = b;
  // The second colour is the same in every pen, so the tests vary only the first; in the memo test
  // it adds one more distinct colour per transform.
  rec[12] = 1, rec[13] = 2, rec[14] = 3;
  return rec;
}

Bytes Brush(std::uint8_t flags, std::uint8_t kind) {
  Bytes rec(sp::kBrushLength, 0);
  rec[0] = sp::kBrush;
  rec[1] = flags;
  rec[2] = kind;
  rec[4] = 10, rec[5] = 20, rec[6] = 30;
  // Both colours are filled in for every kind, so that a wrongly converted background of a solid
  // brush is noticed.
  rec[8] = 40, rec[9] = 50, rec[10] = 60;
  return rec;
}

// A type 65 record of |width| x |height| pixels of |bits| with |stride|;
// |data_size| overrides the image data size field when not 0.
Bytes Image(std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint16_t bits,
            std::uint32_t data_size = 0, std::size_t cut = 0) {
  // Rounded up to a multiple of 4. The arithmetic is 32-bit: stride 12 times height 0x40000000 is
  // 3 x 2^32, which wraps to 0, so the huge height case builds a tiny record whose header claims
  // far more rows than it holds.
  const std::uint32_t d = (sp::kImageDataHeadSize + stride * height + 3) & ~3u;
  Bytes rec(sp::kImageHeadSize + d, 0);
  rec[0] = sp::kImage;
  rec[2] = static_cast<std::uint8_t>(bits);
  Put32(rec, sp::kImageDataSize, data_size != 0 ? data_size : d);
  const std::size_t at = sp::kImageHeadSize;
  Put32(rec, at + 8, width);
  Put32(rec, at + 12, height);
  Put32(rec, at + 16, width);
  Put32(rec, at + 20, height);
  Put32(rec, at + 24, stride);
  for (std::size_t i = at + sp::kImageDataHeadSize; i < rec.size(); ++i) rec[i] = static_cast<std::uint8_t>(i * 7);
  // Cut after the size fields are written, so they still claim the full length.
  rec.resize(rec.size() - cut);
  return rec;
}

TEST(RecordConversion, PensAndBrushes) {
  struct Case {
    const char* name;
    Bytes record;
    bool t2, t3;
    RecordConverter::Result result;
    std::size_t first, second;  // colour offsets expected inverted (0: none)
  } cases[] = {
      {"pen through Transform2", Pen(0, 1, 2, 3), true, false, RecordConverter::Result::kConverted, 8, 12},
      {"pen flagged for Transform3, only Transform2", Pen(1, 1, 2, 3), true, false,
       RecordConverter::Result::kUnchanged, 0, 0},
      {"pen flagged for Transform3", Pen(1, 1, 2, 3), false, true, RecordConverter::Result::kConverted, 8, 12},
      {"pen already converted", Pen(0x80, 1, 2, 3), true, true, RecordConverter::Result::kUnchanged, 0, 0},
      {"solid brush", Brush(0, 0), true, false, RecordConverter::Result::kConverted, 4, 0},
      {"hollow brush converts nothing", Brush(0, 1), true, false, RecordConverter::Result::kUnchanged, 0, 0},
      {"two-colour brush", Brush(0, 2), true, false, RecordConverter::Result::kConverted, 4, 8},
      {"pattern brush: colour and background", Brush(0, 3), true, false, RecordConverter::Result::kConverted, 4, 8},
      {"short pen", Bytes{sp::kPen, 0, 0, 0}, true, true, RecordConverter::Result::kUnchanged, 0, 0},
      {"no transforms", Pen(0, 1, 2, 3), false, false, RecordConverter::Result::kUnchanged, 0, 0},
  };
  for (Case& c : cases) {
    Inverting t2, t3;
    RecordConverter converter({nullptr, c.t2 ? &t2 : nullptr, c.t3 ? &t3 : nullptr});
    Bytes record = c.record;
    EXPECT_EQ(converter.Convert(record), c.result) << c.name;
    Bytes expected = c.record;
    for (std::size_t at : {c.first, c.second}) {
      // Offset 0 holds the record type and can never be a colour, which lets it stand for none.
      if (at == 0) continue;
      for (std::size_t i = 0; i < 3; ++i) expected[at + i] = static_cast<std::uint8_t>(255 - expected[at + i]);
    }
    if (c.result == RecordConverter::Result::kConverted) expected[1] |= sp::kFlagConverted;
    EXPECT_EQ(record, expected) << c.name;
    // A converted record is never converted again.
    EXPECT_EQ(converter.Convert(record), RecordConverter::Result::kUnchanged) << c.name;
  }
}

TEST(RecordConversion, ColoursAreRememberedPerTransform) {
  Inverting t2, t3;
  RecordConverter converter({nullptr, &t2, &t3});
  // A fresh pen each round, since a converted one would be skipped by its flag. Each transform is
  // asked for 5 x 2 colours and is called for 2 of them.
  for (int i = 0; i < 5; ++i) {
    Bytes pen = Pen(0, 9, 9, 9);
    ASSERT_EQ(converter.Convert(pen), RecordConverter::Result::kConverted);
    Bytes managed = Pen(1, 9, 9, 9);
    ASSERT_EQ(converter.Convert(managed), RecordConverter::Result::kConverted);
  }
  // Colours (9,9,9) and (1,2,3) once per transform.
  EXPECT_EQ(t2.calls, 2);
  EXPECT_EQ(t3.calls, 2);
  EXPECT_EQ(converter.colour_calls(), 4u);
}

TEST(RecordConversion, AFailedColourLeavesThePenAsItWas) {
  Inverting t2;
  t2.fail_on_call = 2;  // the second colour
  RecordConverter converter({nullptr, &t2, nullptr});
  const Bytes original = Pen(0, 7, 8, 9);
  Bytes pen = original;
  // The first colour, 7, 8, 9, has been converted by then, but only in a local copy, so the stored
  // bytes must all be the old ones.
  EXPECT_EQ(converter.Convert(pen), RecordConverter::Result::kFailed);
  EXPECT_EQ(pen, original);
}

TEST(RecordConversion, PaletteRestoredWhenAnEntryFails) {
  Bytes palette = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  const Bytes original = palette;
  Inverting failing;
  failing.fail_on_call = 3;
  // Two entries are already overwritten when the third call fails, so equality with the original
  // proves that they were put back.
  EXPECT_FALSE(ConvertPalette(failing, palette));
  EXPECT_EQ(palette, original);
  Inverting good;
  EXPECT_TRUE(ConvertPalette(good, palette));
  EXPECT_EQ(good.calls, 4);  // entry by entry
  EXPECT_EQ(palette[0], 254);
  EXPECT_EQ(palette[3], 0);  // the reserved byte is kept
  Bytes odd = {1, 2, 3};
  EXPECT_FALSE(ConvertPalette(good, odd));
}

TEST(RecordConversion, Images) {
  struct Case {
    const char* name;
    Bytes record;
    RecordConverter::Result result;
  } cases[] = {
      {"24 bits, padded rows", Image(3, 4, 12, 24), RecordConverter::Result::kConverted},
      {"32 bits", Image(5, 2, 20, 32), RecordConverter::Result::kConverted},
      {"stride under the row", Image(5, 2, 12, 24), RecordConverter::Result::kUnchanged},
      {"data size past the record", Image(3, 4, 12, 24, 4096), RecordConverter::Result::kUnchanged},
      {"rows past the data", Image(3, 4, 12, 24, 40), RecordConverter::Result::kUnchanged},
      {"record cut short", Image(3, 4, 12, 24, 0, 8), RecordConverter::Result::kUnchanged},
      {"16 bits", Image(3, 4, 12, 16), RecordConverter::Result::kUnchanged},
      {"zero width", Image(0, 4, 12, 24), RecordConverter::Result::kUnchanged},
      {"huge height", Image(3, 0x40000000, 12, 24, 0, 0), RecordConverter::Result::kUnchanged},
  };
  for (Case& c : cases) {
    Inverting t1;
    RecordConverter converter({&t1, nullptr, nullptr});
    Bytes record = c.record;
    EXPECT_EQ(converter.Convert(record), c.result) << c.name;
    if (c.result != RecordConverter::Result::kConverted) {
      EXPECT_EQ(record, c.record) << c.name;
      continue;
    }
    // Every pixel inverted, padding and fourth bytes kept.
    const std::size_t at = sp::kImageHeadSize + sp::kImageDataHeadSize;
    std::uint32_t width = 0, height = 0, stride = 0;
    std::memcpy(&width, record.data() + sp::kImageHeadSize + 16, 4);
    std::memcpy(&height, record.data() + sp::kImageHeadSize + 20, 4);
    std::memcpy(&stride, record.data() + sp::kImageHeadSize + 24, 4);
    const std::uint32_t bytes = record[2] / 8u;
    for (std::size_t i = at; i < record.size(); ++i) {
      const std::size_t offset = i - at, y = offset / stride, x = offset % stride;
      // With width 3, stride 12 and 3 bytes per pixel, columns 0 to 8 are colour and 9 to 11
      // padding. With 4 bytes per pixel, columns 3, 7, 11 and so on are the kept fourth bytes.
      // Rows at or past height are the rounding at the end of the data.
      const bool colour = y < height && x < width * bytes && (x % bytes) < 3;
      EXPECT_EQ(record[i], colour ? 255 - c.record[i] : c.record[i]) << c.name << " byte " << i;
    }
    EXPECT_EQ(record[1], sp::kFlagConverted);
  }
}

TEST(RecordConversion, DistinctColoursAreConvertedOnce) {
  // 128 x 64 pixels of 4 colours: one call for 4 pixels, same result.
  const std::uint32_t w = 128, h = 64, stride = w * 3 + 2;
  // 8192 pixels are above the 4096 from which colours are counted. The fill value marks the two
  // padding bytes at the end of each row.
  Bytes pixels(stride * h, 0xAA);
  const std::uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {1, 2, 3}, {200, 100, 50}};
  for (std::uint32_t y = 0; y < h; ++y) {
    // Horizontal neighbours always differ, so the reuse of the last lookup does not help and each
    // pixel goes through the index.
    for (std::uint32_t x = 0; x < w; ++x) std::memcpy(&pixels[y * stride + x * 3], palette[(x + y) % 4], 3);
  }
  Bytes plain = pixels;
  Inverting reduced_t, plain_t;
  ASSERT_TRUE(ConvertPixels(reduced_t, pixels, w, h, stride, 3, true));
  ASSERT_TRUE(ConvertPixels(plain_t, plain, w, h, stride, 3, false));
  EXPECT_EQ(pixels, plain);
  EXPECT_EQ(reduced_t.pixels, 4u);
  EXPECT_EQ(plain_t.pixels, std::size_t{w} * h);
  EXPECT_EQ(pixels[3 * w], 0xAA);  // padding untouched
}

TEST(RecordConversion, FailedImageLeavesPixels) {
  Inverting t1;
  t1.fail_on_call = 1;
  RecordConverter converter({&t1, nullptr, nullptr});
  const Bytes original = Image(3, 4, 12, 24);
  Bytes record = original;
  EXPECT_EQ(converter.Convert(record), RecordConverter::Result::kFailed);
  EXPECT_EQ(record, original);
}

TEST(RecordConversion, ConvertedRecordsAreKeptByPageOffsetAndContent) {
  ConvertedRecords kept(64);
  // Equal length and only the last byte different, so the miss for b rests on the hash alone.
  const Bytes a = {1, 2, 3, 4}, b = {1, 2, 3, 5};
  const auto key = ConvertedRecords::MakeKey(7, 100, a);
  EXPECT_EQ(kept.Find(key), nullptr);
  kept.Keep(key, {9, 9, 9, 9});
  ASSERT_NE(kept.Find(key), nullptr);
  EXPECT_EQ(*kept.Find(key), (Bytes{9, 9, 9, 9}));
  EXPECT_EQ(kept.Find(ConvertedRecords::MakeKey(7, 100, b)), nullptr);  // other content
  EXPECT_EQ(kept.Find(ConvertedRecords::MakeKey(8, 100, a)), nullptr);  // other page
  EXPECT_EQ(kept.Find(ConvertedRecords::MakeKey(7, 104, a)), nullptr);  // other offset
  // 4 of the 64 bytes are in use and 60 remain, so 61 is one too many.
  kept.Keep(ConvertedRecords::MakeKey(1, 1, a), Bytes(61, 0));          // over the budget
  EXPECT_EQ(kept.size(), 1u);
}

TEST(RecordConversion, PatternScale) {
  struct Case {
    std::uint32_t dpi, scale;
  } cases[] = {{720, 4}, {540, 3}, {200, 2}, {300, 2}, {600, 4}, {1440, 8}, {0, 2}};
  // 540 is the special case; 200 and 0 land on the lower limit of 2.
  for (const Case& c : cases) EXPECT_EQ(PatternScale(c.dpi), c.scale) << c.dpi;
}

}  // namespace
}  // namespace vrx::render::color
