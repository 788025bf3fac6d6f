// Reads what the writer made back with libpng and zlib (native tree only).
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/image/png_test_images.h"
#include "common/image/png_writer.h"

namespace vrx::image {
namespace {

// Decodes `png` to 8-bit RGB; false when libpng refuses it.
bool DecodeRgb(const std::vector<std::uint8_t>& png, png_image& info, std::vector<std::uint8_t>& rgb) {
  info = {};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, png.data(), png.size())) return false;
  info.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(info), 0);
  const bool ok = png_image_finish_read(&info, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&info);
  return ok && (info.warning_or_error & PNG_IMAGE_ERROR) == 0;
}

TEST(PngWriterDecode, LibpngReadsEveryTestImage) {
  for (const auto& image : test::TestImages()) {
    SCOPED_TRACE(image.name);
    const auto pixels = test::MakePixels(image);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(test::ViewOf(image, pixels), png));
    png_image info;
    std::vector<std::uint8_t> rgb;
    ASSERT_TRUE(DecodeRgb(png, info, rgb)) << info.message;
    ASSERT_EQ(info.width, image.width);
    ASSERT_EQ(info.height, image.height);
    std::size_t mismatches = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        std::uint8_t expected[3] = {};
        test::PixelAt(image, x, y, expected);
        const std::uint8_t* got = &rgb[(std::size_t{y} * image.width + x) * 3];
        if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2]) {
          if (mismatches++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// The deflate stream alone, through zlib's inflate, on inputs that reach the
// edges of the format: the longest match, the farthest distance, runs that
// overlap their own source, and blocks stored next to compressed ones.
TEST(PngWriterDecode, ZlibInflatesTheStream) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {42}});
  cases.push_back({"two bytes", {1, 2}});
  cases.push_back({"long run", std::vector<std::uint8_t>(100000, 7)});
  {
    std::vector<std::uint8_t> far(40000);
    for (std::size_t i = 0; i < far.size(); ++i) far[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The opening repeats exactly 32768 bytes later: the farthest distance.
    for (std::size_t i = 0; i < 1000; ++i) far[32768 + i] = far[i];
    cases.push_back({"farthest distance", far});
  }
  {
    std::vector<std::uint8_t> mixed;
    for (int part = 0; part < 6; ++part) {
      for (std::size_t i = 0; i < 70000; ++i) {
        mixed.push_back(part % 2 ? static_cast<std::uint8_t>((i * 2246822519u + static_cast<std::size_t>(part)) >> 11)
                                 : static_cast<std::uint8_t>(i % 13));
      }
    }
    cases.push_back({"noise and pattern", mixed});
  }
  {
    std::vector<std::uint8_t> lengths;
    for (int n = 1; n < 300; ++n) lengths.insert(lengths.end(), static_cast<std::size_t>(n), static_cast<std::uint8_t>(n));
    cases.push_back({"every match length", lengths});
  }
  for (const Case& c : cases) {
    const auto stream = ZlibCompress(c.data);
    std::vector<std::uint8_t> back(c.data.size() + 1);
    uLongf size = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK) << c.name;
    back.resize(size);
    EXPECT_EQ(back, c.data) << c.name;
  }
}

TEST(PngWriterDecode, WritesAFile) {
  const auto& image = test::TestImages()[5];
  const auto pixels = test::MakePixels(image);
  const auto file = std::filesystem::temp_directory_path() / "vrx_png_writer_test.png";
  ASSERT_TRUE(WritePngFile(test::ViewOf(image, pixels), file));
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  png_image info;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(DecodeRgb(png, info, rgb));
  EXPECT_EQ(info.width, image.width);
  EXPECT_FALSE(WritePngFile(test::ViewOf(image, pixels), std::filesystem::path("/nonexistent-dir/x.png")));
}

}  // namespace
}  // namespace vrx::image
