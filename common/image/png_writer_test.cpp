#include "common/image/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "common/image/png_test_images.h"

namespace vrx::image {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::uint32_t BigEndianAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

TEST(PngChecksums, KnownValues) {
  struct Case {
    std::string_view text;
    std::uint32_t crc;
    std::uint32_t adler;
  };
  const Case cases[] = {
      {"", 0x00000000u, 0x00000001u},
      {"a", 0xE8B7BE43u, 0x00620062u},
      {"123456789", 0xCBF43926u, 0x091E01DEu},
      {"Wikipedia", 0xADAAC02Eu, 0x11E60398u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32(Bytes(c.text)), c.crc) << c.text;
    EXPECT_EQ(Adler32(Bytes(c.text)), c.adler) << c.text;
  }
  // Continued checksums equal one pass over the whole text.
  EXPECT_EQ(Crc32(Bytes("56789"), Crc32(Bytes("1234"))), 0xCBF43926u);
  EXPECT_EQ(Adler32(Bytes("pedia"), Adler32(Bytes("Wiki"))), 0x11E60398u);
}

TEST(PngChecksums, AdlerOfLongRunsStaysReduced) {
  const std::vector<std::uint8_t> ones(100000, 0xFF);
  // Reference from the definition, reduced every step.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : ones) a = (a + v) % 65521, b = (b + a) % 65521;
  EXPECT_EQ(Adler32(ones), (b << 16) | a);
}

TEST(PngWriter, RefusesBadImages) {
  const std::vector<std::uint8_t> pixels(64 * 3, 0);
  struct Case {
    const char* name;
    RgbImageView view;
  };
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
    ASSERT_GE(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    std::size_t at = 8;
    std::vector<std::string> types;
    while (at + 12 <= png.size()) {
      const std::uint32_t length = BigEndianAt(png, at);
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
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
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
    ASSERT_NE(image, nullptr) << c.image;
    const auto pixels = test::MakePixels(*image);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(test::ViewOf(*image, pixels), png));
    const double raw = 3.0 * image->width * image->height;
    EXPECT_LE(static_cast<double>(png.size()), raw * c.most + 100) << c.image << ": " << png.size();
  }
}

TEST(PngWriter, ZlibStreamFraming) {
  const auto stream = ZlibCompress(Bytes("hello hello hello hello"));
  ASSERT_GE(stream.size(), 6u);
  EXPECT_EQ(stream[0], 0x78);
  EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
  EXPECT_EQ(BigEndianAt(stream, stream.size() - 4), Adler32(Bytes("hello hello hello hello")));
  // The repeats are matches: shorter than the text plus framing.
  EXPECT_LT(stream.size(), 23u + 6u);
}

}  // namespace
}  // namespace vrx::image
