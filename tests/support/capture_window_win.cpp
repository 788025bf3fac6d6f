/*
 * Saves window screenshots as PNG files and reads single pixels for GUI tests.
 */
#include "tests/support/capture_window_win.h"

#include <filesystem>
#include <system_error>

#include "common/win/handles_win.h"

namespace vrx::test {

std::wstring ScreensDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"VRX_SCREENS_DIR", buffer, MAX_PATH);
  // When the buffer is too small the call returns the needed size, MAX_PATH or more, and the
  // buffer holds no usable path, so the default applies.
  if (length > 0 && length < MAX_PATH) return std::wstring(buffer, length);
  return L"screens";
}

bool CaptureWindow(HWND window, const std::wstring& file) {
  if (file.empty()) return false;
  std::filesystem::path path(file);
  if (path.is_relative()) {
    const std::filesystem::path directory(ScreensDirectory());
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    path = directory / path;
  }
  WindowImage image;
  // Nothing is written unless the capture succeeded.
  return CaptureWindowImage(window, image) && gui::WriteWindowImagePng(image, path);
}

COLORREF WindowPixel(HWND window, int x, int y) {
  if (!IsWindow(window)) return CLR_INVALID;
  win::WindowDc dc(window);
  return dc.get() ? GetPixel(dc.get(), x, y) : CLR_INVALID;
}

}  // namespace vrx::test
