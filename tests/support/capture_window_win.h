// Screenshots and pixel checks of windows for GUI tests. The screenshots are
// PNG files; tools/wine-prefix runs the tests on an X server of their own
// and build/win64/wine-run names the directory they go to (VRX_SCREENS_DIR).
#pragma once

#include <windows.h>

#include "common/gui/window_capture_win.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::test {

using gui::CaptureWindowImage;
using gui::WindowImage;

// Writes what `window` shows as a PNG file. A relative `file` is placed in
// ScreensDirectory(), which is created when missing.
[[nodiscard]] bool CaptureWindow(HWND window, const std::wstring& file);

// VRX_SCREENS_DIR when set, else "screens" under the current directory.
[[nodiscard]] std::wstring ScreensDirectory();

// A pixel of the window's client area, read through its DC (CLR_INVALID
// when it cannot be read).
[[nodiscard]] COLORREF WindowPixel(HWND window, int x, int y);

}  // namespace vrx::test
