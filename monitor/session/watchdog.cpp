/*
 * Calls the emergency procedure when a whole period passes without a report. Watch blocks in its
 * loop while the other methods change the shared atomics and then set the event. The event only
 * wakes the wait; what happened is read from the atomics, so they have to change first.
 */
#include "monitor/session/watchdog.h"

#include "common/log/scope_log.h"
#include "common/text/text.h"

namespace vrx {

std::wstring WatchDogEventName(std::wstring_view printer, std::wstring_view port) {
  std::wstring name = L"WatchDogPeriodEvent_";
  name += printer.empty() ? port : printer;
  return KernelObjectName(name);
}

void WatchDogCore::SetPeriodSecond(int seconds) {
  counter_.store(0);
  period_.store(seconds);
  epoch_.fetch_add(1);
  event_.Set();
}

void WatchDogCore::IncrementCounter() {
  counter_.fetch_add(1);
  epoch_.fetch_add(1);
  event_.Set();
}

void WatchDogCore::Stop() {
  running_.store(false);
  event_.Set();
}

void WatchDogCore::Watch() {
  LogScope log(L"CWatchDog::WatchDogMain");
  while (running_.load()) {
    // Read before the period: if SetPeriodSecond comes in between, the epoch differs later and the
    // round restarts with the new period.
    const uint64_t epoch = epoch_.load();
    const int seconds = period_.load();
    const uint64_t period = seconds > 0 ? static_cast<uint64_t>(seconds) * ms_per_second_ : 0;
    const uint64_t start = event_.NowMs();
    bool reported = false;
    // Wait out the whole period; a wake-up without a report (someone else
    // set the event) waits for the rest of it.
    while (running_.load()) {
      const uint64_t now = event_.NowMs();
      const uint64_t elapsed = now >= start ? now - start : period;  // a clock going back ends the period
      if (elapsed >= period) break;
      // Reset before the epoch is checked: an earlier report shows in the epoch, a later one sets
      // the event again, so neither is slept through.
      event_.Reset();
      if (epoch_.load() != epoch) {
        reported = true;
        break;
      }
      (void)event_.Wait(period - elapsed);
      if (epoch_.load() != epoch) {
        reported = true;
        break;
      }
    }
    if (!running_.load()) break;
    if (reported || period == 0) {
      if (period == 0 && !reported) (void)event_.Wait(ms_per_second_);  // no period: nothing to watch
      continue;
    }
    if (emergency_) {
      log.Print(L"CWatchDog::WatchDogMain : call emergency proc\n");
      emergencies_.fetch_add(1);
      emergency_();
    }
  }
  log.Print(L"CWatchDog::WatchDogMain : end of watch\n");
}

}  // namespace vrx
