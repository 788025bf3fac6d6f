// A colour transform as record conversion sees it: packed 24-bit pixels
// (blue, green, red; no row padding) in, the same out. The job's mscms
// transforms stand behind it on Windows (mscms_transform_win.h), LittleCMS
// natively (lcms_transform.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::color {

class ColorTransform {
 public:
  virtual ~ColorTransform() = default;
  // Converts |count| pixels from |in| to |out| (which may be |in|). False on
  // failure; |out| is then undefined, so callers convert into a copy.
  [[nodiscard]] virtual bool Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) = 0;
};

}  // namespace vrx::render::color
