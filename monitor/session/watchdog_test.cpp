// The watchdog on simulated time: the fake event plays a script of reports,
// foreign sets and period changes on the watch's own thread, so no test
// waits for real time.
#include "monitor/session/watchdog.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace vrx {
namespace {

// What the script can do to the watch at a given moment. kForeignSet touches only the event and
// bypasses the core, as another holder of the named event would.
enum class Action { kReport, kForeignSet, kPeriod45, kStop };

// Time moves only inside Wait, which jumps to the next script entry or to the end of the wait, so
// a 300-second script runs at once. An entry is consumed before the clock can pass it, which keeps
// now_ from going backwards.
class ScriptedEvent : public WatchEvent {
 public:
  void Set() override { set_ = true; }
  void Reset() override { set_ = false; }
  bool Wait(uint64_t ms) override {
    // An event already set ends the wait without moving the clock; the script goes on only once
    // the event has been reset.
    if (set_) return true;
    const uint64_t until = now_ + ms;
    const auto next = script_.begin();
    // An entry due exactly at the end of the wait still runs, ahead of the timeout.
    if (next != script_.end() && next->first <= until) {
      now_ = next->first;
      // Copied out first, because the erase invalidates the iterator.
      const Action action = next->second;
      script_.erase(next);
      switch (action) {
        case Action::kReport: core_->IncrementCounter(); break;
        case Action::kForeignSet: Set(); break;
        case Action::kPeriod45: core_->SetPeriodSecond(kWatchDogWindowPeriod); break;
        case Action::kStop: core_->Stop(); break;
      }
      // An action ends the wait at its own time, even when it leaves the event unset.
      return set_;
    }
    now_ = until;
    return false;
  }
  uint64_t NowMs() override { return now_; }

  WatchDogCore* core_ = nullptr;
  std::multimap<uint64_t, Action> script_;  // by time in ms
  uint64_t now_ = 0;
  bool set_ = false;
};

// Runs a watch with a 45-second period over |script| and answers the times
// (in seconds) of the emergency calls.
std::vector<uint64_t> RunWatch(const std::multimap<uint64_t, Action>& script) {
  ScriptedEvent event;
  WatchDogCore core(event);
  // The event and the core need each other: the core takes the event by reference, so the way back
  // is filled in afterwards, before Watch can play an action. A script needs a kStop entry, or
  // Watch would not return.
  event.core_ = &core;
  event.script_ = script;
  std::vector<uint64_t> calls;
  core.SetEmergency([&] { calls.push_back(event.now_ / 1000); });
  core.SetPeriodSecond(kWatchDogWindowPeriod);
  // SetPeriodSecond has set the event; clearing it lets the watch begin with a real wait at time
  // 0.
  event.Reset();
  core.Start();
  core.Watch();
  return calls;
}

// Both ends are included: Reports(10, 100, 10) gives ten reports, the last at 100,000 ms. The step
// must not be 0, or the loop would not end.
std::multimap<uint64_t, Action> Reports(uint64_t from_s, uint64_t to_s, uint64_t step_s) {
  std::multimap<uint64_t, Action> script;
  for (uint64_t t = from_s; t <= to_s; t += step_s) script.emplace(t * 1000, Action::kReport);
  return script;
}

TEST(WatchDog, EventNames) {
  EXPECT_EQ(WatchDogEventName(L"ORVEK VRX-7", L"FILE:"), L"WatchDogPeriodEvent_ORVEK VRX-7");
  EXPECT_EQ(WatchDogEventName(L"\\\\server\\VRX-7", L""), L"WatchDogPeriodEvent_//server/VRX-7");
  EXPECT_EQ(WatchDogEventName(L"", L"IP_10.0.0.5"), L"WatchDogPeriodEvent_IP_10.0.0.5");
}

// With a 45-second period, the last report at 100 s puts calls at 145 and 190; the next would be
// due at 235, after the stop at 200. The period change at 40 s moves the first call from 45 to 85,
// past the stop at 80.
TEST(WatchDog, Table) {
  struct Case {
    const char* name;
    std::multimap<uint64_t, Action> script;
    std::vector<uint64_t> expected;
  };
  auto regular = Reports(10, 300, 10);
  regular.emplace(305'000, Action::kStop);
  auto stall = Reports(10, 100, 10);  // last report at 100 s
  stall.emplace(200'000, Action::kStop);
  auto foreign = std::multimap<uint64_t, Action>{{20'000, Action::kForeignSet}, {30'000, Action::kForeignSet},
                                                 {50'000, Action::kStop}};
  auto period_change = std::multimap<uint64_t, Action>{{40'000, Action::kPeriod45}, {80'000, Action::kStop}};
  const Case cases[] = {
      {"reports every 10 s: never", regular, {}},
      {"100 s without a report: twice", stall, {145, 190}},
      {"foreign sets are not reports, nor emergencies", foreign, {45}},
      {"a period change restarts the period", period_change, {}},
      {"stop while waiting: no call", {{10'000, Action::kStop}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunWatch(c.script), c.expected) << c.name;
}

TEST(WatchDog, CountersAndDefaults) {
  ScriptedEvent event;
  WatchDogCore core(event);
  EXPECT_EQ(core.period(), kWatchDogDefaultPeriod);
  EXPECT_FALSE(core.running());
  core.IncrementCounter();
  core.IncrementCounter();
  EXPECT_EQ(core.counter(), 2);
  EXPECT_TRUE(event.set_);  // a running wait restarts
  // Cleared so that the last check proves that SetPeriodSecond sets the event by itself.
  event.Reset();
  core.SetPeriodSecond(45);
  EXPECT_EQ(core.counter(), 0);
  EXPECT_EQ(core.period(), 45);
  EXPECT_TRUE(event.set_);
}

}  // namespace
}  // namespace vrx
