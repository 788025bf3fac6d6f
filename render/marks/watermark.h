// The image watermark: the page header's watermark block, the preparation of
// a stamp bitmap (grey, tint, density), its size and place on the logical
// page, and the image record that draws it with the watermark raster
// operation (source AND destination, so text under or over it stays black).
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/marks/bmp_reader.h"

namespace vrx::render::marks {

// Page header offsets of the watermark block.
inline constexpr std::size_t kWatermarkStyle = 104;
inline constexpr std::size_t kWatermarkKind = 106;    // 0: image watermark
inline constexpr std::size_t kWatermarkFlags = 108;
inline constexpr std::size_t kWatermarkPath = 112;    // UTF-16[260]; the stamp number with kStampResource
inline constexpr std::size_t kWatermarkPathUnits = 260;
inline constexpr std::size_t kWatermarkColor = 636;   // u32, red in the low byte
inline constexpr std::size_t kWatermarkDensity = 640; // u16 percent
inline constexpr std::size_t kWatermarkAnchor = 644;  // i16
inline constexpr std::size_t kWatermarkSize = 646;    // i16 percent of the largest fitting size
inline constexpr std::size_t kWatermarkOffsetX = 648; // i16 percent (1/100 percent on print path 3)
inline constexpr std::size_t kWatermarkOffsetY = 650;
inline constexpr std::size_t kWatermarkBlockEnd = 652;

// Watermark flag bits.
inline constexpr std::uint16_t kWatermarkTint = 0x2 | 0x4;
inline constexpr std::uint16_t kStampResource = 0x8;
// Custom resource type of the stamps in the stamp module.
inline constexpr std::uint16_t kStampResourceType = 16000;
// Blend code of the watermark image record (offset 12 of the type-66 head):
// raster operation 0x88, source AND destination.
inline constexpr std::uint16_t kWatermarkBlend = 0x8888;
inline constexpr std::uint16_t kCopyBlend = 0xCCCC;

struct WatermarkBlock {
  std::int16_t style = 0;
  std::int16_t kind = 0;
  std::uint16_t flags = 0;
  std::u16string path;          // without kStampResource
  std::uint16_t stamp = 0;      // with kStampResource
  std::uint32_t color = 0;      // 0x00BBGGRR
  std::uint16_t density = 100;
  std::int16_t anchor = 0;
  std::int16_t size = 0;
  std::int16_t offset_x = 0, offset_y = 0;

  [[nodiscard]] bool Drawn() const { return size > 0 && kind == 0; }
  [[nodiscard]] bool SameSource(const WatermarkBlock& other) const;
};

// The block of a page header (748 bytes; a shorter span gives an empty
// block that draws nothing).
[[nodiscard]] WatermarkBlock ReadWatermarkBlock(std::span<const std::uint8_t> header);

// Grey (job flag 0x8000) for bitmaps of more than 8 bits: (38 R + 76 G +
// 14 B) >> 7 into all three channels.
void MakeGrey(Bitmap& bitmap);
// Tint and density: pure black takes |color| first when |tint|; every value
// v becomes 255 - (255 - v) x density / 100, clamped to 0-255 (densities
// above 100 keep darkening).
void TintAndDensity(Bitmap& bitmap, bool tint, std::uint32_t color, std::uint32_t density);
[[nodiscard]] std::uint8_t DensityValue(std::uint8_t value, std::uint32_t density);

struct Placement {
  std::int64_t left = 0, top = 0;
  std::uint64_t width = 0, height = 0;
};
// Size and place on a logical page of |page_w| x |page_h|; width or height 0
// when nothing is drawn (a size under 1, an empty image or page).
[[nodiscard]] Placement PlaceWatermark(std::uint32_t page_w, std::uint32_t page_h, std::uint32_t image_w,
                                       std::uint32_t image_h, const WatermarkBlock& block, bool hundredths);

// The image record (type 66, 24 bits, full coverage, |blend| at 12) that
// draws |bitmap| stretched over |dest|. Empty when it would not fit a record.
[[nodiscard]] std::vector<std::uint8_t> ImageRecord(const Bitmap& bitmap, std::int32_t left, std::int32_t top,
                                                    std::int32_t right, std::int32_t bottom, std::uint16_t blend);

}  // namespace vrx::render::marks
