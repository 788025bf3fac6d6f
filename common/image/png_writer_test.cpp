/*
 * Tests the encoder without libpng: refused inputs, the chunk layout, the pixels and the
 * compressed size. The chunk walk and DecodeRgb parse the bytes themselves, sharing BigEndianAt,
 * and lean on zlib only for the CRC and for inflating. Apart from the refusals, the tests draw
 * their pictures from the shared test images, encode them and inspect the result in memory.
 */
#include "common/image/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "common/image/png_test_images.h"

namespace vrx::image {
namespace {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The caller must make sure that four bytes exist at |at|. Each byte is widened to unsigned before
// its shift, so a top byte of 0x80 or more does not run into a sign bit.
std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

TEST(PngWriter, RefusesBadImages) {
  const std::vector<std::uint8_t> pixels(64 * 3, 0);
  struct Case {
    const char* name;
    RgbImageView view;
  };
  // Each case breaks one rule. A stride of 11 is one byte short of 4 pixels x 3, and the last case
  // keeps both sides at the limit so that only the pixel count, 2^32, is too large. The small
  // buffer is enough because a refusal comes before pixels are read.
  const Case cases[] = {
      {"null pixels", {nullptr, 1, 1, 3, ChannelOrder::kRgb}},
      {"zero width", {pixels.data(), 0, 1, 3, ChannelOrder::kRgb}},
      {"zero height", {pixels.data(), 1, 0, 3, ChannelOrder::kRgb}},
      {"short stride", {pixels.data(), 4, 2, 11, ChannelOrder::kRgb}},
      {"too wide", {pixels.data(), kMaxPngSide + 1, 1, 3 * (std::size_t{kMaxPngSide} + 1), ChannelOrder::kRgb}},
      {"too tall", {pixels.data(), 1, kMaxPngSide + 1, 3, ChannelOrder::kRgb}},
      {"too many pixels", {pixels.data(), kMaxPngSide, kMaxPngSide, 3 * std::size_t{kMaxPngSide}, ChannelOrder::kRgb}},
  };
  for (const Case& c : cases) {
    // Starts with content, so the check below proves that a refusal clears the output.
    std::vector<std::uint8_t> png = {1, 2, 3};
    EXPECT_FALSE(EncodePng(c.view, png)) << c.name;
    EXPECT_TRUE(png.empty()) << c.name;
  }
}

// The chunk layout every file must have: signature, IHDR with our fields,
// IDAT, IEND, each with a correct CRC.
TEST(PngWriter, ChunksAndHeaderFields) {
  for (const auto& image : test::TestImages()) {
    SCOPED_TRACE(image.name);
    const auto pixels = test::MakePixels(image);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(test::ViewOf(image, pixels), png));
    // The smallest possible file: 8 bytes of signature, 25 for IHDR (12 of framing and 13 of
    // data), and 12 each for IDAT and IEND without data.
    ASSERT_GE(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::size_t at = 8;
    std::vector<std::string> types;
    // Twelve bytes frame a chunk: length, type and CRC, 4 each. Data starts at |at| + 8, and the
    // CRC follows it.
    while (at + 12 <= png.size()) {
      const std::uint32_t length = BigEndianAt(png, at);
      // Fatal on purpose: the reads below would run past the end if the length were wrong.
      ASSERT_LE(at + 12 + length, png.size());
      types.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
      const std::span<const std::uint8_t> typed(&png[at + 4], length + 4);
      EXPECT_EQ(BigEndianAt(png, at + 8 + length), Crc32(typed)) << types.back();
      if (types.back() == "IHDR") {
        ASSERT_EQ(length, 13u);
        EXPECT_EQ(BigEndianAt(png, at + 8), image.width);
        EXPECT_EQ(BigEndianAt(png, at + 12), image.height);
        EXPECT_EQ(png[at + 16], 8);  // bit depth
        EXPECT_EQ(png[at + 17], 2);  // truecolour
      }
      at += 12 + length;
    }
    // The walk stops when fewer than 12 bytes remain, so this catches stray bytes after the last
    // chunk.
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  }
}

// An independent reader, in every tree: zlib inflates the IDAT data, the
// row filters are undone here, and the pixels must be the image's.
bool DecodeRgb(const std::vector<std::uint8_t>& png, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& rgb) {
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndianAt(png, at);
    if (at + 12 + length > png.size()) return false;
    // IDAT data is joined before inflating, because PNG lets one zlib stream span several chunks.
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), &png[at + 8], &png[at + 8] + length);
    at += 12 + length;
  }
  const std::size_t row_bytes = std::size_t{width} * 3;
  // The spare byte lets a stream that is one byte too long inflate and then fail the exact size
  // check; a longer one already fails in uncompress.
  std::vector<std::uint8_t> filtered((row_bytes + 1) * height + 1);
  uLongf size = static_cast<uLongf>(filtered.size());
  if (uncompress(filtered.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) return false;
  if (size != (row_bytes + 1) * height) return false;
  rgb.assign(row_bytes * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t type = filtered[y * (row_bytes + 1)];
    const std::uint8_t* in = &filtered[y * (row_bytes + 1) + 1];
    std::uint8_t* out = &rgb[y * row_bytes];
    // Points into the decoded output: prediction uses restored pixels, so rows and bytes must be
    // undone in order.
    const std::uint8_t* above = y > 0 ? &rgb[(y - 1) * row_bytes] : nullptr;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int a = i >= 3 ? out[i - 3] : 0;
      const int b = above ? above[i] : 0;
      const int c = above && i >= 3 ? above[i - 3] : 0;
      int predicted = 0;
      switch (type) {
        case 0: break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          // Ties fall to a, then b, then c, as in the encoder; another order would restore
          // different pixels.
          predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        // Only types 0 to 4 exist for PNG's filter method 0.
        default: return false;
      }
      // Wraps modulo 256 to undo the encoder's subtraction: 251 + 10 = 261, stored as 5.
      out[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  return true;
}

TEST(PngWriter, InflatesAndUnfiltersToThePixels) {
  for (const auto& image : test::TestImages()) {
    SCOPED_TRACE(image.name);
    const auto pixels = test::MakePixels(image);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(test::ViewOf(image, pixels), png));
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(DecodeRgb(png, image.width, image.height, rgb));
    const test::Mismatches mismatches = test::CompareRgb(image, rgb);
    EXPECT_EQ(mismatches.count, 0u) << "first at " << mismatches.first;
  }
}

// Real compression: a flat or regular picture shrinks far below its raw
// size, and noise grows by little more than the block framing.
TEST(PngWriter, CompressesRegularPicturesAndBarelyGrowsNoise) {
  struct Case {
    const char* image;
    double most;  // largest allowed PNG size as a share of the raw pixels
  };
  const Case cases[] = {{"large_flat", 0.01}, {"checkers", 0.1}, {"stripes", 0.1}, {"noise", 1.01}};
  for (const Case& c : cases) {
    const test::TestImage* image = nullptr;
    for (const auto& candidate : test::TestImages()) {
      if (candidate.name == c.image) image = &candidate;
    }
    // A name that matches no test image fails here instead of being dereferenced below.
    ASSERT_NE(image, nullptr) << c.image;
    const auto pixels = test::MakePixels(*image);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(test::ViewOf(*image, pixels), png));
    const double raw = 3.0 * image->width * image->height;
    // The extra 100 bytes cover the fixed cost of signature and chunk framing, which would
    // outweigh the share for a small picture. For 30,000 raw bytes, a share of 0.01 allows 400.
    EXPECT_LE(static_cast<double>(png.size()), raw * c.most + 100) << c.image << ": " << png.size();
  }
}

}  // namespace
}  // namespace vrx::image
