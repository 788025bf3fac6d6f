// Test scaffolding for the controls: a visible parent window with a plain
// background colour that records the notifications its children send, pixel
// reads from the screen, and BMP captures of a window for looking at.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/win/handles_win.h"

namespace vrx::controls::test {

inline constexpr COLORREF kParentColour = RGB(40, 120, 200);

struct Received {
  UINT message = 0;
  WPARAM wparam = 0;
  LPARAM lparam = 0;
  friend bool operator==(const Received&, const Received&) = default;
};

class ParentWindow {
 public:
  ParentWindow(int width, int height);
  ~ParentWindow();
  ParentWindow(const ParentWindow&) = delete;
  ParentWindow& operator=(const ParentWindow&) = delete;

  [[nodiscard]] HWND get() const { return window_; }
  // A child of |class_name| at (x, y), size w x h, with the control id |id|.
  [[nodiscard]] HWND AddChild(const wchar_t* class_name, int x, int y, int w, int h, int id = 0, DWORD style = 0);
  // WM_COMMAND and WM_HSCROLL received so far.
  [[nodiscard]] std::vector<Received>& received() { return received_; }
  // Paints everything that is invalid now, the parent first.
  void Update() const;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  win::UniqueGdiObject brush_;
  std::vector<Received> received_;
};

// The colour on the screen at (x, y) of |window|'s client area.
[[nodiscard]] COLORREF PixelAt(HWND window, int x, int y);

// Writes |window|'s client area as a 24-bit BMP to <test program dir>\..\screens\<name>.bmp
// (for looking at; not compared). False when it could not be written.
bool SaveScreen(HWND window, const std::wstring& name);

// Runs the messages already queued for this thread.
void PumpMessages();

}  // namespace vrx::controls::test
