// The status window's watchdog: the window reports every status it takes;
// when a whole period passes without a report, the emergency procedure asks
// the window to handle the stall. Portable: the period event and the clock
// come through WatchEvent, so the watch runs on simulated time in tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vrx {

inline constexpr int kWatchDogDefaultPeriod = 180;  // seconds
inline constexpr int kWatchDogWindowPeriod = 45;     // what the status window sets

// The period event's name for a printer (or its port when the printer name is
// empty): a named kernel object cannot hold '\', so it becomes '/'.
[[nodiscard]] std::wstring WatchDogEventName(std::wstring_view printer, std::wstring_view port);

class WatchEvent {
 public:
  virtual ~WatchEvent() = default;
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // Waits until the event is set or |ms| milliseconds passed: true when set.
  [[nodiscard]] virtual bool Wait(uint64_t ms) = 0;
  // Milliseconds of a monotonic clock.
  [[nodiscard]] virtual uint64_t NowMs() = 0;
};

// The watch and its counters; the thread that runs Watch() belongs to the
// caller (the Windows watchdog, or the test itself).
class WatchDogCore {
 public:
  // |ms_per_second| scales the period (1000 in the product).
  explicit WatchDogCore(WatchEvent& event, uint64_t ms_per_second = 1000)
      : event_(event), ms_per_second_(ms_per_second) {}

  void SetEmergency(std::function<void()> emergency) { emergency_ = std::move(emergency); }
  // Counter 0, period restarted; not a report, and no emergency either.
  void SetPeriodSecond(int seconds);
  // A report: the period restarts.
  void IncrementCounter();
  void Start() { running_.store(true); }
  void ResetCounter() { counter_.store(0); }
  // Ends Watch() at its next wake-up.
  void Stop();

  // The watch loop: returns once Stop was called. The emergency procedure is
  // called once for every whole period without a report or period change;
  // a set of the event by anyone else only wakes the loop.
  void Watch();

  [[nodiscard]] int period() const { return period_.load(); }
  [[nodiscard]] int counter() const { return counter_.load(); }
  [[nodiscard]] bool running() const { return running_.load(); }
  [[nodiscard]] int emergencies() const { return emergencies_.load(); }

 private:
  WatchEvent& event_;
  uint64_t ms_per_second_;
  std::function<void()> emergency_;
  std::atomic<bool> running_{false};
  std::atomic<int> period_{kWatchDogDefaultPeriod};
  std::atomic<int> counter_{0};
  std::atomic<uint64_t> epoch_{0};  // changes with every report or period change
  std::atomic<int> emergencies_{0};
};

}  // namespace vrx
