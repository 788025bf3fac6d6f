/*
 * Tests the capture helpers against windows whose pixels are known in advance. A small window
 * class paints its client area in two flat colours, or in one colour stored with the window, and
 * the fixture creates such windows already painted and destroys them after each test. The tests
 * then compare captured images, live pixels and the bytes of written PNG files with those colours
 * and sizes. They need a display, and fail in SetUp without one.
 */
#include "tests/support/capture_window_win.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vrx::test {
namespace {

// A row takes 161 * 3 = 483 bytes, which a 24-bit DIB pads to 484, so a mistake in the row stride
// would show up as wrong pixels.
constexpr int kWidth = 161;  // odd: DIB rows are padded
constexpr int kHeight = 90;
constexpr COLORREF kLeft = RGB(220, 30, 40);
constexpr COLORREF kRight = RGB(20, 90, 200);
constexpr COLORREF kCover = RGB(0, 160, 60);

// Paints the left half in one colour and the right half in another.
LRESULT CALLBACK PaintProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // User data of 0 selects the two-colour picture, so a plain black window cannot be asked for.
    const COLORREF colour = static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA));
    RECT left = client;
    // Integer division: at a width of 161 the left part is x 0 to 79 and the right part x 80 to
    // 160.
    left.right = client.right / 2;
    RECT right = client;
    right.left = left.right;
    HBRUSH first = CreateSolidBrush(colour ? colour : kLeft);
    HBRUSH second = CreateSolidBrush(colour ? colour : kRight);
    FillRect(dc, &left, first);
    FillRect(dc, &right, second);
    DeleteObject(first);
    DeleteObject(second);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class CaptureWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = PaintProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VrxCaptureWindowTest";
    // The class stays registered for the life of the process. In later tests this call fails
    // because the name exists, which does no harm, so its result is not checked.
    RegisterClassW(&window_class);
    window_ = Create(100, 100, 0);
    ASSERT_NE(window_, nullptr) << "no display?";
  }
  void TearDown() override {
    // Destroying a parent takes its child controls along, so only top-level windows belong in this
    // list.
    for (HWND window : windows_) DestroyWindow(window);
  }

  // A frameless window, so that window and client coordinates agree.
  HWND Create(int x, int y, COLORREF colour) {
    HWND window = CreateWindowExW(0, L"VrxCaptureWindowTest", L"", WS_POPUP | WS_VISIBLE, x, y, kWidth, kHeight,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return nullptr;
    // The colour can be stored only once the window exists, so anything painted during creation
    // may have used 0. The invalidation that follows forces a repaint with the right colour.
    SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    InvalidateRect(window, nullptr, TRUE);
    // Sends WM_PAINT straight to the window procedure, so the content is drawn before Create
    // returns and the tests need no message loop.
    UpdateWindow(window);
    windows_.push_back(window);
    return window;
  }

  HWND window_ = nullptr;
  std::vector<HWND> windows_;
};

TEST_F(CaptureWindowTest, ImageHoldsWhatTheWindowDrew) {
  WindowImage image;
  ASSERT_TRUE(CaptureWindowImage(window_, image));
  EXPECT_EQ(image.width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(image.height, static_cast<std::uint32_t>(kHeight));
  struct Point {
    int x, y;
    COLORREF expected;
  };
  // The points include the corners and both sides of the seam, where x = 79 is the last left
  // column and x = 80 the first right one.
  const Point points[] = {{0, 0, kLeft}, {40, 45, kLeft}, {79, 89, kLeft}, {80, 0, kRight}, {160, 89, kRight}};
  for (const Point& p : points) {
    EXPECT_EQ(WindowPixel(window_, p.x, p.y), p.expected) << p.x << "," << p.y;
    EXPECT_EQ(image.Pixel(static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y)), p.expected)
        << p.x << "," << p.y;
  }
  // Columns run from 0 to 160, so 161 is the first one outside the image.
  EXPECT_EQ(image.Pixel(kWidth, 0), CLR_INVALID);
}

// The window's own pixels, also where another window lies on top of it.
TEST_F(CaptureWindowTest, CoveredWindowStillCaptured) {
  // Shifted by 20 and 10 from the first window, it covers everything from (20, 10) onwards,
  // including both points checked below.
  ASSERT_NE(Create(120, 110, kCover), nullptr);
  WindowImage image;
  ASSERT_TRUE(CaptureWindowImage(window_, image));
  EXPECT_EQ(image.Pixel(40, 45), kLeft);
  EXPECT_EQ(image.Pixel(100, 45), kRight);
}

TEST_F(CaptureWindowTest, WritesPngIntoTheScreensDirectory) {
  const std::filesystem::path file = std::filesystem::path(ScreensDirectory()) / L"capture_window_test.png";
  std::error_code error;
  // A file left by an earlier run would hide a failed write. The error code overload keeps a
  // missing file from throwing.
  std::filesystem::remove(file, error);
  ASSERT_TRUE(CaptureWindow(window_, L"capture_window_test.png"));
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file.string();
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 8-byte signature plus the IHDR chunk of 25 bytes (length 4, type 4, data 13, CRC 4); this
  // also makes the fixed offsets below valid.
  ASSERT_GE(png.size(), 8u + 25u);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + 12, png.begin() + 16),
            (std::vector<std::uint8_t>{'I', 'H', 'D', 'R'}));
  // PNG stores its integers with the most significant byte first.
  auto big_endian = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
           png[at + 3];
  };
  EXPECT_EQ(big_endian(16), static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(big_endian(20), static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(png[24], 8);  // bit depth
  EXPECT_EQ(png[25], 2);  // RGB
  // Two flat halves compress far below the raw pixels.
  EXPECT_LT(png.size(), static_cast<std::size_t>(kWidth * kHeight * 3 / 10));
}

// A framed window with controls: the image holds frame, caption and
// children, with the client area at its offset in the window.
TEST_F(CaptureWindowTest, FramedWindowWithControls) {
  // The user data is never set here, so the window paints both halves.
  HWND framed = CreateWindowExW(0, L"VrxCaptureWindowTest", L"Capture test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300,
                                200, 320, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(framed, nullptr);
  windows_.push_back(framed);
  CreateWindowExW(0, L"BUTTON", L"Button", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 90, 26, framed, nullptr,
                  GetModuleHandleW(nullptr), nullptr);
  CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Edit text", WS_CHILD | WS_VISIBLE, 10, 46, 120, 24, framed, nullptr,
                  GetModuleHandleW(nullptr), nullptr);
  UpdateWindow(framed);
  WindowImage image;
  ASSERT_TRUE(CaptureWindowImage(framed, image));
  RECT window_rect;
  GetWindowRect(framed, &window_rect);
  // The client origin in screen coordinates, less the window's corner, gives the offset of the
  // client area inside the image.
  POINT origin{0, 0};
  ClientToScreen(framed, &origin);
  const auto dx = static_cast<std::uint32_t>(origin.x - window_rect.left);
  const auto dy = static_cast<std::uint32_t>(origin.y - window_rect.top);
  EXPECT_GT(dy, dx);  // the caption
  // Row 150 lies below both controls, which end at y = 70. The client area is at most 320 wide, so
  // its middle is at 160 or less: x = 20 is left of it and 250 right.
  EXPECT_EQ(image.Pixel(dx + 20, dy + 150), kLeft);
  EXPECT_EQ(image.Pixel(dx + 250, dy + 150), kRight);
  EXPECT_EQ(WindowPixel(framed, 250, 150), kRight);
  EXPECT_NE(image.Pixel(dx + 12, dy + 12), kLeft);  // the button
  EXPECT_TRUE(CaptureWindow(framed, L"capture_window_framed.png"));
}

TEST_F(CaptureWindowTest, RefusesWhatCannotBeWritten) {
  EXPECT_FALSE(CaptureWindow(nullptr, L"none.png"));
  EXPECT_FALSE(CaptureWindow(window_, L""));
  // An absolute path is used as given and its directory is not created, so the write has to fail.
  EXPECT_FALSE(CaptureWindow(window_, L"C:\\vrx-no-such-dir\\x\\capture.png"));
  WindowImage image;
  // A number that is not expected to name a window.
  EXPECT_FALSE(CaptureWindowImage(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF0)), image));
  EXPECT_EQ(WindowPixel(nullptr, 0, 0), CLR_INVALID);
}

}  // namespace
}  // namespace vrx::test
