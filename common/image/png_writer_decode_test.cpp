// Reads what the writer made back with libpng (native tree only).
#include <gtest/gtest.h>
#include <png.h>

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
  // libpng's simplified API needs a zeroed structure with its version set before reading begins.
  info = {};
  info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&info, png.data(), png.size())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it and the size
  // read from the header.
  info.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(info), 0);
  // A row stride of 0 means rows packed without gaps.
  const bool ok = png_image_finish_read(&info, nullptr, rgb.data(), 0, nullptr) != 0;
  png_image_free(&info);
  return ok && (info.warning_or_error & PNG_IMAGE_ERROR) == 0;
}

// Checks the size before the pixels, since a comparison means little for a picture of other
// dimensions.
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
    const test::Mismatches mismatches = test::CompareRgb(image, rgb);
    EXPECT_EQ(mismatches.count, 0u) << "first at " << mismatches.first;
  }
}

TEST(PngWriterDecode, WritesAFile) {
  const auto& image = test::TestImages()[5];
  const auto pixels = test::MakePixels(image);
  const auto file = std::filesystem::temp_directory_path() / "vrx_png_writer_test.png";
  ASSERT_TRUE(WritePngFile(test::ViewOf(image, pixels), file));
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Removed before the assertions below, so a failed decode leaves no file behind.
  std::filesystem::remove(file);
  png_image info;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(DecodeRgb(png, info, rgb));
  EXPECT_EQ(info.width, image.width);
  // The same image encoded a moment ago, so this failure comes from opening a file in a directory
  // that does not exist.
  EXPECT_FALSE(WritePngFile(test::ViewOf(image, pixels), std::filesystem::path("/nonexistent-dir/x.png")));
}

}  // namespace
}  // namespace vrx::image
