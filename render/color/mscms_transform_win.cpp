#include "render/color/mscms_transform_win.h"

#include <icm.h>

#include <algorithm>

namespace vrx::render::color {

bool MscmsTransform::Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  if (transform_ == nullptr) return false;
  // Rows of at most this many pixels keep the byte counts in 32 bits.
  constexpr std::size_t kRow = std::size_t{1} << 24;
  while (count > 0) {
    const std::size_t n = std::min(count, kRow);
    const DWORD width = static_cast<DWORD>(n);
    // BM_RGBTRIPLETS: blue, green, red in memory.
    if (!TranslateBitmapBits(transform_, const_cast<std::uint8_t*>(in), BM_RGBTRIPLETS, width, 1, width * 3, out,
                             BM_RGBTRIPLETS, width * 3, nullptr, 0)) {
      return false;
    }
    in += 3 * n;
    out += 3 * n;
    count -= n;
  }
  return true;
}

}  // namespace vrx::render::color
