// The status window's poll end to end: the process binding against the
// printer simulator (KXAPI.DLL beside the test), the fixture printer's layer
// key and a printing indicator made by the test.
#include "monitor/comm/status_channel_win.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/layout/registry_layout.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "common/window_messages.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/status/status_store_win.h"
#include "standins/kxapi/call_log_checks.h"
#include "standins/kxapi/presets.h"
#include "standins/kxapi/scenario.h"
#include "standins/kxapi/win_environment.h"
#include "tests/support/eventually.h"

namespace vrx {
namespace {

using Message = RecordingSink::Message;
using std::chrono::milliseconds;

// The same name twice: wide for Windows and the status store, char16_t for the classes under test.
constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr char16_t kPrinter16[] = u"ORVEK VRX-7";
const std::vector<uint8_t> kMarker = {0xEE};  // what "Status" holds before a poll
// No poll here stores this number, so finding it afterwards proves that Channel was left alone.
constexpr DWORD kMarkerChannel = 7;

// The reply the simulator hands out on the status channel in |preset|'s |state|.
std::vector<uint8_t> PresetReply(const char* preset, const char* state = nullptr) {
  // Reads the preset with the simulator's own parser, so the expected bytes are not written down a
  // second time. An unknown preset, a parse error, a scenario without printers or a first answer
  // that is not bytes gives an empty reply, which the caller has to tell from a real one.
  const kxsim::Preset* found = kxsim::FindPreset(preset);
  kxsim::Scenario scenario;
  kxsim::ParseError error;
  if (!found || !kxsim::ParseScenario(found->text, scenario, error) || scenario.printers.empty()) return {};
  const auto& status = scenario.printers.front().StateOrDefault(state ? state : "").status;
  const auto script = status.find(kxapi::kChannelStatus);
  if (script == status.end() || script->second.answers.front().kind != kxsim::Answer::Kind::kBytes) return {};
  return script->second.answers.front().bytes;
}

template <typename Predicate>
bool WaitFor(const RecordingSink& sink, Predicate done) {
  // Each try takes a new list from the sink, which may still be empty; |done| has to allow for
  // that or be used only after a message has arrived.
  return test::Eventually([&] { return done(sink.messages()); });
}

// The tests share state that lives outside the objects: environment variables, registry values,
// the layer key and the simulator's log. SetUp brings ComStatus to a known start, and TearDown
// clears the scenario, the printer's state and a layer key made here.
class StatusChannelWinTest : public testing::Test {
 protected:
  void SetUp() override {
    log_path_ = dir_.File(L"kxsim.log");
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", log_path_.c_str());
    ProcessKxPlatform().SetIdentity({kPrinter, L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"});
    // The printer's layer key, made here when no earlier test left one.
    std::wstring path;
    if (FindLayerKey(kPrinter, false, path) != kLayerKeyFound) {
      const RegKey key(HKEY_CURRENT_USER, std::wstring(reg::kLocalTargetRoot) + L"\\" + kOwnLayerKey, true);
      ASSERT_TRUE(key.SetString(reg::kLayerName, kPrinter));
      own_layer_key_ = true;
    }
    // Nothing waits to be handed over at the start, so a printing poll posts nothing until a test
    // writes another value.
    WriteComStatus(kPrinter, L"", kComStatusTaken);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr);
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", nullptr);
    kxsim::win::DeleteValue(kxsim::win::kSimKey, L"State:ORVEK VRX-7");
    kxsim::win::DeleteValue(kxsim::win::kSimKey, L"Scenario");
    WriteComStatus(kPrinter, L"", kComStatusTaken);
    // A layer key found at the start was not made by this test and stays; only one made by SetUp
    // is deleted.
    if (own_layer_key_) {
      const RegKey root(HKEY_CURRENT_USER, reg::kLocalTargetRoot, false, KEY_ALL_ACCESS);
      (void)root.DeleteKeyTree(kOwnLayerKey);
    }
  }

  // The state is deleted when none is given; otherwise a case would inherit the one of the case
  // before it.
  static void Use(const wchar_t* preset, const char* state = nullptr) {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset);
    if (state) {
      kxsim::win::WriteString(kxsim::win::kSimKey, L"State:ORVEK VRX-7", std::wstring(state, state + strlen(state)));
    } else {
      kxsim::win::DeleteValue(kxsim::win::kSimKey, L"State:ORVEK VRX-7");
    }
  }

  [[nodiscard]] kxsim::CallLog Log() const { return kxsim::test::ReadCallLogFile(log_path_); }

  // Every start of the library had its release, every opened channel was closed.
  void ExpectBalanced() const {
    const auto log = Log();
    // An empty log would balance too, so at least one start of the library is required first.
    EXPECT_GT(log.Count("KXInitialize"), 0u);
    kxsim::test::ExpectBalancedCallLog(log);
  }

  static std::unique_ptr<CDetailKxStatus> MakeDetail(const char16_t* model = u"VRX-7") {
    auto detail =
        std::make_unique<CDetailKxStatus>(CKxApiBase::Process(), kPrinter16, u"", ProcessStatusPollEnvironment());
    // The printer's name is also the indicator's suffix, which gives VXTMON_ORVEK VRX-7, the name
    // of the mapping made in the printing test.
    EXPECT_TRUE(detail->Initialize(model, kPrinter16));
    return detail;
  }

  static constexpr wchar_t kOwnLayerKey[] = L"P0000000000005505";
  test::ScopedTempDir dir_;
  std::wstring log_path_;
  bool own_layer_key_ = false;
};

// Runs each poll through the process binding and the registry. The states of comm_failure show how
// far a poll gets: unreachable stops at the device ID, open_fails at the channel, and the others
// at the status itself.
TEST_F(StatusChannelWinTest, OnePollPerScenario) {
  struct Case {
    const wchar_t* preset;
    const char* state;
    const char16_t* model;
    Message posted;
    bool stored;  // "Status" and "Channel" hold the simulator's reply afterwards
  } const cases[] = {
      {L"ready", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, 1, 0}, true},
      {L"printing", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, 1, 0}, true},
      {L"paper_out", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, 1, 0}, true},
      {L"ink_low", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, 1, 0}, true},
      {L"no_channel", nullptr, u"VRX-7", {WM_RESULT_KXSTCHANNEL, -1, 0}, false},
      {L"wrong_model", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, 1, 0}, true},  // letter case does not count
      {L"wrong_model", nullptr, u"VRX-9", {WM_RESULT_KXDEVICEID, -2, 0}, false},
      {L"comm_failure", nullptr, u"VRX-7", {WM_RESULT_KXSTATUS, -2, 0}, false},
      {L"comm_failure", "error", u"VRX-7", {WM_RESULT_KXSTATUS, -1, 0}, false},
      {L"comm_failure", "no_reply", u"VRX-7", {WM_RESULT_KXSTATUS, 0, 0}, false},
      {L"comm_failure", "fault", u"VRX-7", {WM_RESULT_KXSTATUS, -1, 0}, false},
      {L"comm_failure", "open_fails", u"VRX-7", {WM_RESULT_KXSTCHANNEL, 1, 0}, false},
      {L"comm_failure", "unreachable", u"VRX-7", {WM_RESULT_KXDEVICEID, -1, 0}, false},
  };
  for (const auto& c : cases) {
    const std::string preset(c.preset, c.preset + wcslen(c.preset));
    SCOPED_TRACE(preset + " " + (c.state ? c.state : "default") + (c.model[4] == u'9' ? " VRX-9" : ""));
    Use(c.preset, c.state);
    // Written again for each case, or a reply stored by the case before could pass for the result
    // of this one.
    ASSERT_EQ(WriteStoredStatus(kPrinter, L"", kMarker, kMarkerChannel), kStoreOk);
    RecordingSink sink;
    {
      auto detail = MakeDetail(c.model);
      EXPECT_EQ(detail->RunPass(sink), 5);  // the local period: not printing, no shared channel
      EXPECT_FALSE(detail->printing());
    }
    EXPECT_EQ(sink.messages(), std::vector<Message>{c.posted});
    StoredStatus stored;
    ASSERT_TRUE(ReadStoredStatus(kPrinter, L"", stored));
    if (c.stored) {
      const auto expected = PresetReply(preset.c_str(), c.state);
      // PresetReply gives nothing when the preset cannot be read; this keeps two empty replies
      // from counting as equal.
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(stored.reply, expected);
      EXPECT_EQ(stored.channel, kxapi::kChannelStatus);
    } else {
      EXPECT_EQ(stored.reply, kMarker);
      EXPECT_EQ(stored.channel, kMarkerChannel);
    }
  }
  ExpectBalanced();
}

TEST_F(StatusChannelWinTest, WhilePrintingTheHandOffIsTakenWithoutAskingThePrinter) {
  Use(L"ready");
  // Taken from another preset than the one the simulator uses, so a reply read from the printer
  // would not pass for the one left here.
  const auto left = PresetReply("paper_out");  // what the driver's process stored
  ASSERT_EQ(WriteStoredStatus(kPrinter, L"", left, kxapi::kChannelStatus), kStoreOk);
  WriteComStatus(kPrinter, L"", kComNewStatus);
  // The mapping exists as long as this handle is open, and its mere existence means printing; the
  // 64 bytes are not used.
  const win::UniqueHandle indicator(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, L"VXTMON_ORVEK VRX-7"));
  ASSERT_TRUE(indicator);
  RecordingSink sink;
  {
    auto detail = MakeDetail();
    detail->SetTimings(milliseconds(1), milliseconds(10));
    ASSERT_TRUE(detail->StartStatusThread(sink));
    ASSERT_TRUE(WaitFor(sink, [](const auto& messages) { return !messages.empty(); }));
    // "ComStatus" is 2 now: the polls that follow, one per pass while printing, post nothing.
    const int before = detail->polls();
    // Two more are needed for one whole poll to lie after this count, since a pass may be under
    // way when it is taken.
    ASSERT_TRUE(test::Eventually([&] { return detail->polls() >= before + 2; }));
    detail->EndStatusThread(true);
    EXPECT_TRUE(detail->printing());
  }
  EXPECT_EQ(sink.messages(), (std::vector<Message>{{WM_RESULT_KXSTATUS, 1, 0}}));
  EXPECT_EQ(ReadComStatus(kPrinter, L""), static_cast<DWORD>(kComStatusTaken));
  StoredStatus stored;
  ASSERT_TRUE(ReadStoredStatus(kPrinter, L"", stored));
  EXPECT_EQ(stored.reply, left);
  const auto log = Log();
  EXPECT_EQ(log.Count("KXGetStatus"), 0u);
  EXPECT_EQ(log.Count("KXGetDeviceID"), 0u);  // the hand-off stands for the model check
  ExpectBalanced();
}

TEST_F(StatusChannelWinTest, ScenarioSwitchedWhileRunningShowsAtTheNextPeriod) {
  // The value "kxsimctl use" writes; the variable would take precedence.
  kxsim::win::WriteString(kxsim::win::kSimKey, L"Scenario", L"comm_failure");
  RecordingSink sink;
  {
    auto detail = MakeDetail();
    detail->SetPeriods(2, 2);
    detail->SetTimings(milliseconds(1), milliseconds(10));
    ASSERT_TRUE(detail->StartStatusThread(sink));
    // Two failed polls come first, so the switch happens while the thread is running.
    ASSERT_TRUE(WaitFor(sink, [](const auto& messages) { return messages.size() >= 2; }));
    kxsim::win::WriteString(kxsim::win::kSimKey, L"Scenario", L"ready");
    // back() needs a list that is not empty, which the wait above has made sure of.
    ASSERT_TRUE(WaitFor(sink, [](const auto& messages) { return messages.back().wparam == 1; }));
    detail->EndStatusThread(true);
  }
  const auto messages = sink.messages();
  // Two failures before the switch and one reply after it make at least three.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (Message{WM_RESULT_KXSTATUS, -2, 0}));
  EXPECT_EQ(messages.back(), (Message{WM_RESULT_KXSTATUS, 1, 0}));
  StoredStatus stored;
  ASSERT_TRUE(ReadStoredStatus(kPrinter, L"", stored));
  EXPECT_EQ(stored.reply, PresetReply("ready"));
  ExpectBalanced();
}

// This form is given no environment, so the reply is taken from the object and not from the
// registry.
TEST_F(StatusChannelWinTest, SingleReadOnTheGeneralForm) {
  Use(L"ready");
  RecordingSink sink;
  {
    CKxStatChannel channel(CKxApiBase::Process(), kxapi::kNameByPrinter, kPrinter16);
    channel.SetTimings(milliseconds(1), milliseconds(1));
    ASSERT_TRUE(channel.StartStatusThread(sink));
    ASSERT_TRUE(WaitFor(sink, [](const auto& messages) { return !messages.empty(); }));
    channel.EndStatusThread(true);
    // Read after the end, when the thread can no longer change it.
    EXPECT_EQ(channel.reply(), PresetReply("ready"));
  }
  EXPECT_EQ(sink.messages(), (std::vector<Message>{{WM_RESULT_KXSTATUS, 1, 0}}));
  ExpectBalanced();
}

}  // namespace
}  // namespace vrx
