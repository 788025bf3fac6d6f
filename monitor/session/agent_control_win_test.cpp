// The status agent control against its stand-in module (beside the test).
#include "monitor/session/agent_control_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/registry/reg_key_win.h"
#include "common/win/window_sink_win.h"
#include "standins/kxapi/win_test_support.h"

namespace vrx {
namespace {

constexpr wchar_t kKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\SAgent";

class AgentControlTest : public testing::Test {
 protected:
  // Registry values outlive the process, so the key is wiped before each test as well as after; a
  // run that broke off cannot leave answers behind for the next.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    const RegKey root(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn", true);
    (void)root.DeleteKeyTree(L"SAgent");
  }
  static void SetAnswer(const wchar_t* name, DWORD value) {
    const RegKey key(HKEY_CURRENT_USER, kKey, true);
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(key.SetDword(name, value));
  }
  static std::wstring Calls() { return RegKey(HKEY_CURRENT_USER, kKey).QueryString(L"Calls"); }
  static std::wstring Module(const wchar_t* file) { return kxsim::test::BesideProgram(file); }
};

TEST_F(AgentControlTest, NotInitialisedAndMissingEntry) {
  SAgentControl control;
  EXPECT_EQ(control.Request(kAgentInstall, nullptr, 0), -1);
  EXPECT_FALSE(control.Check());
  SAgentControl partial;
  EXPECT_FALSE(partial.InitializeModule(Module(L"VRXSACTLN.DLL"), L"ORVEK VRX-7"));
  EXPECT_EQ(partial.Request(kAgentInstall, nullptr, 0), -1);
  SAgentControl absent;
  EXPECT_FALSE(absent.InitializeModule(Module(L"absent.dll"), L"ORVEK VRX-7"));
  // None of the refused attempts above may have called an entry, not even in the module that
  // loaded but was incomplete.
  EXPECT_TRUE(Calls().empty());
}

TEST_F(AgentControlTest, RequestsAtOnce) {
  SAgentControl control;
  ASSERT_TRUE(control.InitializeModule(Module(L"VRXSACTL.DLL"), L"ORVEK VRX-7"));
  struct Case {
    int type;
    DWORD state;
    const wchar_t* calls;
  } cases[] = {
      {kAgentInstall, 1, L"Install:ORVEK VRX-7;"},
      {kAgentInstallAndStart, 0, L"Install:ORVEK VRX-7;Check:ORVEK VRX-7;Start:ORVEK VRX-7;"},
      {kAgentInstallAndStart, 1, L"Install:ORVEK VRX-7;Check:ORVEK VRX-7;"},
      {kAgentUninstall, 1, L"Uninstall:ORVEK VRX-7;"},
  };
  for (const auto& c : cases) {
    // The log grows with each call and is compared whole, so every case starts from an empty key.
    // That wipes the answers too, which is why they are set afterwards.
    Reset();
    SetAnswer(L"State", c.state);
    SetAnswer(L"InstallResult", 5);
    // The 1 means done at once and is not the module's result, which is 5 for an install here.
    EXPECT_EQ(control.Request(c.type, nullptr, 0), 1);
    EXPECT_EQ(Calls(), c.calls) << c.type;
  }
  Reset();
  SetAnswer(L"State", 2);
  EXPECT_EQ(control.Check(), 2);
  // A non-zero return from the check discards the state, although State is still 2.
  SetAnswer(L"CheckResult", 3);
  EXPECT_FALSE(control.Check());
}

TEST_F(AgentControlTest, WorkerPostsTheResult) {
  MSG msg;
  // Peeking makes Windows create this thread's message queue before another thread may post to it.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  SetAnswer(L"UninstallResult", 7);
  {
    SAgentControl control;
    ASSERT_TRUE(control.InitializeModule(Module(L"VRXSACTL.DLL"), L"ORVEK VRX-7"));
    const auto sink = std::make_shared<win::WindowSink>(window);
    EXPECT_EQ(control.Request(kAgentUninstall, sink, WM_APP + 3), 0);
    // Blocks until the worker's message arrives; the comparison with 0 also rejects the -1 that
    // GetMessageW returns on an error.
    ASSERT_GT(GetMessageW(&msg, window, WM_APP + 3, WM_APP + 3), 0);
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>(kAgentUninstall));
    EXPECT_EQ(msg.lParam, 7);
    // This result is not awaited: leaving the scope joins the worker, so its call is in the log
    // checked below.
    EXPECT_EQ(control.Request(kAgentInstall, sink, WM_APP + 3), 0);
  }  // the destructor joins the second worker before the module goes
  EXPECT_EQ(Calls(), L"Uninstall:ORVEK VRX-7;Install:ORVEK VRX-7;");
  DestroyWindow(window);
}

// Requests from several threads while one is still inside the module: each
// waits for the one before it, and every result arrives.
TEST_F(AgentControlTest, ConcurrentRequestsWaitForEachOther) {
  const win::UniqueHandle entered(CreateEventW(nullptr, FALSE, FALSE, L"VrxSAgentStandIn.Entered"));
  const win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, L"VrxSAgentStandIn.Release"));
  ASSERT_TRUE(entered && release);
  SetAnswer(L"InstallResult", 4);
  const auto sink = std::make_shared<RecordingSink>();
  constexpr uint32_t kDone = WM_APP + 5;
  constexpr int kRounds = 3;
  constexpr int kCallers = 2;
  {
    SAgentControl control;
    ASSERT_TRUE(control.InitializeModule(Module(L"VRXSACTL.DLL"), L"VrxStandIn.Block"));
    for (int round = 0; round < kRounds; ++round) {
      ResetEvent(release.get());
      // The two callers' installs of the round before may have signalled this event again. A
      // leftover signal would end the wait below before this round's worker is inside the module.
      ResetEvent(entered.get());
      ASSERT_EQ(control.Request(kAgentInstall, sink, kDone), 0);
      ASSERT_EQ(WaitForSingleObject(entered.get(), 10000), WAIT_OBJECT_0);  // the worker is inside the module
      std::atomic<int> calling{0};
      // Request does not return -2, so a slot that was never written would show up.
      std::vector<int> answers(kCallers, -2);
      std::vector<std::thread> callers;
      for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] {
          // Counted just before the call, so the main thread opens the gate only when both callers
          // are at their request.
          ++calling;
          answers[static_cast<size_t>(i)] = control.Request(kAgentInstall, sink, kDone);
        });
      }
      while (calling.load() < kCallers) std::this_thread::yield();
      SetEvent(release.get());
      for (auto& caller : callers) caller.join();
      // Each caller gets 0 because its own worker started once the earlier one had been joined;
      // none is turned away as busy.
      ASSERT_EQ(answers, std::vector<int>(kCallers, 0)) << round;
      // Every worker of this round has called the module before the next blocks it again.
      const size_t posted = static_cast<size_t>((round + 1) * (1 + kCallers));
      while (sink->messages().size() < posted) std::this_thread::yield();
    }
  }  // the destructor waits for the last worker
  const std::vector<RecordingSink::Message> messages = sink->messages();
  // Three rounds of one blocked request and two callers give 3 * (1 + 2) = 9 messages, so none was
  // lost or posted twice.
  EXPECT_EQ(messages.size(), static_cast<size_t>(kRounds * (1 + kCallers)));
  for (const auto& m : messages) EXPECT_EQ(m, (RecordingSink::Message{kDone, kAgentInstall, 4}));
}

}  // namespace
}  // namespace vrx
