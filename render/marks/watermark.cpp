/*
 * Decodes the watermark settings of a page header and turns a stamp bitmap into a drawable spool
 * record. The block read from the header supplies the color and density for the pixel steps and
 * the size, anchor and offsets for the placement, whose rectangle then goes into the record. The
 * functions share no state; the caller carries the values from one to the next. Grey conversion
 * has to come before tinting, because it would wash out a tint already applied.
 */
#include "render/marks/watermark.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::marks {

namespace {

// Copies bytes rather than casting the pointer, so |at| need not be aligned. There is no bounds
// check: the caller must have verified the span's length.
template <typename T>
T Get(std::span<const std::uint8_t> d, std::size_t at) {
  T v{};
  std::memcpy(&v, d.data() + at, sizeof v);
  return v;
}
template <typename T>
void Put(std::vector<std::uint8_t>& d, std::size_t at, T v) {
  std::memcpy(d.data() + at, &v, sizeof v);
}

}  // namespace

// Compares what determines the stamp's pixels and leaves out anchor, size and offsets, so two
// blocks that only place the same stamp differently count as equal.
bool WatermarkBlock::SameSource(const WatermarkBlock& o) const {
  return style == o.style && kind == o.kind && flags == o.flags && path == o.path && stamp == o.stamp &&
         color == o.color && density == o.density;
}

WatermarkBlock ReadWatermarkBlock(std::span<const std::uint8_t> header) {
  WatermarkBlock b;
  // The default block has size 0, so Drawn() is false for a short header.
  if (header.size() < kWatermarkBlockEnd) return b;
  b.style = Get<std::int16_t>(header, kWatermarkStyle);
  b.kind = Get<std::int16_t>(header, kWatermarkKind);
  b.flags = Get<std::uint16_t>(header, kWatermarkFlags);
  // The number and the path share the same header bytes, so this flag decides how they are read;
  // the other member keeps its default.
  if (b.flags & kStampResource) {
    b.stamp = Get<std::uint16_t>(header, kWatermarkPath);
  } else {
    for (std::size_t i = 0; i < kWatermarkPathUnits; ++i) {
      const auto unit = Get<char16_t>(header, kWatermarkPath + 2 * i);
      if (unit == 0) break;
      b.path.push_back(unit);
    }
  }
  b.color = Get<std::uint32_t>(header, kWatermarkColor);
  b.density = Get<std::uint16_t>(header, kWatermarkDensity);
  b.anchor = Get<std::int16_t>(header, kWatermarkAnchor);
  b.size = Get<std::int16_t>(header, kWatermarkSize);
  b.offset_x = Get<std::int16_t>(header, kWatermarkOffsetX);
  b.offset_y = Get<std::int16_t>(header, kWatermarkOffsetY);
  return b;
}

void MakeGrey(Bitmap& bitmap) {
  if (bitmap.source_bits <= 8) return;
  for (std::size_t i = 0; i + 2 < bitmap.bgr.size(); i += 3) {
    const std::uint32_t b = bitmap.bgr[i], g = bitmap.bgr[i + 1], r = bitmap.bgr[i + 2];
    // The weights add up to 128, so the shift divides exactly and white stays 255. Blue 10, green
    // 20, red 200 give 9260 >> 7 = 72.
    const auto grey = static_cast<std::uint8_t>((38 * r + 76 * g + 14 * b) >> 7);
    bitmap.bgr[i] = bitmap.bgr[i + 1] = bitmap.bgr[i + 2] = grey;
  }
}

std::uint8_t DensityValue(std::uint8_t value, std::uint32_t density) {
  // Signed 64-bit arithmetic lets densities above 100 go below zero before the clamp: value 100 at
  // density 1000 gives 255 - 1550 = -1295, hence 0.
  const std::int64_t v = 255 - (std::int64_t{255} - value) * density / 100;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

void TintAndDensity(Bitmap& bitmap, bool tint, std::uint32_t color, std::uint32_t density) {
  // Density 100 maps every value to itself, so without a tint there is nothing to change.
  if (!tint && density == 100) return;
  std::uint8_t table[256];
  for (std::uint32_t v = 0; v < 256; ++v) table[v] = DensityValue(static_cast<std::uint8_t>(v), density);
  const std::uint8_t tb = static_cast<std::uint8_t>(color >> 16), tg = static_cast<std::uint8_t>(color >> 8),
                     tr = static_cast<std::uint8_t>(color);
  for (std::size_t i = 0; i + 2 < bitmap.bgr.size(); i += 3) {
    std::uint8_t* p = bitmap.bgr.data() + i;
    // The tint goes in before the table lookup, so it is lightened too: black tinted red at
    // density 50 ends as blue 128, green 128, red 255.
    if (tint && p[0] == 0 && p[1] == 0 && p[2] == 0) {
      p[0] = tb;
      p[1] = tg;
      p[2] = tr;
    }
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

Placement PlaceWatermark(std::uint32_t page_w, std::uint32_t page_h, std::uint32_t image_w, std::uint32_t image_h,
                         const WatermarkBlock& block, bool hundredths) {
  Placement p;
  if (block.size <= 0 || image_w == 0 || image_h == 0 || page_w == 0 || page_h == 0) return p;
  // Largest whole percentage at which the image fits both ways. A 100 x 50 image on a 1000 x 2000
  // page gives min(4000, 1000) = 1000.
  const std::uint64_t fit = std::min(std::uint64_t{page_h} * 100 / image_h, std::uint64_t{page_w} * 100 / image_w);
  // A percentage of a percentage, hence the division by 10000 below: 1000 x 50 x 100 / 10000 = 500
  // wide.
  const std::uint64_t w = fit * static_cast<std::uint64_t>(block.size);
  p.width = w * image_w / 10000;
  p.height = w * image_h / 10000;
  if (p.width == 0 || p.height == 0) return Placement{};
  // Free space around the image. It is signed because a size above 100 can make the image larger
  // than the page, which gives negative positions.
  const std::int64_t dx = std::int64_t{page_w} - static_cast<std::int64_t>(p.width);
  const std::int64_t dy = std::int64_t{page_h} - static_cast<std::int64_t>(p.height);
  switch (block.anchor) {
    case 0: p.left = dx / 2; p.top = dy / 2; break;
    case 2: p.left = dx; break;
    case 3: p.top = dy; break;
    case 4: p.left = dx; p.top = dy; break;
    case 5: p.left = dx / 2; break;
    case 6: p.top = dy / 2; break;
    case 7: p.left = dx; p.top = dy / 2; break;
    case 8: p.left = dx / 2; p.top = dy; break;
    default: break;  // 1 and unknown anchors: the top left corner
  }
  // Offsets scale with the page, not the image: 10 on a page 1000 wide moves by 100, or by 1 in
  // hundredths.
  const std::int64_t unit = hundredths ? 10000 : 100;
  p.left += std::int64_t{block.offset_x} * page_w / unit;
  p.top += std::int64_t{block.offset_y} * page_h / unit;
  return p;
}

std::vector<std::uint8_t> ImageRecord(const Bitmap& bitmap, std::int32_t left, std::int32_t top, std::int32_t right,
                                      std::int32_t bottom, std::uint16_t blend) {
  namespace sp = spool;
  // Pixel rows and mask rows are each padded to 4 bytes. A width of 5 gives a 16-byte pixel row
  // and an 8-byte mask row.
  const std::uint64_t stride = (std::uint64_t{bitmap.width} * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t plane = ((std::uint64_t{bitmap.width} + 3) & ~std::uint64_t{3}) * bitmap.height;
  const std::uint64_t data = sp::kImageDataHeadSize + stride * bitmap.height + plane;
  const std::uint64_t total = sp::kMaskedImageHeadSize + ((data + 3) & ~std::uint64_t{3});
  // Checked before allocating: the row copy below would read past a pixel buffer that is too
  // small, and the size fields hold only 32 bits.
  if (bitmap.width == 0 || bitmap.height == 0 || bitmap.bgr.size() < std::uint64_t{bitmap.width} * bitmap.height * 3 ||
      total > std::numeric_limits<std::uint32_t>::max()) {
    return {};
  }
  std::vector<std::uint8_t> r(static_cast<std::size_t>(total), 0);
  r[0] = sp::kMaskedImage;
  Put<std::uint16_t>(r, sp::kImageBitsPerPixel, 24);
  Put<std::uint32_t>(r, sp::kImageDataSize, static_cast<std::uint32_t>((data + 3) & ~std::uint64_t{3}));
  Put<std::uint32_t>(r, sp::kMaskedImageMaskSize, static_cast<std::uint32_t>(plane));
  Put<std::uint16_t>(r, sp::kMaskedImageBlend, blend);
  std::size_t at = sp::kMaskedImageHeadSize;
  Put<std::int32_t>(r, at, left);
  Put<std::int32_t>(r, at + 4, top);
  Put<std::int32_t>(r, at + 8, right);
  Put<std::int32_t>(r, at + 12, bottom);
  Put<std::uint32_t>(r, at + 16, bitmap.width);
  Put<std::uint32_t>(r, at + 20, bitmap.height);
  Put<std::uint32_t>(r, at + 24, static_cast<std::uint32_t>(stride));
  at += sp::kImageDataHeadSize;
  // Source rows are packed without padding while record rows are |stride| apart, so they are
  // copied one by one; the padding keeps the zeros from the allocation.
  const std::size_t row_bytes = std::size_t{bitmap.width} * 3;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    std::memcpy(r.data() + at + y * stride, bitmap.bgr.data() + y * row_bytes, row_bytes);
  }
  at += static_cast<std::size_t>(stride * bitmap.height);
  std::memset(r.data() + at, 0xFF, static_cast<std::size_t>(plane));
  return r;
}

}  // namespace vrx::render::marks
