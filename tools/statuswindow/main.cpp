// statuswindow: opens a printer's status window through vrxmon.dll's
// PrStartView, as the launcher does, and watches the process while it runs:
// every REPORT seconds one line with the process's handles, private bytes
// and CPU time. After MINUTES the window is ended as at log-off.
//
//   statuswindow [--view N] [--printer NAME] [--driver NAME] [--port NAME] [--model ID]
//                [--report SECONDS] [--minutes M]
//
// The idle and soak scripts (tools/soak) read its lines.
#include <windows.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "common/thread/worker.h"

namespace {

using StartViewFn = int(WINAPI*)(int, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*,
                                 const wchar_t*, const void*, DWORD);

// What the command line does not name keeps these values; view and the four strings are handed to
// PrStartView as they are.
struct Options {
  int view = 2;
  std::wstring printer = L"ORVEK VRX-7";
  std::wstring driver = L"ORVEK VRX-7 Series";
  std::wstring port = L"FILE:";
  std::wstring model = L"VRX-7";
  int report_seconds = 60;
  int minutes = 10;
};

// Takes pairs of option and value; a repeated option overrides the earlier one. Returns false for
// an unknown name or an option without its value.
bool Parse(int argc, wchar_t** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* value = argv[++i];
    if (arg == L"--view") {
      o.view = _wtoi(value);
    } else if (arg == L"--printer") {
      o.printer = value;
    } else if (arg == L"--driver") {
      o.driver = value;
    } else if (arg == L"--port") {
      o.port = value;
    } else if (arg == L"--model") {
      o.model = value;
    } else if (arg == L"--report") {
      o.report_seconds = _wtoi(value);
    } else if (arg == L"--minutes") {
      o.minutes = _wtoi(value);
    } else {
      return false;
    }
  }
  // _wtoi gives 0 for text that is not a number, so such a value is refused here too. A zero
  // interval would keep the watcher's loop from advancing.
  return o.report_seconds > 0 && o.minutes > 0;
}

// Kernel and user time of this process together, or 0 when the query fails. FILETIME counts units
// of 100 ns, so 25,000,000 ticks are 2,500 ms.
uint64_t CpuMilliseconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10000;
}

// |seconds| is just the label of the line. A query that fails leaves its zero in place, and the
// line is printed all the same.
void Report(int seconds) {
  DWORD handles = 0;
  (void)GetProcessHandleCount(GetCurrentProcess(), &handles);
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  (void)GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
  std::printf("t=%d s handles=%lu private=%llu cpu_ms=%llu\n", seconds, handles,
              static_cast<unsigned long long>(memory.PrivateUsage), static_cast<unsigned long long>(CpuMilliseconds()));
  // Into a pipe or file stdout is buffered; the flush lets a reader see the line while the window
  // is still open.
  std::fflush(stdout);
}

// The status dialog of |thread|: ended as at log-off.
void EndWindowsOf(DWORD thread) {
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM) -> BOOL {
        // Posted, not sent, so the watcher thread does not wait for the window's thread. TRUE says
        // that the session really is ending.
        PostMessageW(window, WM_ENDSESSION, TRUE, 0);
        return TRUE;
      },
      0);
}

}  // namespace

// Exit status 2 for a usage error, 1 when the DLL, its entry point or the watcher is not available
// or PrStartView answers other than 0, else 0.
int wmain(int argc, wchar_t** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: statuswindow [--view N] [--printer NAME] [--driver NAME] [--port NAME] [--model ID] "
                 "[--report SECONDS] [--minutes M]\n");
    return 2;
  }
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  // Keeps the last separator, so the DLL's name can be appended directly. Without a separator npos
  // + 1 wraps to 0 and leaves an empty directory.
  directory.resize(directory.find_last_of(L"\\/") + 1);
  const HMODULE library = LoadLibraryW((directory + L"vrxmon.dll").c_str());
  const auto start = library ? reinterpret_cast<StartViewFn>(reinterpret_cast<void*>(GetProcAddress(library, "PrStartView")))
                             : nullptr;
  if (start == nullptr) {
    std::fprintf(stderr, "statuswindow: vrxmon.dll or its PrStartView is missing\n");
    return 1;
  }
  // Taken here because the watcher runs on another thread, where GetCurrentThreadId would name the
  // wrong one.
  const DWORD window_thread = GetCurrentThreadId();
  vrx::Worker watcher;
  const bool watching = watcher.Start(L"statuswindow watch", [&](vrx::Worker& self) {
    const int total = o.minutes * 60;
    // With the defaults this prints t=0, 60, ... 600, eleven lines, and ends the windows one
    // interval after the last. When SleepFor answers false the windows are left alone.
    for (int t = 0; t <= total; t += o.report_seconds) {
      Report(t);
      if (!self.SleepFor(std::chrono::seconds(o.report_seconds))) return;
    }
    EndWindowsOf(window_thread);
  });
  if (!watching) return 1;
  const int result = start(o.view, o.printer.c_str(), o.driver.c_str(), o.port.c_str(), o.model.c_str(), nullptr, nullptr,
                           nullptr, 0);
  watcher.Stop(true);
  // -1 marks the line taken after PrStartView has returned; the watcher's own labels start at 0.
  Report(-1);
  std::printf("PrStartView -> %d\n", result);
  FreeLibrary(library);
  return result == 0 ? 0 : 1;
}
