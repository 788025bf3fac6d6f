/*
 * Runs the portable watch loop on a worker thread, with a named Windows event and the system tick
 * count behind it. Wakeup creates the event, hands over the emergency procedure and starts the
 * thread; an owner's Shutdown stops the loop, waits for the thread and only then closes the event
 * and restores the defaults. Both first compare the stored thread id with the caller's, since the
 * watch thread cannot wait for itself. The status window's handle is a process-wide atomic that
 * the emergency procedure reads at the moment it posts.
 */
#include "monitor/session/watchdog_win.h"

#include "common/log/scope_log.h"
#include "common/win/window_sink_win.h"
#include "common/window_messages.h"

namespace vrx {
namespace {

std::atomic<HWND> g_status_window{nullptr};

}  // namespace

void SetCurrentStatusWindow(HWND window) { g_status_window.store(window); }
HWND CurrentStatusWindow() { return g_status_window.load(); }

void EmergencyProc() {
  LogScope log(L"CDetail::Emergency");
  if (const HWND window = CurrentStatusWindow()) (void)win::WindowSink(window).Post(WM_WATCHDOG_EMERGENCY, 1, 0);
}

void CWatchDog::Event::Set() {
  // Without a handle this does nothing, so the period can be set before Wakeup and restored after
  // the event is closed.
  if (handle) SetEvent(handle.get());
}
void CWatchDog::Event::Reset() {
  if (handle) ResetEvent(handle.get());
}
bool CWatchDog::Event::Wait(uint64_t ms) {
  // With no event nothing can wake the sleeper, so it sleeps in slices: a wait of 45,000 ms
  // returns false after 1,000. False therefore doesn't prove that the whole time passed.
  if (!handle) {
    Sleep(static_cast<DWORD>(ms < 1000 ? ms : 1000));
    return false;
  }
  // INFINITE is the largest DWORD; longer waits are cut to one below it, so the cast neither
  // truncates them nor turns them into an endless wait.
  const DWORD timeout = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  return WaitForSingleObject(handle.get(), timeout) == WAIT_OBJECT_0;
}
uint64_t CWatchDog::Event::NowMs() { return GetTickCount64(); }

CWatchDog::CWatchDog(uint64_t ms_per_second) : core_(event_, ms_per_second) {}

CWatchDog::~CWatchDog() { Shutdown(); }

bool CWatchDog::Wakeup(const std::wstring& printer, const std::wstring& port, std::function<void()> emergency) {
  LogScope log(L"CWatchDog::Wakeup");
  if (OnWatchThread()) return false;
  if (worker_.running()) return true;
  worker_.Stop(true);  // a watch that was stopped from inside, or ended by an exception, is gone first
  // The system may reuse a finished thread's id, so a stale one could make another thread pass for
  // the watch.
  watch_thread_.store(std::thread::id());
  event_name_ = WatchDogEventName(printer, port);
  log.Print(L"EventName = %ls\n", event_name_.c_str());
  event_.handle.reset(CreateEventW(nullptr, TRUE, FALSE, event_name_.c_str()));
  // The procedure is a plain std::function without a lock, so it is replaced only while no watch
  // thread runs.
  core_.SetEmergency(std::move(emergency));
  core_.Start();
  const bool started = worker_.Start(L"CWatchDog::WatchDogMain", [this](Worker&) {
    // Stored before the loop begins, so that a Shutdown from within the emergency procedure
    // recognises its own thread.
    watch_thread_.store(std::this_thread::get_id());
    core_.Watch();
  });
  if (!started) {
    core_.Stop();
    event_.handle.reset();
  }
  return started;
}

void CWatchDog::SetPeriodSecond(int seconds) { core_.SetPeriodSecond(seconds); }

void CWatchDog::IncrementCounter() { core_.IncrementCounter(); }

void CWatchDog::Shutdown() {
  LogScope log(L"CWatchDog::Shutdown");
  if (OnWatchThread()) {
    // The emergency procedure ends the watch: it cannot wait for itself, and
    // what it runs in (the event, the procedure) must outlive it.
    log.Print(L"CWatchDog::Shutdown : thread is enable\n");
    core_.Stop();
    worker_.Stop(false);
    return;
  }
  if (worker_.running()) {
    log.Print(L"CWatchDog::Shutdown : thread is enable\n");
    // The loop must be told to end before the wait for its thread, which would otherwise not
    // finish.
    core_.Stop();
    log.Print(L"CWatchDog::Shutdown : wait thread before\n");
    worker_.Stop(true);
    log.Print(L"CWatchDog::Shutdown : wait thread after\n");
  } else {
    log.Print(L"CWatchDog::Shutdown : thread is disable\n");
    core_.Stop();
    worker_.Stop(true);  // one stopped from inside or ended by an exception
  }
  watch_thread_.store(std::thread::id());
  event_.handle.reset();
  event_name_.clear();
  core_.SetEmergency({});
  // The period doesn't survive a shutdown: an owner who wants 45 seconds sets it again before the
  // next Wakeup.
  core_.SetPeriodSecond(kWatchDogDefaultPeriod);
  core_.ResetCounter();
}

}  // namespace vrx
