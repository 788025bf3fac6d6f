// A job's mscms transform as record conversion sees it.
#pragma once

#include <windows.h>

#include "render/color/color_transform.h"

namespace vrx::render::color {

class MscmsTransform : public ColorTransform {
 public:
  // Borrows |transform| (an HTRANSFORM); the caller keeps it alive.
  explicit MscmsTransform(HANDLE transform) : transform_(transform) {}
  // Pixels go over as one row: the emulated colour engine ignores the row
  // stride, and a single row has none to get wrong.
  [[nodiscard]] bool Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

 private:
  HANDLE transform_;
};

}  // namespace vrx::render::color
