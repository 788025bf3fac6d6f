// The pictures, the progress bar, the help dialog, the view base and the
// gauge on real windows. The test program is its own resource module
// (test_resources/views_win_test.rc). Needs a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/gui/window_class_win.h"
#include "common/win/handles_win.h"
#include "monitor/controls/animated_picture_win.h"
#include "monitor/controls/help_dialog_win.h"
#include "monitor/controls/progress_bar_win.h"
#include "monitor/controls/sector_graph_win.h"
#include "monitor/controls/view_base_win.h"
#include "monitor/resources/resource_ids.h"

namespace vrx::controls {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGrey = RGB(0x99, 0x99, 0x99);
// Differs from the other colours above, so a canvas pixel that still holds it shows that nothing
// was painted there.
constexpr COLORREF kBackdrop = RGB(1, 2, 3);

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

// Handles what is already queued for this thread and returns; PeekMessageW does not wait when the
// queue is empty, unlike GetMessageW.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// A top-level window to put controls on.
class Host {
 public:
  explicit Host(int width = 420, int height = 320, DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE) {
    // WS_CLIPCHILDREN keeps the host's own painting off the area of its children, so a pixel read
    // from a child is not overdrawn by the host. Width and height include the frame and caption.
    window_ = CreateWindowExW(0, L"STATIC", L"", style | WS_CLIPCHILDREN, 40, 40, width, height, nullptr, nullptr, Module(), nullptr);
    Pump();
  }
  ~Host() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  [[nodiscard]] HWND get() const { return window_; }
  // For a child window the menu argument carries the control id, which is how GetDlgItem can find
  // the control again.
  HWND Child(int id, int x, int y, int width, int height) const {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, x, y, width, height, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Module(), nullptr);
  }

 private:
  HWND window_ = nullptr;
};

// Reads a pixel in client coordinates. UpdateWindow sends a pending WM_PAINT straight to the
// window procedure, so the colour reflects the latest invalidation; with no update region it sends
// nothing and the pixels already shown are read.
COLORREF ScreenPixel(HWND window, int x, int y) {
  UpdateWindow(window);
  HDC dc = GetDC(window);
  const COLORREF colour = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return colour;
}

SIZE ClientSize(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// A 24-bit memory canvas filled with a colour no picture uses.
class Canvas {
 public:
  Canvas(int width, int height) : screen_(nullptr) {
    dc_.reset(CreateCompatibleDC(screen_.get()));
    // The bitmap is made to match the screen DC, not the memory DC: a new memory DC holds a
    // monochrome one-pixel bitmap, and a bitmap compatible with it would lose the colours.
    bitmap_.reset(CreateCompatibleBitmap(screen_.get(), width, height));
    previous_ = SelectObject(dc_.get(), bitmap_.get());
    RECT all{0, 0, width, height};
    win::UniqueGdiObject brush(CreateSolidBrush(kBackdrop));
    FillRect(dc_.get(), &all, static_cast<HBRUSH>(brush.get()));
  }
  // Puts the old bitmap back before the members are released. They go in reverse order, the bitmap
  // ahead of its DC, and GDI does not delete a bitmap that is still selected.
  ~Canvas() { SelectObject(dc_.get(), previous_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  [[nodiscard]] HDC dc() const { return dc_.get(); }
  [[nodiscard]] COLORREF Pixel(int x, int y) const { return GetPixel(dc_.get(), x, y); }

 private:
  win::WindowDc screen_;
  win::UniqueMemoryDc dc_;
  win::UniqueGdiObject bitmap_;
  HGDIOBJ previous_ = nullptr;
};

// Writes a window's picture as a 24-bit BMP into $VRX_SCREENSHOT_DIR (if set).
void SaveScreenshot(HWND window, const char* name) {
  const char* dir = std::getenv("VRX_SCREENSHOT_DIR");
  if (dir == nullptr || *dir == '\0') return;
  RECT r{};
  GetWindowRect(window, &r);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  win::WindowDc screen(nullptr);
  win::UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
  win::UniqueGdiObject bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  {
    // What the window shows on the display, frame and children included.
    UpdateWindow(window);
    HDC source = GetWindowDC(window);
    win::SelectedObject selected(memory.get(), bitmap.get());
    BitBlt(memory.get(), 0, 0, width, height, source, 0, 0, SRCCOPY);
    ReleaseDC(window, source);
  }
  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  // A positive height asks GetDIBits for rows from the bottom up, which is also how the file
  // stores them, so the buffer can be written unchanged.
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  // Rows are padded to a multiple of four bytes: a width of 301 needs 903 bytes, and (903 + 3) / 4
  // * 4 gives 904.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  // The bitmap must not be selected into a DC while GetDIBits reads it, which is why the copy
  // above has a scope of its own for the selection.
  GetDIBits(memory.get(), static_cast<HBITMAP>(bitmap.get()), 0, static_cast<UINT>(height), bits.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // At 24 bits there is no colour table, so the pixels follow directly after the two headers.
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = static_cast<DWORD>(file.bfOffBits + bits.size());
  const std::string path = std::string(dir) + "\\" + name;
  if (FILE* out = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&file, sizeof(file), 1, out);
    std::fwrite(&info, sizeof(info), 1, out);
    std::fwrite(bits.data(), 1, bits.size(), out);
    std::fclose(out);
  }
}

// ---------------------------------------------------------------------------
// Animated picture

class AnimatedPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control_ = host_.Child(230, 10, 10, 100, 80);
    ASSERT_TRUE(picture_.Attach(control_, Module()));
    picture_.SetDrawingSize(200, 150);
    // Tests drive WM_TIMER themselves; the real timer never fires in time.
    picture_.SetPeriod(600000);
  }
  // Sending instead of posting runs the window procedure before Tick returns, so the new state can
  // be checked on the next line. Another id stands for a timer that belongs to somebody else.
  void Tick(WPARAM id = kPictureTimerId) { SendMessageW(control_, WM_TIMER, id, 0); }

  // The host is declared first and therefore destroyed last, so the picture goes away while its
  // control still exists.
  Host host_;
  HWND control_ = nullptr;
  AnimatedPicture picture_;
};

TEST_F(AnimatedPictureTest, FramesAdvanceOnTheTimerAndWrapAfterTheLast) {
  const std::uint16_t ids[] = {601, 602, 603};
  ASSERT_TRUE(picture_.SetFrames(ids));
  EXPECT_EQ(picture_.current_bitmap(), 601);
  EXPECT_EQ(picture_.timer(), kPictureTimerId);
  EXPECT_EQ(picture_.frame_count(), 3);
  // Two full rounds: the index runs 1, 2, 0 and again 1, 2, 0, so the wrap is seen to repeat and
  // not just to happen once.
  const struct {
    int bitmap;
    int index;
  } after_tick[] = {{602, 1}, {603, 2}, {601, 0}, {602, 1}, {603, 2}, {601, 0}};
  for (const auto& expected : after_tick) {
    // Clears the update region left by the previous step; what GetUpdateRect finds afterwards was
    // caused by this tick.
    ValidateRect(control_, nullptr);
    Tick();
    EXPECT_EQ(picture_.current_bitmap(), expected.bitmap);
    EXPECT_EQ(picture_.frame_index(), expected.index);
    EXPECT_TRUE(GetUpdateRect(control_, nullptr, FALSE)) << "a new frame redraws";
  }
  // Another timer of the control is not ours.
  Tick(7);
  EXPECT_EQ(picture_.current_bitmap(), 601);
}

TEST_F(AnimatedPictureTest, OneFrameStartsNoTimerAndTheSameIdDoesNotRedraw) {
  const std::uint16_t one[] = {602};
  ASSERT_TRUE(picture_.SetFrames(one));
  EXPECT_EQ(picture_.current_bitmap(), 602);
  EXPECT_EQ(picture_.timer(), 0u);
  // A single id counts as a still picture, not as an animation of length one, so the frame count
  // is 0 and a timer message changes nothing.
  EXPECT_EQ(picture_.frame_count(), 0);
  Tick();
  EXPECT_EQ(picture_.current_bitmap(), 602);

  // Without this the region invalidated by the first SetFrames would still be pending and hide
  // whether the second call redraws.
  ValidateRect(control_, nullptr);
  ASSERT_TRUE(picture_.SetFrames(one));
  EXPECT_FALSE(GetUpdateRect(control_, nullptr, FALSE)) << "the same still bitmap is not redrawn";
  const std::uint16_t other[] = {603};
  ASSERT_TRUE(picture_.SetFrames(other));
  EXPECT_TRUE(GetUpdateRect(control_, nullptr, FALSE));

  // Frames then one id: the timer stops.
  const std::uint16_t two[] = {601, 602};
  ASSERT_TRUE(picture_.SetFrames(two));
  EXPECT_EQ(picture_.timer(), kPictureTimerId);
  ASSERT_TRUE(picture_.SetFrames(one));
  EXPECT_EQ(picture_.timer(), 0u);
  // An empty list is refused with false.
  EXPECT_FALSE(picture_.SetFrames({}));
}

TEST_F(AnimatedPictureTest, StopKillsTheTimerAndKeepsTheBitmap) {
  const std::uint16_t ids[] = {601, 602};
  ASSERT_TRUE(picture_.SetFrames(ids));
  // Moves on to 602 before stopping. Finding 602 at the end shows that Stop keeps the frame
  // reached and does not go back to 601, and that a WM_TIMER arriving late is ignored.
  Tick();
  picture_.Stop();
  EXPECT_EQ(picture_.timer(), 0u);
  EXPECT_EQ(picture_.frame_count(), 0);
  Tick();
  EXPECT_EQ(picture_.current_bitmap(), 602);
}

TEST_F(AnimatedPictureTest, PaintDrawsValidBitmapsAndResizesTheControl) {
  const struct {
    int id;
    bool drawn;
    SIZE size;        // the control's client size afterwards
    COLORREF colour;  // at (5, 5) of the canvas
  } cases[] = {
      {601, true, {40, 30}, kRed},      // 4 bits
      {602, true, {40, 30}, kGreen},    // 8 bits, 256 colours
      {603, true, {48, 36}, kBlue},     // 24 bits
      {604, true, {200, 150}, kYellow}, // larger than the control: it grows
      {607, true, {4, 2}, kGreen},      // core header
      {605, false, {100, 80}, kBackdrop},  // bits cut short
      {606, false, {100, 80}, kBackdrop},  // unknown header size
      {699, false, {100, 80}, kBackdrop},  // no such bitmap
      {0, false, {100, 80}, kBackdrop},    // none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A successful Paint resizes the control to the bitmap, so each case has to start from 100 by
    // 80 again; a failed Paint must leave exactly that size.
    SetWindowPos(control_, nullptr, 0, 0, 100, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    picture_.SetBitmap(c.id);
    // Larger than the biggest picture, 200 by 150, so the canvas cuts nothing off.
    Canvas canvas(220, 160);
    EXPECT_EQ(picture_.Paint(canvas.dc()), c.drawn);
    const SIZE size = ClientSize(control_);
    EXPECT_EQ(size.cx, c.size.cx);
    EXPECT_EQ(size.cy, c.size.cy);
    // Drawn pictures are read at (1, 1), which lies inside even the 4 by 2 bitmap of 607. For the
    // failures the pixel must still have the backdrop colour.
    EXPECT_EQ(canvas.Pixel(c.drawn ? 1 : 5, 1), c.colour);
  }
}

TEST_F(AnimatedPictureTest, PaintReachesTheScreen) {
  picture_.SetBitmap(602);
  {
    Canvas canvas(220, 160);
    // WM_PRINTCLIENT carries the target DC in wparam, so the control draws into the canvas instead
    // of onto its own window. The second half of the test goes through WM_PAINT.
    SendMessageW(control_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_EQ(canvas.Pixel(3, 3), kGreen);
  }
  picture_.SetBitmap(603);
  // Creates the update region that ScreenPixel's UpdateWindow needs in order to send a WM_PAINT.
  // The size checked below shows that this path resizes the control to the bitmap too.
  InvalidateRect(control_, nullptr, TRUE);
  EXPECT_EQ(ScreenPixel(control_, 20, 20), kBlue);
  const SIZE size = ClientSize(control_);
  EXPECT_EQ(size.cx, 48);
  EXPECT_EQ(size.cy, 36);
}

TEST_F(AnimatedPictureTest, BadgeShowsStillOrBlinks) {
  picture_.SetBitmap(603);
  picture_.SetBadge(620, 2, 2, 16, 16, false);
  EXPECT_TRUE(picture_.badge_visible());
  EXPECT_EQ(picture_.timer(), 0u);
  {
    Canvas canvas(220, 160);
    ASSERT_TRUE(picture_.Paint(canvas.dc()));
    // The badge covers 2 to 17 in both directions, so (5, 5) is inside it and (30, 30) shows the
    // picture underneath.
    EXPECT_EQ(canvas.Pixel(5, 5), kCyan);
    EXPECT_EQ(canvas.Pixel(30, 30), kBlue);
  }
  picture_.SetBadge(620, 2, 2, 16, 16, true);
  EXPECT_EQ(picture_.timer(), kPictureTimerId);
  // The phase at which blinking starts is not prescribed: the test takes the current one and
  // requires one tick to flip it and a second to bring it back.
  const bool shown = picture_.badge_visible();
  Tick();
  EXPECT_NE(picture_.badge_visible(), shown);
  Tick();
  EXPECT_EQ(picture_.badge_visible(), shown);
  {
    Canvas canvas(220, 160);
    ASSERT_TRUE(picture_.Paint(canvas.dc()));
    EXPECT_EQ(canvas.Pixel(5, 5), shown ? kCyan : kBlue);
  }
  // No badge, no frames: the timer stops.
  picture_.SetBadge(0, 0, 0, 0, 0, false);
  EXPECT_FALSE(picture_.badge_visible());
  EXPECT_EQ(picture_.timer(), 0u);
}

TEST_F(AnimatedPictureTest, OverlayBlinksEveryPeriod) {
  picture_.SetBitmap(603);
  win::UniqueIcon icon(static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(IDI_GAUGE_ERROR), IMAGE_ICON, 32, 32, 0)));
  ASSERT_TRUE(icon);
  // The handle is moved out of the local variable, which must not be used after this call.
  picture_.SetOverlay(std::move(icon), true);
  EXPECT_EQ(picture_.timer(), kPictureTimerId);
  // The first row is checked before any tick, so the overlay starts visible; the tick at the end
  // of each round prepares the phase of the next row.
  const struct {
    bool phase;
    COLORREF colour;
  } phases[] = {{true, kMagenta}, {false, kBlue}, {true, kMagenta}};
  for (const auto& p : phases) {
    EXPECT_EQ(picture_.overlay_phase(), p.phase);
    Canvas canvas(220, 160);
    ASSERT_TRUE(picture_.Paint(canvas.dc()));
    EXPECT_EQ(canvas.Pixel(10, 10), p.colour);
    Tick();
  }
}

TEST(AnimatedPictureAttach, DetachesWhenTheControlIsDestroyed) {
  Host host;
  HWND control = host.Child(1, 0, 0, 50, 50);
  // Remembered so that Detach can be shown to restore the very same window procedure.
  const auto original = GetWindowLongPtrW(control, GWLP_WNDPROC);
  AnimatedPicture picture;
  ASSERT_TRUE(picture.Attach(control));
  // A picture that is already attached refuses a second Attach and keeps the first one in force.
  EXPECT_FALSE(picture.Attach(control));
  // The control holds the address of the picture object, so the object must stay where it is in
  // memory while it is attached.
  EXPECT_EQ(GetWindowLongPtrW(control, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&picture));
  picture.Detach();
  EXPECT_EQ(GetWindowLongPtrW(control, GWLP_WNDPROC), original);
  EXPECT_EQ(GetWindowLongPtrW(control, GWLP_USERDATA), 0);
  ASSERT_TRUE(picture.Attach(control));
  // Here the control goes first. The picture must forget the handle by itself, or its later calls
  // and its destructor would work on a dead window.
  DestroyWindow(control);
  EXPECT_EQ(picture.window(), nullptr);
}

// ---------------------------------------------------------------------------
// Progress bar

TEST(ProgressBarWin, FillsTheFourDirections) {
  // Direction 0 fills from the left, 1 from the top, 2 from the right and 3 from the bottom. A
  // length of 201 has pixels 0 to 200, and half way puts the edge at 100: direction 0 fills pixel
  // 100 and leaves 101, direction 2 fills 100 and leaves 99. In the range 50 to 100, position 75
  // is also half way, (75 - 50) / (100 - 50), and gives the same edge.
  const struct {
    int direction;
    int width;
    int height;
    int position;
    int minimum;
    int maximum;
    POINT filled;  // a pixel in the bar colour (x -1: none)
    POINT empty;   // a pixel in the background colour (x -1: none)
  } cases[] = {
      {0, 201, 20, 50, 0, 100, {100, 10}, {101, 10}},
      {0, 201, 20, 50, 0, 100, {0, 10}, {200, 10}},
      {1, 20, 201, 50, 0, 100, {10, 100}, {10, 101}},
      {2, 201, 20, 50, 0, 100, {100, 10}, {99, 10}},
      {2, 201, 20, 50, 0, 100, {200, 10}, {0, 10}},
      {3, 20, 201, 50, 0, 100, {10, 100}, {10, 99}},
      {0, 201, 20, 150, 0, 100, {200, 10}, {-1, 0}},   // above the maximum: all filled
      {0, 201, 20, 0, 0, 100, {-1, 0}, {0, 10}},       // at the minimum: background only
      {0, 201, 20, 50, 50, 50, {-1, 0}, {0, 10}},      // no range: empty, no division
      {0, 201, 20, 50, 50, 50, {-1, 0}, {200, 10}},
      {0, 201, 20, 75, 50, 100, {100, 10}, {101, 10}},  // an offset range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " position " << c.position << " range "
                                    << c.minimum << "-" << c.maximum);
    Host host;
    HWND control = host.Child(305, 10, 10, c.width, c.height);
    ProgressBar bar;
    ASSERT_TRUE(bar.Attach(control));
    // Colours, direction and limits are written straight into the bar's data, ahead of
    // SetPosition, so that the position is measured against this case's range.
    bar.data().bar = kRed;
    bar.data().background = kWhite;
    bar.data().direction = c.direction;
    bar.data().minimum = c.minimum;
    bar.data().maximum = c.maximum;
    bar.SetPosition(c.position);
    if (c.filled.x >= 0) {
      EXPECT_EQ(ScreenPixel(control, c.filled.x, c.filled.y), kRed);
    }
    if (c.empty.x >= 0) {
      EXPECT_EQ(ScreenPixel(control, c.empty.x, c.empty.y), kWhite);
    }
  }
}

TEST(ProgressBarWin, ResizingRecomputes) {
  Host host;
  HWND control = host.Child(305, 10, 10, 201, 20);
  ProgressBar bar;
  ASSERT_TRUE(bar.Attach(control));
  bar.data().bar = kBlue;
  bar.data().background = kWhite;
  // The limits keep their default values, under which 50 is half way.
  bar.SetPosition(50);
  SetWindowPos(control, nullptr, 0, 0, 101, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The stored client rectangle has to follow the resize itself, before any painting is asked for.
  // With a width of 101 the half-way edge moves from 100 to 50, which the two pixels below
  // confirm.
  EXPECT_EQ(bar.data().client.right, 101);
  EXPECT_EQ(ScreenPixel(control, 50, 5), kBlue);
  EXPECT_EQ(ScreenPixel(control, 51, 5), kWhite);
}

// ---------------------------------------------------------------------------
// Help dialog, driven from a thread timer inside its modal loop.

struct PageCheck {
  // Compared with the whole text of the control, so it also identifies which page is showing.
  const wchar_t* text;
  bool picture;
  bool back_enabled;
  bool next_shown;
  bool next_enabled;
  bool finish_shown;
  bool close_shown;
  // The id the dialog must report as its default button, which is what Enter presses.
  int default_id;
  int focus_id;   // 0: not checked
  int click;      // the button pressed afterwards
};

struct HelpScript {
  // The expected pages in the order the clicks lead to them; a page that is visited again is
  // listed again.
  std::vector<PageCheck> pages;
  // Index of the page the next tick checks, and after the run the number of pages that were
  // checked.
  std::size_t step = 0;
  // Counts timer calls, including those before the dialog is visible, so that a stuck dialog can
  // be ended.
  int ticks = 0;
  const char* screenshot = nullptr;
};
// A timer callback receives no user pointer, so the running script is passed through this global.
// It must be set for as long as the timer can call DriveHelp.
HelpScript* g_script = nullptr;

// Finds the first visible dialog of this thread, or null. The dialog runs modally inside
// RunHelpDialog, which gives the caller no handle, so it has to be searched for by the system's
// dialog class.
HWND FindDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // Requiring visibility passes over a dialog that is still being set up, whose controls are
        // not ready to be checked. A class name longer than the buffer is cut short and cannot
        // match.
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Answers false for a hidden control and also for one that does not exist, since GetDlgItem then
// gives null.
bool Visible(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool DefaultStyle(HWND dialog, int id) {
  // The button types are consecutive numbers and not separate bits, so the type is masked out and
  // compared as a whole.
  return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// Runs from the dialog's own message loop. Each call that finds the dialog checks one page and
// then presses the button that leads to the next, so the script advances by one page per tick.
void CALLBACK DriveHelp(HWND, UINT, UINT_PTR timer, DWORD) {
  HelpScript& script = *g_script;
  ++script.ticks;
  HWND dialog = FindDialog();
  // Not on the screen yet, or already gone: leave the script as it is and wait for the next tick.
  if (dialog == nullptr) return;
  // Two ways to be stuck: the pages are used up but the dialog is still there, or over 200 ticks
  // have passed, about four seconds at 20 ms each. Ending the dialog here turns a hang into a
  // failed test. With an empty script the first condition holds at once, so any visible dialog is
  // a failure.
  if (script.step >= script.pages.size() || script.ticks > 200) {
    ADD_FAILURE() << "the dialog did not end";
    KillTimer(nullptr, timer);
    EndDialog(dialog, 99);
    return;
  }
  const PageCheck& page = script.pages[script.step];
  SCOPED_TRACE(testing::Message() << "step " << script.step);
  wchar_t text[128] = {};
  GetDlgItemTextW(dialog, IDC_HELP_TEXT, text, 128);
  EXPECT_EQ(std::wstring(text), page.text);
  EXPECT_EQ(Visible(dialog, IDC_HELP_PICTURE), page.picture);
  EXPECT_EQ(Enabled(dialog, IDC_HELP_BACK), page.back_enabled);
  EXPECT_EQ(Visible(dialog, IDC_HELP_NEXT), page.next_shown);
  // Whether next is enabled matters just where it is shown. Finish and close have no such field,
  // because they must be enabled whenever they are visible.
  if (page.next_shown) {
    EXPECT_EQ(Enabled(dialog, IDC_HELP_NEXT), page.next_enabled);
  }
  EXPECT_EQ(Visible(dialog, IDOK), page.finish_shown);
  if (page.finish_shown) {
    EXPECT_TRUE(Enabled(dialog, IDOK));
  }
  EXPECT_EQ(Visible(dialog, IDC_HELP_CLOSE), page.close_shown);
  if (page.close_shown) {
    EXPECT_TRUE(Enabled(dialog, IDC_HELP_CLOSE));
  }
  // The low word holds the button id; the high word is a flag that tells whether there is a
  // default at all.
  EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), page.default_id);
  if (page.focus_id != 0) {
    // A page that chooses the default button: only it looks like the default.
    for (const int id : {IDC_HELP_BACK, IDC_HELP_NEXT, IDC_HELP_CLOSE, IDOK}) {
      EXPECT_EQ(DefaultStyle(dialog, id), id == page.default_id) << "button " << id;
    }
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, page.focus_id));
  }
  if (script.step == 0 && script.screenshot != nullptr) SaveScreenshot(dialog, script.screenshot);
  // Counted before the click, so that if handling the click lets another timer message through,
  // that tick already checks the following page.
  ++script.step;
  SendMessageW(GetDlgItem(dialog, page.click), BM_CLICK, 0, 0);
}

// Runs the dialog for one resource while DriveHelp plays the script, and returns the dialog's
// result. The call blocks until a click, an error or DriveHelp itself ends the dialog.
INT_PTR RunScript(int resource, HelpScript& script, std::wstring* title = nullptr) {
  g_script = &script;
  HRSRC help = FindResourceW(Module(), MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  // An ASSERT would not compile here, because it returns without a value and this function has a
  // result.
  EXPECT_NE(help, nullptr);
  // Without a window the system chooses the timer id, so the returned value must be kept for
  // KillTimer.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &DriveHelp);
  const INT_PTR result = RunHelpDialog(Module(), help, nullptr);
  // The timer is stopped before the global is cleared, because DriveHelp uses the pointer without
  // testing it.
  KillTimer(nullptr, timer);
  g_script = nullptr;
  return result;
}

constexpr const wchar_t* kPage1 = L"First page: open the cover.";
constexpr const wchar_t* kPage2 = L"Second page: take the paper out.";
constexpr const wchar_t* kPage3 = L"Third page: close the cover.";

TEST(HelpDialogWin, ThreePagesForwardBackAndFinish) {
  // Pages: next + close; next + back; finish + back.
  const PageCheck first{kPage1, true, false, true, true, false, true, IDC_HELP_NEXT, IDC_HELP_NEXT, IDC_HELP_NEXT};
  // The second page looks the same whichever way it is reached; the two entries differ in the
  // button pressed afterwards.
  const PageCheck second_back{kPage2, true, true, true, true, false, false, IDC_HELP_NEXT, 0, IDC_HELP_BACK};
  const PageCheck second_next{kPage2, true, true, true, true, false, false, IDC_HELP_NEXT, 0, IDC_HELP_NEXT};
  const PageCheck third_back{kPage3, false, true, false, false, true, false, IDOK, IDOK, IDC_HELP_BACK};
  const PageCheck third{kPage3, false, true, false, false, true, false, IDOK, IDOK, IDOK};
  // Back from the finish page makes next the default again, so Enter pages on.
  HelpScript script{{first, second_back, first, second_next, third_back, second_next, third}};
  script.screenshot = "help_dialog.bmp";
  EXPECT_EQ(RunScript(800, script), kHelpEnded);
  // A dialog that ended early would leave the step below seven even if its result were right.
  EXPECT_EQ(script.step, script.pages.size());
}

TEST(HelpDialogWin, ButtonsByPageFlags) {
  const struct {
    int resource;
    PageCheck page;
  } cases[] = {
      // Finish only: the finish button instead of next, default and focused.
      {801, {kPage1, true, false, false, false, true, false, IDOK, IDOK, IDOK}},
      // Neither next nor finish: next shown disabled; close shown and ends.
      {802, {kPage2, false, false, true, false, false, true, IDC_HELP_NEXT, 0, IDC_HELP_CLOSE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    // One page is enough, since its own button must end the dialog; a second tick that still found
    // it would report a failure.
    HelpScript script{{c.page}};
    EXPECT_EQ(RunScript(c.resource, script), kHelpEnded);
    EXPECT_EQ(script.step, 1u);
  }
}

TEST(HelpDialogWin, BadResourceEndsTheDialogAtOnce) {
  for (const int resource : {803, 804, 805}) {
    SCOPED_TRACE(resource);
    // Left empty on purpose: no page may become visible, and the step must stay at 0.
    HelpScript script;
    EXPECT_EQ(RunScript(resource, script), kHelpBadResource);
    EXPECT_EQ(script.step, 0u);
  }
  // No resource at all.
  EXPECT_EQ(RunHelpDialog(Module(), nullptr, nullptr), kHelpBadResource);
}

TEST(HelpDialogWin, ClosingTheWindowEnds) {
  struct Closer {
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
      // Posting lets the callback return before the dialog handles the close. The timer keeps
      // running, so an attempt made too early is repeated 20 ms later.
      if (HWND dialog = FindDialog()) PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
  };
  HRSRC help = FindResourceW(Module(), MAKEINTRESOURCEW(800), MAKEINTRESOURCEW(10));
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Closer::Tick);
  // Closing the window gives the same result as pressing finish or close.
  EXPECT_EQ(RunHelpDialog(Module(), help, nullptr), kHelpEnded);
  KillTimer(nullptr, timer);
}

// ---------------------------------------------------------------------------
// View base

TEST(ViewBaseWin, FlagsAndDefaults) {
  Host host;
  CViewBase view;
  EXPECT_EQ(view.Initialize(host.get(), Module(), 0), 1);
  EXPECT_EQ(view.dialog(), host.get());
  EXPECT_EQ(view.resources(), Module());
  EXPECT_EQ(view.IsEnable(), 0);
  // Each setter answers the value it replaced: 0 on the first call, then the 1 just stored.
  EXPECT_EQ(view.SetEnable(1), 0);
  EXPECT_EQ(view.SetEnable(0), 1);
  EXPECT_EQ(view.IsVisible(), 0);
  EXPECT_EQ(view.ShowWindow(1), 0);
  EXPECT_EQ(view.IsVisible(), 1);
  EXPECT_EQ(view.ShowWindow(0), 1);
  EXPECT_EQ(view.SetDefaultFocus(), 0);
  EXPECT_EQ(view.MoveView(12, 34), 1);
  EXPECT_EQ(view.origin().x, 12);
  EXPECT_EQ(view.origin().y, 34);
  // Starting from -1 makes sure that the zeros below were written by GetViewSize. The compact
  // rectangle is empty because nothing in this test has set it.
  int width = -1;
  int height = -1;
  view.GetViewSize(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST(ViewBaseWin, MoveControlArithmetic) {
  const struct {
    DWORD style;
    int dx;
    int dy;
  } cases[] = {
      {WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0},
      {WS_POPUP | WS_CAPTION | WS_VISIBLE, 15, -4},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, -7, 22},
      {WS_POPUP | WS_BORDER | WS_VISIBLE, 3, 3},
  };
  const int frame = GetSystemMetrics(SM_CYDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " by " << c.dx << "," << c.dy);
    // A new host for every style, with the child at client position 40, 50. If the frame were 3
    // and the caption 23, the one-pixel border of the last style would put the child at 41, 51 in
    // the window; 41 - 3 + 3 gives x 41 and 51 - 3 - 23 + 3 gives y 28.
    Host host(300, 200, c.style);
    HWND control = host.Child(1, 40, 50, 30, 20);
    RECT outer{};
    RECT before{};
    GetWindowRect(host.get(), &outer);
    GetWindowRect(control, &before);
    CViewBase view;
    ASSERT_EQ(view.Initialize(host.get(), Module(), 0), 1);
    EXPECT_EQ(view.MoveControl(control, c.dx, c.dy), 1);
    RECT after{};
    GetWindowRect(control, &after);
    // The screen position of the client area's corner. Subtracting it turns the screen rectangle
    // of the moved control into the client coordinates that SetWindowPos was given.
    POINT origin{0, 0};
    ClientToScreen(host.get(), &origin);
    // New client position = window position in the dialog, less frame and caption, plus the move.
    EXPECT_EQ(after.left - origin.x, before.left - outer.left - frame + c.dx);
    EXPECT_EQ(after.top - origin.y, before.top - outer.top - frame - caption + c.dy);
    EXPECT_EQ(after.right - after.left, 30);
    EXPECT_EQ(after.bottom - after.top, 20);
  }
  CViewBase uninitialised;
  EXPECT_EQ(uninitialised.MoveControl(nullptr, 1, 1), 0);
}

// ---------------------------------------------------------------------------
// Gauge

class GaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The placeholder has to exist before Create, which looks for the control with this id and
    // takes its place.
    placeholder_ = host_.Child(kGaugeControlId, 20, 20, 200, 120);
    ASSERT_TRUE(gauge_.Create(host_.get(), Module()));
  }
  COLORREF At(Point p) { return ScreenPixel(gauge_.window(), p.x, p.y); }
  // A point at |fraction| of the radii on the ray of |degrees| (the value-angle scale).
  Point Ray(double degrees, double fraction) {
    // Both radii are scaled before the point is computed, so 0.5 is half way from the centre to
    // the rim in any direction of the ellipse. The scale runs from -180 at the left end to 180 at
    // the right, 3.6 degrees for each percent: value 30 is at -180 + 108 = -72.
    const GaugeGeometry g = gauge_.geometry();
    return RimPoint(g.centre, static_cast<int>(g.rx * fraction), static_cast<int>(g.ry * fraction), degrees);
  }

  // Destroyed last, after the gauge, because members go in reverse order of declaration.
  Host host_;
  HWND placeholder_ = nullptr;
  CSectorGraph gauge_;
};

TEST_F(GaugeTest, CreatedOverThePlaceholder) {
  HWND window = gauge_.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CSectorGraph::Current(), &gauge_);
  // The placeholder is hidden and not destroyed; the gauge takes over its id, position and size.
  EXPECT_FALSE(IsWindowVisible(placeholder_));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(GetDlgCtrlID(window), kGaugeControlId);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  EXPECT_EQ(std::wstring(name), kRemainInkViewClass);
  GetWindowTextW(window, name, 64);
  EXPECT_EQ(std::wstring(name), L"CSectorGraph");
  const SIZE size = ClientSize(window);
  EXPECT_EQ(size.cx, 200);
  EXPECT_EQ(size.cy, 120);
  EXPECT_EQ(gauge_.value(), 0);
  EXPECT_EQ(gauge_.kind(), 0);
}

TEST_F(GaugeTest, EachKindPaints) {
  gauge_.SetValue(30);  // needle up and to the left
  // Not a colour RGB can produce, since its top byte is set, so it cannot be confused with a real
  // expectation.
  constexpr COLORREF kSkip = 0xFFFFFFFF;
  // With value 30 the needle lies on the ray at -72. The ray at -150 stands for about 8 percent
  // and is inside the fill, the one at 108 stands for 80 percent and is beyond it. Kinds 1 and 5
  // draw neither needle nor fill, so those probes stay white.
  const struct {
    int kind;
    COLORREF face;    // upper right, away from needle and fill
    COLORREF fill;    // between the left end and the value
    COLORREF needle;  // half way along the needle
    COLORREF icon;    // the icon's centre
    int icon_id;
  } cases[] = {
      {0, kGrey, kGrey, kBlack, kGrey, 0},
      {1, kWhite, kWhite, kWhite, kWhite, 0},
      {2, kWhite, kGreen, kBlack, kWhite, 0},
      {3, kWhite, kGreen, kBlack, kBlue, IDI_GAUGE_WARNING},
      {4, kWhite, kGreen, kBlack, kMagenta, IDI_GAUGE_ERROR},
      {5, kWhite, kWhite, kWhite, kMagenta, IDI_GAUGE_ERROR},
      {7, kGrey, kGrey, kBlack, kGrey, 0},  // unknown kinds paint as idle
      {6, kSkip, kSkip, kSkip, kSkip, 0},   // hatch, below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    gauge_.SetKind(c.kind);
    const GaugeGeometry g = gauge_.geometry();
    // The geometry gives the icon's upper left corner; 16 pixels further in both directions is the
    // middle of a 32-pixel icon.
    const Point icon{g.icon.x + 16, g.icon.y + 16};
    if (c.face != kSkip) {
      EXPECT_EQ(At(Ray(108, 0.5)), c.face);
      EXPECT_EQ(At(Ray(-150, 0.6)), c.fill);
      EXPECT_EQ(At(Ray(-72, 0.5)), c.needle);
      EXPECT_EQ(At(icon), c.icon);
    }
    UpdateWindow(gauge_.window());
    EXPECT_EQ(gauge_.icon_id(), c.icon_id);
    EXPECT_EQ(At({5, 5}), kWhite) << "outside the half ellipse";
    if (c.kind == 3) SaveScreenshot(host_.get(), "gauge_kind3.bmp");
  }
  // Relies on kind 6 being the last row of the table, so the gauge still shows the hatch.
  SaveScreenshot(host_.get(), "gauge_kind6.bmp");
}

TEST_F(GaugeTest, HatchUsesItsColourOverWhite) {
  gauge_.SetValue(30);
  gauge_.SetKind(6);
  for (const COLORREF hatch : {kBlack, kRed}) {
    SCOPED_TRACE(hatch);
    gauge_.SetHatchColour(hatch);
    const Point p = Ray(108, 0.5);
    // Counts the two colours in a block of 8 by 8 pixels. Both must occur, and a sum of 64 leaves
    // no room for a third, such as a blend or the other hatch colour.
    int coloured = 0;
    int white = 0;
    for (int y = p.y; y < p.y + 8; ++y) {
      for (int x = p.x; x < p.x + 8; ++x) {
        const COLORREF c = At({x, y});
        coloured += c == hatch;
        white += c == kWhite;
      }
    }
    EXPECT_GT(coloured, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(coloured + white, 64);
  }
}

TEST_F(GaugeTest, FillFollowsTheValue) {
  gauge_.SetKind(2);
  // The two probes stand for about 3 percent, (180 - 170) / 3.6, and about 97 percent, (180 + 170)
  // / 3.6. Value 50 therefore reaches the first and not the second, and 150 must look exactly like
  // 100.
  const struct {
    int value;
    COLORREF near_left;   // just above the left end
    COLORREF near_right;  // just above the right end
  } cases[] = {
      {0, kWhite, kWhite},
      {50, kGreen, kWhite},
      {100, kGreen, kGreen},
      {150, kGreen, kGreen},  // clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    gauge_.SetValue(c.value);
    EXPECT_EQ(At(Ray(-170, 0.8)), c.near_left);
    EXPECT_EQ(At(Ray(170, 0.8)), c.near_right);
  }
  // The fill starts at 1 %, a sliver next to the left end.
  gauge_.SetValue(1);
  // The geometry is asked instead of a pixel, because one percent spans just 3.6 degrees and is
  // too thin to probe reliably.
  EXPECT_TRUE(gauge_.geometry().fill_shown);
  gauge_.SetValue(0);
  EXPECT_FALSE(gauge_.geometry().fill_shown);
}

TEST_F(GaugeTest, MarkerOnlyWhereAllowed) {
  gauge_.SetValue(30);
  // The marker needs the switch on, a kind that draws a needle and a position far enough inside.
  // At x 4 it is left out altogether and not merely clipped.
  const struct {
    int kind;
    bool on;
    int x;
    int y;
    bool shown;
  } cases[] = {
      {2, true, 150, 60, true},
      {0, true, 150, 60, true},
      {2, false, 150, 60, false},
      {1, true, 150, 60, false},
      {5, true, 150, 60, false},
      {2, true, 4, 60, false},  // too near the edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " on " << c.on << " x " << c.x);
    gauge_.SetKind(c.kind);
    gauge_.SetMarker(c.on, c.x, c.y);
    const COLORREF colour = At({c.x, c.y});
    // Works in both directions: the marker colour must be there when it is expected and absent
    // when it is not.
    EXPECT_EQ(colour == RGB(0xFF, 0x66, 0x00), c.shown);
  }
}

TEST_F(GaugeTest, PrintsIntoAGivenDc) {
  // At 100 the fill covers the whole half ellipse, so the ray at 108 must be green.
  gauge_.SetValue(100);
  gauge_.SetKind(2);
  Canvas canvas(200, 120);
  SendMessageW(gauge_.window(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
  const Point p = Ray(108, 0.5);
  EXPECT_EQ(canvas.Pixel(p.x, p.y), kGreen);
  // White and not the canvas's backdrop colour: the printed picture includes the background
  // outside the half ellipse.
  EXPECT_EQ(canvas.Pixel(5, 5), kWhite);
  EXPECT_FALSE(gauge_.Create(host_.get(), Module())) << "one window per gauge";
}

TEST(GaugeWin, OutlivesItsParentWindow) {
  Host host;
  (void)host.Child(kGaugeControlId, 10, 10, 120, 80);
  CSectorGraph gauge;
  ASSERT_TRUE(gauge.Create(host.get(), Module()));
  // The gauge's window is a child of the host and is destroyed with it, while the gauge object
  // lives on.
  DestroyWindow(host.get());
  EXPECT_EQ(gauge.window(), nullptr);
  // Both setters must accept a call after the window is gone.
  gauge.SetValue(10);
  gauge.SetKind(3);
}

TEST(GaugeWin, ClassIsCountedAndCreationCanFail) {
  // The window class is registered under this module, which is why the counts and class queries
  // below use it and not the handle passed to Create.
  const HINSTANCE instance = OwnModule();
  // A count of zero at the start also requires the gauges of earlier tests to have given up their
  // use of the class.
  EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 0);
  {
    Host host;
    (void)host.Child(kGaugeControlId, 10, 10, 120, 80);
    CSectorGraph first;
    ASSERT_TRUE(first.Create(host.get(), Module()));
    EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 1);
    WNDCLASSEXW info{};
    // GetClassInfoExW needs the structure's size filled in beforehand.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetClassInfoExW(instance, kRemainInkViewClass, &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    // A system colour used as a class background is given as its index plus one, so that index 0
    // is not taken for no brush.
    EXPECT_EQ(info.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    {
      // Holds one more use of the class without creating a window; the use ends with the inner
      // scope, and the count falls back from 2 to 1.
      gui::WindowClassUse second = UseRemainInkViewClass(instance);
      EXPECT_TRUE(second);
      EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 2);
    }
    EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 1);

    // A second gauge becomes the current one; the first no longer paints.
    Host other;
    (void)other.Child(kGaugeControlId, 10, 10, 120, 80);
    CSectorGraph second_gauge;
    ASSERT_TRUE(second_gauge.Create(other.get(), Module()));
    EXPECT_EQ(CSectorGraph::Current(), &second_gauge);
    EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 2);
  }
  // Both gauges are gone now, the second one first. The current gauge must be null, not a pointer
  // to either of them.
  EXPECT_EQ(CSectorGraph::Current(), nullptr);
  EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 0);
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  // The count alone would not prove it: the system itself must no longer know the class after the
  // last use has ended.
  EXPECT_FALSE(GetClassInfoExW(instance, kRemainInkViewClass, &info));

  // No placeholder: the gauge stays inactive and registers nothing.
  Host bare;
  CSectorGraph inactive;
  // Create fails because the host has no child with the gauge's id, and the use count below must
  // still be zero.
  EXPECT_FALSE(inactive.Create(bare.get(), Module()));
  EXPECT_EQ(inactive.window(), nullptr);
  EXPECT_EQ(CSectorGraph::Current(), nullptr);
  EXPECT_EQ(gui::WindowClassUseCount(instance, kRemainInkViewClass), 0);
  inactive.SetValue(40);  // harmless without a window
}

}  // namespace
}  // namespace vrx::controls
