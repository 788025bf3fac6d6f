// vrxtray as the user meets it: started with its Run value's command line,
// its icon in Wine's system tray window, real pointer clicks through X.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/win/handles_win.h"
#include "common/windowtable/window_table.h"
#include "common/windowtable/window_table_win.h"
#include "tests/support/capture_window_win.h"
#include "tray/tray_frame_win.h"
#include "tray/tray_test_support_win.h"

namespace vrx::tray {
namespace {

using namespace vrx::tray::test;

constexpr wchar_t kTrayPrinter[] = L"ORVEK VRX-7 Tray";

bool AddTestPrinter(const wchar_t* name) {
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<wchar_t*>(name);
  p.pPortName = const_cast<wchar_t*>(kPort);
  p.pDriverName = const_cast<wchar_t*>(kDriver);
  p.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
  p.pDatatype = const_cast<wchar_t*>(L"RAW");
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&p));
  if (printer) {
    ClosePrinter(printer);
    return true;
  }
  return GetLastError() == ERROR_PRINTER_ALREADY_EXISTS;
}

void DeleteTestPrinter(const wchar_t* name) {
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<wchar_t*>(name), &printer, &access)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
}

void SetMonitoringOff(const wchar_t* name, DWORD value) {
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<wchar_t*>(name), &printer, &access)) {
    SetPrinterDataW(printer, const_cast<wchar_t*>(L"VRXSetting"), REG_DWORD, reinterpret_cast<BYTE*>(&value),
                    sizeof value);
    ClosePrinter(printer);
  }
}

struct Process {
  HANDLE handle = nullptr;
  DWORD id = 0;
  ~Process() {
    if (handle) {
      if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT) TerminateProcess(handle, 9);
      CloseHandle(handle);
    }
  }
  [[nodiscard]] bool Ended(DWORD ms) const { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
};

bool StartProcess(const std::wstring& command_line, Process& process) {
  std::wstring text = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  process.handle = info.hProcess;
  process.id = info.dwProcessId;
  return true;
}

// The tray window of process |id|, waiting up to |ms|.
HWND TrayWindowOf(DWORD id, DWORD ms) {
  struct Search {
    DWORD id;
    HWND found;
  } search{id, nullptr};
  const ULONGLONG end = GetTickCount64() + ms;
  while (!search.found && GetTickCount64() < end) {
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* s = reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (owner == s->id && wcscmp(name, kTrayClassName) == 0) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Sleep(50);
  }
  return search.found;
}

// Wine's window of notification icons: a visible top-level window titled
// "... System Tray" (or the shell's tray window when it is visible).
HWND SystemTrayWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        wchar_t title[128] = {}, name[128] = {};
        GetWindowTextW(window, title, 128);
        GetClassNameW(window, name, 128);
        if (IsWindowVisible(window) && (wcsstr(title, L"System Tray") || wcscmp(name, L"Shell_TrayWnd") == 0)) {
          *reinterpret_cast<HWND*>(param) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The visible top-level windows, on stderr: why no tray window was found.
void DescribeVisibleWindows() {
  EnumWindows(
      [](HWND window, LPARAM) -> BOOL {
        if (!IsWindowVisible(window)) return TRUE;
        wchar_t title[128] = {}, name[128] = {};
        GetWindowTextW(window, title, 128);
        GetClassNameW(window, name, 128);
        RECT r{};
        GetWindowRect(window, &r);
        std::fwprintf(stderr, L"window \"%ls\" class %ls at %ld,%ld-%ld,%ld\n", title, name, r.left, r.top, r.right,
                      r.bottom);
        return TRUE;
      },
      0);
}

// Screen position of the first icon in the tray window: the centre of what
// differs from the window's background in its client area.
bool FirstIconPoint(HWND tray, POINT& point, gui::WindowImage& image) {
  if (!CaptureWindowImage(tray, image) || image.width < 8 || image.height < 8) return false;
  RECT window_rect{}, client{};
  GetWindowRect(tray, &window_rect);
  GetClientRect(tray, &client);
  POINT origin{0, 0};
  ClientToScreen(tray, &origin);
  const int dx = origin.x - window_rect.left, dy = origin.y - window_rect.top;
  const COLORREF background = image.Pixel(static_cast<uint32_t>(dx + client.right - 2),
                                          static_cast<uint32_t>(dy + client.bottom - 2));
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  for (int y = dy; y < dy + client.bottom && y < static_cast<int>(image.height); ++y) {
    for (int x = dx; x < dx + client.right && x < static_cast<int>(image.width); ++x) {
      if (image.Pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != background) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return false;
  point = {window_rect.left + (left + right) / 2, window_rect.top + (top + bottom) / 2};
  return true;
}

// Bitmap |id| of the model's bitmap module, pixel for pixel as a menu item
// copies it onto the screen.
bool LoadPicture(int id, gui::WindowImage& picture) {
  const auto path = GetBmpDllPath({kTrayPrinter, kDriver, kPort, kModel});
  if (!path) return false;
  const win::UniqueModule module(LoadLibraryExW(path->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  const win::UniqueGdiObject bitmap(
      module ? LoadImageW(module.get(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0) : nullptr);
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap.get(), sizeof info, &info)) return false;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = info.bmWidth;
  format.bmiHeader.biHeight = -info.bmHeight;  // top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 24;
  const size_t stride = (static_cast<size_t>(info.bmWidth) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> bits(stride * static_cast<size_t>(info.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, static_cast<HBITMAP>(bitmap.get()), 0, static_cast<UINT>(info.bmHeight),
                             bits.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != info.bmHeight) return false;
  picture.width = static_cast<uint32_t>(info.bmWidth);
  picture.height = static_cast<uint32_t>(info.bmHeight);
  picture.rgb.clear();
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t* bgr = &bits[y * stride + x * 3];
      picture.rgb.insert(picture.rgb.end(), {bgr[2], bgr[1], bgr[0]});
    }
  }
  return true;
}

// Where |picture| first appears in |image|, top row first: its top left.
std::optional<POINT> FindPicture(const gui::WindowImage& image, const gui::WindowImage& picture) {
  if (picture.width == 0 || picture.width > image.width || picture.height > image.height) return std::nullopt;
  const size_t row_bytes = size_t{picture.width} * 3;
  for (uint32_t y = 0; y + picture.height <= image.height; ++y) {
    for (uint32_t x = 0; x + picture.width <= image.width; ++x) {
      bool same = true;
      for (uint32_t row = 0; row < picture.height && same; ++row) {
        same = std::memcmp(&image.rgb[((size_t{y} + row) * image.width + x) * 3], &picture.rgb[row * row_bytes],
                           row_bytes) == 0;
      }
      if (same) return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    }
  }
  return std::nullopt;
}

void Click(POINT at, DWORD down, DWORD up, int times) {
  SetCursorPos(at.x, at.y);
  Sleep(100);
  for (int i = 0; i < times; ++i) {
    mouse_event(down, 0, 0, 0, 0);
    mouse_event(up, 0, 0, 0, 0);
    Sleep(50);
  }
}

template <typename Done>
bool WaitFor(Done done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(50);
  }
  return true;
}

// Waits until the system tray window shows an icon and two captures in a row
// agree, so that what is captured is the finished drawing: |tray| is that
// window, |icon| the icon's screen position and |image| the capture.
bool WaitForDrawnIcon(HWND& tray, POINT& icon, gui::WindowImage& image) {
  gui::WindowImage previous;
  const bool drawn = WaitFor(
      [&] {
        tray = SystemTrayWindow();
        if (!tray || !FirstIconPoint(tray, icon, image)) return false;
        const bool steady = image.width == previous.width && image.rgb == previous.rgb;
        previous = image;
        return steady;
      },
      15000);
  if (!drawn) DescribeVisibleWindows();
  return drawn;
}

class TrayProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AddTestPrinter(kTrayPrinter));
    SetMonitoringOff(kTrayPrinter, 0);
    tray_ = DriverValueString({kTrayPrinter, kDriver, L"", L""}, L"VXT_ICN");
    ASSERT_FALSE(tray_.empty());
    layer_key_ = PrepareLayerKey(kTrayPrinter, 1, 0);
    // The Run value as the installation writes it: the options file carries
    // the printer and /EF marks it as a start entry's.
    option_file_ = WriteTempText(std::wstring(L"/P16 \"") + kTrayPrinter + L"\"\n/O5 \"FILE:\"\n/M5 \"VRX-7\"\n");
    run_command_ = L"\"" + tray_ + L"\" /FU \"" + option_file_ + L"\" /EF \"HKCU\"";
    SetRunValue(kTrayPrinter, run_command_);
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, reg::kRunKey, kTrayPrinter);
    DeleteFileW(option_file_.c_str());
  }
  std::wstring Command(const std::wstring& options) const { return L"\"" + tray_ + L"\" " + options; }
  // Starts the tray with its Run value's command line; |icon| is where its
  // icon shows on the screen.
  void StartWithIcon(Process& tray, POINT& icon) const {
    ASSERT_TRUE(StartProcess(run_command_, tray));
    ASSERT_TRUE(TrayWindowOf(tray.id, 15000));
    HWND systray = nullptr;
    gui::WindowImage image;
    ASSERT_TRUE(WaitForDrawnIcon(systray, icon, image));
  }

  std::wstring tray_, layer_key_, option_file_, run_command_;
};

TEST_F(TrayProgramTest, TwoStartsGiveOneIconAndTheFirstRereadsItsChoice) {
  Process first;
  ASSERT_TRUE(StartProcess(run_command_, first));
  const HWND window = TrayWindowOf(first.id, 15000);
  ASSERT_TRUE(window);
  HWND tray = nullptr;
  gui::WindowImage before, after;
  POINT icon{};
  ASSERT_TRUE(WaitForDrawnIcon(tray, icon, before));
  EXPECT_TRUE(vrx::test::CaptureWindow(tray, L"tray_icon_before.png"));

  (void)PrepareLayerKey(kTrayPrinter, 1, 2);
  Process second;
  ASSERT_TRUE(StartProcess(run_command_, second));
  EXPECT_TRUE(second.Ended(15000));  // the second start hands over and ends
  EXPECT_FALSE(first.Ended(0));
  // The first instance re-reads its choice when the hand-over message arrives;
  // on a busy machine the tray window draws the new icon some time later.
  bool changed = false;
  for (int wait = 0; wait < 100 && !changed; ++wait) {
    Sleep(100);
    ASSERT_TRUE(FirstIconPoint(tray, icon, after));
    changed = before.rgb != after.rgb;
  }
  EXPECT_TRUE(vrx::test::CaptureWindow(tray, L"tray_icon_after.png"));
  EXPECT_TRUE(changed);  // the icon changed in place
  EXPECT_EQ(before.width, after.width);

  Process remove;
  ASSERT_TRUE(StartProcess(Command(std::wstring(L"/P \"") + kTrayPrinter + L"\" /R"), remove));
  EXPECT_TRUE(remove.Ended(15000));
  EXPECT_TRUE(first.Ended(15000));  // /R leaves no instance
  EXPECT_TRUE(HasRunValue(kTrayPrinter));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, layer_key_));
}

TEST_F(TrayProgramTest, MonitoringSwitchedOffRemovesTheStartEntry) {
  SetMonitoringOff(kTrayPrinter, 1);
  Process tray;
  ASSERT_TRUE(StartProcess(run_command_, tray));
  EXPECT_TRUE(tray.Ended(15000));
  SetMonitoringOff(kTrayPrinter, 0);
  EXPECT_FALSE(HasRunValue(kTrayPrinter));
  EXPECT_FALSE(FileThere(option_file_));
  const RegKey key(HKEY_CURRENT_USER, layer_key_);
  ASSERT_TRUE(key.IsOpen());  // the layer key stays
  EXPECT_EQ(key.QueryDword(reg::kTrayIconEnable, 9), 0u);
}

TEST_F(TrayProgramTest, PortOnlyStartUsesThePort) {
  constexpr wchar_t kNetPort[] = L"IP_192.0.2.7";
  bool network = false;
  std::wstring path;
  (void)GetLayerKey({L"", kDriver, kNetPort, kModel}, network, path);
  ASSERT_TRUE(network);
  {
    const RegKey key(HKEY_CURRENT_USER, path, false, KEY_ALL_ACCESS);
    (void)key.SetDword(reg::kTrayIconEnable, 1);
  }
  const std::wstring options = std::wstring(L"/D \"") + kDriver + L"\" /O \"" + kNetPort + L"\" /M \"VRX-7\"";
  Process first, second, remove;
  ASSERT_TRUE(StartProcess(Command(options), first));
  ASSERT_TRUE(TrayWindowOf(first.id, 15000));
  ASSERT_TRUE(StartProcess(Command(options), second));
  EXPECT_TRUE(second.Ended(15000));  // the port is the instance's key
  EXPECT_FALSE(first.Ended(0));
  ASSERT_TRUE(StartProcess(Command(options + L" /R"), remove));
  EXPECT_TRUE(first.Ended(15000));
}

// The hidden close: the right button on the icon while Ctrl, Shift and Space
// are held ends the program without a menu; the printer keeps its entry.
TEST_F(TrayProgramTest, RightClickWithCtrlShiftSpaceEndsTheTray) {
  Process tray;
  POINT icon{};
  ASSERT_NO_FATAL_FAILURE(StartWithIcon(tray, icon));
  // The pointer first: when it enters another window, Wine takes the key
  // state from the X server again, which knows nothing of keys pressed
  // through the system's input. Nothing tells this process when the tray's
  // side has taken that state; on a busy machine it can come after the keys,
  // and the tray then sees a plain right click and opens its menu. Such a
  // try is closed with Escape and the pointer given longer to settle.
  const auto visible_menu = [] {
    const HWND menu = FindWindowW(L"#32768", nullptr);
    return menu && IsWindowVisible(menu);
  };
  bool ended = false;
  for (const DWORD settle_ms : {300u, 1500u, 4000u}) {
    SetCursorPos(icon.x, icon.y);
    Sleep(settle_ms);
    {
      const PressedKeys keys(kCloseKeys);
      mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
      mouse_event(MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
      ASSERT_TRUE(WaitFor([&] { return tray.Ended(0) || visible_menu(); }, 10000))
          << "neither ended nor a menu after the click";
    }
    ended = tray.Ended(0);
    if (ended) break;
    std::printf("the keys were not seen with the click (pointer settled %lu ms); again\n",
                static_cast<unsigned long>(settle_ms));
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(WaitFor([&] { return !visible_menu(); }, 10000));
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(visible_menu());
  EXPECT_TRUE(HasRunValue(kTrayPrinter));
  EXPECT_TRUE(FileThere(option_file_));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, layer_key_));
}

// A person's day with the tray: double-click opens the status window, the
// menu runs the nozzle check, a deleted printer takes its icon and settings.
TEST_F(TrayProgramTest, UserClicksThroughX) {
  {
    const RegKey launcher(HKEY_CURRENT_USER, kLauncherKey, true);
    (void)launcher.SetDword(L"Runs", 0);
    const RegKey utility(HKEY_CURRENT_USER, kUtilityKey, true);
    (void)utility.SetDword(L"MaintenanceCalls", 0);
    (void)utility.SetString(L"HoldEvent", L"");
    (void)utility.SetDword(L"DelayMs", 0);
  }
  Process tray;
  POINT icon{};
  ASSERT_NO_FATAL_FAILURE(StartWithIcon(tray, icon));

  Click(icon, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, 1);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (menu = FindWindowW(L"#32768", nullptr)) != nullptr && IsWindowVisible(menu); },
                      10000));
  // The nozzle check is the item that shows its picture (920): once the menu
  // shows it, the pointer goes onto its caption, right of the picture, and clicks.
  gui::WindowImage shown, picture;
  ASSERT_TRUE(LoadPicture(920, picture));
  std::optional<POINT> at;
  ASSERT_TRUE(WaitFor([&] { return CaptureWindowImage(menu, shown) && (at = FindPicture(shown, picture)).has_value(); },
                      10000));
  EXPECT_TRUE(vrx::test::CaptureWindow(menu, L"tray_menu.png"));
  RECT menu_rect{};
  GetWindowRect(menu, &menu_rect);
  const POINT item{menu_rect.left + at->x + static_cast<LONG>(picture.width) + 30,
                   menu_rect.top + at->y + static_cast<LONG>(picture.height) / 2};
  ASSERT_LT(item.x, menu_rect.right);
  SetCursorPos(item.x, item.y);
  // The picture shows the item under the pointer once the menu has drawn its highlight.
  gui::WindowImage highlighted;
  (void)WaitFor([&] { return CaptureWindowImage(menu, highlighted) && highlighted.rgb != shown.rgb; }, 3000);
  EXPECT_TRUE(vrx::test::CaptureWindow(menu, L"tray_menu_nozzle_check.png"));
  Click(item, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 1);
  const RegKey utility(HKEY_CURRENT_USER, kUtilityKey);
  ASSERT_TRUE(WaitFor([&] { return utility.QueryDword(L"MaintenanceCalls", 0) >= 1; }, 15000));
  EXPECT_EQ(utility.QueryString(L"LastAction"), L"UtPrintNozzleTestPatternW");
  EXPECT_EQ(utility.QueryString(L"LastPrinter"), kTrayPrinter);


  Click(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, 2);
  const RegKey launcher(HKEY_CURRENT_USER, kLauncherKey);
  ASSERT_TRUE(WaitFor([&] { return launcher.QueryDword(L"Runs", 0) >= 1; }, 15000));
  EXPECT_EQ(launcher.QueryString(L"Printer"), kTrayPrinter);
  EXPECT_EQ(launcher.QueryString(L"Port"), kPort);
  EXPECT_EQ(launcher.QueryString(L"Model"), kModel);
  EXPECT_EQ(launcher.QueryDword(L"Preferences", 9), 0u);
  const std::wstring launcher_file = launcher.QueryString(L"OptionFile");
  EXPECT_FALSE(launcher_file.empty());
  EXPECT_FALSE(FileThere(launcher_file));
  // The launcher starts the printer's status window: its detail layout is
  // the printer's entry in the shared window table. Closed, it leaves the table.
  const auto status_window = [] {
    HWND existing = nullptr;
    win::UniqueHandle mapping;
    const int check =
        MultiExecuteCheck(kTrayPrinter, kPort, window_table::kKindStatusWindow, nullptr, &existing, mapping);
    if (check == 0) (void)ReleaseMapEntry(mapping.get(), kTrayPrinter, kPort, window_table::kKindStatusWindow);
    return check == 1 ? existing : nullptr;
  };
  HWND detail = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (detail = status_window()) != nullptr && IsWindowVisible(detail); }, 20000));
  EXPECT_TRUE(vrx::test::CaptureWindow(detail, L"tray_double_click_status_window.png"));
  PostMessageW(detail, WM_CLOSE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return status_window() == nullptr; }, 15000));

  DeleteTestPrinter(kTrayPrinter);
  EXPECT_TRUE(tray.Ended(10000));  // the mask check every 3 s notices
  EXPECT_FALSE(HasRunValue(kTrayPrinter));
  EXPECT_FALSE(FileThere(option_file_));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, layer_key_));
}

}  // namespace
}  // namespace vrx::tray
