// colorcheck natively: LittleCMS.
#include <cstdio>
#include <vector>

#include "render/color/lcms_transform.h"
#include "tools/colorcheck/color_check.h"

namespace vrx::colorcheck {

// Supplies the LittleCMS side of the comparison: main passes its arguments to RunColorCheck as
// strings, and MakeTransform asks LcmsTransform::Create for the transform, reporting a null result
// on stderr before returning it.
std::unique_ptr<render::color::ColorTransform> MakeTransform(const std::string& source, const std::string& target,
                                                             int intent) {
  auto transform = render::color::LcmsTransform::Create(source, target, intent);
  if (!transform) std::fprintf(stderr, "colorcheck: no transform from %s to %s\n", source.c_str(), target.c_str());
  return transform;
}

}  // namespace vrx::colorcheck

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return vrx::colorcheck::RunColorCheck(argc, args.data());
}
