/*
 * Runs a real tray frame against fake printers, message boxes and process starts, with settings
 * placed in the registry, and checks its icon, menu, launches and clean-up. Tests set the
 * fixture's state and files, then call Start, which creates the frame and checks its start result.
 * After that they drive the frame by direct calls, window messages or pumped timers. What the
 * frame did is read back from the recorded command lines, its window handle, and registry values
 * or files. The order matters, since some settings count during the start and others are changed
 * only after it.
 */
#include "tray/tray_frame_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/gui/fake_desktop_services.h"
#include "tray/tray_test_support_win.h"

namespace vrx::tray {
namespace {

using namespace vrx::tray::test;

// The callbacks in env_ capture the fixture and read its fields at the moment of the call. A test
// can therefore change printer_state_ or keys_held_ after Start, and the running frame sees the
// new value at its next query.
class TrayFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 1 switches the tray icon on; with 0 there, StartUp gives -1. The 2 is the icon choice
    // that icon_index() must return.
    layer_key_ = PrepareLayerKey(kPrinter, 1, 2);
    env_.check_printer = [this](const std::wstring&) { return printer_state_; };
    env_.monitor_state = [this](const std::wstring&) { return monitor_state_; };
    env_.start_process = [this](const std::wstring& line) {
      started_.push_back(line);
      return true;
    };
    env_.message_boxes = &boxes_;
    env_.post_quit = false;
    env_.close_keys_held = [this] { return keys_held_; };
  }

  // Returns a value, so it must use EXPECT: the fatal ASSERT macros compile only in functions
  // returning void. After a wrong start result the test therefore goes on with the frame.
  std::unique_ptr<TrayFrame> Start(int expected = 1, TrayStart start = {kPrinter, kDriver, kPort, kModel}) {
    auto frame = std::make_unique<TrayFrame>(std::move(start), env_);
    EXPECT_TRUE(frame->Create(GetModuleHandleW(nullptr)));
    EXPECT_EQ(frame->StartUp(), expected);
    return frame;
  }

  // Reads the menu by position and writes 0 for a separator, so one vector shows both the order of
  // the items and where the separators fall.
  static std::vector<int> MenuIds(HMENU popup) {
    std::vector<int> ids;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      const UINT id = GetMenuItemID(popup, i);
      MENUITEMINFOW info{};
      // GetMenuItemInfoW needs the structure's size before the call, and fMask limits the answer
      // to the item's type.
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE;
      GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info);
      ids.push_back((info.fType & MFT_SEPARATOR) ? 0 : static_cast<int>(id));
    }
    return ids;
  }

  // The printer's start entry as the installation leaves it: layer key, Run
  // value and the options file it names (its path).
  std::wstring SetStartEntry() {
    // Same printer as in SetUp but with icon choice 0. The returned path is kept because
    // ExpectStartEntry and RemoveStartEntry both need the file named in the Run value.
    layer_key_ = PrepareLayerKey(kPrinter, 1, 0);
    const std::wstring file = WriteTempText(L"/P11 \"ORVEK VRX-7\"");
    SetRunValue(kPrinter, L"\"C:\\vrx\\vrxtray.exe\" /FU \"" + file + L"\" /EF \"HKCU\"");
    return file;
  }
  // The three traces stand or fall together: Run value, options file and layer key are all there
  // or all gone. A removal that leaves one behind fails here.
  void ExpectStartEntry(const std::wstring& file, bool kept) const {
    EXPECT_EQ(HasRunValue(kPrinter), kept);
    EXPECT_EQ(FileThere(file), kept);
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, layer_key_), kept);
  }
  // Works whether or not the frame removed the entry already, because both calls merely fail on
  // something absent and their results are not used.
  static void RemoveStartEntry(const std::wstring& file) {
    DeleteFileW(file.c_str());
    RegDeleteKeyValueW(HKEY_CURRENT_USER, reg::kRunKey, kPrinter);
  }

  std::wstring layer_key_;
  PrinterState printer_state_ = PrinterState::kPresent;
  MonitorState monitor_state_ = MonitorState::kOn;
  bool keys_held_ = false;
  std::vector<std::wstring> started_;
  // env_ holds this object's address. Being declared first, it is also destroyed after env_.
  gui::FakeMessageBoxes boxes_;
  TrayEnvironment env_;
};

TEST_F(TrayFrameTest, StartsWithIconChoiceAndDriverMenu) {
  auto frame = Start();
  EXPECT_TRUE(frame->icon_added());
  EXPECT_EQ(frame->icon_index(), 2);
  EXPECT_EQ(frame->layer_key(), layer_key_);
  HMENU popup = GetSubMenu(frame->menu(), 0);
  ASSERT_TRUE(popup);
  // Separators "4,5": before the fourth and fifth appended item; the
  // ink-order item (923) is hidden without the " IO_URL" key.
  EXPECT_EQ(MenuIds(popup), (std::vector<int>{900, 901, 0, 920, 921, 922, 0, 924, 0, 925, 926}));
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 900u);
  wchar_t caption[64] = {};
  GetMenuStringW(popup, 900, caption, 64, MF_BYCOMMAND);
  EXPECT_STREQ(caption, kPrinter);
}

TEST_F(TrayFrameTest, InkOrderItemShowsWithTheInkOrderKey) {
  const std::wstring io_key = std::wstring(L"Software\\ORVEK\\") + kDriver + L" IO_URL";
  HKEY key = nullptr;
  // ASSERT ends the test here if the machine hive cannot be written, as the menu comparison would
  // mean nothing without the key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, io_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  auto frame = Start();
  // The menu was built during Start, so the key can go before the check. A failing comparison then
  // leaves nothing in the machine hive for the other menu test.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, io_key.c_str());
  // Separators "4,5" count the items that are shown. Here the fourth is 923 and the fifth 924, so
  // a 0 stands before each. With 923 hidden, the same setting moves the separators to 924 and 925.
  EXPECT_EQ(MenuIds(GetSubMenu(frame->menu(), 0)),
            (std::vector<int>{900, 901, 0, 920, 921, 922, 0, 923, 0, 924, 925, 926}));
}

TEST_F(TrayFrameTest, TrayIconSwitchedOffStopsWithRemoval) {
  (void)PrepareLayerKey(kPrinter, 0, 0);
  // Replaces the layer key that SetUp had prepared. The result -1 is the one on which the program
  // also removes its start entry, unlike 0, which just ends it.
  auto frame = Start(-1);
  EXPECT_FALSE(frame->icon_added());
}

// Only a definite "off" or "gone" stops the start. An unknown monitor state counts as on, so a
// failed query does not cost the user the icon.
TEST_F(TrayFrameTest, MonitoringStates) {
  struct Case {
    MonitorState state;
    int result;
  } cases[] = {{MonitorState::kOff, -1}, {MonitorState::kGone, -1}, {MonitorState::kUnknown, 1}};
  for (const Case& c : cases) {
    monitor_state_ = c.state;
    // Prepares the layer key afresh, so that a case does not start from what the previous frame
    // left.
    SetUp();
    monitor_state_ = c.state;
    auto frame = Start(c.result);
  }
}

// ChkDelPrn returns true when the printer's data stays. kUnknown must keep it too, because a query
// that merely failed is no proof that the printer was deleted.
TEST_F(TrayFrameTest, OnlyAGonePrinterLosesItsData) {
  struct Case {
    PrinterState state;
    bool kept;
  } cases[] = {{PrinterState::kPresent, true}, {PrinterState::kUnknown, true}, {PrinterState::kGone, false}};
  for (const Case& c : cases) {
    const std::wstring file = SetStartEntry();
    auto frame = Start();
    // Changed only after Start, so the frame starts with a present printer and the loss is found
    // by ChkDelPrn alone.
    printer_state_ = c.state;
    EXPECT_EQ(frame->ChkDelPrn(), c.kept);
    ExpectStartEntry(file, c.kept);
    // Back to present before the next round, whose Start would otherwise meet the gone printer.
    printer_state_ = PrinterState::kPresent;
    frame.reset();
    RemoveStartEntry(file);
  }
}

TEST_F(TrayFrameTest, StatusWindowAndPreferencesStartTheLauncher) {
  auto frame = Start();
  for (const bool preferences : {false, true}) {
    started_.clear();
    ASSERT_TRUE(frame->StartRUZExe(preferences));
    ASSERT_EQ(started_.size(), 1u);
    const std::wstring& line = started_[0];
    ASSERT_EQ(line.rfind(L"\"", 0), 0u);
    EXPECT_NE(line.find(L"\\VXTRUN1.EXE\" /FU \""), std::wstring::npos) << line;
    // The 5 is the length of /FU, the space and the opening quote. The file name runs from there
    // up to the closing quote, the line's last character, which the extra 1 drops.
    const size_t at = line.find(L"/FU \"") + 5;
    const std::wstring file = line.substr(at, line.size() - at - 1);
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << file;
    wchar_t text[256] = {};
    DWORD read = 0;
    // Leaves room for one character, so the zeroed buffer stays terminated whatever the file's
    // length.
    ReadFile(handle, text, sizeof text - sizeof(wchar_t), &read, nullptr);
    CloseHandle(handle);
    // No launcher really ran to use the file, so the test deletes it, and does so before the
    // comparison.
    DeleteFileW(file.c_str());
    // Both windows get the same three lines. The preferences differ only by the closing /E, which
    // has no line break after it.
    EXPECT_EQ(std::wstring(text), std::wstring(L"/P11 \"ORVEK VRX-7\"\n/O5 \"FILE:\"\n/M5 \"VRX-7\"\n") +
                                      (preferences ? L"/E" : L""));
  }
  EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(TrayFrameTest, LauncherFailureShowsItsMessageAndLeavesNoFile) {
  std::vector<std::wstring> lines;
  // Replaced before Start, which hands env_ to the frame. The vector captured by reference is
  // declared before the frame and so outlives it.
  env_.start_process = [&lines](const std::wstring& l) {
    lines.push_back(l);
    return false;
  };
  auto failing = Start();
  EXPECT_FALSE(failing->StartRUZExe(true));
  ASSERT_EQ(lines.size(), 1u);
  const size_t at = lines[0].find(L"/FU \"") + 5;
  // The command line is recorded even though the start fails, and it is the only place where the
  // test can learn the name of the file that must be gone.
  EXPECT_FALSE(FileThere(lines[0].substr(at, lines[0].size() - at - 1)));
  ASSERT_EQ(boxes_.calls.size(), 1u);
  EXPECT_EQ(boxes_.calls[0].text, L"\nUnable to open Monitoring Preferences window for this printer.");
}

TEST_F(TrayFrameTest, MenuProgramsGetQuotedCommandLines) {
  auto frame = Start();
  frame->OnUniAux(926);  // a program without options: started as it is, by full path
  frame->OnUniAux(925);  // with options: an options file
  ASSERT_EQ(started_.size(), 2u);
  EXPECT_EQ(started_[0].front(), L'"');
  EXPECT_NE(started_[0].find(L"\\VRXPROG.EXE\""), std::wstring::npos) << started_[0];
  EXPECT_EQ(started_[0].find(L"/FU"), std::wstring::npos);
  EXPECT_NE(started_[1].find(L"\\VRXPROG.EXE\" /FU \""), std::wstring::npos) << started_[1];
  const size_t at = started_[1].find(L"/FU \"") + 5;
  DeleteFileW(started_[1].substr(at, started_[1].size() - at - 1).c_str());
}

TEST_F(TrayFrameTest, SecondUtilityClickDuringARunDoesNothing) {
  const wchar_t kHold[] = L"VrxTrayTestHold";
  // Manual reset and not yet signalled: the utility stays blocked until SetEvent, which makes the
  // overlap of the clicks certain instead of a matter of timing.
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, kHold);
  ASSERT_TRUE(hold);
  {
    const RegKey key(HKEY_CURRENT_USER, kUtilityKey, true);
    (void)key.SetString(L"HoldEvent", kHold);
    (void)key.SetDword(L"MaintenanceCalls", 0);
  }
  auto frame = Start();
  frame->OnUniAux(920);
  frame->OnUniAux(920);  // the first still waits on the event
  frame->OnUniAux(921);
  // Must come before Wait, which would otherwise block on a worker that is itself waiting for this
  // event.
  SetEvent(hold);
  frame->uty_call().Wait();
  CloseHandle(hold);
  // Opened with full access because the same key object later clears HoldEvent; otherwise the last
  // click would use the event name again.
  const RegKey key(HKEY_CURRENT_USER, kUtilityKey, false, KEY_ALL_ACCESS);
  // Three clicks, one call: the second 920 and the 921 found the semaphore taken. They were
  // dropped, not queued, or the count would grow after the event is set.
  EXPECT_EQ(key.QueryDword(L"MaintenanceCalls", 0), 1u);
  EXPECT_EQ(key.QueryString(L"LastAction"), L"UtPrintNozzleTestPatternW");
  EXPECT_EQ(key.QueryString(L"LastPrinter"), kPrinter);
  (void)key.SetString(L"HoldEvent", L"");
  // Free again: the next click runs.
  frame->OnUniAux(922);
  frame->uty_call().Wait();
  EXPECT_EQ(key.QueryDword(L"MaintenanceCalls", 0), 2u);
  EXPECT_EQ(key.QueryString(L"LastAction"), L"UtAlignGapW");
}

TEST_F(TrayFrameTest, UtilityModuleMissingFreesTheSemaphore) {
  // Windows reserves the backslash in kernel object names for namespace prefixes. A printer name
  // that contains one therefore also checks that KernelObjectName makes a name which
  // CreateSemaphoreW accepts.
  UtyCall call;
  // The empty path fails after the semaphore was taken, so it must be given back on the calling
  // thread. A leak would turn the next result from 1 into 0.
  EXPECT_EQ(call.Start(L"Tray\\Semaphore Test", L"", 1), -1);
  // Returns 1 although the file is absent, since the module is loaded only on the worker. The
  // third Start proves that the worker freed the semaphore after the failed load.
  EXPECT_EQ(call.Start(L"Tray\\Semaphore Test", L"C:\\absent\\none.dll", 1), 1);
  call.Wait();
  EXPECT_EQ(call.Start(L"Tray\\Semaphore Test", L"C:\\absent\\none.dll", 2), 1);
  call.Wait();
}

}  // namespace
}  // namespace vrx::tray

namespace vrx::tray {
namespace {

TEST_F(TrayFrameTest, DriverUpdateOpensTheUpdaterWithItsParameters) {
  const std::wstring key_path = std::wstring(test::kProgramsKey) + L"\\VRXUPD.EXE";
  const RegKey key(HKEY_CURRENT_USER, key_path, true);
  (void)key.SetDword(L"Runs", 0);
  auto frame = Start();
  frame->OnUniAux(924);  // "%sVRXUPD.EXE /auto": the directory replaces %s, the rest are parameters
  // The updater is a separate process started through the shell, which hands the test nothing to
  // wait on. The test therefore polls the count that the program writes to the registry, for up to
  // 15 seconds.
  ASSERT_TRUE(test::PumpUntil([&] { return key.QueryDword(L"Runs", 0) >= 1; }, 15000));
  const std::wstring line = key.QueryString(L"CommandLine");
  EXPECT_NE(line.find(L"VRXUPD.EXE"), std::wstring::npos) << line;
  EXPECT_NE(line.find(L"/auto"), std::wstring::npos) << line;
  EXPECT_TRUE(started_.empty());  // through the shell, not as a process of ours
}

}  // namespace
}  // namespace vrx::tray

namespace vrx::tray {
namespace {

// The launcher's options file named in |line| ("..." /FU "file").
std::wstring OptionFileOf(const std::wstring& line) {
  const size_t at = line.find(L"/FU \"");
  // In "x" /FU "f" the marker is at 4 and the length is 11, so the name starts at 9 and has 11 - 4
  // - 6 = 1 character. The 6 covers the marker's five characters and the closing quote. A line
  // without the marker gives an empty path.
  return at == std::wstring::npos ? std::wstring{} : line.substr(at + 5, line.size() - at - 6);
}

// The table sets out three rules. A double click or right click on a gone printer removes the
// start entry and closes the tray. With /I a double click skips that check and opens the status
// window. Ctrl+Shift+Space with the right button closes the tray in any case, but removes the
// entry only if the printer is gone.
TEST_F(TrayFrameTest, IconCallback) {
  enum class Keys { kUp, kHeld, kPressed };  // kPressed: through the system's input
  constexpr auto kPresent = PrinterState::kPresent;
  constexpr auto kGone = PrinterState::kGone;
  struct Case {
    const char* what;
    bool icon_install;
    PrinterState printer;
    UINT mouse;
    Keys keys;
    bool status_window;
    bool closes;
    // Separate from closes, because closing by keys with a present printer must leave the entry
    // for the next logon.
    bool entry_kept;
  } cases[] = {
      {"double click", false, kPresent, WM_LBUTTONDBLCLK, Keys::kUp, true, false, true},
      {"double click, printer gone", false, kGone, WM_LBUTTONDBLCLK, Keys::kUp, false, true, false},
      {"double click, printer gone, /I", true, kGone, WM_LBUTTONDBLCLK, Keys::kUp, true, false, true},
      {"right button, printer gone", false, kGone, WM_RBUTTONDOWN, Keys::kUp, false, true, false},
      {"right button, Ctrl+Shift+Space", false, kPresent, WM_RBUTTONDOWN, Keys::kHeld, false, true, true},
      {"right button, Ctrl+Shift+Space pressed", false, kPresent, WM_RBUTTONDOWN, Keys::kPressed, false, true, true},
      {"right button, Ctrl+Shift+Space, printer gone, /I", true, kGone, WM_RBUTTONDOWN, Keys::kHeld, false, true,
       false},
      {"button up, printer gone", false, kGone, WM_LBUTTONUP, Keys::kUp, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring file = SetStartEntry();
    started_.clear();
    keys_held_ = c.keys == Keys::kHeld;
    // Copied before the key callback is cleared, so that the next case gets the fixture's callback
    // back.
    TrayEnvironment keep = env_;
    if (c.keys == Keys::kPressed) env_.close_keys_held = nullptr;  // the frame reads the keys itself
    auto frame = Start(1, {kPrinter, kDriver, kPort, kModel, false, c.icon_install});
    env_ = keep;
    // Set after Start for the same reason as in the ChkDelPrn test: the start itself has to
    // succeed in each case.
    printer_state_ = c.printer;
    {
      // Built in place from kCloseKeys, and only for the kPressed case. The inner block keeps the
      // object alive until the message and whatever it posted have been handled.
      const std::optional<PressedKeys> pressed =
          c.keys == Keys::kPressed ? std::optional<PressedKeys>(std::in_place, kCloseKeys) : std::nullopt;
      // SendMessageW runs the window procedure before it returns. As in a real icon callback,
      // lParam carries the mouse message. DrainMessages then handles what was only posted.
      SendMessageW(frame->window(), WM_TRAY_NOTIFY, 0, static_cast<LPARAM>(c.mouse));
      DrainMessages();
    }
    ASSERT_EQ(started_.size(), c.status_window ? 1u : 0u);
    if (c.status_window) {
      EXPECT_NE(started_[0].find(L"\\VXTRUN1.EXE\" /FU \""), std::wstring::npos) << started_[0];
      DeleteFileW(OptionFileOf(started_[0]).c_str());
    }
    EXPECT_EQ(frame->window() == nullptr, c.closes);
    ExpectStartEntry(file, c.entry_kept);
    printer_state_ = PrinterState::kPresent;
    keys_held_ = false;
    frame.reset();
    RemoveStartEntry(file);
  }
}

TEST_F(TrayFrameTest, TipLongerThan127CharactersEndsTheStart) {
  // A network target: its port name is the tip.
  for (const size_t length : {kMaxTipChars, kMaxTipChars + 1}) {
    const bool fits = length <= kMaxTipChars;
    // The prefix has 7 characters, so a length of 127 gets 120 sevens and a length of 128 gets
    // 121. Just the second is too long.
    const std::wstring port = L"IP_TIP_" + std::wstring(length - 7, L'7');
    const std::wstring key = PrepareLayerKey(L"", 1, 0, port);
    // A tip that does not fit gives 0 and not -1: the start ends, but the start entry is not
    // removed.
    auto frame = Start(fits ? 1 : 0, {L"", kDriver, port, kModel});
    EXPECT_EQ(frame->icon_added(), fits) << length;
    frame.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  }
}

TEST_F(TrayFrameTest, PrinterCheckTimerEndsTheTrayWhenThePrinterGoes) {
  int checks = 0;
  env_.check_printer = [this, &checks](const std::wstring&) {
    ++checks;
    return printer_state_;
  };
  const std::wstring file = SetStartEntry();
  // The model's "TrayIconEndTime" is 200 ms; the mask check (3 s) sees the
  // printer on throughout, so only the printer check can end the tray.
  auto frame = Start(1, {kPrinter, kDriver, kPort, kTrayEndModel});
  // Two checks with the window still there show that finding the printer present does not end the
  // tray.
  ASSERT_TRUE(PumpUntil([&] { return checks >= 2; }, 15000));  // looked, and looked again
  EXPECT_TRUE(frame->window());
  ExpectStartEntry(file, true);
  // Nothing else changes from here on, so the closed window and the removed entry both come from a
  // later timer check.
  printer_state_ = PrinterState::kGone;
  ASSERT_TRUE(PumpUntil([&] { return frame->window() == nullptr; }, 15000));
  ExpectStartEntry(file, false);
  RemoveStartEntry(file);
}

}  // namespace
}  // namespace vrx::tray
