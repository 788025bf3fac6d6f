#include "standins/kxapi/simulator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/status/status_reply.h"
#include "standins/kxapi/call_log.h"

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace vrx::kxapi;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

class FakeEnvironment final : public Environment {
 public:
  void Use(std::string_view text) {
    auto next = std::make_shared<Scenario>();
    ParseError error;
    ASSERT_TRUE(ParseScenario(text, *next, error)) << error.ToString();
    scenario = std::move(next);
  }
  std::shared_ptr<const Scenario> CurrentScenario() override { return scenario; }
  std::string SelectedState(const std::string& printer) override {
    const auto found = states.find(printer);
    return found == states.end() ? std::string() : found->second;
  }
  void Record(std::string_view entry, const std::string& line) override {
    lines.push_back(line);
    ++counts[std::string(entry)];
  }
  uint32_t ProcessId() override { return 77; }

  [[nodiscard]] CallLog Log() const {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return ParseCallLog(text);
  }

  std::shared_ptr<const Scenario> scenario = std::make_shared<Scenario>();
  std::map<std::string, std::string> states;
  std::vector<std::string> lines;
  std::map<std::string, int> counts;
};

constexpr char kScenario[] = R"(
printer "ORVEK VRX-7"
  port FILE:
  deviceid "MFG:ORVEK;MDL:VRX-7;"
  channel 0x10000005 0x0007
  channel 0x02000001 0x0004 0x0102
  channel 0x10000003 0x0004
  status 0x10000005
    ascii "ST:04;\f"
    none
    unavailable
    error -5
    fault
  status 0x02000001 cycle
    hbm FE 01 01
    bytes "B"
  on 70 6A 01 00
    bytes "pj:01:OK;"
  on "rj"
    bytes "rj:BUSY;"
    none
    error -3
    fault
    bytes "rj:OK;"

state paper_out
  status 0x10000005
    ascii "ST:00;ER:04;\f"
  fail send -6
  fail close -2

state gone
  channel 0x02000001 4
  fail deviceid fault
  fail channels -9
  fail open -1
)";

class SimulatorTest : public testing::Test {
 protected:
  void SetUp() override {
    env_.Use(kScenario);
    ASSERT_EQ(sim_.Initialize().result, kOk);
  }

  // The two-call size protocol, as callers do it.
  struct Fetched {
    int first = 0;
    int second = 0;
    Bytes bytes;
    bool fault = false;
  };
  template <typename Call>
  Fetched TwoCalls(Call call) {
    Fetched fetched;
    int size = 0;
    const Outcome first = call(nullptr, &size);
    fetched.first = first.result;
    fetched.fault = first.fault;
    if (first.fault || first.result != kBufferTooSmall) return fetched;
    Bytes buffer(static_cast<size_t>(size) + 1, 0);
    const Outcome second = call(buffer.data(), &size);
    fetched.second = second.result;
    fetched.fault = second.fault;
    EXPECT_EQ(buffer.back(), 0) << "wrote past the size";
    buffer.resize(static_cast<size_t>(std::max(size, 0)));
    fetched.bytes = buffer;
    return fetched;
  }
  Fetched Status(int handle) {
    return TwoCalls([&](uint8_t* buffer, int* size) { return sim_.GetStatus(handle, buffer, size); });
  }
  Fetched Receive(int handle) {
    return TwoCalls([&](uint8_t* buffer, int* size) { return sim_.Receive(handle, buffer, size, 5000); });
  }
  int Open(uint32_t channel) { return sim_.OpenChannel(kNameByPrinter, "ORVEK VRX-7", channel).result; }
  int Send(int handle, const Bytes& bytes) {
    return sim_.Send(handle, bytes.data(), static_cast<int>(bytes.size())).result;
  }

  FakeEnvironment env_;
  Simulator sim_{env_};
};

TEST_F(SimulatorTest, DeviceIdByTwoCalls) {
  const auto fetched = TwoCalls([&](uint8_t* buffer, int* size) {
    return sim_.GetDeviceId(kNameByPrinter, "orvek vrx-7", reinterpret_cast<char*>(buffer), size);
  });
  EXPECT_EQ(fetched.first, kBufferTooSmall);
  EXPECT_EQ(fetched.second, kOk);
  EXPECT_EQ(fetched.bytes, B("MFG:ORVEK;MDL:VRX-7;"));

  // A buffer too small gets the size again; the port names the printer too.
  char small[4] = {};
  int size = 4;
  EXPECT_EQ(sim_.GetDeviceId(kNameByPort, "FILE:", small, &size).result, kBufferTooSmall);
  EXPECT_EQ(size, 20);

  EXPECT_EQ(sim_.GetDeviceId(kNameByPrinter, "Other", nullptr, &size).result, kSimFailure);
  EXPECT_EQ(sim_.GetDeviceId(kNameByPort, "ORVEK VRX-7", nullptr, &size).result, kSimFailure);
  EXPECT_EQ(sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, nullptr).result, kSimFailure);
  EXPECT_EQ(sim_.GetDeviceId(kNameByPrinter, nullptr, nullptr, &size).result, kSimFailure);
}

TEST_F(SimulatorTest, ChannelListByTwoCalls) {
  const auto fetched = TwoCalls([&](uint8_t* buffer, int* size) {
    return sim_.GetAvailableChannel(kNameByPrinter, "ORVEK VRX-7", buffer, size);
  });
  EXPECT_EQ(fetched.first, kBufferTooSmall);
  EXPECT_EQ(fetched.second, 3);  // the number of entries
  ASSERT_EQ(fetched.bytes.size(), 3 * sizeof(ChannelEntry));
  EXPECT_EQ(Bytes(fetched.bytes.begin() + 8, fetched.bytes.begin() + 16),
            (Bytes{0x01, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0x01}));  // little-endian
  ChannelEntry entries[3];
  std::memcpy(entries, fetched.bytes.data(), sizeof entries);
  EXPECT_EQ(entries[0].channel, kChannelStatus);
  EXPECT_EQ(entries[0].mode, 7);
  EXPECT_EQ(entries[2].channel, kChannelStatus3);
}

TEST_F(SimulatorTest, StatusScriptRunsAndRepeatsItsLastAnswer) {
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);

  int size = 0;
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kBufferTooSmall);
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kBufferTooSmall);  // size calls use nothing up
  const Bytes ready = MakeAsciiReply("ST:04;\f");
  EXPECT_EQ(size, static_cast<int>(ready.size()));

  const auto first = Status(handle);
  EXPECT_EQ(first.second, static_cast<int>(ready.size()));  // bytes copied
  EXPECT_EQ(first.bytes, ready);

  size = 99;
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, 0);  // "none": no reply, nothing to fetch
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Status(handle).first, kStatusNotAvailable);
  EXPECT_EQ(Status(handle).first, -5);
  EXPECT_TRUE(Status(handle).fault);
  EXPECT_TRUE(Status(handle).fault);  // the last answer repeats
}

// A library that announces a size and then fails the call with the buffer.
TEST_F(SimulatorTest, SizedAnswersAnnounceASizeThenFailTheSecondCall) {
  env_.Use(R"(
printer "ORVEK VRX-7"
  channel 0x10000005 0x0007
  status 0x10000005
    sized 16 fault
    sized 8 error -5
    sized 4 none
)");
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);
  const Fetched faulted = Status(handle);
  EXPECT_EQ(faulted.first, kBufferTooSmall);
  EXPECT_TRUE(faulted.fault);
  const Fetched failed = Status(handle);
  EXPECT_EQ(failed.first, kBufferTooSmall);
  EXPECT_EQ(failed.second, -5);
  const Fetched empty = Status(handle);
  EXPECT_EQ(empty.first, kBufferTooSmall);
  EXPECT_EQ(empty.second, 0);
  EXPECT_TRUE(empty.bytes.empty());
}

TEST_F(SimulatorTest, CyclingScriptStartsOver) {
  const int handle = Open(kChannelHbm);
  EXPECT_EQ(Status(handle).bytes, (Bytes{'h', 'b', 'm', 0xFE, 1, 1}));
  EXPECT_EQ(Status(handle).bytes, B("B"));
  EXPECT_EQ(Status(handle).bytes, (Bytes{'h', 'b', 'm', 0xFE, 1, 1}));
}

TEST_F(SimulatorTest, ChannelsOpenOnlyWhenOffered) {
  const int handle = Open(kChannelStatus3);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Status(handle).first, kStatusNotAvailable);  // offered, but no script
  EXPECT_EQ(Open(kChannelNetwork), kSimFailure);
  EXPECT_EQ(sim_.OpenChannel(kNameByPort, "FILE:", kChannelStatus).result, handle + 1);
  EXPECT_EQ(sim_.CloseChannel(handle).result, kOk);
  EXPECT_EQ(sim_.CloseChannel(handle).result, kSimFailure);
  int size = 0;
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kSimFailure);
}

TEST_F(SimulatorTest, CommandRulesAnswerReceive) {
  const int handle = Open(kChannelStatus);
  EXPECT_EQ(Receive(handle).first, kNoData);  // nothing sent yet

  EXPECT_EQ(Send(handle, {0x70, 0x6A, 0x01, 0x00, 0x01}), 5);
  const auto reply = Receive(handle);
  EXPECT_EQ(reply.first, kBufferTooSmall);
  EXPECT_EQ(reply.second, 9);
  EXPECT_EQ(reply.bytes, B("pj:01:OK;"));
  EXPECT_EQ(Receive(handle).first, kNoData);

  ASSERT_EQ(Send(handle, B("rj\x0A")), 3);
  EXPECT_EQ(Receive(handle).bytes, B("rj:BUSY;"));
  EXPECT_EQ(Receive(handle).first, kNoData);  // "none"
  EXPECT_EQ(Receive(handle).first, -3);
  EXPECT_TRUE(Receive(handle).fault);
  EXPECT_EQ(Receive(handle).bytes, B("rj:OK;"));
  EXPECT_EQ(Receive(handle).first, kNoData);

  ASSERT_EQ(Send(handle, B("rj")), 2);
  EXPECT_EQ(sim_.ReceiveCancel(handle).result, kOk);
  EXPECT_EQ(Receive(handle).first, kNoData);

  EXPECT_EQ(Send(handle, B("xx")), 2);  // no rule: no reply
  EXPECT_EQ(Receive(handle).first, kNoData);
  EXPECT_EQ(Send(handle + 100, B("pj")), kSimFailure);
  EXPECT_EQ(sim_.Send(handle, nullptr, 3).result, kSimFailure);
  EXPECT_EQ(sim_.Send(handle, nullptr, 0).result, 0);
}

TEST_F(SimulatorTest, StateSwitchRestartsScriptsAndChangesAnswers) {
  const int handle = Open(kChannelStatus);
  const int hbm = Open(kChannelHbm);
  EXPECT_EQ(Status(hbm).bytes.size(), 6u);  // cycle position 1 next

  env_.states["ORVEK VRX-7"] = "paper_out";
  EXPECT_EQ(Status(handle).bytes, MakeAsciiReply("ST:00;ER:04;\f"));
  EXPECT_EQ(Status(hbm).bytes.size(), 6u);  // restarted: first answer again
  EXPECT_EQ(Send(handle, B("pj")), -6);
  EXPECT_EQ(sim_.CloseChannel(hbm).result, -2);
  EXPECT_EQ(Status(hbm).first, kSimFailure);  // closed even so

  env_.states["ORVEK VRX-7"] = "gone";  // channel 0x10000005 no longer offered
  EXPECT_EQ(Status(handle).first, kSimFailure);
  int size = 0;
  EXPECT_TRUE(sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, &size).fault);
  EXPECT_EQ(sim_.GetAvailableChannel(kNameByPrinter, "ORVEK VRX-7", nullptr, &size).result, -9);
  EXPECT_EQ(Open(kChannelHbm), -1);

  env_.states["ORVEK VRX-7"] = "no such state";  // falls back to the default
  EXPECT_EQ(Status(handle).bytes, MakeAsciiReply("ST:04;\f"));
}

TEST_F(SimulatorTest, NewScenarioRestartsScriptsAndKeepsHandles) {
  const int handle = Open(kChannelStatus);
  EXPECT_EQ(Status(handle).second, 16);
  EXPECT_EQ(Status(handle).first, 0);
  env_.Use(kScenario);  // same text, newly loaded
  EXPECT_EQ(Status(handle).second, 16);

  env_.Use("printer Other\n");
  EXPECT_EQ(Status(handle).first, kSimFailure);  // its printer is gone
  EXPECT_EQ(sim_.CloseChannel(handle).result, kOk);
}

TEST_F(SimulatorTest, InitializeAndReleaseAreCounted) {
  EXPECT_EQ(sim_.Initialize().result, kOk);  // second user
  EXPECT_EQ(sim_.Release().result, kOk);
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(sim_.Release().result, kOk);  // last user: handles go
  int size = 0;
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kSimFailure);
  EXPECT_EQ(sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, &size).result, kSimFailure);
  EXPECT_EQ(sim_.Release().result, kSimFailure);

  env_.Use("initialize -1\nrelease -3\nprinter P\n");
  EXPECT_EQ(sim_.Initialize().result, -1);
  EXPECT_EQ(sim_.Release().result, kSimFailure);  // never started
  env_.Use("release -3\n");
  EXPECT_EQ(sim_.Initialize().result, 0);
  EXPECT_EQ(sim_.Release().result, -3);  // not released
  env_.Use("initialize fault\n");
  EXPECT_TRUE(sim_.Initialize().fault);
  EXPECT_EQ(sim_.Release().result, 0);  // the earlier start
}

TEST_F(SimulatorTest, OptionsAndHandleLimit) {
  const int handle = Open(kChannelStatus);
  int size = 5;
  EXPECT_EQ(sim_.GetOption(handle, 1, nullptr, &size).result, kOk);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(sim_.SetOption(handle, 1, nullptr, 0).result, kOk);
  EXPECT_EQ(sim_.SetOption(-1, 1, nullptr, 0).result, kSimFailure);
  EXPECT_EQ(sim_.ReceiveCancel(0).result, kSimFailure);
  for (int i = 1; i < kMaxOpenHandles; ++i) ASSERT_GT(Open(kChannelStatus), 0) << i;
  EXPECT_EQ(Open(kChannelStatus), kSimFailure);
}

TEST_F(SimulatorTest, EveryCallIsLogged) {
  int size = 0;
  (void)sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, &size);
  const int handle = Open(kChannelStatus);
  EXPECT_EQ(Send(handle, {0x70, 0x6A, 0x01, 0x00, 0x01}), 5);
  EXPECT_EQ(Send(handle, B("rj")), 2);
  (void)Status(handle);
  env_.states["ORVEK VRX-7"] = "gone";
  (void)sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, &size);  // faults
  EXPECT_EQ(sim_.CloseChannel(handle).result, kOk);
  EXPECT_EQ(sim_.Release().result, kOk);

  EXPECT_EQ(env_.lines[0], "KXInitialize pid=77 result=0");
  EXPECT_EQ(env_.lines[1], "KXGetDeviceID pid=77 kind=1 name=\"ORVEK VRX-7\" buffer=0 state=default size=20 result=-4");
  EXPECT_EQ(env_.lines[2], "KXOpenChannel pid=77 kind=1 name=\"ORVEK VRX-7\" channel=0x10000005 state=default result=1");
  EXPECT_EQ(env_.lines[3], "KXSend pid=77 handle=1 length=5 state=default replies=1 result=5 bytes=706A010001");

  const CallLog log = env_.Log();
  EXPECT_EQ(log.malformed_lines, 0u);
  EXPECT_EQ(log.records.size(), env_.lines.size());
  EXPECT_EQ(log.Count("KXSend"), 2u);
  EXPECT_EQ(log.Count("KXGetStatus"), 2u);
  EXPECT_EQ(log.Count("KXGetDeviceID"), 2u);
  EXPECT_EQ(env_.counts["KXGetStatus"], 2);
  EXPECT_EQ(log.Sent(), (std::vector<Bytes>{{0x70, 0x6A, 0x01, 0x00, 0x01}, B("rj")}));
  EXPECT_EQ(log.InitializeBalance(), (std::map<uint32_t, int>{{77, 0}}));
  EXPECT_EQ(log.OpenChannelBalance(), (std::map<uint32_t, int>{{77, 0}}));
  EXPECT_TRUE(log.records[7].faulted);
  EXPECT_EQ(log.records[7].Field("state"), "gone");
}

}  // namespace
}  // namespace vrx::kxsim
