// The Windows sources of the ink services against what they really read:
// the cartridge channel against the printer simulator (KXAPI.DLL beside the
// test) and the support lookup against the prefix's machine registry.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "common/window_messages.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/ink/ink_info_dialog_win.h"

namespace vrx {
namespace {

// A message-only window (of the system's static class) the replies are
// announced to; the test pumps its queue itself.
class ReplyWindow {
 public:
  ReplyWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
  ~ReplyWindow() {
    if (window_) DestroyWindow(window_);
  }
  ReplyWindow(const ReplyWindow&) = delete;
  ReplyWindow& operator=(const ReplyWindow&) = delete;
  [[nodiscard]] HWND get() const { return window_; }
  // Pumps until the next reply is announced; its WPARAM, or -1 when none
  // came within ten seconds.
  [[nodiscard]] intptr_t WaitReply() {
    for (int i = 0; i < 1000; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_KXCMD_REPLY) return static_cast<intptr_t>(msg.wParam);
        DispatchMessageW(&msg);
      }
      Sleep(10);
    }
    return -1;
  }

 private:
  HWND window_ = nullptr;
};

class ScopedScenario {
 public:
  explicit ScopedScenario(const wchar_t* preset) { SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset); }
  ~ScopedScenario() { SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr); }
  ScopedScenario(const ScopedScenario&) = delete;
  ScopedScenario& operator=(const ScopedScenario&) = delete;
};

// Slots 1-4 asked with "ii", then the remaining amounts with "ir", as the
// cartridge information dialog and the ink tank view's note ask them.
TEST(KxCartridgeChannelWin, AnswersOfTheSimulator) {
  const struct {
    const wchar_t* preset;
    std::array<int, kCartridgeSlots> parsed;
    std::array<const char*, kCartridgeSlots> logos;
    int remaining;
  } cases[] = {
      {L"ready", {1, 1, 1, 1}, {"ORVEK", "ORVEK", "ORVEK", "ORVEK"}, 1},
      {L"ink_low_bad_logo", {1, 1, 1, 1}, {"ORVEK", "ACME", "ORVEK", "ORVEK"}, 1},
      {L"bad_cartridge_reply", {1, -1, 1, 1}, {"ORVEK", "", "ORVEK", "ORVEK"}, -1},  // malformed
      {L"busy", {-1, -1, -1, -1}, {"", "", "", ""}, 0},                              // "BUSY;"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << std::string(c.preset, c.preset + wcslen(c.preset)));
    const ScopedScenario scenario(c.preset);
    KxWinPlatform platform;
    CKxApiBase base(platform);
    CKxCmdChnl command(base, kxapi::kNameByPrinter, u"ORVEK VRX-7");
    KxCartridgeChannel channel(command);
    ReplyWindow window;
    ASSERT_TRUE(channel.Open(window.get()));
    std::array<CartridgeInfo, kCartridgeSlots> records;
    for (int slot = 1; slot <= kCartridgeSlots; ++slot) {
      ASSERT_TRUE(channel.RequestCartridgeInfo(slot));
      const intptr_t handle = window.WaitReply();
      ASSERT_GT(handle, 0) << slot;
      EXPECT_EQ(handle, channel.Handle());
      const auto reply = channel.TakeReply();
      ASSERT_TRUE(reply) << slot;
      const size_t s = static_cast<size_t>(slot - 1);
      EXPECT_EQ(AnalyzeInfomationData(*reply, records, slot - 1), c.parsed[s]) << slot;
      if (c.parsed[s] == 1) {
        EXPECT_EQ(records[s].Logo, c.logos[s]) << slot;
        EXPECT_EQ(records[s].IC1, 0x0A00 + slot) << slot;
      }
    }
    EXPECT_FALSE(channel.TakeReply());  // one reply per request
    ASSERT_TRUE(command.QueueRequest(RemainingAmountRequest()));
    ASSERT_GT(window.WaitReply(), 0);
    const auto ir = channel.TakeReply();
    ASSERT_TRUE(ir);
    const RemainingAmounts amounts = ParseRemainingAmounts(*ir);
    EXPECT_EQ(amounts.result, c.remaining);
    if (c.remaining == 1) {
      EXPECT_EQ(amounts.black, 0x0C80);
      EXPECT_EQ(amounts.color, 0x0A28);
    }
    channel.Close();
    EXPECT_FALSE(command.running());
  }
}

// Keys of one made-up driver under HKEY_LOCAL_MACHINE\software\ORVEK,
// removed again at the end.
class SupportKeys {
 public:
  explicit SupportKeys(std::wstring driver) : driver_(std::move(driver)) { Remove(); }
  ~SupportKeys() { Remove(); }
  SupportKeys(const SupportKeys&) = delete;
  SupportKeys& operator=(const SupportKeys&) = delete;
  void Set(const std::wstring& key, const std::wstring& subkey, const wchar_t* name, const std::wstring& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + L"\\" + subkey).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    const win::UniqueHKey owned(handle);
    ASSERT_EQ(RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  [[nodiscard]] const std::wstring& driver() const { return driver_; }

 private:
  void Remove() {
    for (const auto& key : {SupportFileKey(driver_), SupportUrlKey(driver_)}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  }
  std::wstring driver_;
};

class RecordingShell final : public gui::ShellOpener {
 public:
  bool Open(gui::WindowRef, const std::wstring& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::wstring> opened;
};

class SilentBoxes final : public gui::MessageBoxes {
 public:
  int Show(gui::WindowRef, const std::wstring&, const std::wstring&, unsigned) override {
    ++shown;
    return IDOK;
  }
  int shown = 0;
};

// The lookup through the real registry: a key file that exists (kind 1), a
// key file that does not and the web address instead (kind 2, "E" empty so
// the first other subkey answers), nothing at all; then what the support
// button opens: a web address only when it is http or https.
TEST(WinSupportRegistry, KindsAndWebAddresses) {
  test::ScopedTempDir dir;
  const std::wstring present = dir.File(L"support.htm");
  {
    const win::UniqueFile file(
        CreateFileW(present.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
  }
  const struct {
    const char* what;
    const wchar_t* key_file;    // "KeyFile" of subkey "E", or none
    const wchar_t* url_e;       // "TSupportURL" of subkey "E", or none
    const wchar_t* url_other;   // "TSupportURL" of subkey "B", or none
    int kind;
    const wchar_t* text;        // null: the present file's path
    SupportOutcome outcome;
  } cases[] = {
      {"key file", L"", nullptr, L"http://support.orvek.example/", 1, nullptr, SupportOutcome::kOpened},
      {"missing key file", L"C:\\none\\missing.htm", L"", L"https://support.orvek.example/vrx7", 2,
       L"https://support.orvek.example/vrx7", SupportOutcome::kOpened},
      {"http in any case", nullptr, L"HTTP://support.orvek.example/", nullptr, 2, L"HTTP://support.orvek.example/",
       SupportOutcome::kOpened},
      {"a program", nullptr, L"C:\\windows\\notepad.exe", nullptr, 2, L"C:\\windows\\notepad.exe",
       SupportOutcome::kFailed},
      {"a share", nullptr, nullptr, L"file://server/share/x.htm", 2, L"file://server/share/x.htm",
       SupportOutcome::kFailed},
      {"nothing", nullptr, nullptr, nullptr, 0, L"", SupportOutcome::kNoAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SupportKeys keys(L"VRX Test Driver " + std::to_wstring(GetCurrentProcessId()));
    if (c.key_file) keys.Set(SupportFileKey(keys.driver()), L"E", L"KeyFile", *c.key_file ? c.key_file : present);
    if (c.url_e) keys.Set(SupportUrlKey(keys.driver()), L"E", L"TSupportURL", c.url_e);
    if (c.url_other) keys.Set(SupportUrlKey(keys.driver()), L"B", L"TSupportURL", c.url_other);
    WinSupportRegistry registry;
    const SupportAddress address = LookupSupportAddress(registry, keys.driver(), &SupportFileExists);
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.text, c.text ? std::wstring(c.text) : present);
    RecordingShell shell;
    SilentBoxes boxes;
    SupportButtonContext context;
    context.shell = &shell;
    context.boxes = &boxes;
    EXPECT_EQ(OnSupportButton(address, context), c.outcome);
    EXPECT_EQ(shell.opened.size(), c.outcome == SupportOutcome::kOpened ? 1u : 0u);
    EXPECT_EQ(boxes.shown, c.outcome == SupportOutcome::kFailed ? 1 : 0);
  }
}

}  // namespace
}  // namespace vrx
