// The frame of every window, dialog and hook procedure of ours. The system
// calls them from its own frames, inside the driver's and applications'
// processes: an exception must not travel through those. Each procedure's
// body runs inside one of these; after an exception the message gets the
// answer of a procedure that did not handle it, and the scope log names the
// procedure and the message:
//
//   LRESULT CALLBACK Meter::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
//     return GuardWindowProcedure(L"Meter::Procedure", window, message, wparam, lparam,
//                                 [&] { return OnMessage(window, message, wparam, lparam); });
//   }
#pragma once

#include <windows.h>

#include "common/log/export_guard.h"

namespace vrx {

// Window procedures (and subclass procedures): DefWindowProc after an exception.
template <typename Body>
[[nodiscard]] LRESULT GuardWindowProcedure(const wchar_t* name, HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam, Body&& body) noexcept {
  return GuardProcedure<LRESULT>(
      name, message, [&] { return DefWindowProcW(window, message, wparam, lparam); }, std::forward<Body>(body));
}

// Dialog procedures: FALSE ("not handled") after an exception.
template <typename Body>
[[nodiscard]] INT_PTR GuardDialogProcedure(const wchar_t* name, UINT message, Body&& body) noexcept {
  return GuardProcedure<INT_PTR>(name, message, [] { return static_cast<INT_PTR>(FALSE); }, std::forward<Body>(body));
}

// Hook procedures: the next hook's answer after an exception; the log names
// the hook code as the message.
template <typename Body>
[[nodiscard]] LRESULT GuardHookProcedure(const wchar_t* name, int code, WPARAM wparam, LPARAM lparam,
                                         Body&& body) noexcept {
  return GuardProcedure<LRESULT>(
      name, static_cast<uint32_t>(code), [&] { return CallNextHookEx(nullptr, code, wparam, lparam); },
      std::forward<Body>(body));
}

}  // namespace vrx
