// The control gallery: every control of the status window drawn in one window
// from the UI resource module, then written as a PNG so a person can look at
// them side by side.
//
//   gallery.exe [--resources MODULE] [--out FILE.png] [--stay]
//
// MODULE defaults to VRX7RES.DLL beside the program. The gauge (one per
// process) and the help dialog (modal) are drawn first and shown in the
// gallery as pictures of themselves.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/gui/window_capture_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/win/handles_win.h"
#include "monitor/controls/control_classes_win.h"
#include "monitor/controls/help_dialog_win.h"
#include "monitor/controls/ink_meter_win.h"
#include "monitor/controls/progress_bar_win.h"
#include "monitor/controls/sector_graph_win.h"
#include "monitor/controls/track_bar_win.h"
#include "monitor/resources/resource_ids.h"

namespace {

using vrx::gui::WindowImage;
namespace controls = vrx::controls;
namespace win = vrx::win;

// Shows live controls and pictures of the gauge and help dialog in one window, and can save that
// window as a PNG. Run sets the order: load the resource module, register the control classes,
// capture the help pages and gauge states, then let Gallery::Create lay everything out. The static
// controls receive bare bitmap handles, so the bitmaps stay owned by Run's vector and by the
// Gallery object while the window exists. Painting depends on messages, so Run pumps them for a
// while before it captures the window.
constexpr int kWidth = 1180;
constexpr int kHeight = 724;
// Shared by the window background, the static controls and the gauge bitmaps, so that the captured
// gauges blend into the window.
constexpr COLORREF kFace = RGB(236, 236, 236);

// An empty out means that no PNG is written; resources is filled in by ParseOptions when the
// option is absent.
struct Options {
  std::wstring resources;
  std::wstring out;
  bool stay = false;
};

// Returns false for an unknown argument, for an option that lacks its value, and when the
// program's own path cannot be determined.
[[nodiscard]] bool ParseOptions(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--resources" && i + 1 < argc) {
      options.resources = argv[++i];
    } else if (arg == L"--out" && i + 1 < argc) {
      options.out = argv[++i];
    } else if (arg == L"--stay") {
      options.stay = true;
    } else {
      return false;
    }
  }
  if (options.resources.empty()) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length equal to the buffer size means that the path was cut off, so it is rejected along
    // with a failed call.
    if (length == 0 || length >= MAX_PATH) return false;
    std::wstring dir(path, length);
    // Keeps the trailing backslash: C:\tools\gallery.exe becomes C:\tools\. Without any backslash,
    // npos + 1 wraps to 0 and leaves an empty directory.
    dir.resize(dir.find_last_of(L'\\') + 1);
    options.resources = dir + L"VRX7RES.DLL";
  }
  return true;
}

// A captured picture as a bitmap a static control can show.
[[nodiscard]] HBITMAP BitmapOf(const WindowImage& image) {
  // An empty capture gives a null bitmap, which Picture skips. Otherwise the caller owns the
  // returned handle.
  if (image.width == 0 || image.height == 0) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(image.width);
  // A negative height makes the bitmap top-down, so its row 0 is the top row, as in image.rgb.
  info.bmiHeader.biHeight = -static_cast<LONG>(image.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  // Bitmap rows are padded to a multiple of four bytes, unlike the packed source rows: a width of
  // 5 needs 15 bytes and gets (15 + 3) & ~3 = 16.
  const std::size_t stride = (std::size_t{image.width} * 3 + 3) & ~std::size_t{3};
  auto* to = static_cast<std::uint8_t*>(bits);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* from = &image.rgb[(std::size_t{y} * image.width + x) * 3];
      std::uint8_t* pixel = to + y * stride + x * 3;
      // The capture stores red first, while a 24-bit bitmap stores blue first.
      pixel[0] = from[2];
      pixel[1] = from[1];
      pixel[2] = from[0];
    }
  }
  GdiFlush();
  return bitmap;
}

// ---------------------------------------------------------------------------
// The help dialog on its first and last page, paged by a thread timer the way
// a user pages it with the mouse.
struct HelpCapture {
  // A width of 0 means that the first page has not been tried yet; PageHelp relies on this to
  // capture it only once.
  WindowImage first;
  WindowImage last;
  // Counts only the timer ticks at which the dialog was found on screen.
  int ticks = 0;
};
// A timer callback has no parameter for user data, so the capture in progress is reached through
// this global. It is set only while CaptureHelp runs the dialog.
HelpCapture* g_help = nullptr;

// Looks through this thread's top-level windows for a visible one of class #32770, the system's
// dialog class. Returning FALSE from the callback stops the search at the first match; null means
// that no dialog is showing yet.
HWND FindOwnDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Does one step per timer tick: captures the first page on the first successful tick, then clicks
// Next until the OK button is visible, which marks the last page. A dialog with a single page gets
// both captures in the same tick.
void CALLBACK PageHelp(HWND, UINT, UINT_PTR, DWORD) {
  HelpCapture& help = *g_help;
  HWND dialog = FindOwnDialog();
  if (!dialog) return;
  // At 150 ms a tick, the limit of 50 gives the dialog about 7.5 seconds before it is told to
  // close.
  if (++help.ticks > 50) {  // a help that never reaches its last page
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    return;
  }
  if (help.first.width == 0) {
    // After a failed capture, a width of 1 marks the page as tried. Otherwise a later tick would
    // store another page as the first one.
    if (!vrx::gui::CaptureWindowImage(dialog, help.first)) help.first.width = 1;
  }
  if (IsWindowVisible(GetDlgItem(dialog, IDOK))) {
    // The capture has to come before the click, because OK ends the dialog.
    if (!vrx::gui::CaptureWindowImage(dialog, help.last)) help.last = {};
    SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  } else {
    SendMessageW(GetDlgItem(dialog, IDC_HELP_NEXT), BM_CLICK, 0, 0);
  }
}

// Runs the real modal dialog while a timer operates it. Problems are only reported on stderr; help
// then keeps whatever was captured, and the gallery is still built.
void CaptureHelp(HINSTANCE resources, HelpCapture& help) {
  HRSRC pages = FindResourceW(resources, MAKEINTRESOURCEW(IDR_HELP_PAGES_BASE + 2), MAKEINTRESOURCEW(10));
  if (!pages) {
    std::fwprintf(stderr, L"gallery: the resource module has no help pages %d\n", IDR_HELP_PAGES_BASE + 2);
    return;
  }
  g_help = &help;
  // A timer without a window posts to the thread's queue, so the dialog's own modal loop delivers
  // the ticks. g_help is set first because PageHelp dereferences it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 150, &PageHelp);
  const INT_PTR result = controls::RunHelpDialog(resources, pages, nullptr);
  // Stopped before g_help is cleared, for the same reason.
  KillTimer(nullptr, timer);
  g_help = nullptr;
  if (result != controls::kHelpEnded) std::fwprintf(stderr, L"gallery: help dialog answered %lld\n", static_cast<long long>(result));
}

// ---------------------------------------------------------------------------
// The gauge in each state kind, painted into bitmaps by one gauge (there is
// one per process) over a placeholder of a hidden host window.
std::vector<win::UniqueGdiObject> GaugePictures(HINSTANCE self, HINSTANCE resources, SIZE& size) {
  // Stays empty when the host or the gauge cannot be created, and size is then left untouched.
  // Otherwise the position in the vector is the state kind.
  std::vector<win::UniqueGdiObject> pictures;
  HWND host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 120, nullptr, nullptr, self, nullptr);
  if (!host) return pictures;
  CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 150, 90, host, reinterpret_cast<HMENU>(IDC_GAUGE_PLACEHOLDER), self,
                  nullptr);
  {
    // The surrounding braces end the gauge's lifetime before its host window is destroyed.
    controls::CSectorGraph gauge;
    if (gauge.Create(host, resources)) {
      RECT client{};
      GetClientRect(gauge.window(), &client);
      // Client rectangles start at 0,0, so right and bottom are the width and height.
      size = {client.right, client.bottom};
      gauge.SetValue(60);
      for (int kind = 0; kind <= 6; ++kind) {
        gauge.SetKind(kind);
        win::WindowDc screen(nullptr);
        // Made compatible with the screen, not with the memory DC: a new memory DC holds a one-bit
        // bitmap, and a bitmap matching it would be monochrome.
        win::UniqueGdiObject bitmap(CreateCompatibleBitmap(screen.get(), size.cx, size.cy));
        win::UniqueMemoryDc memory(CreateCompatibleDC(screen.get()));
        if (bitmap && memory) {
          // Scoped to this block, so the selection object is gone before the bitmap moves into the
          // vector.
          win::SelectedObject selected(memory.get(), bitmap.get());
          RECT all{0, 0, size.cx, size.cy};
          win::UniqueGdiObject face(CreateSolidBrush(kFace));
          // A new bitmap has undefined contents, so the background is filled before the gauge
          // paints over it.
          FillRect(memory.get(), &all, static_cast<HBRUSH>(face.get()));
          gauge.Paint(memory.get());
        }
        // Added even when creation failed, so that later pictures keep the index of their kind;
        // Picture skips the empty ones.
        pictures.push_back(std::move(bitmap));
      }
    }
  }
  DestroyWindow(host);
  return pictures;
}

// ---------------------------------------------------------------------------
// The gallery window.
class Gallery {
 public:
  Gallery(HINSTANCE self, HINSTANCE resources) : self_(self), resources_(resources) {}

  // The gauge bitmaps stay owned by the caller and must outlive the window, since only their
  // handles are passed to the controls.
  [[nodiscard]] bool Create(const HelpCapture& help, const std::vector<win::UniqueGdiObject>& gauges, SIZE gauge_size);
  [[nodiscard]] HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static LRESULT OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id = 0);
  void Caption(const wchar_t* text, int x, int y, int w = 520);
  void Picture(HGDIOBJ bitmap, int x, int y);
  void AddTanks(int x, int y);
  void AddBars(int x, int y);
  void AddTrackAndProgress(int x, int y);
  HWND Meter(int x, int y, int w, int h);
  controls::InkMeterParam Block() const;

  HINSTANCE self_;
  HINSTANCE resources_;
  HWND window_ = nullptr;
  HFONT font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  // Kept as members because the static controls go on using these bitmaps after Create returns.
  win::UniqueGdiObject help_first_;
  win::UniqueGdiObject help_last_;
  // Stays attached to a child window, so the Gallery object has to live as long as the window.
  controls::ProgressBar progress_;
};

// An exception that left this noexcept function would end the program, so OnMessage is run through
// the guard and not called directly.
LRESULT CALLBACK Gallery::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return vrx::GuardWindowProcedure(L"Gallery::Procedure", window, message, wparam, lparam,
                                   [&] { return OnMessage(window, message, wparam, lparam); });
}

LRESULT Gallery::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // The window class has no background brush, so the background is filled here; returning 1
    // tells Windows that the erasing is done.
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window, &client);
      win::UniqueGdiObject face(CreateSolidBrush(kFace));
      FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(face.get()));
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      // Colours only the area behind the text; the returned brush fills the rest of the control.
      SetBkColor(reinterpret_cast<HDC>(wparam), kFace);
      static HBRUSH face = CreateSolidBrush(kFace);  // lives as long as the program
      return reinterpret_cast<LRESULT>(face);
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Ends the message loop that --stay runs.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Needs window_ as the parent, so it works only after Create has made the window. For a child
// window the menu parameter carries the control id.
HWND Gallery::Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  HWND child = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), self_, nullptr);
  if (child) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return child;
}

void Gallery::Caption(const wchar_t* text, int x, int y, int w) { Child(L"STATIC", text, SS_LEFT, x, y, w, 16); }

void Gallery::Picture(HGDIOBJ bitmap, int x, int y) {
  if (!bitmap) return;
  // The 10 x 10 size is provisional: a static control with SS_BITMAP resizes itself to the bitmap
  // it is given.
  HWND picture = Child(L"STATIC", L"", SS_BITMAP, x, y, 10, 10);
  if (picture) SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

HWND Gallery::Meter(int x, int y, int w, int h) { return Child(controls::kInkMeterClass, L"", 0, x, y, w, h); }

// Holds the fields common to all meter commands; callers add count and values. A fresh block for
// each meter keeps one meter's values out of the next.
controls::InkMeterParam Gallery::Block() const {
  controls::InkMeterParam block{};
  block.module = reinterpret_cast<std::uint64_t>(resources_);
  block.index = 1;
  block.maximum = 100;
  block.argument_b = -1;  // no click notification
  return block;
}

// Sends each meter two commands with the same block: the setup with the kind in count, then the
// level in values[0] with the command that picks the normal, warning, error or faded look.
void Gallery::AddTanks(int x, int y) {
  Caption(L"Ink tanks: C 30 with the warning mark, M 0 with the error mark, Y 100, K 60 faded", x, y);
  struct Tank {
    int kind;
    int level;
    int command;
    const wchar_t* label;
  };
  const Tank tanks[] = {
      {2, 30, controls::kMeterTankWarning, L"C 30"},
      {3, 0, controls::kMeterTankError, L"M 0"},
      {4, 100, controls::kMeterTankLevel, L"Y 100"},
      {1, 60, controls::kMeterTankFaded, L"K 60"},
  };
  int left = x;
  for (const Tank& tank : tanks) {
    HWND meter = Meter(left, y + 24, 48, 120);
    controls::InkMeterParam block = Block();
    block.count = tank.kind;
    (void)controls::SendMeterCommand(meter, controls::kMeterTankSetup, &block);
    block.values[0] = tank.level;
    (void)controls::SendMeterCommand(meter, tank.command, &block);
    // The label is 60 wide and the tank 48, so starting 6 to the left puts both centres at left +
    // 24.
    Child(L"STATIC", tank.label, SS_CENTER, left - 6, y + 150, 60, 16);
    left += 80;
  }
}

// Draws two rows of seven meters. In each row the kind is sent first and the levels second, using
// the same block.
void Gallery::AddBars(int x, int y) {
  // Meters show their level from the bottom up: upright bars, one per kind.
  Caption(L"Flat bars, kinds 2 to 8, at 40 to 100", x, y);
  for (int kind = 2; kind <= 8; ++kind) {
    // Kind 2 sits at x and each further kind 40 pixels to the right, so kind 8 starts at x + 240.
    const int left = x + (kind - 2) * 40;
    HWND flat = Meter(left, y + 20, 26, 100);
    controls::InkMeterParam block = Block();
    block.count = kind;
    (void)controls::SendMeterCommand(flat, controls::kMeterInkKind, &block);
    // The level goes into the word that belongs to the kind: kind 2 sets values[1] to 40, kind 8
    // sets values[7] to 100.
    block.values[kind - 1] = 20 + 10 * kind;
    (void)controls::SendMeterCommand(flat, controls::kMeterInkLevel, &block);
    wchar_t label[8];
    std::swprintf(label, 8, L"%d", kind);
    Child(L"STATIC", label, SS_CENTER, left - 4, y + 124, 34, 16);
  }
  const int top = y + 150;
  Caption(L"Segmented cartridge bars, kinds 2 to 8", x, top);
  for (int kind = 2; kind <= 8; ++kind) {
    // With x = 16, kind 8 starts at 16 + 6 * 74 = 460 and ends at 524, left of the help pictures
    // at 560.
    const int left = x + (kind - 2) * 74;
    HWND segmented = Meter(left, top + 20, 64, 100);
    controls::InkMeterParam block = Block();
    block.count = kind;
    (void)controls::SendMeterCommand(segmented, controls::kMeterCartridgeKind, &block);
    // Every cartridge gets the same six levels, so differences between the bars come from the kind
    // alone.
    for (int word = 2; word <= 7; ++word) block.values[word - 1] = 35 + 10 * word;
    (void)controls::SendMeterCommand(segmented, controls::kMeterCartridgeLevels, &block);
    wchar_t label[8];
    std::swprintf(label, 8, L"%d", kind);
    Child(L"STATIC", label, SS_CENTER, left, top + 124, 64, 16);
  }
}

void Gallery::AddTrackAndProgress(int x, int y) {
  Caption(L"Track bar 0 to 10 with ticks, mark at 7, position 4", x, y);
  // The commands below set what the caption promises; MAKELONG(0, 10) puts 0 in the low word and
  // 10 in the high word.
  HWND track = Child(controls::kTrackBarClass, L"", WS_TABSTOP, x, y + 22, 300, 40);
  (void)controls::SendTrackCommand(track, controls::kTrackSetRange, MAKELONG(0, 10));
  (void)controls::SendTrackCommand(track, controls::kTrackSetTickFrequency, 1);
  (void)controls::SendTrackCommand(track, controls::kTrackShowTicks, 1);
  (void)controls::SendTrackCommand(track, controls::kTrackSetMark, 7);
  (void)controls::SendTrackCommand(track, controls::kTrackSetPosition, 4);

  Caption(L"Progress bar at 25 %", x + 340, y, 180);
  HWND bar = Child(L"STATIC", L"", SS_LEFT, x + 340, y + 30, 180, 18);
  // If attaching fails, the plain static control stays in place and the gallery goes on without a
  // bar.
  if (bar && progress_.Attach(bar)) {
    progress_.data().bar = GetSysColor(COLOR_ACTIVECAPTION);
    progress_.data().background = RGB(255, 255, 255);
    progress_.SetPosition(25);
  }
}

// Returns false only when the class or the main window cannot be made; a child control that fails
// is simply absent. The class is never unregistered, so a second call in the same process would
// fail at registration.
bool Gallery::Create(const HelpCapture& help, const std::vector<win::UniqueGdiObject>& gauges, SIZE gauge_size) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = &Procedure;
  cls.hInstance = self_;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = L"VrxControlGallery";
  if (!RegisterClassExW(&cls)) return false;
  RECT frame{0, 0, kWidth, kHeight};
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  // Grows the rectangle by caption and borders, so that the client area, which the fixed positions
  // below refer to, is kWidth by kHeight.
  AdjustWindowRect(&frame, style, FALSE);
  window_ = CreateWindowExW(0, cls.lpszClassName, L"Status window controls", style, 0, 0, frame.right - frame.left,
                            frame.bottom - frame.top, nullptr, nullptr, self_, nullptr);
  if (!window_) return false;

  AddTanks(16, 12);
  AddBars(16, 196);
  AddTrackAndProgress(16, 500);

  Caption(L"Gauge, value 60, state kinds 0 to 6", 16, 580);
  for (std::size_t kind = 0; kind < gauges.size(); ++kind) {
    // Spaces the pictures by the measured gauge width plus 12 pixels.
    const int left = 16 + static_cast<int>(kind) * (gauge_size.cx + 12);
    wchar_t label[16];
    std::swprintf(label, 16, L"kind %zu", kind);
    Child(L"STATIC", label, SS_CENTER, left, 600, gauge_size.cx, 16);
    Picture(gauges[kind].get(), left, 618);
  }

  Caption(L"Help dialog (paper out): first page", 560, 12, 300);
  help_first_.reset(BitmapOf(help.first));
  help_last_.reset(BitmapOf(help.last));
  Picture(help_first_.get(), 560, 32);
  // Places the last page below the first: for a height of 300, the first picture ends at 332, the
  // caption follows at 344 and the second picture at 364. Without a first picture the height is
  // normally 0 and the rest moves up.
  const LONG first_height = static_cast<LONG>(help.first.height);
  Caption(L"... and its last page", 560, 44 + first_height, 300);
  Picture(help_last_.get(), 560, 64 + first_height);
  return true;
}

[[nodiscard]] bool WritePicture(HWND window, const std::wstring& file) {
  WindowImage image;
  return vrx::gui::CaptureWindowImage(window, image) && vrx::gui::WriteWindowImagePng(image, std::filesystem::path(file));
}

// Returns 0 on success, 2 for wrong arguments and 1 when loading, registration, window creation or
// writing the PNG fails.
int Run(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fwprintf(stderr, L"usage: gallery.exe [--resources MODULE] [--out FILE.png] [--stay]\n");
    return 2;
  }
  // Declared before everything that uses it, so it is released last.
  win::UniqueModule resources(LoadLibraryW(options.resources.c_str()));
  if (!resources) {
    std::fwprintf(stderr, L"gallery: cannot load %ls (error %lu)\n", options.resources.c_str(), GetLastError());
    return 1;
  }
  const HINSTANCE self = GetModuleHandleW(nullptr);
  // The meters and the track bar are created by class name, so their classes must be registered
  // first and stay so until the window is gone.
  controls::ControlClassesUse classes(self);
  if (!classes) {
    std::fwprintf(stderr, L"gallery: cannot register the control classes\n");
    return 1;
  }

  HelpCapture help;
  CaptureHelp(resources.get(), help);
  SIZE gauge_size{};
  // Declared outside the gallery's block, so the bitmaps outlive the window that shows them.
  const std::vector<win::UniqueGdiObject> gauges = GaugePictures(self, resources.get(), gauge_size);

  int status = 0;
  {
    Gallery gallery(self, resources.get());
    if (!gallery.Create(help, gauges, gauge_size)) {
      std::fwprintf(stderr, L"gallery: cannot create the window\n");
      status = 1;
    } else {
      ShowWindow(gallery.window(), SW_SHOW);
      UpdateWindow(gallery.window());
      // Let every control paint (and the progress bar size itself) before the picture.
      const ULONGLONG until = GetTickCount64() + 400;
      MSG message;
      while (GetTickCount64() < until) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
        Sleep(10);
      }
      if (!options.out.empty()) {
        if (WritePicture(gallery.window(), options.out)) {
          std::wprintf(L"gallery: wrote %ls\n", options.out.c_str());
        } else {
          std::fwprintf(stderr, L"gallery: cannot write %ls\n", options.out.c_str());
          status = 1;
        }
      }
      if (options.stay) {
        // Runs until the user closes the window, when WM_DESTROY posts the quit message that makes
        // GetMessageW return 0.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
          TranslateMessage(&message);
          DispatchMessageW(&message);
        }
      } else {
        // Destroys the window while the Gallery object, with its progress bar and help bitmaps,
        // still exists.
        DestroyWindow(gallery.window());
      }
    }
  }
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return Run(argc, argv); }
