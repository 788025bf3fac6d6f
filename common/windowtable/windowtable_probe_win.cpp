// Test helper: registers a status window for a printer from a process of its
// own, so that tests see what a second program sees.
//
//   windowtable_probe PRINTER GO_EVENT QUIT_EVENT
//
// Waits for GO_EVENT, registers a message-only window with kind 1, prints
// "RESULT OWN_WINDOW EXISTING_WINDOW" (decimal) on one line, keeps the mapping
// open until QUIT_EVENT, releases its entry and exits with the result.
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/win/handles_win.h"
#include "common/windowtable/window_table_win.h"

namespace {

constexpr DWORD kWaitMs = 30000;

void WaitForEvent(const wchar_t* name) {
  const vrx::win::UniqueHandle event(OpenEventW(SYNCHRONIZE, FALSE, name));
  if (event) WaitForSingleObject(event.get(), kWaitMs);
}

std::string Decimal(HWND window) { return std::to_string(reinterpret_cast<uintptr_t>(window)); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: windowtable_probe PRINTER GO_EVENT QUIT_EVENT\n");
    return 100;
  }
  const wchar_t* printer = argv[1];
  // Message-only: a live window without a display.
  const HWND window = CreateWindowExW(0, L"STATIC", L"windowtable probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
  if (!window) return 101;

  WaitForEvent(argv[2]);
  HWND existing = nullptr;
  vrx::win::UniqueHandle mapping;
  const int result =
      vrx::MultiExecuteCheck(printer, L"", vrx::window_table::kKindStatusWindow, window, &existing, mapping);
  std::printf("%d %s %s\n", result, Decimal(window).c_str(), Decimal(existing).c_str());
  std::fflush(stdout);

  WaitForEvent(argv[3]);
  if (result == vrx::window_table::kRegistered) {
    (void)vrx::ReleaseMapEntry(mapping.get(), printer, L"", vrx::window_table::kKindStatusWindow);
  }
  DestroyWindow(window);
  return result;
}
