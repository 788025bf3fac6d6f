// Command channels end to end: the printer simulator (KXAPI.DLL beside the
// test, preset "ready") behind the real binding, replies announced to a
// hidden window or a callback.
#include "monitor/comm/command_channel_win.h"

#include <gtest/gtest.h>


#include "common/layout/registry_layout.h"
#include "common/win/registry_override_win.h"
#include "common/window_messages.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_test_packets.h"
#include "standins/kxapi/call_log_checks.h"

namespace vrx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char16_t kPrinter[] = u"ORVEK VRX-7";
constexpr uint32_t kCommandTable[] = {kxapi::kChannelStatus, 0};

// Gives the bytes without a terminating zero, so the result compares equal to a raw reply of the
// same length.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// GoogleTest builds a new fixture for each test, so each one has its own folder and call log, and
// the counts below cover that test's calls alone.
class CommandChannelWinTest : public testing::Test {
 protected:
  // Runs before the test body creates a KxWinPlatform, so log path and preset are in the process
  // environment by then. A test that needs another preset overwrites the variable at its start.
  void SetUp() override {
    log_path_ = dir_.File(L"kxsim.log");
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", log_path_.c_str());
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", L"ready");
  }
  void TearDown() override {
    // A null value deletes the variable, which also undoes a preset set inside a test body.
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr);
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", nullptr);
  }

  [[nodiscard]] kxsim::CallLog Log() const { return kxsim::test::ReadCallLogFile(log_path_); }
  // Every start of the library had its release and every opened channel was closed.
  void ExpectBalanced() const {
    const auto log = Log();
    // A log without any calls would also count as balanced, so at least one start of the library
    // is required first.
    EXPECT_GT(log.Count("KXInitialize"), 0);
    kxsim::test::ExpectBalancedCallLog(log);
  }

  test::ScopedTempDir dir_;
  std::wstring log_path_;
};

// The reply is a view of a string literal, which lives as long as the program, so cases can be
// copied freely.
struct Case {
  const char* what;
  Bytes command;
  std::string_view reply;
};

std::vector<Case> Cases() {
  return {
      {"pj", Bytes(std::begin(snmp::kCommandPaperDischarge), std::end(snmp::kCommandPaperDischarge)), "pj:01:OK;"},
      {"pe", Bytes(std::begin(snmp::kCommandInkReturn), std::end(snmp::kCommandInkReturn)), "pe:01:OK;"},
      {"rs", Bytes(std::begin(snmp::kCommandInkReset), std::end(snmp::kCommandInkReset)), "rs:01:OK;"},
      {"ii 2", {'i', 'i', 0x02, 0x00, 0x01, 0x02},
       "@BDC PS\r\nII:01;PDY:18;PDM:06;IC1:0A02;IC2:0000;IK1:64;IK2:00;LOG:ORVEK;\f"},
  };
}

TEST_F(CommandChannelWinTest, CallbackGetsEveryReplyFromTheSimulator) {
  // The callback can run on the channel's thread while the test polls, hence the atomics. Declared
  // outside the inner block so that it outlives the channel holding its address.
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<intptr_t> handle{0};
  } seen;
  const auto cases = Cases();
  {
    // The channel refers to the base and the base to the platform, so this order matters:
    // destruction runs in reverse and each object goes before the one it uses.
    KxWinPlatform platform;
    CKxApiBase base(platform);
    CKxCmdChnl channel(base, kxapi::kNameByPrinter, kPrinter);
    ASSERT_TRUE(channel.enabled());
    for (const auto& c : cases) ASSERT_TRUE(channel.QueueRequest(c.command)) << c.what;
    // The lambda captures nothing and reaches its state through the user pointer passed along with
    // it.
    ASSERT_TRUE(channel.StartBlockingThread(
        [](void* user, uint32_t message, intptr_t wparam, intptr_t) {
          auto* s = static_cast<Seen*>(user);
          if (message != WM_KXCMD_REPLY) return;
          // Stored before the count goes up, so a test that has seen the new count also sees a
          // valid handle.
          s->handle = wparam;
          ++s->calls;
        },
        &seen, kCommandTable));
    // Reply number taken is there once calls exceeds taken: for the first, the loop waits until
    // calls is 1. It gives up after 1000 sleeps of 10 ms, about ten seconds, and the missing reply
    // then fails the assertion.
    for (size_t taken = 0; taken < cases.size(); ++taken) {
      for (int i = 0; i < 1000 && seen.calls <= static_cast<int>(taken); ++i) Sleep(10);
      const auto reply = channel.FirstReply();
      ASSERT_TRUE(reply) << cases[taken].what;
      EXPECT_EQ(reply->request, cases[taken].command);
      EXPECT_EQ(reply->reply, Text(cases[taken].reply)) << cases[taken].what;
      // A successful result is the reply's length, for example 9 for "pj:01:OK;".
      EXPECT_EQ(reply->result, static_cast<int>(cases[taken].reply.size()));
      channel.DropFirstReply();
    }
    EXPECT_GT(seen.handle, 0);
    EXPECT_EQ(seen.handle, channel.open_handle());
    channel.EndBlockingThread(true);
  }
  // Read only after the block above has destroyed channel, base and platform, because the closing
  // and release calls must be in the log for the balance check.
  const auto log = Log();
  std::vector<Bytes> expected;
  for (const auto& c : cases) expected.push_back(c.command);
  EXPECT_EQ(log.Sent(), expected);
  ExpectBalanced();
}

// A hidden window that keeps every WM_KXCMD_REPLY it receives.
class ReplyWindow {
 public:
  ReplyWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VrxCommandChannelTestWindow";
    // The class stays registered after the first window, so later registrations in the same
    // process fail harmlessly and the result is not checked.
    RegisterClassW(&wc);
    // A message-only window: it is never shown and gets no broadcasts, but posted messages reach
    // it. They arrive only through the message loop of the thread that created it.
    window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~ReplyWindow() {
    if (window_) DestroyWindow(window_);
  }
  [[nodiscard]] HWND get() const { return window_; }
  // Pumps messages until |count| replies arrived or about ten seconds passed.
  bool WaitFor(size_t count) {
    for (int i = 0; i < 1000 && messages.size() < count; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      // With no handles to wait for, this is a 10 ms sleep that ends early when a message arrives.
      if (messages.size() < count) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return messages.size() >= count;
  }
  std::vector<std::pair<WPARAM, LPARAM>> messages;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KXCMD_REPLY) {
      // The pointer is null until the constructor has stored it, so messages sent during creation
      // must not rely on it.
      auto* self = reinterpret_cast<ReplyWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) self->messages.emplace_back(wparam, lparam);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  HWND window_ = nullptr;
};

TEST_F(CommandChannelWinTest, WindowGetsReplyMessagesAndJobReset) {
  ReplyWindow window;
  ASSERT_TRUE(window.get()) << GetLastError();
  const Bytes table = Text("Report.pdf");
  {
    KxWinPlatform platform;
    CKxApiBase base(platform);
    CKxCmdChnl channel(base, kxapi::kNameByPrinter, kPrinter);
    // Both commands are queued before the thread starts, which fixes their order: the reset's
    // reply comes first, the paper discharge's second.
    ASSERT_TRUE(channel.ResetPrinterRJ(0x1234569A, 1, table));
    ASSERT_TRUE(channel.QueueRequest(snmp::kCommandPaperDischarge));
    ASSERT_TRUE(StartBlockingThread(channel, window.get(), kCommandTable));
    ASSERT_TRUE(window.WaitFor(2));
    // The message carries the open handle in wParam and the reply's length in lParam; the text
    // itself is fetched from the channel.
    EXPECT_EQ(window.messages[0].first, static_cast<WPARAM>(channel.open_handle()));
    EXPECT_EQ(window.messages[0].second, 6);  // "rj:OK;"
    EXPECT_EQ(window.messages[1].second, 9);  // "pj:01:OK;"
    const auto reply = channel.FirstReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(ClassifyCommandReply(reply->reply), CommandReply::kJobResetDone);
    EXPECT_EQ(DecideResetRetry(channel.print_server_state(), reply->result, reply->reply, 1), ResetRetry::kDone);
    channel.DropFirstReply();
    EXPECT_EQ(ClassifyCommandReply(channel.FirstReply()->reply), CommandReply::kPaperDischargeDone);
    channel.EndBlockingThread(true);
    // The second reply was looked at but never dropped, so a count of zero shows that ending the
    // thread empties the reply list.
    EXPECT_EQ(channel.reply_count(), 0u);
  }
  const auto sent = Log().Sent();
  ASSERT_EQ(sent.size(), 2u);
  // After "rj" comes the length 0x0010, low byte first: 16 bytes, made of 2 bytes, the 4-byte job
  // id and the 10 characters of "Report.pdf". The id 0x1234569A is also sent low byte first, as 9A
  // 56 34 12.
  EXPECT_EQ(sent[0], (Bytes{0x72, 0x6A, 0x10, 0x00, 0x00, 0x01, 0x9A, 0x56, 0x34, 0x12, 'R', 'e', 'p', 'o', 'r', 't',
                            '.', 'p', 'd', 'f'}));
  ExpectBalanced();
}

// The network printer behind a print server with the management interface
// (preset "network_d4"): the check finds it, "ii" and "rj" go out as the
// golden packets, and their replies come back unwrapped.
TEST_F(CommandChannelWinTest, NetworkPrinterGetsPacketsAndAnswersUnwrapped) {
  SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", L"network_d4");
  constexpr uint32_t kNetworkTable[] = {kxapi::kChannelNetwork, 0};
  ReplyWindow window;
  ASSERT_TRUE(window.get()) << GetLastError();
  const Bytes table = Text(snmp::testing::kJobNameTable);
  {
    KxWinPlatform platform;
    CKxApiBase base(platform);
    CKxCmdChnl channel(base, kxapi::kNameByPrinter, kPrinter);
    // The cartridge index counts from 0, while the command counts from 1, so this goes out as "ii
    // 1".
    ASSERT_TRUE(channel.RequestCartridgeInfo(0));
    ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, table));
    ASSERT_TRUE(StartBlockingThread(channel, window.get(), kNetworkTable));
    // Three packets go out but only two replies are announced: the answer to the print server
    // check is not posted, as the length check on the first message confirms.
    ASSERT_TRUE(window.WaitFor(2));
    EXPECT_EQ(channel.print_server_state(), snmp::kPrintServerManaged);
    EXPECT_EQ(channel.open_channel(), kxapi::kChannelNetwork);
    const auto info = channel.FirstReply();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->reply, Text("@BDC PS\r\nII:01;PDY:18;PDM:06;IC1:0A01;IC2:0000;IK1:64;IK2:00;LOG:ORVEK;\f"));
    EXPECT_EQ(window.messages[0].second, static_cast<LPARAM>(info->reply.size()));
    channel.DropFirstReply();
    const auto reset = channel.FirstReply();
    ASSERT_TRUE(reset);
    EXPECT_EQ(ClassifyCommandReply(reset->reply), CommandReply::kJobResetDone);
    channel.EndBlockingThread(true);
  }
  Bytes info_packet = snmp::testing::FromHex(snmp::testing::kCartridgeInfoPacketHead);
  // The shared packet head stops short of the end; these three bytes complete it for this request.
  info_packet.insert(info_packet.end(), {0x01, 0x05, 0x00});
  const auto sent = Log().Sent();
  ASSERT_EQ(sent.size(), 3u);  // the print server check's "st", then "ii 1" and "rj"
  // The log holds packets with the community masked, so the expected ones get the same mask before
  // they are compared.
  EXPECT_EQ(sent[0], snmp::MaskPacketCommunity(snmp::testing::FromHex(snmp::testing::kStatusPacket)));
  EXPECT_EQ(sent[1], snmp::MaskPacketCommunity(info_packet));
  EXPECT_EQ(sent[2], snmp::MaskPacketCommunity(snmp::testing::FromHex(snmp::testing::kJobResetManagementPacket)));
  ExpectBalanced();
}

// "rj:BUSY;" twice, then "rj:OK;": the retry decision sends the reset three
// times in all, as the status window does.
TEST_F(CommandChannelWinTest, BusyNetworkPrinterTakesThreeResets) {
  SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", L"network_d4");
  // Declared before the platform, so the busy state is in place before the library is used and
  // lasts until the test ends.
  const test::ScopedRegistryValue state(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn\\KxSim",
                                        L"State:ORVEK VRX-7", test::StringValue(L"busy"));
  constexpr uint32_t kNetworkTable[] = {kxapi::kChannelNetwork, 0};
  ReplyWindow window;
  ASSERT_TRUE(window.get()) << GetLastError();
  const Bytes table = Text(snmp::testing::kJobNameTable);
  int attempts = 0;
  // Starting with kResend lets the loop run its first round.
  ResetRetry decision = ResetRetry::kResend;
  {
    KxWinPlatform platform;
    CKxApiBase base(platform);
    CKxCmdChnl channel(base, kxapi::kNameByPrinter, kPrinter);
    ASSERT_TRUE(StartBlockingThread(channel, window.get(), kNetworkTable));
    // The limit of 5 ends the loop if the decision never changes. The expected course is busy at
    // attempts 1 and 2, then OK at attempt 3, which gives kDone.
    while (decision == ResetRetry::kResend && attempts < 5) {
      ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, table));
      ++attempts;
      ASSERT_TRUE(window.WaitFor(static_cast<size_t>(attempts)));
      const auto reply = channel.FirstReply();
      ASSERT_TRUE(reply);
      decision = DecideResetRetry(channel.print_server_state(), reply->result, reply->reply, attempts);
      // Each reply is dropped before the next reset, so FirstReply returns the answer to the
      // latest attempt and not an older one.
      channel.DropFirstReply();
    }
    channel.EndBlockingThread(true);
  }
  EXPECT_EQ(decision, ResetRetry::kDone);
  EXPECT_EQ(attempts, 3);
  size_t resets = 0;
  for (const auto& record : Log().records) {
    // 726A is "rj" in hex, and the match is tied to the start of the field, so the print server
    // check is not counted. Records without a command field read as empty and are passed over.
    if (record.entry == "KXSend" && record.Field("command").value_or("").rfind("726A", 0) == 0) ++resets;
  }
  EXPECT_EQ(resets, 3u);
  ExpectBalanced();
}

TEST_F(CommandChannelWinTest, CommunityIsAMachineSetting) {
  const std::wstring name(snmp::kCommunitySettingName.begin(), snmp::kCommunitySettingName.end());
  {
    // No value at all. Each override sits in its own block so that it is undone before the next
    // one is made.
    const test::ScopedRegistryValue value(HKEY_LOCAL_MACHINE, reg::kCommonKey, name, std::nullopt);
    EXPECT_EQ(ReadSnmpCommunity(), snmp::kDefaultCommunity);
  }
  {
    const test::ScopedRegistryValue value(HKEY_LOCAL_MACHINE, reg::kCommonKey, name,
                                          test::StringValue(L"printers"));
    EXPECT_EQ(ReadSnmpCommunity(), "printers");
  }
  // A value that exists but is blank counts as unset.
  const test::ScopedRegistryValue empty(HKEY_LOCAL_MACHINE, reg::kCommonKey, name, test::StringValue(L""));
  EXPECT_EQ(ReadSnmpCommunity(), snmp::kDefaultCommunity);
}

}  // namespace
}  // namespace vrx
