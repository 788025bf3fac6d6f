// The status window against the printer simulator and the fixture printer:
// the window runs on the test's thread, a script on a second thread acts on
// it as the user and the other programs would, and waits for what the window
// reports through its observer, the fakes and the simulator's call log.
#include "monitor/detail/detail_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/gui/fake_desktop_services.h"
#include "common/logfile/scope_log_file_win.h"
#include "common/layout/registry_layout.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/printer_context_win.h"
#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/registry_override_win.h"
#include "common/window_messages.h"
#include "common/windowtable/window_table.h"
#include "common/windowtable/window_table_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/detail/detail_rules.h"
#include "monitor/progress/job_info_block_test_support.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/session/base_info_win.h"
#include "monitor/session/watchdog_win.h"
#include "monitor/status/status_store_win.h"
#include "standins/kxapi/call_log_checks.h"
#include "standins/kxapi/win_environment.h"
#include "tests/support/capture_window_win.h"
#include "tests/support/eventually.h"

namespace vrx::detail {
namespace {

// These names are also spelled out in literals below: the registry value "State:ORVEK VRX-7" in
// SetUp and TearDown and the mapping name "VXTMON_ORVEK VRX-7". A change to kPrinter has to be
// made in those places too, or the cleanup and the printing indicator no longer belong to the
// tested printer.
constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
constexpr wchar_t kPort[] = L"FILE:";
constexpr wchar_t kModel[] = L"VRX-7";

// What the window reported, readable from the script's thread.
class Recorder final : public DetailObserver {
 public:
  // One OnStatusShown call. The entries stay in the order the window reported them, and the
  // emergency tests rely on that when they index past an earlier size.
  struct Shown {
    int type;
    int32_t real_no;
  };
  void OnStatusShown(int type, int32_t real_no) override {
    const std::lock_guard lock(mutex_);
    shown_.push_back({type, real_no});
  }
  void OnSound(int sound_id) override {
    const std::lock_guard lock(mutex_);
    sounds_.push_back(sound_id);
  }
  void OnMessageBox(int text_id) override {
    const std::lock_guard lock(mutex_);
    boxes_.push_back(text_id);
  }
  void OnWindowRequest(int request) override {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  [[nodiscard]] std::vector<int> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  // Type 0 matches every dialog type, so Saw(16) asks for the number alone, while Saw(1000, 2)
  // also wants it shown as a detail window.
  [[nodiscard]] bool Saw(int32_t real_no, int type = 0) const {
    const std::lock_guard lock(mutex_);
    for (const Shown& s : shown_) {
      if (s.real_no == real_no && (type == 0 || s.type == type)) return true;
    }
    return false;
  }
  // Returns a copy made under the lock, so a script can loop over it while the window's thread
  // goes on appending.
  [[nodiscard]] std::vector<Shown> shown() const {
    const std::lock_guard lock(mutex_);
    return shown_;
  }
  [[nodiscard]] std::vector<int> sounds() const {
    const std::lock_guard lock(mutex_);
    return sounds_;
  }
  [[nodiscard]] std::vector<int> boxes() const {
    const std::lock_guard lock(mutex_);
    return boxes_;
  }

 private:
  // Mutable because the const readers lock it as well: the window's thread writes the lists and
  // the script's thread reads them.
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::vector<int> sounds_;
  std::vector<int> boxes_;
  std::vector<int> requests_;
};

// The window's own thread: the window runs there until it ends.
class WindowThread {
 public:
  // The request is copied into the lambda, and so are the services, but the pointers inside the
  // services are not followed: the fakes and the recorder must outlive this object. As fixture
  // members they do, since a WindowThread is a local of the test body.
  WindowThread(DetailServices services, DetailRequest request)
      : thread_([this, services, request] { result_ = CDetail(services).DoModal(request); }) {}
  // A window a failed test left open is ended as at log-off.
  ~WindowThread() {
    // Still joinable means that neither Join nor End ran, for instance after a failed ASSERT. Each
    // poll posts the message again while a current window remains, and without an end of the
    // window the Join below would block for good.
    if (thread_.joinable()) {
      (void)test::Eventually([] {
        const HWND window = CurrentStatusWindow();
        if (window != nullptr) PostMessageW(window, WM_ENDSESSION, TRUE, 0);
        return window == nullptr;
      });
    }
    Join();
  }
  // The result is read only after the thread has been joined, so it needs no lock. A second call
  // skips the join and returns the same value.
  INT_PTR Join() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Ends the window as a log-off does (whatever its Close item says) and waits.
  INT_PTR End() {
    if (const HWND window = CurrentStatusWindow()) PostMessageW(window, WM_ENDSESSION, TRUE, 0);
    return Join();
  }

 private:
  // Declared before thread_ because members are initialised in declaration order: the thread
  // starts in the constructor and writes result_, so the -2 must already be in place. -2 is none
  // of the kDetail results, so a value that was never written stands out.
  INT_PTR result_ = -2;
  std::thread thread_;
};

// Sets up one simulated printer with its registry entries, and a request and services that each
// test adjusts before it starts a window. googletest builds a new fixture for each test, so the
// log file, recorder and fakes start empty, while the environment and the registry have to be put
// back by TearDown.
class DetailWinTest : public testing::Test {
 protected:
  void SetUp() override {
    if (wchar_t path[MAX_PATH]; GetEnvironmentVariableW(L"VRX_DETAIL_TEST_LOG", path, MAX_PATH) > 0) {
      // Static, because the log sink keeps being a plain pointer to it after this fixture is gone.
      // The file is opened once, and later tests set the same sink again.
      static ScopeLogFile file{std::wstring(path)};
      SetScopeLogSink(&file);
    }
    log_path_ = dir_.File(L"kxsim.log");
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", log_path_.c_str());
    // The default preset. A test that needs another one, such as paper out, calls Use again before
    // it starts its window.
    Use(L"ready");
    kxsim::win::DeleteValue(kxsim::win::kSimKey, L"State:ORVEK VRX-7");  // whatever an earlier program left
    ProcessKxPlatform().SetIdentity({kPrinter, kDriver, kPort, kModel});
    // The printer's layer key, made here when no earlier test left one.
    if (std::wstring path; FindLayerKey(kPrinter, false, path) != kLayerKeyFound) {
      const RegKey key(HKEY_CURRENT_USER, std::wstring(reg::kLocalTargetRoot) + L"\\" + kOwnLayerKey, true);
      ASSERT_TRUE(key.SetString(reg::kLayerName, kPrinter));
      // Remembers that the key is this test's own, so that TearDown deletes only a key made here
      // and leaves one that was already present.
      own_layer_key_ = true;
    }
    const PrinterContext context = ResolvePrinterContext({kPrinter, kDriver, kPort, kModel});
    CBaseInfo& info = CBaseInfo::Process();
    ASSERT_GE(info.SetPrinterInformation(context, nullptr, nullptr, nullptr), 0);
    info.ReadModelValues();
    resources_ = win::LoadModule(info.resource());
    // A fatal failure in SetUp skips the test body, but TearDown still runs. The module stays
    // owned by resources_, and the request only borrows its handle.
    ASSERT_TRUE(resources_) << "no UI resource module";
    request_.printer = kPrinter;
    request_.port = kPort;
    request_.model = kModel;
    request_.driver = kDriver;
    request_.profile = info.profile();
    request_.layer_key = info.current_user_key();
    request_.install_path = info.install_path();
    request_.resources = resources_.get();
    ASSERT_FALSE(request_.layer_key.empty());
    // A new layer key gets the model's notification switches, as the driver's setup writes them.
    if (own_layer_key_) {
      ASSERT_TRUE(WriteNotifyDefaults(request_.layer_key, kModel, request_.profile));
    }
    // Starts from a known communication status. EmergencyWhilePrinting writes kComPortBusy over
    // it, and TearDown writes this value back.
    WriteComStatus(kPrinter, L"", kComStatusTaken);

    services_.desktop.sound = &sound_;
    services_.desktop.help = &help_;
    services_.desktop.shell = &shell_;
    services_.desktop.message_boxes = &boxes_;
    // The ink, wait and queue services stay null. For the queue that means the real spooler, so a
    // test of the offline cancel must put a fake there first.
    services_.observer = &recorder_;
    // Much shorter than the defaults of 500 and 1000 ms, so that the polling tests see several
    // statuses quickly. The watchdog's own timing is left at its default.
    services_.timings.status_initial = std::chrono::milliseconds(1);
    services_.timings.status_pass = std::chrono::milliseconds(50);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr);
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", nullptr);
    kxsim::win::DeleteValue(kxsim::win::kSimKey, L"State:ORVEK VRX-7");
    WriteComStatus(kPrinter, L"", kComStatusTaken);
    if (own_layer_key_) {
      const RegKey root(HKEY_CURRENT_USER, reg::kLocalTargetRoot, false, KEY_ALL_ACCESS);
      (void)root.DeleteKeyTree(kOwnLayerKey);
    }
  }

  static void Use(const wchar_t* preset) { SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset); }

  // Reads the file anew on each call, so a polling lambda sees the calls added since the last
  // poll.
  [[nodiscard]] kxsim::CallLog Log() const { return kxsim::test::ReadCallLogFile(log_path_); }

  // The running window of the printer, once it is there.
  static HWND WaitForWindow() {
    // A timeout is not reported here: the handle is then normally still null, which is why callers
    // assert on it before they use it.
    HWND window = nullptr;
    (void)test::Eventually([&] {
      window = CurrentStatusWindow();
      return window != nullptr && IsWindow(window);
    });
    return window;
  }

  // Whether the printer's status window is registered in the shared table.
  static bool Registered() {
    HWND existing = nullptr;
    win::UniqueHandle mapping;
    // Asking is also claiming: a result of 0 means that no entry existed and this probe has just
    // taken one, so it is released at once. Left in place, it would make the next window start
    // look like a second one. A result of 1 is the window's own entry and stays untouched.
    const int check = MultiExecuteCheck(kPrinter, kPort, window_table::kKindStatusWindow, nullptr, &existing, mapping);
    if (check == 0) (void)ReleaseMapEntry(mapping.get(), kPrinter, kPort, window_table::kKindStatusWindow);
    return check == 1;
  }

  // Used both to create the key in SetUp and to delete it in TearDown, so the two cannot drift
  // apart.
  static constexpr wchar_t kOwnLayerKey[] = L"P0000000000002505";
  test::ScopedTempDir dir_;
  std::wstring log_path_;
  bool own_layer_key_ = false;
  win::UniqueModule resources_;
  DetailRequest request_;
  DetailServices services_;
  Recorder recorder_;
  gui::FakeSoundPlayer sound_;
  gui::FakeHelpViewer help_;
  gui::FakeShellOpener shell_;
  gui::FakeMessageBoxes boxes_;
};

TEST_F(DetailWinTest, DetailShowsThePrinterAndClosesCleanly) {
  request_.view_type = 2;
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  // The first status is "searching", then the printer's own.
  EXPECT_TRUE(test::Eventually([&] { return recorder_.Saw(1000, 2); }));
  EXPECT_TRUE(test::Eventually([&] {
    // Any number other than 1000 will do, because the test asks only that the printer's own status
    // replaced the search, not which one it was.
    for (const auto& s : recorder_.shown()) {
      if (s.real_no != 1000) return true;
    }
    return false;
  }));
  EXPECT_TRUE(IsWindowVisible(dialog));
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(test::CaptureWindow(dialog, L"status-window-detail-ready.png"));
  // No emergency from the watchdog: the window takes statuses.
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(window.Join(), kDetailCancel);
  EXPECT_EQ(CurrentStatusWindow(), nullptr);
  EXPECT_FALSE(Registered());
  // Read only after Join: the CDetail is a temporary in the thread's lambda, so by then it has
  // been destroyed and the calls of its teardown are in the log too.
  const auto log = Log();
  kxsim::test::ExpectBalancedCallLog(log);
  // A ready printer makes no sound: the window reads the printer itself.
  EXPECT_TRUE(recorder_.sounds().empty());
}

TEST_F(DetailWinTest, EmergencyWithoutPrintingShowsSearching) {
  request_.view_type = 2;
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  // Two entries mean that the opening search has already been reported. Otherwise that first 1000
  // could arrive after the count below and pass for the answer to the emergency.
  ASSERT_TRUE(test::Eventually([&] { return recorder_.shown().size() >= 2; }));
  const size_t before = recorder_.shown().size();
  PostMessageW(dialog, WM_WATCHDOG_EMERGENCY, 1, 0);
  ASSERT_TRUE(test::Eventually([&] { return recorder_.shown().size() > before; }));
  // The first entry after the count: with two statuses shown before, this is index 2.
  EXPECT_EQ(recorder_.shown()[before].real_no, 1000);
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(window.Join(), kDetailCancel);
}

TEST_F(DetailWinTest, PaperOutPopupDischargesThroughThePrinter) {
  Use(L"paper_out");
  request_.view_type = 1;
  // The driver's session stored a paper-out status for the popup.
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  // The button counts as ready only when it can be clicked and the latest status is neither 1000
  // nor 21, since its meaning depends on the status shown. The repeated shown() calls take
  // separate copies, which is fine because the list only grows.
  ASSERT_TRUE(test::Eventually([&] {
    const HWND button = GetDlgItem(dialog, IDOK);
    return button != nullptr && IsWindowEnabled(button) && IsWindowVisible(button) &&
           !recorder_.shown().empty() && recorder_.shown().back().real_no != 1000 &&
           recorder_.shown().back().real_no != 21;
  }));
  EXPECT_TRUE(test::CaptureWindow(dialog, L"status-window-popup-paper-out.png"));
  // Button 1 of paper out is the discharge ("pj").
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  // The same shape as the requests in cartridge_info.cpp: two letters, a count with the low byte
  // first, then that many bytes, here one. The comparison covers the whole vector, so a longer
  // command does not match.
  const std::vector<uint8_t> discharge = {0x70, 0x6A, 0x01, 0x00, 0x01};
  EXPECT_TRUE(test::Eventually([&] {
    for (const auto& sent : Log().Sent()) {
      if (sent == discharge) return true;
    }
    return false;
  })) << Log().records.size() << " calls, " << Log().Count("KXSend") << " sends";
  (void)window.End();
}

TEST_F(DetailWinTest, ASecondStartFrontsTheFirstAndEndsAtOnce) {
  request_.view_type = 2;
  WindowThread first(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(test::Eventually([&] { return !recorder_.shown().empty(); }));
  for (const int type : {1, 2, 3}) {
    SCOPED_TRACE(type);
    Recorder second_recorder;
    // A copy with its own recorder, so that a status shown by the second start cannot be mistaken
    // for one of the first window, which goes on reporting to recorder_.
    DetailServices second_services = services_;
    second_services.observer = &second_recorder;
    DetailRequest second = request_;
    second.view_type = type;
    // Type 3 carries a job block. The other types leave extra empty.
    if (type == 3) second.extra = progress::test::MakeBlock({{10, u"77"}, {11, u"1"}}, {});
    // Runs on the test's own thread, so a second start that opened a window instead of returning
    // would hang here.
    EXPECT_EQ(CDetail(second_services).DoModal(second), kDetailCancel);
    EXPECT_TRUE(second_recorder.shown().empty());  // it never showed a status of its own
    EXPECT_TRUE(IsWindow(dialog));
    // Catches a second start that removes the first window's table entry on its way out.
    EXPECT_TRUE(Registered());
  }
  (void)first.End();
}

TEST_F(DetailWinTest, ALyingJobBlockIsRefused) {
  request_.view_type = 2;
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  auto block = progress::test::MakeBlock({{10, u"77"}}, {});
  // The first four bytes hold the block's size. A block of 100 bytes would claim 400 here, while
  // cbData below still gives the true 100.
  progress::test::PutU32(block, 0, static_cast<uint32_t>(block.size() * 4));  // claims more than was sent
  COPYDATASTRUCT data{0, static_cast<DWORD>(block.size()), block.data()};
  DWORD_PTR answer = 0;
  // Sent, not posted, because WM_COPYDATA data is valid only during the call. It also means that
  // the window has handled the block on return, so the requests can be compared below without
  // polling. The timeout keeps a hung window from blocking the test.
  SendMessageTimeoutW(dialog, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer);
  // The same block telling the truth asks to follow job 77.
  progress::test::PutU32(block, 0, static_cast<uint32_t>(block.size()));
  SendMessageTimeoutW(dialog, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer);
  EXPECT_EQ(recorder_.requests(), (std::vector<int>{kRequestRefused, kRequestAddJob}));
  (void)window.End();
}

TEST_F(DetailWinTest, EmergencyWhilePrintingShowsTheDriversCommunicationState) {
  request_.view_type = 2;
  // The driver's process prints: its indicator exists and its session
  // reported the port busy.
  const win::UniqueHandle indicator(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16,
                                                       L"VXTMON_ORVEK VRX-7"));
  // The mapping exists as long as this handle does. It is declared before the WindowThread and so
  // closes after the window has ended.
  ASSERT_TRUE(indicator);
  WriteComStatus(kPrinter, L"", kComPortBusy);
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(test::Eventually([&] { return !recorder_.shown().empty(); }));
  const size_t before = recorder_.shown().size();
  PostMessageW(dialog, WM_WATCHDOG_EMERGENCY, 1, 0);
  ASSERT_TRUE(test::Eventually([&] { return recorder_.shown().size() > before; }));
  // Polled apart from the growth check, since the first new entry need not be the 16. The same
  // message without the indicator and the busy status leads to 1000 in
  // EmergencyWithoutPrintingShowsSearching.
  EXPECT_TRUE(test::Eventually([&] { return recorder_.Saw(16); }));
  (void)window.End();
}

TEST_F(DetailWinTest, VersionDialogFromTheSystemMenu) {
  request_.view_type = 2;
  WindowThread window(services_, request_);
  const HWND dialog = WaitForWindow();
  ASSERT_NE(dialog, nullptr);
  // Posted, so the script can go on and look for the dialog even if the handler does not return
  // until that dialog closes.
  PostMessageW(dialog, WM_SYSCOMMAND, 912, 0);
  // The version dialog: a window of the status window's thread with the version controls.
  const auto find_version = [dialog] {
    // Carries the result out through the LPARAM, because a lambda that serves as a Windows
    // callback cannot capture.
    struct Search {
      HWND found = nullptr;
    } search;
    EnumThreadWindows(
        GetWindowThreadProcessId(dialog, nullptr),
        [](HWND candidate, LPARAM data) -> BOOL {
          // TRUE continues the enumeration. The status window itself is among the candidates, so
          // the version control is what tells the two apart.
          if (GetDlgItem(candidate, IDC_VER_OWN) == nullptr || !IsWindowVisible(candidate)) return TRUE;
          reinterpret_cast<Search*>(data)->found = candidate;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  };
  HWND version = nullptr;
  EXPECT_TRUE(test::Eventually([&] { return (version = find_version()) != nullptr; }));
  if (version != nullptr) {
    EXPECT_TRUE(test::CaptureWindow(version, L"status-window-version.png"));
    PostMessageW(version, WM_COMMAND, IDOK, 0);
    // Waits for the dialog to go, so that End acts on the status window alone.
    EXPECT_TRUE(test::Eventually([&] { return !IsWindow(version); }));
  }
  (void)window.End();
}

TEST_F(DetailWinTest, UnknownInstallPathWarnsAndShowsNothing) {
  request_.install_path.clear();
  // Needs no second thread, because DoModal returns without running a window. The result is
  // kDetailCancel and not kDetailNotShown, and the fake records the warning instead of waiting for
  // a user.
  EXPECT_EQ(CDetail(services_).DoModal(request_), kDetailCancel);
  EXPECT_EQ(recorder_.boxes(), std::vector<int>{1223});
  EXPECT_TRUE(recorder_.shown().empty());
}

}  // namespace
}  // namespace vrx::detail
