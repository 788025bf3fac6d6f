// The guard of window and dialog procedures, called from the system's own
// frames: an exception while painting or while a dialog initialises ends
// neither the process nor the window, and the log names the procedure and
// the message.
#include "common/log/procedure_guard_win.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

constexpr wchar_t kClassName[] = L"VrxThrowingPaintTest";

LRESULT CALLBACK ThrowingPaintProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"ThrowingPaintProcedure", window, message, wparam, lparam, [&]() -> LRESULT {
    if (message == WM_PAINT) throw std::runtime_error("paint failed");
    return DefWindowProcW(window, message, wparam, lparam);
  });
}

INT_PTR CALLBACK ThrowingInitProcedure(HWND, UINT message, WPARAM, LPARAM) noexcept {
  return GuardDialogProcedure(L"ThrowingInitProcedure", message, [&]() -> INT_PTR {
    if (message == WM_INITDIALOG) throw std::bad_alloc();
    return FALSE;
  });
}

TEST(ProcedureGuard, AnExceptionWhilePaintingIsLoggedAndTheWindowLivesOn) {
  const test::ScopedLogCapture log;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &ThrowingPaintProcedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  const HWND window = CreateWindowExW(0, kClassName, L"paint", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                      nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_TRUE(window);
  ASSERT_TRUE(UpdateWindow(window));  // WM_PAINT, sent through the system's frames
  EXPECT_TRUE(log.Contains(u"Exception : ThrowingPaintProcedure : message 0x000F : paint failed\n"));
  // The default answer painted (validated) the window: no repaint storm.
  RECT update{};
  EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(DestroyWindow(window));
  EXPECT_TRUE(UnregisterClassW(kClassName, window_class.hInstance));
}

TEST(ProcedureGuard, AnExceptionWhileADialogInitialisesIsLoggedAndTheDialogLivesOn) {
  const test::ScopedLogCapture log;
  // An empty dialog: no menu, the default class, no title.
  struct alignas(DWORD) {
    DLGTEMPLATE header{WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME, 0, 0, 0, 0, 160, 60};
    WORD menu = 0, window_class = 0, title = 0;
  } const dialog_template;
  const HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialog_template.header, nullptr,
                                                 &ThrowingInitProcedure, 0);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(log.Contains(u"Exception : ThrowingInitProcedure : message 0x0110 : out of memory\n"));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(DestroyWindow(dialog));
}

}  // namespace
}  // namespace vrx
