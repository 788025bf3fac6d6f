// CWatchDog: the watchdog of the status window on a thread of its own, with
// the period as a named manual-reset event, and the emergency message to the
// process's current status window.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/win/handles_win.h"
#include "monitor/session/watchdog.h"

namespace vrx {

// The process's current status window, read and written atomically: the
// watch thread reads it while the window thread changes it.
void SetCurrentStatusWindow(HWND window);
[[nodiscard]] HWND CurrentStatusWindow();

// Posts the emergency message (1074, WPARAM 1) to the current status window.
void EmergencyProc();

class CWatchDog {
 public:
  // |ms_per_second| scales the period (tests run on shorter seconds).
  explicit CWatchDog(uint64_t ms_per_second = 1000);
  virtual ~CWatchDog();
  CWatchDog(const CWatchDog&) = delete;
  CWatchDog& operator=(const CWatchDog&) = delete;

  // Creates the event named for |printer| (or |port|) and starts the watch;
  // nothing when it already watches. False when the thread could not start.
  bool Wakeup(const std::wstring& printer, const std::wstring& port, std::function<void()> emergency);
  void SetPeriodSecond(int seconds);
  void IncrementCounter();
  void Shutdown();

  [[nodiscard]] bool running() const { return core_.running(); }
  [[nodiscard]] int period() const { return core_.period(); }
  [[nodiscard]] int counter() const { return core_.counter(); }
  [[nodiscard]] const std::wstring& event_name() const { return event_name_; }

 private:
  class Event final : public WatchEvent {
   public:
    void Set() override;
    void Reset() override;
    bool Wait(uint64_t ms) override;
    uint64_t NowMs() override;
    win::UniqueHandle handle;
  };

  Event event_;
  WatchDogCore core_;
  std::thread thread_;
  std::wstring event_name_;
};

}  // namespace vrx
