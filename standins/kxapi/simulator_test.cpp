/*
 * Drives Simulator through its public calls and checks results, sizes, bytes and faults against
 * small scenario texts. FakeEnvironment supplies the scenario, each printer's selected state and
 * the clock, and collects the log lines; tests change these between calls, and the simulator
 * reacts at its next call. SimulatorTest loads a scenario, initializes once and offers helpers
 * that run the two-call size protocol. NetworkTest builds on it with a printer whose network
 * channel is answered by an SNMP agent, and reads each response back with the monitor's own SNMP
 * reader. A handle must be opened after the scenario that offers its channel is loaded.
 */
#include "standins/kxapi/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_reader.h"
#include "monitor/snmp/snmp_test_packets.h"
#include "monitor/status/status_reply.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/presets.h"
#include "standins/kxapi/snmp_agent.h"

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace vrx::kxapi;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

class FakeEnvironment final : public Environment {
 public:
  // Each call installs a new Scenario object, even for the same text, which is what lets a test
  // reload kScenario and expect scripts to restart. On a parse error the assertion leaves only
  // this function: the previous scenario stays in place and the test runs on.
  void Use(std::string_view text) {
    auto next = std::make_shared<Scenario>();
    ParseError error;
    ASSERT_TRUE(ParseScenario(text, *next, error)) << error.ToString();
    scenario = std::move(next);
  }
  std::shared_ptr<const Scenario> CurrentScenario() override { return scenario; }
  // A printer with no entry gives an empty string, which the simulator runs and logs as state
  // "default".
  std::string SelectedState(const std::string& printer) override {
    const auto found = states.find(printer);
    return found == states.end() ? std::string() : found->second;
  }
  void Record(std::string_view entry, const std::string& line) override {
    lines.push_back(line);
    ++counts[std::string(entry)];
  }
  // A fixed number, so that whole log lines can be compared and the per-process balances have a
  // known key.
  uint32_t ProcessId() override { return 77; }
  uint64_t NowMs() override { return now_ms; }

  // Joins the recorded lines with CR LF and sends them through ParseCallLog, so a line the parser
  // cannot read shows up in malformed_lines.
  [[nodiscard]] CallLog Log() const {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return ParseCallLog(text);
  }

  std::shared_ptr<const Scenario> scenario = std::make_shared<Scenario>();
  std::map<std::string, std::string> states;
  std::vector<std::string> lines;
  std::map<std::string, int> counts;
  uint64_t now_ms = 0;
};

// A state block replaces just what it names. In paper_out the 0x02000001 script still comes from
// the default part, while the single channel line in gone replaces the whole list of three, so
// 0x10000005 is no longer offered there.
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
  // The scenario goes in first because it can dictate what Initialize returns. Each test therefore
  // starts with one Initialize already counted.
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
  // Asks for the size with a null buffer, then fetches with a buffer of that size. The second call
  // is made only after kBufferTooSmall; any other first result leaves second at 0 and bytes empty,
  // so tests of errors look at first or fault.
  template <typename Call>
  Fetched TwoCalls(Call call) {
    Fetched fetched;
    int size = 0;
    const Outcome first = call(nullptr, &size);
    fetched.first = first.result;
    fetched.fault = first.fault;
    if (first.fault || first.result != kBufferTooSmall) return fetched;
    // One byte more than announced, and the call is not told of it. For a size of 20 the buffer
    // has 21 bytes, and the last must still be 0 afterwards.
    Bytes buffer(static_cast<size_t>(size) + 1, 0);
    const Outcome second = call(buffer.data(), &size);
    fetched.second = second.result;
    fetched.fault = second.fault;
    EXPECT_EQ(buffer.back(), 0) << "wrote past the size";
    // Keeps as many bytes as the second call reported through size, which may be fewer than
    // announced. The lower bound keeps a negative size from turning into a huge length.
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
  // Gives the handle, which is above 0, or a negative result when the open fails.
  int Open(uint32_t channel) { return sim_.OpenChannel(kNameByPrinter, "ORVEK VRX-7", channel).result; }
  // On success the result is the number of bytes sent, not kOk.
  int Send(int handle, const Bytes& bytes) {
    return sim_.Send(handle, bytes.data(), static_cast<int>(bytes.size())).result;
  }

  FakeEnvironment env_;
  // Must stay below env_: members are built in the order they are declared, and this one is built
  // from env_.
  Simulator sim_{env_};
};

// The printer name is written in lower case here and still matches. The second call gives kOk, not
// a byte count as GetStatus does.
TEST_F(SimulatorTest, DeviceIdByTwoCalls) {
  const auto fetched = TwoCalls([&](uint8_t* buffer, int* size) {
    return sim_.GetDeviceId(kNameByPrinter, "orvek vrx-7", reinterpret_cast<char*>(buffer), size);
  });
  EXPECT_EQ(fetched.first, kBufferTooSmall);
  EXPECT_EQ(fetched.second, kOk);
  EXPECT_EQ(fetched.bytes, B("MFG:ORVEK;MDL:VRX-7;"));

  // A buffer too small gets the size again; the port names the printer too.
  char small[4] = {};
  // Four bytes cannot hold the 20 of the device id (two fields of 10 characters), so the call
  // fails and writes 20 over the 4.
  int size = 4;
  EXPECT_EQ(sim_.GetDeviceId(kNameByPort, "FILE:", small, &size).result, kBufferTooSmall);
  EXPECT_EQ(size, 20);

  EXPECT_EQ(sim_.GetDeviceId(kNameByPrinter, "Other", nullptr, &size).result, kSimFailure);
  // A printer name passed as a port finds nothing: the kind decides which of the two names is
  // compared.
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
  // Bytes 8 to 15 are the second entry: channel 0x02000001 as 01 00 00 02, mode 0x0004 as 04 00,
  // then 0x0102 as 02 01.
  EXPECT_EQ(Bytes(fetched.bytes.begin() + 8, fetched.bytes.begin() + 16),
            (Bytes{0x01, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0x01}));  // little-endian
  ChannelEntry entries[3];
  // The entries are copied out because a byte buffer may not be read as ChannelEntry objects in
  // place.
  std::memcpy(entries, fetched.bytes.data(), sizeof entries);
  EXPECT_EQ(entries[0].channel, kChannelStatus);
  EXPECT_EQ(entries[0].mode, 7);
  EXPECT_EQ(entries[2].channel, kChannelStatus3);
}

TEST_F(SimulatorTest, StatusScriptRunsAndRepeatsItsLastAnswer) {
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);

  int size = 0;
  // Both size calls see the first answer. The script moves on only when the bytes have been
  // fetched, or when an answer has no bytes to fetch.
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kBufferTooSmall);
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kBufferTooSmall);  // size calls use nothing up
  const Bytes ready = MakeAsciiReply("ST:04;\f");
  EXPECT_EQ(size, static_cast<int>(ready.size()));

  const auto first = Status(handle);
  EXPECT_EQ(first.second, static_cast<int>(ready.size()));  // bytes copied
  EXPECT_EQ(first.bytes, ready);

  // A value the call cannot have left by chance, so the 0 below proves that size was written.
  size = 99;
  // This single call uses the answer up: the Status that follows already gets the next one in the
  // script.
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, 0);  // "none": no reply, nothing to fetch
  EXPECT_EQ(size, 0);
  EXPECT_EQ(Status(handle).first, kStatusNotAvailable);
  EXPECT_EQ(Status(handle).first, -5);
  EXPECT_TRUE(Status(handle).fault);
  EXPECT_TRUE(Status(handle).fault);  // the last answer repeats
}

// A library that announces a size and then fails the call with the buffer.
TEST_F(SimulatorTest, SizedAnswersAnnounceASizeThenFailTheSecondCall) {
  // Each of these answers spans both calls. The announced size comes first, and the outcome after
  // it is given to the call with the buffer, which then moves the script on.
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
  // The first call announces 4 bytes, the second returns 0 and sets size to 0, so TwoCalls trims
  // its buffer to nothing.
  const Fetched empty = Status(handle);
  EXPECT_EQ(empty.first, kBufferTooSmall);
  EXPECT_EQ(empty.second, 0);
  EXPECT_TRUE(empty.bytes.empty());
}

// An "hbm" line gets the letters h, b, m in front of its bytes. With two answers in the script,
// the third fetch is back at the first.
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
  // The number follows directly on the first handle, so the refused open in between used none up.
  // The port name opens the same printer.
  EXPECT_EQ(sim_.OpenChannel(kNameByPort, "FILE:", kChannelStatus).result, handle + 1);
  EXPECT_EQ(sim_.CloseChannel(handle).result, kOk);
  // A closed handle stays invalid for closing as well as for reading.
  EXPECT_EQ(sim_.CloseChannel(handle).result, kSimFailure);
  int size = 0;
  EXPECT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kSimFailure);
}

TEST_F(SimulatorTest, CommandRulesAnswerReceive) {
  const int handle = Open(kChannelStatus);
  EXPECT_EQ(Receive(handle).first, kNoData);  // nothing sent yet

  // A rule compares only the start of what is sent: the rule has 70 6A 01 00, and the fifth byte
  // here does not prevent the match. In the same way "rj" matches "rj" followed by 0x0A.
  EXPECT_EQ(Send(handle, {0x70, 0x6A, 0x01, 0x00, 0x01}), 5);
  const auto reply = Receive(handle);
  EXPECT_EQ(reply.first, kBufferTooSmall);
  EXPECT_EQ(reply.second, 9);
  EXPECT_EQ(reply.bytes, B("pj:01:OK;"));
  EXPECT_EQ(Receive(handle).first, kNoData);

  // One send queues all five answers of the rule, and each Receive takes one.
  ASSERT_EQ(Send(handle, B("rj\x0A")), 3);
  EXPECT_EQ(Receive(handle).bytes, B("rj:BUSY;"));
  // By its result this cannot be told from an empty queue. The -3 of the next Receive shows that
  // more answers were waiting.
  EXPECT_EQ(Receive(handle).first, kNoData);  // "none"
  EXPECT_EQ(Receive(handle).first, -3);
  EXPECT_TRUE(Receive(handle).fault);
  EXPECT_EQ(Receive(handle).bytes, B("rj:OK;"));
  EXPECT_EQ(Receive(handle).first, kNoData);

  // The send has queued "rj:BUSY;" and the rest; the cancel throws them away, so the Receive after
  // it finds nothing.
  ASSERT_EQ(Send(handle, B("rj")), 2);
  EXPECT_EQ(sim_.ReceiveCancel(handle).result, kOk);
  EXPECT_EQ(Receive(handle).first, kNoData);

  EXPECT_EQ(Send(handle, B("xx")), 2);  // no rule: no reply
  EXPECT_EQ(Receive(handle).first, kNoData);
  EXPECT_EQ(Send(handle + 100, B("pj")), kSimFailure);
  // A null pointer is refused only when the length says there is something to read; with length 0
  // it counts as sending nothing.
  EXPECT_EQ(sim_.Send(handle, nullptr, 3).result, kSimFailure);
  EXPECT_EQ(sim_.Send(handle, nullptr, 0).result, 0);
}

// "stepwise": one reply per send, the last one repeating; a state switch
// starts over.
TEST_F(SimulatorTest, StepwiseRuleAnswersOneReplyPerSend) {
  env_.Use(R"(
printer "ORVEK VRX-7"
  channel 0x10000005 0x0007
  on "rj" stepwise
    bytes "rj:BUSY;"
    bytes "rj:BUSY;"
    bytes "rj:OK;"
  on "pj"
    bytes "pj:01:OK;"
state other
  on "pj"
    bytes "pj:01:NG;"
)");
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);
  const Bytes rj = {'r', 'j', 0x01, 0x00, 0x01};
  // Three answers for four sends: the fourth gets the last one again. The Receive after each reply
  // makes sure that the later answers were not queued along with it.
  for (const char* expected : {"rj:BUSY;", "rj:BUSY;", "rj:OK;", "rj:OK;"}) {
    ASSERT_EQ(Send(handle, rj), 5);
    EXPECT_EQ(Receive(handle).bytes, B(expected));
    EXPECT_EQ(Receive(handle).first, kNoData) << "one reply per send";
  }
  // The state other has no "rj" rule of its own, so the default one goes on answering, but from
  // its first step.
  env_.states["ORVEK VRX-7"] = "other";
  ASSERT_EQ(Send(handle, rj), 5);
  EXPECT_EQ(Receive(handle).bytes, B("rj:BUSY;"));
  const CallLog log = env_.Log();
  std::vector<std::string> steps;
  for (const CallLogRecord& record : log.records)
    if (record.entry == "KXSend") steps.push_back(record.Field("step").value_or("-"));
  // The logged step is the index of the answer given: 2 twice for the repeated last answer, then 0
  // after the state switch.
  EXPECT_EQ(steps, (std::vector<std::string>{"0", "1", "2", "2", "0"}));
  EXPECT_EQ(log.malformed_lines, 0u);
}

// "every MS": the clock picks the answer, and a size call and the call with
// its buffer read the same one even across a change.
TEST_F(SimulatorTest, ClockScriptFollowsTheClock) {
  env_.Use(R"(
printer "ORVEK VRX-7"
  channel 0x10000005 0x0007
  status 0x10000005 every 2000
    ascii "ST:00;ER:04;\f"
    ascii "ST:04;\f"
    error -5
)");
  const int handle = Open(kChannelStatus);
  ASSERT_GT(handle, 0);
  const Bytes paper = MakeAsciiReply("ST:00;ER:04;\f");
  const Bytes ready = MakeAsciiReply("ST:04;\f");
  // The expected answer is number now_ms / 2000 modulo 3. For 4000 that is 2, the error; for 6000
  // it is 3 modulo 3, the first again; for 8500 it is 4 modulo 3, the second.
  const struct {
    uint64_t now_ms;
    int first;
    Bytes bytes;
  } steps[] = {
      {0, kBufferTooSmall, paper},     {1999, kBufferTooSmall, paper}, {2000, kBufferTooSmall, ready},
      {3000, kBufferTooSmall, ready},  {4000, -5, {}},                 {6000, kBufferTooSmall, paper},
      {6001, kBufferTooSmall, paper},  {8500, kBufferTooSmall, ready},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now_ms);
    env_.now_ms = step.now_ms;
    const Fetched fetched = Status(handle);
    EXPECT_EQ(fetched.first, step.first);
    if (step.first == kBufferTooSmall) {
      EXPECT_EQ(fetched.bytes, step.bytes);
    }
  }

  int size = 0;
  // Last millisecond of the first answer. The size announced now belongs to the paper reply, so
  // the fetch at 2001 has to deliver that reply, although the clock has reached the ready one.
  env_.now_ms = 1999;
  ASSERT_EQ(sim_.GetStatus(handle, nullptr, &size).result, kBufferTooSmall);
  ASSERT_EQ(size, static_cast<int>(paper.size()));
  env_.now_ms = 2001;  // the clock moves on between the two calls
  Bytes buffer(static_cast<size_t>(size) + 1, 0);
  EXPECT_EQ(sim_.GetStatus(handle, buffer.data(), &size).result, static_cast<int>(paper.size()));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + size), paper);
  EXPECT_EQ(Status(handle).bytes, ready) << "the next call reads the clock again";
}

TEST_F(SimulatorTest, StateSwitchRestartsScriptsAndChangesAnswers) {
  const int handle = Open(kChannelStatus);
  const int hbm = Open(kChannelHbm);
  EXPECT_EQ(Status(hbm).bytes.size(), 6u);  // cycle position 1 next

  env_.states["ORVEK VRX-7"] = "paper_out";
  EXPECT_EQ(Status(handle).bytes, MakeAsciiReply("ST:00;ER:04;\f"));
  // Without the restart the cycle would be at "B", a single byte; 6 bytes mean the first answer,
  // hbm and three more.
  EXPECT_EQ(Status(hbm).bytes.size(), 6u);  // restarted: first answer again
  EXPECT_EQ(Send(handle, B("pj")), -6);
  EXPECT_EQ(sim_.CloseChannel(hbm).result, -2);
  EXPECT_EQ(Status(hbm).first, kSimFailure);  // closed even so

  env_.states["ORVEK VRX-7"] = "gone";  // channel 0x10000005 no longer offered
  // The handle is refused while its channel is not offered, but it is not closed: the last check
  // of this test uses it again with success.
  EXPECT_EQ(Status(handle).first, kSimFailure);
  int size = 0;
  EXPECT_TRUE(sim_.GetDeviceId(kNameByPrinter, "ORVEK VRX-7", nullptr, &size).fault);
  EXPECT_EQ(sim_.GetAvailableChannel(kNameByPrinter, "ORVEK VRX-7", nullptr, &size).result, -9);
  // This state does offer the channel; the result comes from its "fail open" line.
  EXPECT_EQ(Open(kChannelHbm), -1);

  env_.states["ORVEK VRX-7"] = "no such state";  // falls back to the default
  EXPECT_EQ(Status(handle).bytes, MakeAsciiReply("ST:04;\f"));
}

TEST_F(SimulatorTest, NewScenarioRestartsScriptsAndKeepsHandles) {
  const int handle = Open(kChannelStatus);
  // Seven characters of text and the nine bytes MakeAsciiReply adds make 16.
  EXPECT_EQ(Status(handle).second, 16);
  EXPECT_EQ(Status(handle).first, 0);
  // Two answers are used up by now, so a script that went on would say "unavailable" next. The
  // handle stays valid because the new scenario has a printer of the same name.
  env_.Use(kScenario);  // same text, newly loaded
  EXPECT_EQ(Status(handle).second, 16);

  env_.Use("printer Other\n");
  EXPECT_EQ(Status(handle).first, kSimFailure);  // its printer is gone
  // Closing does not need the printer, so a handle can be given back even after its scenario is
  // gone.
  EXPECT_EQ(sim_.CloseChannel(handle).result, kOk);
}

TEST_F(SimulatorTest, InitializeAndReleaseAreCounted) {
  // Together with the one in SetUp this makes two users. The first Release brings the count to 1
  // and a channel can still be opened; the second brings it to 0.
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
  // A failed Initialize is not counted, so there is nothing for the next Release to undo.
  EXPECT_EQ(sim_.Initialize().result, -1);
  EXPECT_EQ(sim_.Release().result, kSimFailure);  // never started
  env_.Use("release -3\n");
  // This one counts. The failing Release after it leaves the count at 1, and the faulting
  // Initialize adds nothing, so the final Release still has a start to undo.
  EXPECT_EQ(sim_.Initialize().result, 0);
  EXPECT_EQ(sim_.Release().result, -3);  // not released
  env_.Use("initialize fault\n");
  EXPECT_TRUE(sim_.Initialize().fault);
  EXPECT_EQ(sim_.Release().result, 0);  // the earlier start
}

TEST_F(SimulatorTest, OptionsAndHandleLimit) {
  const int handle = Open(kChannelStatus);
  // Starts away from 0 so that the check below shows that the call wrote to it.
  int size = 5;
  EXPECT_EQ(sim_.GetOption(handle, 1, nullptr, &size).result, kOk);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(sim_.SetOption(handle, 1, nullptr, 0).result, kOk);
  EXPECT_EQ(sim_.SetOption(-1, 1, nullptr, 0).result, kSimFailure);
  EXPECT_EQ(sim_.ReceiveCancel(0).result, kSimFailure);
  // Starts at 1 because one handle is already open; the loop fills the table up to
  // kMaxOpenHandles, and the next open has to fail.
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

  // The lines are in call order: 0 to 4 are initialize, device id, open and two sends, 5 and 6 the
  // two status calls, 7 the device id call that faults, then close and release.
  const CallLog log = env_.Log();
  EXPECT_EQ(log.malformed_lines, 0u);
  EXPECT_EQ(log.records.size(), env_.lines.size());
  EXPECT_EQ(log.Count("KXSend"), 2u);
  EXPECT_EQ(log.Count("KXGetStatus"), 2u);
  EXPECT_EQ(log.Count("KXGetDeviceID"), 2u);
  EXPECT_EQ(env_.counts["KXGetStatus"], 2);
  EXPECT_EQ(log.Sent(), (std::vector<Bytes>{{0x70, 0x6A, 0x01, 0x00, 0x01}, B("rj")}));
  // Calls that start and end a use cancel out per process, here 1 - 1 = 0 for process 77; the
  // entry stays in the map at 0.
  EXPECT_EQ(log.InitializeBalance(), (std::map<uint32_t, int>{{77, 0}}));
  EXPECT_EQ(log.OpenChannelBalance(), (std::map<uint32_t, int>{{77, 0}}));
  EXPECT_TRUE(log.records[7].faulted);
  EXPECT_EQ(log.records[7].Field("state"), "gone");
}

// --- The network channel of a printer with an SNMP agent ---------------------

using snmp::testing::FromHex;

// Preset network_d4 and two more states for the faults it does not name.
std::string NetworkScenario() {
  // The preset must come first, because the appended states change its default printer. The
  // leading line break keeps "state two_bindings" on a line of its own however the preset ends.
  return std::string(FindPreset("network_d4")->text) +
         "\nstate two_bindings\n  snmp bindings 2\n"
         "state raw\n  snmp raw 30 85 00 00 00 00 01\n"
         "state receive_faults\n  on \"pj\"\n    none\n  on \"pe\"\n    error -5\n  on \"rs\"\n    fault\n";
}

// The shared head stops one byte short of the end of the object identifier. That byte is n, and a
// NULL value of length 0 closes the packet. n must stay below 0x80 to fit in one identifier byte.
Bytes CartridgeInfoPacket(int n) {
  Bytes packet = FromHex(snmp::testing::kCartridgeInfoPacketHead);
  packet.push_back(static_cast<uint8_t>(n));
  packet.push_back(snmp::kTagNull);
  packet.push_back(0x00);
  return packet;
}

// The month changes between 2 and 3, so n = 3 gives PDM:07 and IC1:0A03. n has to be a single
// digit to keep the field at four characters.
Bytes CartridgeInfoReply(int n) {
  const char* month = n <= 2 ? "06" : "07";
  return B(std::string("@BDC PS\r\nII:01;PDY:18;PDM:") + month + ";IC1:0A0" + std::to_string(n) +
           ";IC2:0000;IK1:64;IK2:00;LOG:ORVEK;\f");
}

class NetworkTest : public SimulatorTest {
 protected:
  // The base class loads kScenario, which has no network channel, so the open has to wait until
  // the network scenario has replaced it.
  void SetUp() override {
    SimulatorTest::SetUp();
    env_.Use(NetworkScenario());
    handle_ = Open(kChannelNetwork);
    ASSERT_GT(handle_, 0);
  }

  // One request as the monitor makes it: send, receive by two calls, read the
  // reply out of the response. |response| keeps the packet received.
  struct Exchange {
    int sent = 0;
    int received = 0;  // the first receive's result
    Bytes response;
    int result = 0;  // GetPrinterReplyFromPacket's
    Bytes reply;
    // Starts at -1 so that a reader that never wrote it can be told from one that reported 0, no
    // error.
    int last_error = -1;
  };
  Exchange Ask(const Bytes& packet) {
    Exchange exchange;
    exchange.sent = Send(handle_, packet);
    const Fetched fetched = Receive(handle_);
    exchange.received = fetched.first;
    // Nothing is parsed unless bytes were fetched. After kNoData or an error, result, reply and
    // last_error keep their starting values.
    if (fetched.first == kBufferTooSmall && fetched.second > 0) {
      exchange.response = fetched.bytes;
      exchange.result = snmp::GetPrinterReplyFromPacket(exchange.response, exchange.reply, exchange.last_error);
    }
    return exchange;
  }
  void Switch(const char* state) { env_.states["ORVEK VRX-7"] = state; }

  int handle_ = 0;
};

TEST_F(NetworkTest, GoldenRequestsGetTheirRepliesInAGetResponse) {
  const Bytes status = MakeAsciiReply("ST:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f");
  struct Case {
    const char* what;
    Bytes packet;
    Bytes reply;
  } const cases[] = {
      {"st", FromHex(snmp::testing::kStatusPacket), status},
      {"ii 1", CartridgeInfoPacket(1), CartridgeInfoReply(1)},
      {"ii 2", CartridgeInfoPacket(2), CartridgeInfoReply(2)},
      {"ii 3", CartridgeInfoPacket(3), CartridgeInfoReply(3)},
      {"ii 4", CartridgeInfoPacket(4), CartridgeInfoReply(4)},
      {"ex", FromHex(snmp::testing::kReplacementResetPacket), B("ex:OK;")},
      {"rj management", FromHex(snmp::testing::kJobResetManagementPacket), B("rj:OK;")},
      {"rj plain", FromHex(snmp::testing::kJobResetPlainPacket), B("rj:OK;")},
      {"rj 32 management", FromHex(snmp::testing::kJobReset32ManagementPacket), B("rj:OK;")},
      {"rj 32 plain", FromHex(snmp::testing::kJobReset32PlainPacket), B("rj:OK;")},
  };
  for (const auto& c : cases) {
    const Exchange exchange = Ask(c.packet);
    EXPECT_EQ(exchange.sent, static_cast<int>(c.packet.size())) << c.what;
    EXPECT_EQ(exchange.received, kBufferTooSmall) << c.what;
    // The result is the length of the printer's reply alone; the lead byte that stands before it
    // in the response is counted in neither result nor reply.
    EXPECT_EQ(exchange.result, static_cast<int>(c.reply.size())) << c.what;
    EXPECT_EQ(exchange.reply, c.reply) << c.what;
    EXPECT_EQ(exchange.last_error, 0) << c.what;
    // The response echoes the request's identifier.
    snmp::SnmpMessage request, response;
    // The request is parsed too, so that the identifier in the response can be compared with the
    // one sent.
    ASSERT_EQ(snmp::ReadSnmpMessage(c.packet, request), snmp::SnmpError::kOk) << c.what;
    ASSERT_EQ(snmp::ReadSnmpMessage(exchange.response, response), snmp::SnmpError::kOk) << c.what;
    EXPECT_EQ(response.pdu_tag, snmp::kPduGetResponse) << c.what;
    EXPECT_EQ(response.request_id, snmp::kRequestId) << c.what;
    ASSERT_EQ(response.bindings.size(), 1u) << c.what;
    EXPECT_EQ(Bytes(response.bindings[0].oid.begin(), response.bindings[0].oid.end()),
              Bytes(request.bindings[0].oid.begin(), request.bindings[0].oid.end()))
        << c.what;
    EXPECT_EQ(Receive(handle_).first, kNoData) << c.what;  // one response per request
  }
}

TEST_F(NetworkTest, StatusResponseIsTheGoldenOne) {
  // The handle from SetUp goes on working, as the new scenario keeps the printer's name and the
  // channel. With a single fixed rule the whole response can be compared byte by byte, headers and
  // lengths included.
  env_.Use(
      "printer \"ORVEK VRX-7\"\n"
      "  channel 0x00000004 0x8007\n"
      "  snmp community public\n"
      "  on \"st\" 01 00 01\n"
      "    ascii \"ST:04;\\f\"\n");
  const Exchange exchange = Ask(FromHex(snmp::testing::kStatusPacket));
  EXPECT_EQ(exchange.response, FromHex(snmp::testing::kStatusResponse));
  EXPECT_EQ(exchange.reply, MakeAsciiReply("ST:04;\f"));
}

// Requests the agent does not answer at all, as a real one drops them.
TEST_F(NetworkTest, DroppedRequestsGetNoReply) {
  const Bytes status = FromHex(snmp::testing::kStatusPacket);
  Bytes version2 = status;
  // The 2 skips the tag and length of the version INTEGER. A value of 1 there means SNMP version
  // 2c.
  version2[snmp::kOffsetVersion + 2] = 1;
  Bytes get_next = status;
  get_next[snmp::kOffsetPdu] = snmp::kPduGetNextRequest;
  Bytes cut = status;
  // With the last byte gone, the outer length promises more than the packet holds.
  cut.resize(cut.size() - 1);
  struct Case {
    const char* what;
    Bytes packet;
    const char* step;
  } const cases[] = {
      {"other community", *snmp::MakeCommandPacket(snmp::kCommandStatus, "privat"), "wrong_community"},
      {"longer community", *snmp::MakeCommandPacket(snmp::kCommandStatus, "publicX"), "wrong_community"},
      {"empty community", *snmp::MakeCommandPacket(snmp::kCommandStatus, ""), "wrong_community"},
      {"version 2", version2, "wrong_version"},
      {"GetNextRequest", get_next, "not_get_request"},
      {"response", FromHex(snmp::testing::kStatusResponse), "not_get_request"},
      {"cut short", cut, "not_message"},
      {"local command", Bytes(std::begin(snmp::kCommandStatus), std::end(snmp::kCommandStatus)), "not_message"},
  };
  for (const auto& c : cases) {
    // Drops the lines of SetUp and of the case before, so that records[0] is this case's KXSend.
    env_.lines.clear();
    const Exchange exchange = Ask(c.packet);
    // The send itself succeeds in full; a dropped request shows only in the missing response and
    // in the log.
    EXPECT_EQ(exchange.sent, static_cast<int>(c.packet.size())) << c.what;
    EXPECT_EQ(exchange.received, kNoData) << c.what;
    const CallLog log = env_.Log();
    ASSERT_GE(log.records.size(), 1u) << c.what;
    EXPECT_EQ(log.records[0].Field("snmp"), c.step) << c.what;
    EXPECT_EQ(log.records[0].Field("replies"), "0") << c.what;
  }
}

// An identifier without a command, or a command no rule knows: noSuchName.
TEST_F(NetworkTest, UnknownObjectsGetNoSuchName) {
  Bytes other_prefix = FromHex(snmp::testing::kStatusPacket);
  // Skips the tag and length of the identifier, then ten content bytes, to change the eleventh.
  other_prefix[snmp::kOffsetOid + 2 + 10] = 0x2D;  // 44 becomes 45
  Bytes bad_escape = FromHex(snmp::testing::kStatusPacket);
  // The high bit says that the number goes on in the next byte. 0x82 thus begins a value of at
  // least 2 * 128 = 256, more than a command byte can hold.
  bad_escape[snmp::kOffsetCommand] = 0x82;
  struct Case {
    const char* what;
    Bytes packet;
  } const cases[] = {
      {"other prefix", other_prefix},
      {"bad escape", bad_escape},
      {"no rule", *snmp::MakeCommandPacket(Bytes{'z', 'z', 0x01, 0x00, 0x01})},
  };
  for (const auto& c : cases) {
    const Exchange exchange = Ask(c.packet);
    EXPECT_EQ(exchange.received, kBufferTooSmall) << c.what;
    EXPECT_EQ(exchange.result, 0) << c.what;
    EXPECT_EQ(exchange.last_error, kNoSuchName) << c.what;
    snmp::SnmpMessage response;
    ASSERT_EQ(snmp::ReadSnmpMessage(exchange.response, response), snmp::SnmpError::kOk) << c.what;
    // SNMP counts bindings from 1, so this points at the first and only one.
    EXPECT_EQ(response.error_index, 1) << c.what;
    ASSERT_EQ(response.bindings.size(), 1u) << c.what;
    EXPECT_EQ(response.bindings[0].value_tag, snmp::kTagNull) << c.what;
  }
}

TEST_F(NetworkTest, FaultStatesPerState) {
  const Bytes status = FromHex(snmp::testing::kStatusPacket);
  Switch("error_status");
  const Exchange error = Ask(status);
  EXPECT_EQ(error.received, kBufferTooSmall);
  EXPECT_EQ(error.result, 0);
  EXPECT_EQ(error.last_error, 2);

  Switch("two_bindings");
  const Exchange two = Ask(status);
  EXPECT_EQ(two.result, 0);
  // The packet parses and carries error status 0. It is turned down for its number of bindings,
  // which ReadSnmpReply names as the step.
  EXPECT_EQ(two.last_error, 0);
  snmp::SnmpMessage message;
  ASSERT_EQ(snmp::ReadSnmpMessage(two.response, message), snmp::SnmpError::kOk);
  EXPECT_EQ(message.bindings.size(), 2u);
  EXPECT_EQ(snmp::ReadSnmpReply(two.response).step, snmp::ReplyStep::kBindingCount);

  Switch("raw");
  const Exchange raw = Ask(status);
  // 0x85 announces five length bytes, which spell a length of 1, and no content follows them.
  EXPECT_EQ(raw.response, (Bytes{0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(raw.result, 0);
  EXPECT_EQ(raw.last_error, -1);  // a packet that does not parse leaves it alone
  EXPECT_EQ(snmp::ReadSnmpReply(raw.response).step, snmp::ReplyStep::kParseFailed);

  Switch("silent");
  EXPECT_EQ(Ask(status).received, kNoData);

  // A rule's answer other than bytes reaches KXReceive as it is.
  Switch("receive_faults");
  EXPECT_EQ(Ask(*snmp::MakeCommandPacket(snmp::kCommandPaperDischarge)).received, kNoData);
  EXPECT_EQ(Ask(*snmp::MakeCommandPacket(snmp::kCommandInkReturn)).received, -5);
  const Bytes ink_reset = *snmp::MakeCommandPacket(snmp::kCommandInkReset);
  // Done by hand, without Ask, because Exchange has no field for a fault.
  EXPECT_EQ(Send(handle_, ink_reset), static_cast<int>(ink_reset.size()));
  EXPECT_TRUE(Receive(handle_).fault);

  Switch("default");
  EXPECT_EQ(Ask(status).last_error, 0);
}

TEST_F(NetworkTest, BusyTwiceThenDoneOneAnswerPerRequest) {
  const Bytes rj = FromHex(snmp::testing::kJobResetManagementPacket);
  Switch("busy");
  EXPECT_EQ(Ask(rj).reply, B("rj:BUSY;"));
  const int status_length = static_cast<int>(MakeAsciiReply("ST:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f").size());
  // A status request between two job resets does not move the "rj" rule on: the reset after it
  // still gets the second BUSY.
  EXPECT_EQ(Ask(FromHex(snmp::testing::kStatusPacket)).result, status_length);  // other rules keep their own place
  EXPECT_EQ(Ask(rj).reply, B("rj:BUSY;"));
  // The plain form reaches the same rule as the management form, so it takes the third answer of
  // the shared script.
  EXPECT_EQ(Ask(FromHex(snmp::testing::kJobResetPlainPacket)).reply, B("rj:OK;"));
  EXPECT_EQ(Ask(rj).reply, B("rj:OK;"));  // the last answer repeats

  Switch("na");
  EXPECT_EQ(Ask(rj).reply, B("rj:NA;"));
  Switch("busy");  // a switch starts the script over
  EXPECT_EQ(Ask(rj).reply, B("rj:BUSY;"));

  Switch("plain_card");
  EXPECT_EQ(Ask(FromHex(snmp::testing::kJobResetPlainPacket)).reply, B("rj:OK;"));
}

TEST_F(NetworkTest, LogShowsTheCommandNeverTheCommunity) {
  env_.lines.clear();
  (void)Ask(FromHex(snmp::testing::kStatusPacket));
  (void)Ask(*snmp::MakeCommandPacket(snmp::kCommandStatus, "s3cret"));
  (void)Ask(FromHex(snmp::testing::kJobResetPlainPacket));
  const CallLog log = env_.Log();
  EXPECT_EQ(log.malformed_lines, 0u);
  // These point into log.records, so log must stay alive and unchanged as long as they are used.
  std::vector<const CallLogRecord*> sends;
  for (const auto& record : log.records) {
    if (record.entry == "KXSend") sends.push_back(&record);
  }
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0]->Field("snmp"), "command");
  EXPECT_EQ(sends[0]->Field("form"), "management");
  // The letters "st" are 73 74, followed by the command's 01 00 01.
  EXPECT_EQ(sends[0]->Field("command"), "7374010001");
  EXPECT_EQ(sends[0]->Field("response"), "reply");
  EXPECT_EQ(sends[0]->Field("replies"), "1");
  EXPECT_EQ(sends[1]->Field("snmp"), "wrong_community");
  EXPECT_EQ(sends[1]->Field("command"), std::nullopt);
  EXPECT_EQ(sends[2]->Field("form"), "plain");
  EXPECT_EQ(sends[2]->Field("command"), "726A100000019A5634125265706F72742E706466");
  // The packet is logged with its community's bytes as '*'.
  Bytes masked = FromHex(snmp::testing::kStatusPacket);
  // Two bytes of sequence header, three of version and two of community header come first, so the
  // six bytes of the community are at 7 to 12. Masking keeps the packet's length.
  std::fill(masked.begin() + 7, masked.begin() + 13, '*');
  EXPECT_EQ(sends[0]->bytes, masked);
  for (const auto& line : env_.lines) {
    // Packet bytes are logged in hex, so each community is searched for both as text and in its
    // hex spelling, the wrong one included.
    for (const char* secret : {"public", "7075626C6963", "s3cret", "733363726574"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Without an agent, or on a local channel, commands are matched as raw bytes
// and a rule queues all of its replies at once, as before.
TEST_F(NetworkTest, LocalRulesWithoutAnAgentOrOffTheNetworkChannel) {
  env_.Use(
      "printer \"ORVEK VRX-7\"\n"
      "  channel 0x00000004 0x8007\n"
      "  channel 0x10000005 0x0007\n"
      "  on \"\"\n"
      "    bytes \"any\"\n"
      "  on \"rj\"\n"
      "    bytes \"rj:BUSY;\"\n"
      "    bytes \"rj:OK;\"\n"
      "state agent\n"
      "  snmp community public\n");
  const Bytes status = FromHex(snmp::testing::kStatusPacket);
  EXPECT_EQ(Send(handle_, status), static_cast<int>(status.size()));
  // No agent in this state, so the reply arrives as plain bytes, with no SNMP response around it.
  EXPECT_EQ(Receive(handle_).bytes, B("any"));

  Switch("agent");
  const int local = Open(kChannelStatus);
  // The agent serves the network channel only. On this one a single send still queues both replies
  // of the rule.
  EXPECT_EQ(Send(local, B("rj")), 2);
  EXPECT_EQ(Receive(local).bytes, B("rj:BUSY;"));
  EXPECT_EQ(Receive(local).bytes, B("rj:OK;"));
  EXPECT_EQ(Ask(status).reply, B("any"));  // the agent's "st" falls to the rule of ""
}

}  // namespace
}  // namespace vrx::kxsim
