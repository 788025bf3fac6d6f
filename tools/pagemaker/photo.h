// Photos for the photo page: binary PPM (P6) always, PNG when the tool was
// built with libpng, and a synthetic picture when no file is given.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/pagemaker/record_writer.h"

namespace vrx::pagemaker {

struct Photo {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // rows of 3 x width bytes, R, G, B
};

// Largest photo taken: enough for any page, small enough to stay in memory.
inline constexpr std::uint32_t kMaxPhotoSide = 16384;
inline constexpr std::uint64_t kMaxPhotoPixels = 64u << 20;

// A P6 file: "P6", width, height, maxval (1-65535; two bytes a sample above
// 255) separated by white space and '#' comments, one white-space byte, the
// samples. Samples are scaled to 0-255. False with |error| for anything else.
[[nodiscard]] bool ParsePpm(std::span<const std::uint8_t> bytes, Photo& photo, std::string& error);

[[nodiscard]] bool PngSupported();
// A PNG file, any colour type, as 8-bit RGB (alpha dropped over white).
[[nodiscard]] bool ParsePng(std::span<const std::uint8_t> bytes, Photo& photo, std::string& error);

// Writes |photo| as a binary PPM (P6, maxval 255); false when it cannot.
[[nodiscard]] bool WritePpm(const std::string& path, const Photo& photo);

// Reads |path| as PPM or PNG, chosen by the file's first bytes.
[[nodiscard]] bool ReadPhoto(const std::string& path, Photo& photo, std::string& error);

// Gradients, colour bars and a shaded sphere: a colourful picture that
// needs no file.
[[nodiscard]] Photo SyntheticPhoto(std::uint32_t width, std::uint32_t height);

// The photo in the image record's order (B, G, R, rows padded to 4).
[[nodiscard]] BgrImage ToBgr(const Photo& photo);

}  // namespace vrx::pagemaker
