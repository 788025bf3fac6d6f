// The Windows watchdog: its named event, the emergency message on short
// seconds, and a shutdown that ends a waiting thread without an emergency.
#include "monitor/session/watchdog_win.h"

#include <gtest/gtest.h>

#include <atomic>

#include "common/window_messages.h"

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

}  // namespace
}  // namespace vrx
