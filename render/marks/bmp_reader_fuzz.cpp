// Arbitrary bytes as a stamp resource or mapped bitmap file: the reader must
// refuse what does not hold together without reading outside the data, and
// the watermark preparation must take whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/marks/bmp_reader.h"
#include "render/marks/watermark.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vrx::render::marks;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  Bitmap bitmap;
  const BmpStatus status = (data[0] & 1) ? DecodeBmpFile(input, bitmap) : DecodeDib(input, bitmap);
  if (status != BmpStatus::kOk) return 0;
  if (bitmap.bgr.size() != std::size_t{bitmap.width} * bitmap.height * 3) __builtin_trap();
  MakeGrey(bitmap);
  TintAndDensity(bitmap, (data[0] & 2) != 0, 0x123456, data[0]);
  WatermarkBlock block;
  block.size = static_cast<std::int16_t>(data[0] % 120);
  block.anchor = static_cast<std::int16_t>(data[0] % 10);
  const Placement p = PlaceWatermark(4960, 7016, bitmap.width, bitmap.height, block, (data[0] & 4) != 0);
  if (p.width != 0 && bitmap.width * std::uint64_t{bitmap.height} < 4096) {
    (void)ImageRecord(bitmap, 0, 0, 10, 10, kWatermarkBlend);
  }
  return 0;
}
