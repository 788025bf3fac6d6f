// CWatchDog: the watchdog of the status window on a worker of its own, with
// the period as a named manual-reset event, and the emergency message to the
// process's current status window. Wakeup and Shutdown belong to the owner's
// thread; the emergency procedure may also end the watch (Shutdown on the
// watch's own thread stops it, and the owner's next Shutdown or the
// destructor waits for it and clears the rest).
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/thread/worker.h"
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
  // nothing when it already watches. False when the thread could not start,
  // or when called from the watch itself.
  bool Wakeup(const std::wstring& printer, const std::wstring& port, std::function<void()> emergency);
  void SetPeriodSecond(int seconds);
  void IncrementCounter();
  void Shutdown();

  // Watching: from Wakeup until Shutdown, or until the watch ended by an
  // exception of the emergency procedure.
  [[nodiscard]] bool running() const { return worker_.running(); }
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

  [[nodiscard]] bool OnWatchThread() const { return watch_thread_.load() == std::this_thread::get_id(); }

  Event event_;
  WatchDogCore core_;
  Worker worker_;
  std::atomic<std::thread::id> watch_thread_{};
  std::wstring event_name_;
};

}  // namespace vrx
