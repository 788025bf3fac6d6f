// What a window shows, as RGB pixels: screenshots of tests, the control
// gallery's picture of itself. The copy is a BitBlt from the window's own DC
// (frame and children included, even where another window covers it), with
// PrintWindow as the fallback.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vrx::gui {

// Rows top first, 3 bytes a pixel in the order red, green, blue.
struct WindowImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;

  // The pixel at (x, y) as a COLORREF; CLR_INVALID outside the image.
  [[nodiscard]] COLORREF Pixel(std::uint32_t x, std::uint32_t y) const;
};

// Copies what `window` shows (after painting what is pending) into `image`.
[[nodiscard]] bool CaptureWindowImage(HWND window, WindowImage& image);

// Writes `image` as a PNG file.
[[nodiscard]] bool WriteWindowImagePng(const WindowImage& image, const std::filesystem::path& file);

}  // namespace vrx::gui
