/*
 * Fills a Photo with packed 8-bit RGB from file bytes or from arithmetic, and turns a Photo into a
 * PPM file or a padded BGR image. ReadPhoto loads the whole file, picks ParsePng or ParsePpm by
 * the leading bytes and puts the path in front of the error it gets back. ParsePpm walks the
 * header with ReadNumber, which moves one offset along, and fills the Photo after the checks have
 * passed, so a refused PPM leaves the caller's Photo as it was. ToBgr and WritePpm rely on rgb
 * matching width and height.
 */
#include "tools/pagemaker/photo.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace vrx::pagemaker {

namespace {

bool IsSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space and comments, then reads a decimal number.
bool ReadNumber(std::span<const std::uint8_t> b, std::size_t& at, std::uint32_t& value) {
  while (at < b.size()) {
    if (IsSpace(b[at])) {
      ++at;
    } else if (b[at] == '#') {
      while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
    } else {
      break;
    }
  }
  // A sign, a letter or the end of the data is a failure; value then keeps what it had, though the
  // offset may have moved.
  if (at >= b.size() || b[at] < '0' || b[at] > '9') return false;
  std::uint64_t v = 0;
  while (at < b.size() && b[at] >= '0' && b[at] <= '9') {
    v = v * 10 + (b[at] - '0');
    // Testing after each digit keeps v far below the 64-bit limit, however many digits the file
    // holds.
    if (v > 0xFFFFFFFFu) return false;
    ++at;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Both sides and their product are limited: 16384 x 4096 is exactly the 67108864 pixels allowed,
// while 16384 x 16384 passes the side test and fails the product.
bool CheckSize(std::uint32_t width, std::uint32_t height, std::string& error) {
  if (width == 0 || height == 0 || width > kMaxPhotoSide || height > kMaxPhotoSide ||
      std::uint64_t{width} * height > kMaxPhotoPixels) {
    error = "photo size " + std::to_string(width) + " x " + std::to_string(height) + " out of range";
    return false;
  }
  return true;
}

}  // namespace

bool ParsePpm(std::span<const std::uint8_t> b, Photo& photo, std::string& error) {
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') {
    error = "not a binary PPM (P6) file";
    return false;
  }
  std::size_t at = 2;
  std::uint32_t width = 0, height = 0, maxval = 0;
  if (!ReadNumber(b, at, width) || !ReadNumber(b, at, height) || !ReadNumber(b, at, maxval)) {
    error = "PPM header incomplete";
    return false;
  }
  if (maxval == 0 || maxval > 65535) {
    error = "PPM maxval " + std::to_string(maxval) + " out of range";
    return false;
  }
  if (!CheckSize(width, height, error)) return false;
  // Exactly one byte is skipped here, not a run of white space, because the first sample may
  // itself have the value of a space or newline.
  if (at >= b.size() || !IsSpace(b[at])) {
    error = "PPM header not followed by white space";
    return false;
  }
  ++at;
  const std::uint64_t sample_bytes = maxval > 255 ? 2 : 1;
  const std::uint64_t samples = std::uint64_t{width} * height * 3;
  // The offset is at most the size of the data at this point, so the subtraction cannot wrap.
  if (b.size() - at < samples * sample_bytes) {
    error = "PPM samples cut short";
    return false;
  }
  photo.width = width;
  photo.height = height;
  photo.rgb.resize(static_cast<std::size_t>(samples));
  for (std::size_t i = 0; i < photo.rgb.size(); ++i) {
    std::uint32_t v = b[at + i * sample_bytes];
    // Two-byte samples come high byte first: 0x80 0x00 is 32768.
    if (sample_bytes == 2) v = v << 8 | b[at + i * 2 + 1];
    // A sample above maxval counts as maxval, which keeps the scaled result within a byte.
    v = std::min(v, maxval);
    // Adding half of maxval rounds to the nearest value: 7 of 15 gives (1785 + 7) / 15 = 119. The
    // largest product, 65535 * 255, still fits in 32 bits.
    photo.rgb[i] = static_cast<std::uint8_t>((v * 255 + maxval / 2) / maxval);
  }
  return true;
}

bool WritePpm(const std::string& path, const Photo& photo) {
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << photo.width << " " << photo.height << "\n255\n";
  file.write(reinterpret_cast<const char*>(photo.rgb.data()), static_cast<std::streamsize>(photo.rgb.size()));
  // A failed open leaves the stream in a failed state and turns the writes into no-ops, so this
  // one test reports that too.
  return static_cast<bool>(file);
}

bool ReadPhoto(const std::string& path, Photo& photo, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool ok = false;
  // Data shorter than 8 bytes goes to ParsePpm whatever it holds, and is refused there unless it
  // starts with P6.
  if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
    ok = ParsePng(bytes, photo, error);
  } else {
    ok = ParsePpm(bytes, photo, error);
  }
  if (!ok) error = path + ": " + error;
  return ok;
}

Photo SyntheticPhoto(std::uint32_t width, std::uint32_t height) {
  Photo photo;
  photo.width = width;
  photo.height = height;
  photo.rgb.resize(std::size_t{width} * height * 3);
  const double w = width, h = height;
  const double cx = w * 0.68, cy = h * 0.45, radius = std::min(w, h) * 0.3;
  static constexpr std::uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                               {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      double r, g, b;
      // The bars take the bottom fifth: with a height of 40 they start at row 32.
      if (y >= height * 4 / 5) {
        // Colour bars along the bottom.
        const auto* bar = kBars[std::min<std::uint32_t>(7, x * 8 / width)];
        r = bar[0];
        g = bar[1];
        b = bar[2];
      } else {
        // A sky-to-sunset gradient behind a sphere lit from the top left.
        const double fy = y / (h * 0.8), fx = x / w;
        r = 40 + 200 * fy;
        g = 90 + 80 * fx * (1 - fy);
        b = 220 - 150 * fy;
        const double dx = (x - cx) / radius, dy = (y - cy) / radius;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= 1) {
          // On a unit sphere dx, dy and dz form the surface normal, and light is its dot product
          // with a direction of nearly unit length. Since y grows downwards, the negative factors
          // put the light at the top left.
          const double dz = std::sqrt(1 - d2);
          const double light = std::max(0.0, (-0.5 * dx - 0.6 * dy + 0.62 * dz));
          // The high power leaves a small highlight. With light and shine both at 1 each channel
          // adds up to 255, which is white.
          const double shine = std::pow(light, 30);
          r = 30 + 200 * light + 25 * shine;
          g = 60 + 120 * light + 75 * shine;
          b = 20 + 40 * light + 195 * shine;
        }
      }
      std::uint8_t* p = &photo.rgb[(std::size_t{y} * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  }
  return photo;
}

BgrImage ToBgr(const Photo& photo) {
  BgrImage image;
  image.width = photo.width;
  image.height = photo.height;
  // Zero-filling the whole buffer first sets the padding bytes, which the loop never writes. A
  // 3-pixel row has 9 bytes of colour in a stride of 12.
  image.pixels.assign(std::size_t{image.stride()} * image.height, 0);
  for (std::uint32_t y = 0; y < photo.height; ++y) {
    for (std::uint32_t x = 0; x < photo.width; ++x) {
      const std::uint8_t* s = &photo.rgb[(std::size_t{y} * photo.width + x) * 3];
      std::uint8_t* d = &image.pixels[std::size_t{y} * image.stride() + std::size_t{x} * 3];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return image;
}

}  // namespace vrx::pagemaker
