/*
 * Reads and writes image records laid out as a head, an optional transform part, a data head, the
 * pixel rows and, for masked records, a coverage plane. The parser checks each size before relying
 * on it and returns offsets into the caller's record, copying no pixels. The writer produces the
 * same layout with 24-bit pixels and no transform part.
 */
#include "render/spool/image_record.h"

#include <cstring>

namespace vrx::render::spool {

namespace {

// memcpy allows unaligned offsets. There is no bounds check here, so callers must first know that
// four bytes exist at the offset.
std::uint32_t U32(std::span<const std::uint8_t> r, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}
void Put32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

std::optional<ImageRecord> ParseImageRecord(std::span<const std::uint8_t> record) {
  if (record.empty() || (record[0] != kImage && record[0] != kMaskedImage)) return std::nullopt;
  ImageRecord image;
  image.masked = record[0] == kMaskedImage;
  const std::size_t head = image.masked ? kMaskedImageHeadSize : kImageHeadSize;
  // This check must precede the flag and size reads below, which index into the head.
  if (record.size() < head) return std::nullopt;
  const std::size_t extra =
      (record[1] & kFlagTransform1) == 0 ? 0 : image.masked ? kMaskedImageTransform1Extra : kImageTransform1Extra;
  image.bits_per_pixel = static_cast<std::uint32_t>(record[kImageBitsPerPixel] | (record[kImageBitsPerPixel + 1] << 8));
  const std::uint64_t data_size = U32(record, kImageDataSize);
  const std::uint64_t mask_size = image.masked ? U32(record, kMaskedImageMaskSize) : 0;
  if (image.bits_per_pixel != 24 && image.bits_per_pixel != 32) return std::nullopt;
  const std::size_t at = head + extra;
  // Testing the start first keeps the subtraction from wrapping. The minimum data size does the
  // same for the room computed below.
  if (at > record.size() || data_size > record.size() - at || data_size < kImageDataHeadSize) return std::nullopt;
  image.left = static_cast<std::int32_t>(U32(record, at));
  image.top = static_cast<std::int32_t>(U32(record, at + 4));
  image.right = static_cast<std::int32_t>(U32(record, at + 8));
  image.bottom = static_cast<std::int32_t>(U32(record, at + 12));
  image.width = U32(record, at + 16);
  image.height = U32(record, at + 20);
  image.stride = U32(record, at + 24);
  if (image.width == 0 || image.height == 0) return std::nullopt;
  // The product needs 64 bits: a width of 0x40000000 at 4 bytes per pixel would wrap to 0 in 32
  // bits and pass with any stride.
  if (std::uint64_t{image.stride} < std::uint64_t{image.width} * (image.bits_per_pixel / 8)) return std::nullopt;
  const std::uint64_t rows = std::uint64_t{image.stride} * image.height;
  const std::uint64_t room = data_size - kImageDataHeadSize;
  if (rows > room) return std::nullopt;
  image.pixels_at = at + kImageDataHeadSize;
  if (image.masked) {
    // Coverage rows are padded to 4 bytes, so width 5 and height 3 need 24 bytes. A larger
    // declared mask is accepted if it fits after the rows; that subtraction cannot wrap because
    // rows were already checked against the room.
    const std::uint64_t plane = ((std::uint64_t{image.width} + 3) & ~std::uint64_t{3}) * image.height;
    if (mask_size < plane || mask_size > room - rows) return std::nullopt;
    image.coverage_at = image.pixels_at + static_cast<std::size_t>(rows);
    image.blend = record[kMaskedImageBlend];
  }
  return image;
}

// Non-empty coverage selects the masked type. Sizes are not checked against each other: in a
// masked record rows must hold exactly stride times height bytes, or the parser will look for the
// coverage at the wrong offset.
std::vector<std::uint8_t> MakeImageRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                                          std::int32_t bottom, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t stride, std::span<const std::uint8_t> rows,
                                          std::span<const std::uint8_t> coverage, std::uint8_t blend) {
  const bool masked = !coverage.empty();
  const std::size_t head = masked ? kMaskedImageHeadSize : kImageHeadSize;
  const std::size_t data = kImageDataHeadSize + rows.size() + coverage.size();
  // The data part is rounded up to 4 bytes with zeros, 30 becoming 32. The stored data size
  // includes this padding, while the mask size does not.
  std::vector<std::uint8_t> record(head + ((data + 3) & ~std::size_t{3}), 0);
  record[0] = masked ? kMaskedImage : kImage;
  record[kImageBitsPerPixel] = 24;
  Put32(record.data() + kImageDataSize, static_cast<std::uint32_t>(record.size() - head));
  if (masked) {
    Put32(record.data() + kMaskedImageMaskSize, static_cast<std::uint32_t>(coverage.size()));
    record[kMaskedImageBlend] = blend;
    record[kMaskedImageBlend + 1] = blend;
  }
  std::uint8_t* d = record.data() + head;
  Put32(d, static_cast<std::uint32_t>(left));
  Put32(d + 4, static_cast<std::uint32_t>(top));
  Put32(d + 8, static_cast<std::uint32_t>(right));
  Put32(d + 12, static_cast<std::uint32_t>(bottom));
  Put32(d + 16, width);
  Put32(d + 20, height);
  Put32(d + 24, stride);
  // An empty span may hold a null pointer, which should not reach memcpy.
  if (!rows.empty()) std::memcpy(d + kImageDataHeadSize, rows.data(), rows.size());
  if (masked) std::memcpy(d + kImageDataHeadSize + rows.size(), coverage.data(), coverage.size());
  return record;
}

}  // namespace vrx::render::spool
