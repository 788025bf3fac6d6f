#include "monitor/session/watchdog_win.h"

#include "common/log/scope_log.h"
#include "common/window_messages.h"

namespace vrx {
namespace {

std::atomic<HWND> g_status_window{nullptr};

}  // namespace

void SetCurrentStatusWindow(HWND window) { g_status_window.store(window); }
HWND CurrentStatusWindow() { return g_status_window.load(); }

void EmergencyProc() {
  LogScope log(L"CDetail::Emergency");
  if (const HWND window = CurrentStatusWindow()) PostMessageW(window, WM_WATCHDOG_EMERGENCY, 1, 0);
}

void CWatchDog::Event::Set() {
  if (handle) SetEvent(handle.get());
}
void CWatchDog::Event::Reset() {
  if (handle) ResetEvent(handle.get());
}
bool CWatchDog::Event::Wait(uint64_t ms) {
  if (!handle) {
    Sleep(static_cast<DWORD>(ms < 1000 ? ms : 1000));
    return false;
  }
  const DWORD timeout = ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
  return WaitForSingleObject(handle.get(), timeout) == WAIT_OBJECT_0;
}
uint64_t CWatchDog::Event::NowMs() { return GetTickCount64(); }

CWatchDog::CWatchDog(uint64_t ms_per_second) : core_(event_, ms_per_second) {}

CWatchDog::~CWatchDog() { Shutdown(); }

bool CWatchDog::Wakeup(const std::wstring& printer, const std::wstring& port, std::function<void()> emergency) {
  LogScope log(L"CWatchDog::Wakeup");
  if (thread_.joinable()) return true;
  event_name_ = WatchDogEventName(printer, port);
  log.Print(L"EventName = %ls\n", event_name_.c_str());
  event_.handle.reset(CreateEventW(nullptr, TRUE, FALSE, event_name_.c_str()));
  core_.SetEmergency(std::move(emergency));
  core_.Start();
  try {
    thread_ = std::thread([this] { core_.Watch(); });
  } catch (const std::system_error&) {
    core_.Stop();
    event_.handle.reset();
    return false;
  }
  return true;
}

void CWatchDog::SetPeriodSecond(int seconds) { core_.SetPeriodSecond(seconds); }

void CWatchDog::IncrementCounter() { core_.IncrementCounter(); }

void CWatchDog::Shutdown() {
  LogScope log(L"CWatchDog::Shutdown");
  if (thread_.joinable()) {
    log.Print(L"CWatchDog::Shutdown : thread is enable\n");
    core_.Stop();
    log.Print(L"CWatchDog::Shutdown : wait thread before\n");
    thread_.join();
    log.Print(L"CWatchDog::Shutdown : wait thread after\n");
  } else {
    log.Print(L"CWatchDog::Shutdown : thread is disable\n");
  }
  event_.handle.reset();
  event_name_.clear();
  core_.SetEmergency({});
  core_.SetPeriodSecond(kWatchDogDefaultPeriod);
  core_.ResetCounter();
}

}  // namespace vrx
