// The Windows watchdog: its named event, the emergency message on short
// seconds, and a shutdown that ends a waiting thread without an emergency.
#include "monitor/session/watchdog_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/window_messages.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

TEST(WatchDogWin, NamedEventAndQuietShutdown) {
  std::atomic<int> calls{0};
  {
    CWatchDog dog;
    dog.SetPeriodSecond(kWatchDogWindowPeriod);
    ASSERT_TRUE(dog.Wakeup(L"\\\\server\\VRX-7", L"", [&] { ++calls; }));
    EXPECT_TRUE(dog.Wakeup(L"other", L"", [&] { ++calls; }));  // already watching
    EXPECT_EQ(dog.event_name(), L"WatchDogPeriodEvent_//server/VRX-7");
    win::UniqueHandle opened(OpenEventW(EVENT_MODIFY_STATE, FALSE, dog.event_name().c_str()));
    ASSERT_TRUE(opened);
    SetEvent(opened.get());  // someone else's set: not a report, no emergency either
    dog.IncrementCounter();
    EXPECT_EQ(dog.counter(), 1);
    dog.Shutdown();
    EXPECT_FALSE(dog.running());
    EXPECT_EQ(dog.period(), kWatchDogDefaultPeriod);
    EXPECT_EQ(dog.counter(), 0);
  }
  EXPECT_EQ(calls.load(), 0);
}

TEST(WatchDogWin, EmergencyReachesTheStatusWindow) {
  // The emergency procedure posts to the current status window; a thread's
  // message queue stands in for the window here.
  MSG msg;
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets a queue
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  SetCurrentStatusWindow(window);
  EXPECT_EQ(CurrentStatusWindow(), window);
  CWatchDog dog(1);  // a "second" of 1 ms
  dog.SetPeriodSecond(5);
  ASSERT_TRUE(dog.Wakeup(L"ORVEK VRX-7", L"FILE:", EmergencyProc));
  // Wait for the message itself: no time limit is relied on.
  BOOL got = GetMessageW(&msg, window, WM_WATCHDOG_EMERGENCY, WM_WATCHDOG_EMERGENCY);
  EXPECT_GT(got, 0);
  EXPECT_EQ(msg.wParam, 1u);
  dog.Shutdown();
  SetCurrentStatusWindow(nullptr);
  DestroyWindow(window);
}

// A one-way signal between the test and the watch thread.
class Signal {
 public:
  void Raise() {
    {
      const std::lock_guard lock(mutex_);
      raised_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// The status window ends the watch while it handles the emergency: from
// the emergency procedure itself, or from another thread while the
// procedure still runs. Either way the watch ends without another emergency
// and the watchdog can watch again.
TEST(WatchDogWin, EndingTheWatchDuringAnEmergencyIsClean) {
  {
    std::atomic<int> calls{0};
    Signal ended;
    CWatchDog dog(1);
    dog.SetPeriodSecond(5);
    ASSERT_TRUE(dog.Wakeup(L"ORVEK VRX-7", L"FILE:", [&] {
      ++calls;
      dog.Shutdown();  // cannot wait for itself
      ended.Raise();
    }));
    ended.Wait();
    EXPECT_FALSE(dog.running());
    dog.Shutdown();  // waits for the watch, then clears the rest
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(dog.event_name().empty());
    std::atomic<int> again{0};
    Signal watched;
    dog.SetPeriodSecond(5);
    ASSERT_TRUE(dog.Wakeup(L"ORVEK VRX-7", L"FILE:", [&] {
      if (++again == 1) watched.Raise();
    }));
    watched.Wait();
    dog.Shutdown();
    EXPECT_FALSE(dog.running());
  }
  {
    std::atomic<int> calls{0};
    Signal inside, release;
    CWatchDog dog(1);
    dog.SetPeriodSecond(5);
    ASSERT_TRUE(dog.Wakeup(L"ORVEK VRX-7", L"FILE:", [&] {
      if (++calls > 1) return;
      inside.Raise();
      release.Wait();
    }));
    inside.Wait();
    std::thread window_thread([&] { dog.Shutdown(); });  // waits for the procedure to return
    release.Raise();
    window_thread.join();
    EXPECT_FALSE(dog.running());
    EXPECT_GE(calls.load(), 1);
    EXPECT_TRUE(dog.event_name().empty());
  }
}

// An emergency procedure that throws ends the watch, not the process.
TEST(WatchDogWin, AnEmergencyThatThrowsEndsOnlyTheWatch) {
  const test::ScopedLogCapture log;
  CWatchDog dog(1);
  dog.SetPeriodSecond(5);
  ASSERT_TRUE(dog.Wakeup(L"ORVEK VRX-7", L"FILE:", [] { throw std::runtime_error("no window"); }));
  while (dog.running()) std::this_thread::yield();
  EXPECT_TRUE(log.Contains(u"Exception : CWatchDog::WatchDogMain : no window"));
  dog.Shutdown();
  EXPECT_EQ(dog.period(), kWatchDogDefaultPeriod);
}

}  // namespace
}  // namespace vrx
