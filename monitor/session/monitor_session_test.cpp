// The monitoring session against a fake communication library and a fake
// environment (layer key, spooler, driver values).
#include "monitor/session/monitor_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "monitor/status/status_info.h"
#include "monitor/status/status_reply.h"

namespace vrx {
namespace {

using namespace kxapi;
using Bytes = std::vector<uint8_t>;

// One answer of KXGetStatus: the first call's result and size, the second's.
struct StatusAnswer {
  // Result of the size query. With kBufferTooSmall a reply is waiting and the same answer also
  // serves the second call; anything else is returned as it is and uses up the answer at once.
  int first = kBufferTooSmall;
  Bytes reply;
  std::optional<int> second;  // nullopt: the reply's length
};

// The API functions below are plain function pointers with no context argument, so the state they
// work on has to be global. SetUp replaces it before each test, which also empties the answer
// queue and brings the handles back to 5.
struct FakeLibrary {
  int initialize_result = 0;
  int releases = 0;
  std::string device_id = "MFG:ORVEK;MDL:VRX-7;CLS:PRINTER;";
  std::vector<ChannelEntry> channels = {{kChannelStatus, kModeStatus | 0x0003, 0}};
  int next_handle = 5;
  std::vector<int> opened;
  std::vector<int> closed;
  std::deque<StatusAnswer> answers;
  bool second_call_pending = false;
} g_lib;

int KXAPI_CALL Initialize() { return g_lib.initialize_result; }
int KXAPI_CALL Release() {
  ++g_lib.releases;
  return 0;
}
// Two-call protocol: a null buffer asks for the size and gets kBufferTooSmall, the second call
// copies at most *size bytes and answers 0. No terminator is counted or written.
int KXAPI_CALL DeviceId(int, const char*, char* buffer, int* size) {
  if (!buffer) {
    *size = static_cast<int>(g_lib.device_id.size());
    return kBufferTooSmall;
  }
  std::memcpy(buffer, g_lib.device_id.data(), std::min<size_t>(static_cast<size_t>(*size), g_lib.device_id.size()));
  return 0;
}
// The size query speaks in bytes, but the copying call returns the number of entries. With one
// channel, *size is sizeof(ChannelEntry) and the result is 1. An empty list answers 0 at the size
// query, so there is nothing to fetch.
int KXAPI_CALL Channels(int, const char*, uint8_t* buffer, int* size) {
  const int bytes = static_cast<int>(g_lib.channels.size() * sizeof(ChannelEntry));
  if (!buffer) {
    *size = bytes;
    return bytes ? kBufferTooSmall : 0;
  }
  std::memcpy(buffer, g_lib.channels.data(), static_cast<size_t>(std::min(bytes, *size)));
  return static_cast<int>(g_lib.channels.size());
}
// Hands out rising handles from 5 and logs each, so a test can tell which open a later close
// belongs to.
int KXAPI_CALL Open(int, const char*, uint32_t) {
  g_lib.opened.push_back(g_lib.next_handle);
  return g_lib.next_handle++;
}
int KXAPI_CALL Close(int handle) {
  g_lib.closed.push_back(handle);
  return 0;
}
int KXAPI_CALL SetOption(int, int, void*, int) { return 0; }
int KXAPI_CALL GetOption(int, int, void*, int*) { return 0; }
int KXAPI_CALL Cancel(int) { return 0; }
// Plays the queued answers in order. An answer with a waiting reply stays at the front during the
// size query, because the second call still needs its bytes; the second call then removes it
// whatever its result is.
int KXAPI_CALL Status(int, uint8_t* buffer, int* size) {
  // An empty queue reads as a printer with no reply, not as an error.
  if (g_lib.answers.empty()) return 0;
  StatusAnswer& answer = g_lib.answers.front();
  if (!buffer) {
    *size = static_cast<int>(answer.reply.size());
    if (answer.first != kBufferTooSmall) g_lib.answers.pop_front();
    return answer.first == kBufferTooSmall ? kBufferTooSmall : answer.first;
  }
  const int copied = static_cast<int>(std::min<size_t>(static_cast<size_t>(*size), answer.reply.size()));
  std::memcpy(buffer, answer.reply.data(), static_cast<size_t>(copied));
  // Without a scripted result the call reports what it copied. A scripted one may be 0, negative
  // or larger than the copy, and *size is left alone, so the caller learns nothing else about the
  // true length.
  const int result = answer.second.value_or(copied);
  g_lib.answers.pop_front();
  return result;
}
int KXAPI_CALL Receive(int, uint8_t*, int*, int) { return kNoData; }
int KXAPI_CALL Send(int, const uint8_t*, int length) { return length; }

class FakePlatform : public KxPlatform {
 public:
  bool Load(KxApiTable& table) override {
    if (!loadable) return false;
    // Filled by position, so the order here has to follow the members of KxApiTable. Two functions
    // of the same signature, such as Release and Initialize, would swap without a compile error.
    table = {Initialize, Release, DeviceId, Channels, Open, Close, SetOption, GetOption, Cancel, Status, Receive, Send};
    return true;
  }
  void Unload() override {}
  int Guarded(const char*, const std::function<int()>& call) override { return call(); }
  // Narrows each UTF-16 unit to one char, which is right for the ASCII names used in these tests
  // and would garble others.
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    std::string out;
    for (char16_t c : text) out.push_back(static_cast<char>(c));
    return out;
  }
  bool loadable = true;
};

// The environment: a layer key as a map, the spooler's offline flag, timer texts.
class FakeEnvironment : public SessionEnvironment {
 public:
  // Counts the call before it can fail, so a test can tell a refused store from one that was never
  // tried. A refused store leaves the earlier bytes and channel in place.
  bool StoreStatus(std::span<const uint8_t> reply, uint32_t channel) override {
    ++store_calls;
    if (!store_ok) return false;
    stored.assign(reply.begin(), reply.end());
    stored_channel = channel;
    return true;
  }
  void WriteComStatus(uint32_t value) override { com_status = value; }
  // An unset value reads as 2, which is none of the kSessionCom values, so it cannot be taken for
  // a busy port.
  uint32_t ReadComStatus() override { return com_status.value_or(2); }
  bool PrinterOffline() override { return offline; }
  // Logs each number asked for, which lets a test prove that no decision was made. A number not in
  // the map leaves the popup switch empty, which is different from a switch set to 0.
  NotifySwitches ReadNotifySwitches(int32_t number) override {
    asked_numbers.push_back(number);
    NotifySwitches s;
    s.key_opened = key_opened;
    s.sound = sound;
    const auto it = popups.find(number);
    if (it != popups.end()) s.popup = it->second;
    return s;
  }
  std::wstring DriverTimerText(bool network) override { return network ? network_timer : local_timer; }
  std::optional<std::wstring> ResourceTimerText() override { return resource_timer; }
  // Runs the real decision of CStatusInfo instead of a canned object, so the real and simple
  // numbers expected below depend on the status tables. A null reply leaves the request without
  // one, and last_forced keeps the number the session passed.
  std::unique_ptr<CPrinterStatus> CreateStatusObject(uint32_t channel, const uint8_t* reply, int length,
                                                     int32_t forced_no) override {
    StatusObjectRequest request;
    request.channel = channel;
    if (reply) request.reply = std::span<const uint8_t>(reply, static_cast<size_t>(length));
    request.forced_no = forced_no;
    last_forced = forced_no;
    return CStatusInfo::DecideStatusObject(request);
  }

  int32_t last_forced = -1;
  bool store_ok = true;
  int store_calls = 0;
  Bytes stored;
  uint32_t stored_channel = 0;
  std::optional<uint32_t> com_status;
  bool offline = false;
  bool key_opened = true;
  std::optional<uint32_t> sound = 1;
  // The fixture's defaults by NotifyNo: paper and ink errors, communication
  // errors and warnings on, ready off.
  std::map<int32_t, uint32_t> popups = {{12, 1}, {11, 1}, {14, 1}, {9, 1}, {501, 1}, {1, 0}};
  std::vector<int32_t> asked_numbers;
  // The three timer texts differ, so the period alone shows its source: 3 local, 9 network, 4
  // resource string, 12 resource string times three.
  std::wstring local_timer = L"3";
  std::wstring network_timer = L"9";
  std::optional<std::wstring> resource_timer = L"4";
};

const SessionIdentity kPrinter{L"VRX-7 Test", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"};
const Bytes kReady = MakeAsciiReply("ST:04;\x0C");
const Bytes kPaperOut = MakeAsciiReply("ST:00;ER:04;IQ:4B3C5A46;\x0C");

// Starts at -7, a value no test expects, so an output the session zeroed can be told from one it
// never touched.
struct Outputs {
  int popup = -7, sound = -7, printing = -7, real = -7, simple = -7;
  // The result points into this object, which therefore has to outlive the call it is passed to.
  StatusOutputs out() { return {&popup, &sound, &printing, &real, &simple}; }
};

// The member order matters: the session refers to the base and the base is built on the platform.
// Destruction runs backwards, so a session still running at the end of a test is destroyed while
// both exist.
class SessionTest : public testing::Test {
 protected:
  void SetUp() override { g_lib = FakeLibrary{}; }
  // A failed ASSERT returns from this helper only; the calling test goes on.
  void StartWithChannel() {
    ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0x1234), kStartOk);
    uint32_t channel = 0;
    ASSERT_EQ(session_.GetChannel(&channel), 0);
    ASSERT_EQ(channel, kChannelStatus);
  }
  int Poll(Outputs& o, int enable_error = 0) { return session_.GetStatus(enable_error, o.out(), env_); }

  FakePlatform platform_;
  CKxApiBase base_{platform_};
  MonitorSession session_{base_};
  FakeEnvironment env_;
};

// Popup needs the opened key and a non-zero switch; sound needs the popup as well. The row with 7
// and 0x100 covers values other than 1: the low byte of 0x100 is zero, so cutting it to a byte
// would turn the switch off.
TEST(NotifyDecision, Table) {
  struct Case {
    const char* name;
    NotifySwitches switches;
    NotifyDecision expected;
  } cases[] = {
      {"no layer key", {false, 1, 1}, {0, 0}},
      {"popup and sound", {true, 1, 1}, {1, 1}},
      {"popup without sound", {true, 0, 1}, {1, 0}},
      {"sound switch alone makes no sound", {true, 1, 0}, {0, 0}},
      {"missing switch", {true, 1, std::nullopt}, {0, 0}},
      {"missing sound switch", {true, std::nullopt, 1}, {1, 0}},
      {"any non-zero value is on", {true, 7, 0x100}, {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideNotification(c.switches), c.expected) << c.name;
}

TEST(NotifyDecision, ValueNames) {
  EXPECT_EQ(NotifyValueName(12), L"012");
  EXPECT_EQ(NotifyValueName(1), L"001");
  EXPECT_EQ(NotifyValueName(501), L"501");
  EXPECT_EQ(NotifyValueName(0), L"000");
  EXPECT_EQ(NotifyValueName(-1), L"");
  EXPECT_EQ(NotifyValueName(1000), L"");
}

// The limit applies after the factor: 28800 times 3 is 86400 and just passes, 30000 times 3 is
// 90000 and gives -1. The twenty-digit text does not fit a 64-bit integer and must be refused, not
// wrapped. Blanks, signs and trailing letters are refused too, and a factor of 0 gives the
// forbidden period 0.
TEST(TimerPeriod, Table) {
  struct Case {
    const wchar_t* text;
    int factor;
    int expected;
  } cases[] = {
      {L"5,10", 1, 5},     {L"3", 1, 3},          {L"0", 1, -1},          {L"", 1, -1},
      {L",5", 1, -1},      {L"-3", 1, -1},        {L"abc", 1, -1},        {L"3x", 1, -1},
      {L" 3", 1, -1},      {L"86400", 1, 86400},  {L"86401", 1, -1},      {L"99999999999999999999", 1, -1},
      {L"4", 3, 12},       {L"30000", 3, -1},     {L"28800", 3, 86400},   {L"5", 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTimerPeriod(c.text, c.factor), c.expected) << c.text;
}

TEST_F(SessionTest, StartTakesOneReferenceAndEndGivesItBack) {
  EXPECT_EQ(session_.End(), kEndNothing);  // end without a start releases nothing
  EXPECT_EQ(base_.use_count(), 0);
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 1), kStartOk);
  EXPECT_EQ(base_.use_count(), 1);
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 2), kStartOk);  // second start: no leak
  EXPECT_EQ(base_.use_count(), 1);
  // The second Start answered kStartOk, but the window 2 it passed was ignored.
  EXPECT_EQ(session_.window(), 1u);
  EXPECT_EQ(session_.End(), kEndOk);
  EXPECT_EQ(base_.use_count(), 0);
  EXPECT_EQ(g_lib.releases, 1);
  EXPECT_EQ(session_.End(), kEndNothing);
  EXPECT_EQ(g_lib.releases, 1);
}

// Three separate causes: the library cannot be loaded, the identity is invalid although the
// library loads, and the library loads but its initialization fails. A use count of 0 afterwards
// shows that a failed start keeps no reference.
TEST_F(SessionTest, StartFailures) {
  platform_.loadable = false;
  EXPECT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartFailed);
  platform_.loadable = true;
  EXPECT_EQ(session_.Start(kPrinter, kPrnInfoInvalid, 0), kStartFailed);
  EXPECT_FALSE(session_.active());
  EXPECT_EQ(base_.use_count(), 0);
  g_lib.initialize_result = -3;  // the library will not start
  EXPECT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartFailed);
  EXPECT_EQ(base_.use_count(), 0);
}

TEST_F(SessionTest, ChannelAndModelAndEndClosesEverything) {
  StartWithChannel();
  EXPECT_EQ(session_.handle(), 5);
  EXPECT_EQ(session_.CheckModelId(), kModelMatches);
  uint32_t channel = 0;
  ASSERT_EQ(session_.GetChannel(&channel), 0);  // a second channel replaces the first
  // The fake never reuses a handle, so 6 shows a new open, and the close log shows that 5 was
  // given up by then.
  EXPECT_EQ(session_.handle(), 6);
  EXPECT_EQ(g_lib.closed, std::vector<int>{5});
  EXPECT_EQ(session_.End(), kEndOk);
  EXPECT_EQ(g_lib.closed, (std::vector<int>{5, 6}));
  EXPECT_EQ(g_lib.releases, 1);
}

TEST_F(SessionTest, ChannelFailures) {
  // Set to 77 so that the 0 expected below must have been written by the failing call.
  uint32_t channel = 77;
  EXPECT_EQ(session_.GetChannel(&channel), 1);  // no session
  EXPECT_EQ(channel, 0u);
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartOk);
  EXPECT_EQ(session_.GetChannel(nullptr), 1);
  g_lib.channels = {{kChannelStatus, 0x0001, 0}};  // no status mode
  EXPECT_EQ(session_.GetChannel(&channel), 1);
  EXPECT_EQ(channel, 0u);
  base_.Refresh();
  // The status mode makes a channel usable here, not its number: kChannelStatus was refused
  // without the mode, while kChannelStatus3 is accepted with it.
  g_lib.channels = {{kChannelStatus3, kModeStatus, 0}};
  EXPECT_EQ(session_.GetChannel(&channel), 0);
  EXPECT_EQ(channel, kChannelStatus3);
}

// Letter case is ignored. A model without its closing semicolon, an empty one and a missing one
// all count as unknown, so a damaged device id is not reported as a different printer.
TEST_F(SessionTest, ModelCheckTable) {
  struct Case {
    const char* device_id;
    const wchar_t* model;
    int expected;
  } cases[] = {
      {"MFG:ORVEK;MDL:VRX-7;", L"VRX-7", kModelMatches},
      {"MFG:ORVEK;MDL:vrx-7;", L"VRX-7", kModelMatches},
      {"MFG:ORVEK;MDL:VRX-9;", L"VRX-7", kModelDiffers},
      {"MFG:ORVEK;", L"VRX-7", kModelUnknown},
      {"MFG:ORVEK;MDL:VRX-7", L"VRX-7", kModelUnknown},
      {"MDL:;", L"VRX-7", kModelUnknown},
  };
  EXPECT_EQ(session_.CheckModelId(), kModelUnknown);  // no session
  for (const auto& c : cases) {
    g_lib = FakeLibrary{};
    g_lib.device_id = c.device_id;
    base_.Refresh();
    SessionIdentity id = kPrinter;
    id.model = c.model;
    ASSERT_EQ(session_.Start(id, kPrnInfoComplete, 0), kStartOk);
    EXPECT_EQ(session_.CheckModelId(), c.expected) << c.device_id;
    // Ends the session so that the next row really starts one; Start on a running session would
    // answer kStartOk and keep the old identity.
    EXPECT_EQ(session_.End(), kEndOk);
  }
}

TEST_F(SessionTest, TimerValue) {
  int network = -1;
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), -1);  // no session
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartOk);
  EXPECT_EQ(session_.GetTimerValue(0, nullptr, env_), -1);
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), 3);  // driver value, local
  EXPECT_EQ(network, 0);
  env_.local_timer = L"5,10";
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), 5);
  env_.local_timer = L"0";
  // A bad driver value is final: "0" gives -1 although the resource string would offer 4. Only an
  // empty text, as in the next step, falls through to the resource.
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), -1);
  env_.local_timer.clear();
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), 4);  // resource string
  env_.resource_timer.reset();
  EXPECT_EQ(session_.GetTimerValue(0, &network, env_), -1);  // resource library missing
  // A network channel chosen by the caller: network value, resource tripled.
  env_.resource_timer = L"4";
  g_lib.channels = {{kChannelNetwork, kModeStatus | kModeShared, 0}};
  EXPECT_EQ(session_.GetTimerValue(kChannelNetwork, &network, env_), 9);
  EXPECT_EQ(network, 1);
  env_.network_timer.clear();
  EXPECT_EQ(session_.GetTimerValue(kChannelNetwork, &network, env_), 12);
  env_.resource_timer = L"40000";
  // 40000 is within the limit of 86400 by itself; tripled it is 120000.
  EXPECT_EQ(session_.GetTimerValue(kChannelNetwork, &network, env_), -1);  // overflows once tripled
  // The list now holds the network channel alone, so asking for kChannelStatus fails.
  EXPECT_EQ(session_.GetTimerValue(kChannelStatus, &network, env_), -1);   // not offered
}

// Follows one reply through the whole successful path: status numbers, switches, the raw bytes and
// channel in the layer key, then the com status. The real number is also kept as the session's
// last status.
TEST_F(SessionTest, PaperOutPopsUpWithSoundAndStoresTheReply) {
  StartWithChannel();
  g_lib.answers.push_back({kBufferTooSmall, kPaperOut, {}});
  Outputs o;
  ASSERT_EQ(Poll(o), kStatusDelivered);
  EXPECT_EQ(o.real, 6);
  EXPECT_EQ(o.simple, 5);
  EXPECT_EQ(o.printing, 1);
  EXPECT_EQ(o.popup, 1);
  EXPECT_EQ(o.sound, 1);
  EXPECT_EQ(env_.stored, kPaperOut);
  EXPECT_EQ(env_.stored_channel, kChannelStatus);
  EXPECT_EQ(env_.com_status, kSessionComNewStatus);
  EXPECT_EQ(session_.last_real_status(), 6);
  // Without the sound switch: a popup, silently.
  env_.sound = 0;
  g_lib.answers.push_back({kBufferTooSmall, kPaperOut, {}});
  ASSERT_EQ(Poll(o), kStatusDelivered);
  EXPECT_EQ(o.popup, 1);
  EXPECT_EQ(o.sound, 0);
}

TEST_F(SessionTest, ReadyHasNoPopup) {
  StartWithChannel();
  g_lib.answers.push_back({kBufferTooSmall, kReady, {}});
  Outputs o;
  ASSERT_EQ(Poll(o), kStatusDelivered);
  EXPECT_EQ(o.real, 1);
  EXPECT_EQ(o.popup, 0);
  // The sound switch is on in the fixture; there is no sound because there is no popup.
  EXPECT_EQ(o.sound, 0);
}

// A com status of kSessionComNewStatus announces a stored reply, so it must not be written when
// storing failed. The caller still gets its status.
TEST_F(SessionTest, ComStatusOnlyAfterTheStatusWasStored) {
  StartWithChannel();
  env_.store_ok = false;
  g_lib.answers.push_back({kBufferTooSmall, kPaperOut, {}});
  Outputs o;
  ASSERT_EQ(Poll(o), kStatusDelivered);
  EXPECT_EQ(env_.store_calls, 1);
  EXPECT_FALSE(env_.com_status.has_value());
}

// Rows with kStatusNothing or kStatusError leave the outputs at 0 and the com status unwritten. A
// failed read or an unreadable reply is delivered as a substituted status instead: simple 14 when
// errors are reported, 11 when quiet, 12 when the printer is offline, which wins over reporting.
// The real number stays 0 in those rows, so a caller has to look at the simple one.
TEST_F(SessionTest, PollResultsAndSubstitutions) {
  struct Case {
    const char* name;
    StatusAnswer answer;
    bool offline;
    int enable_error;
    int result;
    int simple;
    std::optional<uint32_t> com_status;
    int popup;
  } cases[] = {
      {"no reply", {0, {}, {}}, false, 1, kStatusNothing, 0, std::nullopt, 0},
      {"second call no reply", {kBufferTooSmall, kReady, 0}, false, 1, kStatusNothing, 0, std::nullopt, 0},
      {"no status now", {kStatusNotAvailable, {}, {}}, false, 1, kStatusError, 0, std::nullopt, 0},
      {"no status on the second call", {kBufferTooSmall, kReady, kStatusNotAvailable}, false, 1, kStatusError, 0,
       std::nullopt, 0},
      {"failed read, errors reported", {-3, {}, {}}, false, 1, kStatusDelivered, 14, kSessionComPollFailedReport, 1},
      {"failed read, errors quiet", {-3, {}, {}}, false, 0, kStatusDelivered, 11, kSessionComPollFailedQuiet, 1},
      {"failed second read", {kBufferTooSmall, kReady, -9}, false, 0, kStatusDelivered, 11,
       kSessionComPollFailedQuiet, 1},
      {"offline", {-3, {}, {}}, true, 1, kStatusDelivered, 12, kSessionComPrinterOffline, 1},
      {"unreadable reply", {kBufferTooSmall, Bytes{1, 2, 3}, {}}, false, 1, kStatusDelivered, 14,
       kSessionComPollFailedReport, 1},
  };
  for (const auto& c : cases) {
    // The framework runs SetUp once per test, not per row, so the library state is reset by hand
    // here, before the session opens its channel.
    SetUp();
    env_ = FakeEnvironment{};
    StartWithChannel();
    env_.offline = c.offline;
    g_lib.answers.push_back(c.answer);
    Outputs o;
    EXPECT_EQ(Poll(o, c.enable_error), c.result) << c.name;
    EXPECT_EQ(o.simple, c.simple) << c.name;
    EXPECT_EQ(o.real, 0) << c.name;
    EXPECT_EQ(o.printing, 0) << c.name;
    EXPECT_EQ(o.popup, c.popup) << c.name;
    EXPECT_EQ(env_.com_status, c.com_status) << c.name;
    // Holds for the unreadable reply as well: its three bytes are not put into the layer key.
    EXPECT_TRUE(env_.stored.empty()) << c.name;
    // Closes the handle while the library state that issued it is still there; the next row's
    // SetUp discards that state.
    EXPECT_EQ(session_.End(), kEndOk);
  }
}

// No channel is opened, so the poll reads nothing from the library. A busy port wins over an
// offline printer, as the first row has both. The offline row alone changes the com status, from
// unset to 5; a missing channel in the other rows leaves the value as it was, unlike a failed
// read.
TEST_F(SessionTest, WithoutChannelTheComStatusDecides) {
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartOk);
  struct Case {
    const char* name;
    std::optional<uint32_t> com_before;
    bool offline;
    int enable_error;
    int32_t forced;
    std::optional<uint32_t> com_after;
  } cases[] = {
      {"port busy", kSessionComPortBusy, true, 1, kRealPortBusy, kSessionComPortBusy},
      {"offline", std::nullopt, true, 1, kRealPrinterOffline, kSessionComPrinterOffline},
      {"errors reported", std::nullopt, false, 1, kRealCommReported, std::nullopt},
      {"errors quiet", kSessionComNewStatus, false, 0, kRealCommQuiet, kSessionComNewStatus},
  };
  for (const auto& c : cases) {
    env_.com_status = c.com_before;
    env_.offline = c.offline;
    Outputs o;
    EXPECT_EQ(Poll(o, c.enable_error), kStatusDelivered) << c.name;
    EXPECT_EQ(env_.last_forced, c.forced) << c.name;
    EXPECT_EQ(env_.com_status, c.com_after) << c.name;
  }
}

TEST_F(SessionTest, ErrorsWithoutASessionAnswerMinusOneWithZeroedOutputs) {
  Outputs o;
  EXPECT_EQ(Poll(o), kStatusError);  // no session
  EXPECT_EQ(o.popup, 0);
  EXPECT_EQ(o.simple, 0);
  ASSERT_EQ(session_.Start(kPrinter, kPrnInfoComplete, 0), kStartOk);
  int popup = 9;
  // One missing pointer fails the whole call, yet the pointer that was given is still zeroed, here
  // from 9.
  EXPECT_EQ(session_.GetStatus(0, {&popup, nullptr, nullptr, nullptr, nullptr}, env_), kStatusError);
  EXPECT_EQ(popup, 0);
  session_.Refresh(kPrinter, kPrnInfoInvalid);  // the session's own printer turned invalid
  Outputs p;
  EXPECT_EQ(Poll(p), kStatusError);
  EXPECT_EQ(p.real, 0);
}

TEST_F(SessionTest, AnotherPrinterDoesNotRedirectTheSession) {
  StartWithChannel();
  // The invalid verdict belongs to the other printer. Had the session taken it, its polls would
  // answer kStatusError, as in the test above.
  session_.Refresh({L"Other", L"Other Driver", L"LPT1:", L"X"}, kPrnInfoInvalid);
  EXPECT_EQ(session_.identity(), kPrinter);
  EXPECT_EQ(session_.prn_info(), kPrnInfoComplete);
  SessionIdentity again = kPrinter;
  again.printer = L"vrx-7 test";  // the same printer, as the spooler ignores case
  session_.Refresh(again, kPrnInfoPartial);
  EXPECT_EQ(session_.prn_info(), kPrnInfoPartial);
}

TEST_F(SessionTest, BusyPrintingTwiceIsQuietTheSecondTime) {
  StartWithChannel();
  // A printing condition whose row is simple 13 (real 32), as a record that
  // is not the "Status 3" kind: forced through the environment.
  struct BusyEnvironment : FakeEnvironment {
    // Puts 32 in place of a zero forced number and lets a number chosen by the session through, so
    // the error path would still be recognisable.
    std::unique_ptr<CPrinterStatus> CreateStatusObject(uint32_t channel, const uint8_t* reply, int length,
                                                       int32_t forced_no) override {
      return FakeEnvironment::CreateStatusObject(channel, reply, length, forced_no ? forced_no : 32);
    }
  } busy;
  // Both switches are turned on so that a missing popup on the second poll cannot come from a
  // switch that is off.
  busy.popups[13] = 1;
  busy.popups[0] = 1;
  const Bytes printing = MakeAsciiReply("ST:02;\x0C");
  Outputs o;
  g_lib.answers.push_back({kBufferTooSmall, printing, {}});
  ASSERT_EQ(session_.GetStatus(0, o.out(), busy), kStatusDelivered);
  ASSERT_EQ(o.real, 32);
  ASSERT_EQ(o.simple, 13);
  ASSERT_EQ(o.printing, 1);
  // Taken after the first poll; an unchanged count after the second shows that the switches were
  // not even read.
  const size_t asked = busy.asked_numbers.size();
  g_lib.answers.push_back({kBufferTooSmall, printing, {}});
  ASSERT_EQ(session_.GetStatus(0, o.out(), busy), kStatusDelivered);
  EXPECT_EQ(o.popup, 0);
  EXPECT_EQ(o.sound, 0);
  EXPECT_EQ(busy.asked_numbers.size(), asked);  // no notification decision
}

TEST_F(SessionTest, LibraryClaimingMoreThanItCopiedIsNotBelieved) {
  StartWithChannel();
  // The library claims 1048576 bytes but has copied the length of kPaperOut. Believing the claim
  // would read far past the reply, so the stored size has to stay the real one.
  g_lib.answers.push_back({kBufferTooSmall, kPaperOut, 1 << 20});
  Outputs o;
  ASSERT_EQ(Poll(o), kStatusDelivered);
  EXPECT_EQ(env_.stored.size(), kPaperOut.size());
}

}  // namespace
}  // namespace vrx
