// How a stand-in holds one call for a test: it sets the event |entered|, then
// waits until the test sets |release| (ten seconds at most, so that a test
// that fails cannot hold the call for ever). The test creates both events
// before the call; the stand-in opens them, or creates them when it is first.
#pragma once

#include <windows.h>

#include "common/win/handles_win.h"

namespace vrx::standin {

inline void HoldUntilReleased(const wchar_t* entered_event, const wchar_t* release_event) {
  constexpr DWORD kMaxHoldMs = 10000;
  const win::UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, entered_event));
  const win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, release_event));
  if (entered) SetEvent(entered.get());
  if (release) WaitForSingleObject(release.get(), kMaxHoldMs);
}

}  // namespace vrx::standin
