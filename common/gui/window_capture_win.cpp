/*
 * Copies a window's pixels into an RGB buffer, looks up single pixels there and writes the buffer
 * as a PNG. A capture goes through a 24-bit memory bitmap, whose padded blue-green-red rows are
 * then repacked. Pixel and the PNG view both count on the result: rows of exactly width * 3 bytes
 * with no gap between them.
 */
#include "common/gui/window_capture_win.h"

#include "common/image/png_writer.h"
#include "common/win/handles_win.h"

namespace vrx::gui {

COLORREF WindowImage::Pixel(std::uint32_t x, std::uint32_t y) const {
  if (x >= width || y >= height) return CLR_INVALID;
  const std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

bool CaptureWindowImage(HWND window, WindowImage& image) {
  // Cleared first, so that a failed capture leaves an empty image and not an earlier one.
  image = {};
  if (!IsWindow(window)) return false;
  RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT bounds{};
  if (!GetWindowRect(window, &bounds)) return false;
  const int width = bounds.right - bounds.left;
  const int height = bounds.bottom - bounds.top;
  if (width <= 0 || height <= 0) return false;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  win::UniqueGdiObject bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  win::UniqueMemoryDc memory(CreateCompatibleDC(nullptr));
  if (!bitmap || !bits || !memory) return false;
  {
    win::SelectedObject selected(memory.get(), bitmap.get());
    // The window's own DC reads what it drew, frame included, even where
    // another window covers it; PrintWindow is the fallback.
    HDC source = GetWindowDC(window);
    const bool copied = source && BitBlt(memory.get(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    if (source) ReleaseDC(window, source);
    if (!copied && !PrintWindow(window, memory.get(), 0)) return false;
    // GDI may batch drawing calls; the bitmap's memory is read directly below, so they have to be
    // finished by then.
    GdiFlush();
  }

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes and a stride of
  // 16, a width of 4 stays at 12.
  const std::size_t stride = (std::size_t{w} * 3 + 3) & ~std::size_t{3};
  const auto* dib = static_cast<const std::uint8_t*>(bits);
  image.width = w;
  image.height = h;
  image.rgb.resize(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* from = dib + y * stride + x * 3;  // blue, green, red
      std::uint8_t* to = &image.rgb[(std::size_t{y} * w + x) * 3];
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return true;
}

bool WriteWindowImagePng(const WindowImage& image, const std::filesystem::path& file) {
  const image::RgbImageView view{image.rgb.data(), image.width, image.height, std::size_t{image.width} * 3,
                                 image::ChannelOrder::kRgb};
  return image::WritePngFile(view, file);
}

}  // namespace vrx::gui
