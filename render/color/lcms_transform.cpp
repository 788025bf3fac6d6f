/*
 * Wraps a LittleCMS transform between two profile files: Create builds it, Convert runs packed BGR
 * pixels through it, and the destructor deletes it.
 */
#include "render/color/lcms_transform.h"

#include <lcms2.h>

#include <algorithm>

namespace vrx::render::color {

std::unique_ptr<LcmsTransform> LcmsTransform::Create(const std::string& source, const std::string& target,
                                                     int intent) {
  cmsHPROFILE in = cmsOpenProfileFromFile(source.c_str(), "r");
  cmsHPROFILE out = cmsOpenProfileFromFile(target.c_str(), "r");
  cmsHTRANSFORM transform = nullptr;
  if (in != nullptr && out != nullptr) {
    transform = cmsCreateTransform(in, TYPE_BGR_8, out, TYPE_BGR_8, static_cast<cmsUInt32Number>(intent), 0);
  }
  // A LittleCMS transform does not need its profiles once created, so both are closed on success
  // and failure alike.
  if (in != nullptr) cmsCloseProfile(in);
  if (out != nullptr) cmsCloseProfile(out);
  if (transform == nullptr) return nullptr;
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<LcmsTransform>(new LcmsTransform(transform));
}

LcmsTransform::~LcmsTransform() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_)); }

bool LcmsTransform::Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
  // In pieces that fit the library's 32-bit pixel count.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  while (count > 0) {
    // 20,000,000 pixels go as 16,777,216 and then 3,222,784.
    const std::size_t n = std::min(count, kPiece);
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), in, out, static_cast<cmsUInt32Number>(n));
    in += 3 * n;
    out += 3 * n;
    count -= n;
  }
  return true;
}

}  // namespace vrx::render::color
