// A colour transform through LittleCMS, for the native pipeline, its tests
// and benchmarks (the job's own transforms come from mscms on Windows).
#pragma once

#include <memory>
#include <string>

#include "render/color/color_transform.h"

namespace vrx::render::color {

class LcmsTransform : public ColorTransform {
 public:
  // From the profile file |source| to |target| with ICC intent |intent|
  // (0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute); null
  // when a profile cannot be opened or the transform is refused.
  [[nodiscard]] static std::unique_ptr<LcmsTransform> Create(const std::string& source, const std::string& target,
                                                             int intent);
  ~LcmsTransform() override;
  LcmsTransform(const LcmsTransform&) = delete;
  LcmsTransform& operator=(const LcmsTransform&) = delete;
  [[nodiscard]] bool Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

 private:
  explicit LcmsTransform(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace vrx::render::color
