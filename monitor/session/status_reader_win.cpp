// statusreader: a status window's status thread in a process of its own, for
// the fixture printer "ORVEK VRX-7", as a second process beside a driver's
// monitoring session. It runs the thread until the first status result,
// prints what was posted and ends.
//
//   statusreader <simulator call log>
//
// Exit status: 0 when one result "status taken" (1066, 1) arrived while the
// printing indicator was seen, 1 for any other result, 2 when none came.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/thread/message_sink.h"
#include "common/window_messages.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/comm/status_channel.h"
#include "monitor/comm/status_channel_win.h"

int wmain(int argc, wchar_t** argv) {
  using namespace vrx;
  if (argc > 1) SetEnvironmentVariableW(L"VRX_KXSIM_LOG", argv[1]);
  ProcessKxPlatform().SetIdentity({L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"});
  RecordingSink sink;
  bool printing = false;
  {
    CDetailKxStatus detail(CKxApiBase::Process(), u"ORVEK VRX-7", u"", ProcessStatusPollEnvironment());
    if (!detail.Initialize(u"VRX-7", u"ORVEK VRX-7")) return 2;
    detail.SetTimings(std::chrono::milliseconds(1), std::chrono::milliseconds(10));
    if (!detail.StartStatusThread(sink)) return 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sink.messages().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    detail.EndStatusThread(true);
    printing = detail.printing();
  }
  const auto messages = sink.messages();
  for (const auto& m : messages) {
    std::printf("posted %u %lld %lld\n", m.message, static_cast<long long>(m.wparam), static_cast<long long>(m.lparam));
  }
  std::printf("printing %d\n", printing ? 1 : 0);
  if (messages.empty()) return 2;
  const RecordingSink::Message taken{WM_RESULT_KXSTATUS, 1, 0};
  return printing && messages.front() == taken ? 0 : 1;
}
