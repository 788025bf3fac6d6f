// colorcheck: converts sample points of the photo page's picture, and a
// three-pixel-wide image with padded rows, through record conversion and
// prints "r g b R G B" per point (input, converted), for comparison with an
// independent colour engine (check_transicc.sh).
#pragma once

#include <memory>
#include <string>

#include "render/color/color_transform.h"

namespace vrx::colorcheck {

// The platform's transform between two profile files with ICC intent
// |intent| (0-3); null with a message on stderr when it cannot be made.
[[nodiscard]] std::unique_ptr<render::color::ColorTransform> MakeTransform(const std::string& source,
                                                                           const std::string& target, int intent);

// argv: source-profile target-profile intent. Exit status.
[[nodiscard]] int RunColorCheck(int argc, const std::string* argv);

}  // namespace vrx::colorcheck
