// PNG through libpng's simplified reading interface.
#include <png.h>

#include "tools/pagemaker/photo.h"

namespace vrx::pagemaker {

bool PngSupported() { return true; }

// The size limits are tested between the two libpng steps: the first has read just the header, so
// an oversized image is refused before its pixels are allocated.
bool ParsePng(std::span<const std::uint8_t> bytes, Photo& photo, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = std::string("PNG: ") + image.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from the format.
  image.format = PNG_FORMAT_RGB;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPhotoSide || image.height > kMaxPhotoSide ||
      std::uint64_t{image.width} * image.height > kMaxPhotoPixels) {
    png_image_free(&image);
    error = "PNG size out of range";
    return false;
  }
  photo.width = image.width;
  photo.height = image.height;
  photo.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  png_color background{255, 255, 255};  // transparent parts come out white, as on paper
  // The row stride of 0 asks for tightly packed rows, as Photo needs. After a failure here photo
  // already has its new size, so its contents must not be used.
  if (!png_image_finish_read(&image, &background, photo.rgb.data(), 0, nullptr)) {
    error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace vrx::pagemaker
