/*
 * Checks the photo readers, the BGR conversion and the synthetic picture. The PPM parser is driven
 * by tables of small files held in strings, while ReadPhoto is run on real paths. Tests that need
 * libpng ask PngSupported() first and skip themselves in a build without it, so the same file
 * serves both builds.
 */
#include "tools/pagemaker/photo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace vrx::pagemaker {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Ppm, GoodFiles) {
  struct Case {
    const char* name;
    std::string file;
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgb;
  };
  // Samples with zero bytes are built with an explicit length, since a plain literal would end at
  // the first zero. The expected 119 is 7 of 15 scaled to 255 and rounded, and 128 comes from
  // 0x8000 of 65535.
  const Case cases[] = {
      {"plain", std::string("P6 2 1 255\n") + "\x01\x02\x03\xFA\xFB\xFC", 2, 1, {1, 2, 3, 250, 251, 252}},
      {"comments and tabs", std::string("P6\n# made by hand\n1\t1 # width and height\n255\n") + "abc", 1, 1,
       {'a', 'b', 'c'}},
      {"maxval 15 scales up", std::string("P6 1 1 15 ") + std::string("\x0F\x00\x07", 3), 1, 1, {255, 0, 119}},
      {"two bytes a sample", std::string("P6 1 1 65535\n") + std::string("\xFF\xFF\x00\x00\x80\x00", 6), 1, 1,
       {255, 0, 128}},
      {"trailing bytes ignored", std::string("P6 1 1 255\n") + "xyzEXTRA", 1, 1, {'x', 'y', 'z'}},
  };
  for (const auto& c : cases) {
    Photo p;
    std::string error;
    ASSERT_TRUE(ParsePpm(Bytes(c.file), p, error)) << c.name << ": " << error;
    EXPECT_EQ(p.width, c.width) << c.name;
    EXPECT_EQ(p.height, c.height) << c.name;
    EXPECT_EQ(p.rgb, c.rgb) << c.name;
  }
}

TEST(Ppm, BadFiles) {
  // The limits are tried just past their edge: 65536 is one above the largest maxval and 16385 one
  // above the largest side. 16384 x 16384 has legal sides but too many pixels, and 99999999999
  // does not fit in 32 bits.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"ASCII PPM", "P3 1 1 255\n1 2 3\n"},
      {"grey map", std::string("P5 1 1 255\n") + "x"},
      {"no maxval", "P6 1 1"},
      {"maxval 0", "P6 1 1 0\nabc"},
      {"maxval too large", "P6 1 1 65536\nabcdef"},
      {"zero width", "P6 0 1 255\n"},
      {"too wide", "P6 16385 1 255\n"},
      {"too many pixels", "P6 16384 16384 255\n"},
      {"number overflows", "P6 99999999999 1 255\n"},
      {"samples cut short", "P6 2 1 255\nabcde"},
      {"no white space after maxval", "P6 1 1 255"},
      {"letters for a number", "P6 x 1 255\nabc"},
  };
  for (const auto& [name, file] : cases) {
    Photo p;
    std::string error;
    EXPECT_FALSE(ParsePpm(Bytes(file), p, error)) << name;
    // A refusal must also say why, so an empty message fails the test.
    EXPECT_FALSE(error.empty()) << name;
  }
}

TEST(Photo, BgrRowsArePadded) {
  Photo p;
  p.width = 3;
  p.height = 2;
  // The bytes count from 0 to 17, so each value tells where it came from: row 2 starts with 9, 10,
  // 11, and its blue 11 must land at offset 12, after the padding.
  for (int i = 0; i < 18; ++i) p.rgb.push_back(static_cast<std::uint8_t>(i));
  const BgrImage image = ToBgr(p);
  EXPECT_EQ(image.stride(), 12u);
  ASSERT_EQ(image.pixels.size(), 24u);
  EXPECT_EQ(image.pixels[0], 2);   // B of the first pixel
  EXPECT_EQ(image.pixels[2], 0);   // its R
  EXPECT_EQ(image.pixels[9], 0);   // padding
  EXPECT_EQ(image.pixels[12], 11); // B of row 2's first pixel
}

TEST(Photo, SyntheticPictureIsColourful) {
  const Photo p = SyntheticPhoto(64, 40);
  ASSERT_EQ(p.rgb.size(), 64u * 40 * 3);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    colours.insert(std::uint32_t{p.rgb[i]} << 16 | std::uint32_t{p.rgb[i + 1]} << 8 | p.rgb[i + 2]);
  }
  // The bars supply at most eight colours, so passing 200 depends on the gradient and the sphere.
  EXPECT_GT(colours.size(), 200u);
}

TEST(Photo, CommittedPhotoReads) {
  if (!PngSupported()) GTEST_SKIP() << "built without PNG support";
  Photo p;
  std::string error;
  // PAGEMAKER_PHOTO is a macro that must expand to the path of a 360 x 240 picture when this file
  // is compiled.
  ASSERT_TRUE(ReadPhoto(PAGEMAKER_PHOTO, p, error)) << error;
  EXPECT_EQ(p.width, 360u);
  EXPECT_EQ(p.height, 240u);
  EXPECT_EQ(p.rgb.size(), 360u * 240 * 3);
}

TEST(Photo, PngRejectsGarbage) {
  if (!PngSupported()) GTEST_SKIP() << "built without PNG support";
  // The full PNG signature followed by three zero bytes: the data breaks off inside the first
  // chunk, so libpng has to refuse it after accepting the signature.
  const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0};
  Photo p;
  std::string error;
  EXPECT_FALSE(ParsePng(bytes, p, error));
  EXPECT_FALSE(error.empty());
}

TEST(Photo, PpmFileReadsWithoutPngSupport) {
  const std::string path = testing::TempDir() + "pagemaker_photo_test.ppm";
  {
    // The inner scope closes the stream, which flushes the file to disk before ReadPhoto opens it.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n# two pixels\n2 1\n255\n" << std::string("\xFF\x00\x00\x00\x00\xFF", 6);
  }
  Photo p;
  std::string error;
  ASSERT_TRUE(ReadPhoto(path, p, error)) << error;
  EXPECT_EQ(p.rgb, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
}

TEST(Photo, MissingFile) {
  Photo p;
  std::string error;
  EXPECT_FALSE(ReadPhoto("no/such/photo.ppm", p, error));
  // The message has to name the path, so that a user can tell which file failed.
  EXPECT_NE(error.find("no/such/photo.ppm"), std::string::npos);
}

}  // namespace
}  // namespace vrx::pagemaker
