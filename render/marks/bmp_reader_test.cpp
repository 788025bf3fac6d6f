/*
 * Checks the reader against encoded stamps, hand-built bitmaps and a table of damaged files. The
 * first test decodes each stamp format except the broken one and compares it with one shared ink
 * pattern. The second builds headers field by field to pin down channel order and rounding, which
 * black and white stamps cannot show. The third starts each case from an encoded stamp, alters it
 * and expects both a status and an empty result.
 */
#include "render/marks/bmp_reader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "tools/resgen/stamp_files.h"

namespace vrx::render::marks {
namespace {

using resgen::EncodeStamp;
using resgen::StampFormat;
using resgen::StampFormats;

// An unlisted number falls back to the first format without failing the test, so a base in the
// table of damaged files has to be a listed one.
const StampFormat& FormatOf(std::uint16_t number) {
  for (const StampFormat& f : StampFormats()) {
    if (f.number == number) return f;
  }
  return StampFormats().front();
}

TEST(BmpReader, EveryFormatGivesTheSamePixels) {
  for (const StampFormat& f : StampFormats()) {
    if (f.number == resgen::kBrokenStamp) continue;
    Bitmap bitmap;
    ASSERT_EQ(DecodeBmpFile(EncodeStamp(f), bitmap), BmpStatus::kOk) << f.name;
    ASSERT_EQ(bitmap.width, resgen::kStampWidth) << f.name;
    ASSERT_EQ(bitmap.height, resgen::kStampHeight) << f.name;
    EXPECT_EQ(bitmap.source_bits, f.bits) << f.name;
    // Mismatches are counted and checked once, which gives one message per format instead of one
    // per pixel.
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
      for (std::uint32_t x = 0; x < bitmap.width; ++x) {
        const std::uint8_t want = resgen::StampInk(x, y) ? 0 : 0xFF;
        const std::uint8_t* p = bitmap.bgr.data() + (std::size_t{y} * bitmap.width + x) * 3;
        if (p[0] != want || p[1] != want || p[2] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << f.name;
  }
}

TEST(BmpReader, ColoursAndChannelScaling) {
  // A 2 x 1 24-bit image and a 16-bit 5-6-5 one with a mid value.
  std::vector<std::uint8_t> dib(40 + 8, 0);
  // memcpy writes in host byte order while the reader takes little-endian fields, so these helpers
  // need a little-endian host.
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(dib.data() + at, &v, 4); };
  put32(0, 40);
  put32(4, 2);
  put32(8, 1);
  dib[12] = 1;
  dib[14] = 24;
  // Two pixels take 6 bytes and the row is padded to 8; the two padding bytes must not reach the
  // output.
  const std::uint8_t row[8] = {1, 2, 3, 4, 5, 6, 0, 0};
  std::memcpy(dib.data() + 40, row, 8);
  Bitmap b;
  ASSERT_EQ(DecodeDib(dib, b), BmpStatus::kOk);
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

  std::vector<std::uint8_t> d16(40 + 12 + 4, 0);
  auto p16 = [&](std::size_t at, std::uint32_t v) { std::memcpy(d16.data() + at, &v, 4); };
  p16(0, 40);
  p16(4, 1);
  p16(8, 1);
  d16[12] = 1;
  d16[14] = 16;
  // Compression 3 makes the reader take the three masks that follow the 40-byte header, which puts
  // the pixel at offset 52.
  p16(16, 3);
  p16(40, 0xF800);
  p16(44, 0x07E0);
  p16(48, 0x001F);
  const std::uint16_t pixel = (31u << 11) | (32u << 5) | 0u;  // red full, green half, blue none
  std::memcpy(d16.data() + 52, &pixel, 2);
  ASSERT_EQ(DecodeDib(d16, b), BmpStatus::kOk);
  // Green is 32 of 63: (32 * 255 + 31) / 63 = 130 in whole numbers. The bytes come out blue,
  // green, red.
  EXPECT_EQ(b.bgr, (std::vector<std::uint8_t>{0, 130, 255}));
}

void Set32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) { std::memcpy(f.data() + at, &v, 4); }
void Set16(std::vector<std::uint8_t>& f, std::size_t at, std::uint16_t v) { std::memcpy(f.data() + at, &v, 2); }

TEST(BmpReader, BrokenBitmapsAreRefusedWhole) {
  // The cases damage a whole file, so bitmap offsets in the table have h added.
  const std::size_t h = kFileHeaderSize;
  struct Case {
    const char* name;
    std::uint16_t base;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    BmpStatus want;
  } const cases[] = {
      {"the stand-in's broken stamp", resgen::kBrokenStamp, [](auto&) {}, BmpStatus::kFormat},
      {"under 14 bytes", 106, [](auto& f) { f.resize(13); }, BmpStatus::kFormat},
      {"file header only", 106, [](auto& f) { f.resize(14); }, BmpStatus::kFormat},
      {"header size 0", 106, [&](auto& f) { Set32(f, h, 0); }, BmpStatus::kFormat},
      {"header size 41", 106, [&](auto& f) { Set32(f, h, 41); }, BmpStatus::kFormat},
      {"header size past the data", 106, [&](auto& f) { Set32(f, h, 124); f.resize(h + 100); }, BmpStatus::kFormat},
      {"zero width", 106, [&](auto& f) { Set32(f, h + 4, 0); }, BmpStatus::kFormat},
      {"negative width", 106, [&](auto& f) { Set32(f, h + 4, 0xFFFFFFF0u); }, BmpStatus::kFormat},
      {"INT_MIN height", 106, [&](auto& f) { Set32(f, h + 8, 0x80000000u); }, BmpStatus::kFormat},
      {"huge width", 106, [&](auto& f) { Set32(f, h + 4, 0x7FFFFFFF); }, BmpStatus::kFormat},
      {"planes 2", 106, [&](auto& f) { Set16(f, h + 12, 2); }, BmpStatus::kFormat},
      {"bits 2", 106, [&](auto& f) { Set16(f, h + 14, 2); }, BmpStatus::kFormat},
      {"run-length compression", 103, [&](auto& f) { Set32(f, h + 16, 1); }, BmpStatus::kFormat},
      {"bit fields on 24 bits", 106, [&](auto& f) { Set32(f, h + 16, 3); }, BmpStatus::kFormat},
      {"zero red mask", 105, [&](auto& f) { Set32(f, h + 40, 0); }, BmpStatus::kFormat},
      {"zero blue mask, long header", 112, [&](auto& f) { Set32(f, h + 48, 0); }, BmpStatus::kFormat},
      {"16-bit mask past 16 bits", 105, [&](auto& f) { Set32(f, h + 40, 0x10000); }, BmpStatus::kFormat},
      {"palette of 257", 103, [&](auto& f) { Set32(f, h + 32, 257); }, BmpStatus::kFormat},
      {"palette larger than the bits", 101, [&](auto& f) { Set32(f, h + 32, 3); }, BmpStatus::kFormat},
      {"palette past the data", 103, [&](auto& f) { f.resize(h + 40 + 100); }, BmpStatus::kFormat},
      {"short last row", 106, [](auto& f) { f.pop_back(); }, BmpStatus::kFormat},
      {"rows missing", 107, [&](auto& f) { f.resize(f.size() / 2); }, BmpStatus::kFormat},
      {"core 24 bits", 110, [&](auto& f) { Set16(f, h + 10, 24); }, BmpStatus::kFormat},
      {"too many pixels", 106, [&](auto& f) {
         // 65536 is still an allowed side, but 2^32 pixels exceed the limit of 2^25. The reader
         // tests that before it compares the rows with the data, so this case alone wants
         // kResources.
         Set32(f, h + 4, 65536);
         Set32(f, h + 8, 65536);
       }, BmpStatus::kResources},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = EncodeStamp(FormatOf(c.base));
    c.damage(file);
    Bitmap b;
    EXPECT_EQ(DecodeBmpFile(file, b), c.want) << c.name;
    // Some cases fail after the width has been parsed; these two checks show that no partial
    // result reaches the caller.
    EXPECT_TRUE(b.bgr.empty()) << c.name;
    EXPECT_EQ(b.width, 0u) << c.name;
  }
}

}  // namespace
}  // namespace vrx::render::marks
