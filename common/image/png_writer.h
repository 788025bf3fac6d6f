// PNG files of 8-bit RGB images: the screenshots of the GUI tests and the
// control gallery. Portable; the compression is zlib's (the system's in the
// native trees, mingw's static library in the Windows tree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace vrx::image {

enum class ChannelOrder {
  kRgb,  // red, green, blue
  kBgr,  // blue, green, red (Windows DIBs)
};

// Rows of 3-byte pixels, top row first, `stride` bytes from one row to the next.
struct RgbImageView {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  ChannelOrder order = ChannelOrder::kRgb;
};

// Largest side accepted: PNG allows 2^31 - 1, we keep images that fit memory.
inline constexpr std::uint32_t kMaxPngSide = 1u << 16;

// Encodes `image` as a PNG (colour type 2, 8 bits, no interlace) into `png`.
// False, with `png` empty, for an empty image, a side above kMaxPngSide, a
// null pixel pointer or a stride shorter than a row.
[[nodiscard]] bool EncodePng(const RgbImageView& image, std::vector<std::uint8_t>& png);

// EncodePng, then writes the bytes to `file` (replacing it).
[[nodiscard]] bool WritePngFile(const RgbImageView& image, const std::filesystem::path& file);

}  // namespace vrx::image
