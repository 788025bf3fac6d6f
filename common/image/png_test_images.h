// Test images of the PNG writer's tests: sizes and contents that stress the
// row filters and the match search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/image/png_writer.h"

namespace vrx::image::test {

// PixelAt defines the colours of each kind by formula, so no reference pictures are needed.
enum class Fill { kFlat, kGradient, kNoise, kStripes, kCheckers };

struct TestImage {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
  Fill fill;
  std::size_t padding;  // bytes after each row
  ChannelOrder order;
};

// Built on the first call and shared afterwards. The list mixes single rows and columns, odd
// widths, both channel orders and paddings of 0 to 3 bytes.
inline const std::vector<TestImage>& TestImages() {
  static const std::vector<TestImage> images = {
      {"one_pixel", 1, 1, Fill::kNoise, 0, ChannelOrder::kRgb},
      {"one_row", 97, 1, Fill::kGradient, 0, ChannelOrder::kRgb},
      {"one_column", 1, 61, Fill::kGradient, 1, ChannelOrder::kBgr},
      {"odd_width_flat", 13, 7, Fill::kFlat, 3, ChannelOrder::kRgb},
      {"odd_width_noise", 33, 17, Fill::kNoise, 1, ChannelOrder::kBgr},
      {"gradient", 255, 129, Fill::kGradient, 0, ChannelOrder::kRgb},
      {"stripes", 301, 40, Fill::kStripes, 2, ChannelOrder::kRgb},
      {"checkers", 64, 64, Fill::kCheckers, 0, ChannelOrder::kBgr},
      {"noise", 200, 150, Fill::kNoise, 0, ChannelOrder::kRgb},
      {"large_flat", 1280, 1024, Fill::kFlat, 0, ChannelOrder::kBgr},
      {"large_gradient", 1031, 777, Fill::kGradient, 3, ChannelOrder::kRgb},
  };
  return images;
}

// The pixel at (x, y) as red, green, blue.
inline void PixelAt(const TestImage& image, std::uint32_t x, std::uint32_t y, std::uint8_t rgb[3]) {
  switch (image.fill) {
    case Fill::kFlat:
      rgb[0] = 0x20, rgb[1] = 0x80, rgb[2] = 0xC0;
      return;
    case Fill::kGradient:
      // The casts keep the low 8 bits, so large images wrap: x = 300 gives red 44, and x = 200
      // with y = 100 gives blue 44.
      rgb[0] = static_cast<std::uint8_t>(x), rgb[1] = static_cast<std::uint8_t>(y),
      rgb[2] = static_cast<std::uint8_t>(x + y);
      return;
    case Fill::kStripes:
      // Red changes every 5 columns and blue every 3 rows: x 0 to 4 has red 0, x 5 to 9 has 255; y
      // 0 to 2 has blue 10, y 3 to 5 has 200.
      rgb[0] = (x / 5) % 2 ? 255 : 0, rgb[1] = 40, rgb[2] = (y / 3) % 2 ? 200 : 10;
      return;
    case Fill::kCheckers: {
      // Squares of 8 by 8 pixels: (0, 0) gets v = 0 and is blue, (8, 0) gets v = 255 and is
      // yellow, (8, 8) is blue again.
      const std::uint8_t v = ((x / 8) + (y / 8)) % 2 ? 255 : 0;
      rgb[0] = v, rgb[1] = v, rgb[2] = static_cast<std::uint8_t>(255 - v);
      return;
    }
    case Fill::kNoise: {
      // Mixes the position alone, with no generator state, so MakePixels and CompareRgb get the
      // same noise in any order of calls. The unsigned arithmetic may wrap.
      std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
      h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12;
      rgb[0] = static_cast<std::uint8_t>(h), rgb[1] = static_cast<std::uint8_t>(h >> 8),
      rgb[2] = static_cast<std::uint8_t>(h >> 16);
      return;
    }
  }
}

// The image's pixel buffer in its channel order, with its row padding.
inline std::vector<std::uint8_t> MakePixels(const TestImage& image) {
  const std::size_t stride = std::size_t{image.width} * 3 + image.padding;
  // Padding keeps the value 0xEE, so padding bytes taken for pixels show up as wrong colours. A
  // width of 13 with 3 bytes of padding makes rows of 42 bytes; the last row is padded too.
  std::vector<std::uint8_t> pixels(stride * image.height, 0xEE);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint8_t rgb[3] = {};
      PixelAt(image, x, y, rgb);
      std::uint8_t* p = &pixels[y * stride + x * 3];
      const bool bgr = image.order == ChannelOrder::kBgr;
      p[0] = bgr ? rgb[2] : rgb[0];
      p[1] = rgb[1];
      p[2] = bgr ? rgb[0] : rgb[2];
    }
  }
  return pixels;
}

// How many pixels of |rgb| (red, green, blue, top row first, no padding), as
// a reader decoded them, differ from the image's; where the first one is.
struct Mismatches {
  std::size_t count = 0;
  std::string first;  // "x,y"
};
inline Mismatches CompareRgb(const TestImage& image, const std::vector<std::uint8_t>& rgb) {
  const std::size_t count = std::size_t{image.width} * image.height;
  // A buffer of the wrong size counts as wrong in every pixel, and the loop below never indexes
  // past its end.
  if (rgb.size() != count * 3) return {count, "size"};
  Mismatches m;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      std::uint8_t expected[3] = {};
      PixelAt(image, x, y, expected);
      const std::uint8_t* got = &rgb[(std::size_t{y} * image.width + x) * 3];
      if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2]) {
        // The count is tested before it goes up, so only the first difference in row order is
        // noted.
        if (m.count++ == 0) m.first = std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return m;
}

// The view only points at the pixels, so the vector must outlive it. Its stride has to match the
// one in MakePixels.
inline RgbImageView ViewOf(const TestImage& image, const std::vector<std::uint8_t>& pixels) {
  return {pixels.data(), image.width, image.height, std::size_t{image.width} * 3 + image.padding, image.order};
}

}  // namespace vrx::image::test
