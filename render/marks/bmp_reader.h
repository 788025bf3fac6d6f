// Reader of the stamp bitmaps: device-independent bitmaps with a core
// (12-byte) or info header (40 bytes and its longer variants), 1, 4 or 8
// bits with a palette, 16 or 32 bits with bit fields (or the default masks),
// or 24 bits; rows are 4-byte aligned, bottom-up or top-down.
//
// Stamps come from outside the process (a file, or a resource of the stamp
// module), so every size, count and offset is checked before use; a bitmap
// that does not hold together is refused whole and nothing of it is drawn.
// Portable: no operating system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vrx::render::marks {

enum class BmpStatus {
  kOk,
  kFormat,     // not a bitmap this reader accepts (ErrorFlags bit 3)
  kResources,  // too large to hold (ErrorFlags bit 0)
};

// A decoded bitmap: 3 bytes per pixel (blue, green, red), rows top to bottom
// without padding.
struct Bitmap {
  std::uint32_t width = 0, height = 0;
  std::uint16_t source_bits = 0;  // bits per pixel of the source
  std::vector<std::uint8_t> bgr;
};

// Largest decoded bitmap (pixels); a larger one is kResources.
inline constexpr std::uint64_t kMaxBitmapPixels = std::uint64_t{1} << 25;
// Largest side; a longer one is kFormat.
inline constexpr std::uint32_t kMaxBitmapSide = 1u << 16;
// The file header in front of the bitmap of a file or stamp resource.
inline constexpr std::size_t kFileHeaderSize = 14;

// Decodes a packed bitmap: header, masks, palette and rows in this order.
[[nodiscard]] BmpStatus DecodeDib(std::span<const std::uint8_t> dib, Bitmap& out);
// Decodes a bitmap file image (a stamp resource or a mapped file): the
// bitmap starts after the 14-byte file header. Shorter data is kFormat.
[[nodiscard]] BmpStatus DecodeBmpFile(std::span<const std::uint8_t> file, Bitmap& out);

}  // namespace vrx::render::marks
