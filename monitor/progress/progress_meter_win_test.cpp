#include "monitor/progress/progress_meter_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win/registry_override_win.h"
#include "standins/progress/progress_test_support_win.h"

namespace vrx::progress::win {
namespace {

using namespace std::chrono_literals;

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDebugKey[] = L"Software\\Orvek\\VRX3\\Debug";

TEST(SpoolerJobsWin, ThereGoneCannotAsk) {
  SpoolerJobsWin spooler;
  // Wine lists no jobs: an unknown job on a known printer is gone.
  EXPECT_EQ(spooler.AskJob(u"ORVEK VRX-7", 999999), SpoolerJobAnswer::kGone);
  EXPECT_EQ(spooler.AskJob(u"NO SUCH PRINTER", 1), SpoolerJobAnswer::kCannotAsk);
}

TEST(ProgressMeterWin, SettingsFromTheDriver) {
  const vrx::test::ScopedRegistryValue enable(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress",
                                              vrx::test::DwordValue(1));
  const MeterSettings settings = ReadMeterSettings(kPrinter, L"FILE:");
  EXPECT_EQ(settings.printer, u"ORVEK VRX-7");
  EXPECT_EQ(settings.port, u"FILE:");
  EXPECT_EQ(settings.module_name, u"VRXPRGIF.DLL");  // the driver value
  EXPECT_EQ(settings.level, kDriverModuleLevel);
  EXPECT_EQ(settings.service_name, u"VrxStatusService");
  EXPECT_TRUE(settings.enable_progress);
  const vrx::test::ScopedRegistryValue disable(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress",
                                               vrx::test::DwordValue(0));
  // The settings are a snapshot, so the changed switch shows only in a fresh read. Locals are
  // destroyed in reverse order, which ends this second override before the first.
  EXPECT_FALSE(ReadMeterSettings(kPrinter, L"FILE:").enable_progress);
}

// The status window's side: a message-only window whose messages the test
// pumps, answering the wait as the window would.
struct WindowRecorder {
  // One pumped message with the progress read while handling it, not while it was posted; both
  // counts stay 0 when no record could be had.
  struct Seen {
    UINT message;
    LPARAM job;
    std::uint32_t done;
    std::uint32_t total;
  };
  std::vector<Seen> seen;
};

TEST(ProgressMeterWin, FollowsAScriptedJobEndToEnd) {
  const vrx::test::ScopedRegistryValue enable(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress",
                                              vrx::test::DwordValue(1));
  // Two numbers name the same job: 42 is used by AddPMJob, the commands and the window messages,
  // while 7 appears in the interface calls logged below. The host bytes 48 4F 53 54 are the ASCII
  // letters HOST, which the wait handler compares.
  const progsim::test::ScriptedRun run(R"(job 7 window 42
  document "Quarterly report.pdf"
  property 1 0 0
  source "Rear tray"
  media "Plain paper"
  size A4
  host 484F5354
  pages 3
  wait 2 0x1
)");
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr) << GetLastError();

  ProgressMeterWin meter({}, MeterDelays{20ms, 5ms});
  ASSERT_EQ(meter.Initialize(kPrinter, L"FILE:"), 1);
  // The window is set before the job is added; set later, it could miss the job's first messages.
  meter.SetWindow(window);
  meter.meter().SetAutoClearMask(AutoClearMask(kWindowKeepsFlags));
  ASSERT_TRUE(meter.meter().AddPMJob(42, 0));

  WindowRecorder recorder;
  // The values are reached in the order 0, 1, 3, 4, 2: 3 means the pause was accepted, 4 the
  // resume, and 2 is the end state.
  int step = 0;  // 0 waiting for the wait, 1 commands sent, 2 wait cleared
  MSG msg;
  // The thread is asked first and the queue second: once the thread has ended it posts nothing
  // more, so an empty queue then really is the end.
  while (meter.meter().thread_running() || PeekMessageW(&msg, window, 0, 0, PM_NOREMOVE)) {
    if (!PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) {
      // With no handles this sleeps until input arrives or 50 ms pass. The timeout matters, since
      // the steps below must advance even when no message comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      // Each command waits until the one before has left the pending slot. A refused call leaves
      // step unchanged, so it is tried again on the next idle pass.
      if (step == 1 && meter.meter().pending_command().code == kNoCommand) {
        // Ink-save went out; now pause and resume while the job waits.
        if (meter.meter().PauseJob(42)) step = 3;
      } else if (step == 3 && meter.meter().pending_command().code == kNoCommand) {
        if (meter.meter().ResumeJob(42)) step = 4;
      } else if (step == 4 && meter.meter().pending_command().code == kNoCommand) {
        // Clearing the reported reason lets the job go on, so it comes last, after all three
        // commands have been taken.
        meter.meter().ClearWaitReason(meter.meter().GetWaitReason());
        step = 2;
      }
      continue;
    }
    ProgressRecord record;
    std::uint32_t done = 0, total = 0;
    if (meter.meter().GetRecord(record)) {
      done = layout::Read<record::ProgressDone>(record.data());
      total = layout::Read<record::ProgressTotal>(record.data());
    }
    recorder.seen.push_back({msg.message, msg.lParam, done, total});
    if (msg.message == WM_PROGRESSIF_WAIT && step == 0) {
      EXPECT_EQ(meter.meter().GetWaitReason(), 0x1u);
      const auto host = meter.meter().GetJobHostInfo();
      EXPECT_EQ(std::string(host.begin(), host.begin() + 4), "HOST");
      ASSERT_TRUE(meter.meter().SendInkSaveCommand(42, 2));
      step = 1;
    }
  }
  EXPECT_EQ(step, 2);
  EXPECT_EQ(meter.meter().JobCount(), 0u);
  DestroyWindow(window);

  // The window saw the wait once, for job 42, between the job's pages.
  const auto waits = std::count_if(recorder.seen.begin(), recorder.seen.end(),
                                   [](const auto& s) { return s.message == WM_PROGRESSIF_WAIT && s.job == 42; });
  EXPECT_EQ(waits, 1);
  std::vector<std::uint32_t> pages;
  for (const auto& s : recorder.seen) {
    EXPECT_EQ(s.job, 42);
    // Several messages can be handled against the same record, so repeats are folded: 1, 1, 2, 3
    // becomes 1, 2, 3. Order is checked, not completeness, because a page may pass between two
    // reads.
    if (s.message == WM_PROGRESSIF_STATUS && s.total == 3 && (pages.empty() || pages.back() != s.done)) {
      pages.push_back(s.done);
    }
  }
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front(), 1u);
  EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
  EXPECT_EQ(recorder.seen.back().message, WM_PROGRESSIF_STATUS);  // the job's end

  // The commands reached the stand-in in order, and the wait was acknowledged.
  const std::vector<std::string> expected = {
      "Open ORVEK VRX-7 FILE: 2 42", "StartProgress 7",           "SetJobInfo 7 201 0C000000",
      "SetJobInfo 7 201 01000000",   "SetJobInfo 7 201 02000000", "SetJobInfo 7 203 01000000",
      "EndProgress 7",               "Close",
  };
  // The arguments are little-endian bytes: ink save is 0C, pause 01 and resume 02, all under 201,
  // then wait reason 0x1 comes back under 203 as 01000000.
  EXPECT_EQ(run.TakeLog(), expected);
}

TEST(ProgressMeterWin, UnknownJobIsDroppedAndTheThreadEnds) {
  // Without the debug switch the spooler is asked, and Wine knows no job.
  const vrx::test::ScopedRegistryValue enable(HKEY_LOCAL_MACHINE, kDebugKey, L"EnableProgress", std::nullopt);
  // A million pages keep the script from finishing by itself in time, so the thread can end only
  // because the job was dropped.
  const progsim::test::ScriptedRun run("job 7 window 42\n pages 1000000\n");
  ProgressMeterWin meter({}, MeterDelays{5ms, 5ms});
  ASSERT_EQ(meter.Initialize(kPrinter, L"FILE:"), 1);
  ASSERT_TRUE(meter.meter().AddPMJob(42, 0));
  // At most 2000 sleeps of 5 ms, about ten seconds or somewhat more, so a stuck thread fails the
  // next check instead of hanging the test.
  for (int i = 0; i < 2000 && meter.meter().thread_running(); ++i) Sleep(5);
  EXPECT_FALSE(meter.meter().thread_running());
  EXPECT_EQ(meter.meter().JobCount(), 0u);
  EXPECT_TRUE(WaitForPrintingCompletion(kPrinter, L"FILE:", 42));
}

}  // namespace
}  // namespace vrx::progress::win
