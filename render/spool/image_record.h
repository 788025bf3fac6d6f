// Image records (types 65 and 66) of the page spool: the checked view of
// their image data, and the writer of a plain image record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::spool {

struct ImageRecord {
  bool masked = false;                  // type 66
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // destination, page pixels
  std::uint32_t width = 0, height = 0, stride = 0;
  std::uint32_t bits_per_pixel = 0;     // 24 (B, G, R) or 32 (B, G, R, X)
  std::size_t pixels_at = 0;            // offset of the rows in the record
  std::size_t coverage_at = 0;          // type 66: offset of the coverage plane
  std::uint8_t blend = 0;               // type 66: the blend code's low byte
};

// The image of a type 65 or 66 record, or nullopt when its head, sizes,
// rows or coverage plane do not fit the record.
[[nodiscard]] std::optional<ImageRecord> ParseImageRecord(std::span<const std::uint8_t> record);

// A record of 24-bit rows (B, G, R; |stride| bytes apart, a multiple of 4)
// drawn onto (left, top, right, bottom): type 65, or with a coverage plane
// (rows of (width + 3) & ~3 bytes) type 66 with |blend| in both bytes of
// its blend code.
[[nodiscard]] std::vector<std::uint8_t> MakeImageRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                                                        std::int32_t bottom, std::uint32_t width,
                                                        std::uint32_t height, std::uint32_t stride,
                                                        std::span<const std::uint8_t> rows,
                                                        std::span<const std::uint8_t> coverage = {},
                                                        std::uint8_t blend = 0);

}  // namespace vrx::render::spool
