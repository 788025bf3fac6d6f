// KXAPI.DLL as callers see it: loaded from beside the test, steered through
// the environment and the registry while it stays loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/fault_guard_win.h"
#include "common/win/registry_override_win.h"
#include "monitor/status/status_parser.h"
#include "monitor/status/status_reply.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/win_environment.h"
#include "standins/kxapi/win_test_support.h"

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace vrx::kxapi;
using test::Kxapi;
using test::ScopedSimValue;
using test::ScopedVariable;

// The scenario texts below spell this name out again, so the two must stay the same for the
// channels to open.
constexpr char kPrinter[] = "ORVEK VRX-7";

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// What the two calls returned and the bytes they fetched. When the first call does not ask for a
// buffer, |second| stays 0 and |bytes| empty, so a test for an error looks at |first|.
struct Fetched {
  int first = 0;
  int second = 0;
  Bytes bytes;
};

// The two-call size protocol as the callers make it.
template <typename Call>
Fetched TwoCalls(Call call) {
  Fetched fetched;
  int size = 0;
  // A null buffer with size 0 asks only for the length, which the library reports through |size|
  // along with kBufferTooSmall. Any other answer is final and ends the exchange.
  fetched.first = call(nullptr, &size);
  if (fetched.first != kBufferTooSmall) return fetched;
  // One byte more than asked for, so that data() is not null even for a length of 0; a null
  // pointer would look like another request for the size. The extra byte is not announced to the
  // library.
  Bytes buffer(static_cast<size_t>(size) + 1, 0);
  fetched.second = call(buffer.data(), &size);
  // The second call may change |size|, so the buffer is cut to what it reports, which also drops
  // the extra byte.
  buffer.resize(static_cast<size_t>(size));
  fetched.bytes = buffer;
  return fetched;
}

// Points the library at a scenario and a log through environment variables before a test body
// runs. The tests load the library themselves, so they can change the selection before or after
// loading it.
class KxapiDllTest : public testing::Test {
 protected:
  // Each test sets its own selection in this process only; the log goes to
  // a file of its own.
  KxapiDllTest()
      : scenario_(win::kScenarioVariable, L"ready"), log_(win::kLogVariable, dir_.File(L"calls.log")) {}

  // Makes two KXGetStatus calls when there is a reply and one when the call fails at once; the
  // tests that count log records depend on this.
  Fetched Status(const Kxapi& api, int handle) {
    return TwoCalls([&](uint8_t* buffer, int* size) { return api.get_status(handle, buffer, size); });
  }
  // A failed write is reported but does not stop the test. The path comes back narrow, so callers
  // widen it again to select the file.
  std::string WriteScenario(const wchar_t* name, std::string_view text) {
    const std::wstring path = dir_.File(name);
    EXPECT_TRUE(test::WriteTextFile(path, text));
    return win::Narrow(path);
  }
  // Parses the log as it is at this moment, so call it after the calls that are to be checked.
  CallLog ReadLog() { return ParseCallLog(vrx::test::ReadFileBytes(dir_.File(L"calls.log"))); }

  // Must stay ahead of log_: members are initialized in the order they are declared, and log_
  // takes its path from this directory.
  vrx::test::ScopedTempDir dir_;
  ScopedVariable scenario_;
  ScopedVariable log_;
};

TEST_F(KxapiDllTest, ExportsTheEntryPointsByNameInEachVariant) {
  struct Variant {
    const wchar_t* file;
    // The one export this build leaves out, or null when it has them all.
    const char* missing;
  } const variants[] = {{L"KXAPI.DLL", nullptr}, {L"KXAPI_NOSEND.DLL", "KXSend"}, {L"KXAPI_NOSTATUS.DLL", "KXGetStatus"}};
  for (const auto& variant : variants) {
    const Kxapi api(variant.file);
    ASSERT_TRUE(api.module) << win::Narrow(variant.file);
    for (const char* name : kEntryNames) {
      // In KXAPI_NOSEND.DLL, for example, KXSend must not be found while each other name must be.
      const bool expected = !variant.missing || std::strcmp(name, variant.missing) != 0;
      EXPECT_EQ(GetProcAddress(api.module.get(), name) != nullptr, expected) << win::Narrow(variant.file) << " " << name;
    }
  }
}

TEST_F(KxapiDllTest, AnswersByTheTwoCallSizeProtocol) {
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);

  const auto id = TwoCalls([&](uint8_t* buffer, int* size) {
    return api.get_device_id(kNameByPrinter, kPrinter, reinterpret_cast<char*>(buffer), size);
  });
  EXPECT_EQ(id.first, kBufferTooSmall);
  EXPECT_EQ(id.second, kOk);
  EXPECT_EQ(id.bytes, B("MFG:ORVEK;MDL:VRX-7;CMD:ESCPL2,BDC;CLS:PRINTER;DES:ORVEK VRX-7;"));
  int size = 0;
  // Asked by port instead of by printer name, the length must be the same as that of the ID
  // fetched above.
  EXPECT_EQ(api.get_device_id(kNameByPort, "FILE:", nullptr, &size), kBufferTooSmall);
  EXPECT_EQ(size, static_cast<int>(id.bytes.size()));
  // An unknown printer is a failure, not a request for a bigger buffer.
  EXPECT_EQ(api.get_device_id(kNameByPrinter, "ORVEK VRX-8", nullptr, &size), kxsim::kSimFailure);

  const auto channels = TwoCalls(
      [&](uint8_t* buffer, int* length) { return api.get_available_channel(kNameByPrinter, kPrinter, buffer, length); });
  EXPECT_EQ(channels.first, kBufferTooSmall);
  ASSERT_EQ(channels.second, 1);  // the number of entries
  // One entry was announced, so the bytes must be exactly one ChannelEntry long before they are
  // copied into one.
  ASSERT_EQ(channels.bytes.size(), sizeof(ChannelEntry));
  ChannelEntry entry{};
  std::memcpy(&entry, channels.bytes.data(), sizeof entry);
  EXPECT_EQ(entry.channel, kChannelStatus);
  // Only the status bits are tested; the entry may have other mode bits set as well.
  EXPECT_EQ(entry.mode & kModeStatus, kModeStatus);

  const int handle = api.open_channel(kNameByPrinter, kPrinter, kChannelStatus);
  ASSERT_GT(handle, 0);
  const Bytes ready = MakeAsciiReply("ST:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f");
  const auto status = Status(api, handle);
  EXPECT_EQ(status.first, kBufferTooSmall);
  EXPECT_EQ(status.second, static_cast<int>(ready.size()));  // bytes copied
  EXPECT_EQ(status.bytes, ready);
  EXPECT_EQ(api.close_channel(handle), kOk);
  // Success is any value from 0 up, the same rule the log's balance uses for a release.
  EXPECT_GE(api.release(), 0);
}

// The flapping preset on the system clock: paper out, ink low, printing and
// a lost status each hold for 2 s and come round in that order.
TEST_F(KxapiDllTest, FlappingPresetFollowsTheClock) {
  scenario_.Set(L"flapping");
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);
  const int handle = api.open_channel(kNameByPrinter, kPrinter, kChannelStatus);
  ASSERT_GT(handle, 0);
  // What each poll reads: the reply's status byte, or the call's result.
  const auto poll = [&]() -> int {
    const Fetched fetched = Status(api, handle);
    // A lost status fails on the first call, so its negative result stands for that phase.
    if (fetched.first != kBufferTooSmall) return fetched.first;
    StatusRecord record{};
    // 1000 is none of the four expected values, so a reply that does not parse fails the checks
    // below.
    return ParseStatusReply(fetched.bytes, record) == ReplyError::kOk ? record.Status : 1000;
  };
  // Both tables go by position in the cycle. After ink low, seen is 4, index_of gives 1 and
  // next_of[1] is 3, so printing must follow.
  const int next_of[] = {4, 3, -5, 0};  // paper out (0) -> ink low (4) -> printing (3) -> lost (-5) -> ...
  const auto index_of = [](int seen) { return seen == 0 ? 0 : seen == 4 ? 1 : seen == 3 ? 2 : seen == -5 ? 3 : -1; };
  // The clock decides which phase comes first, so the test accepts any of the four and follows the
  // order from there.
  int seen = poll();
  ASSERT_NE(index_of(seen), -1) << seen;
  std::vector<int> changes;
  // Four changes at 2 s each take 8 s at most, which leaves 4 s to spare for a slow machine.
  const ULONGLONG until = GetTickCount64() + 12000;
  while (changes.size() < 4 && GetTickCount64() < until) {
    const int now = poll();
    if (now == seen) {
      Sleep(50);  // polling, as the monitor does; the change is what is awaited
      continue;
    }
    EXPECT_EQ(now, next_of[index_of(seen)]) << "after " << seen;
    changes.push_back(now);
    seen = now;
  }
  EXPECT_EQ(changes.size(), 4u) << "one full round within 12 s";
  EXPECT_EQ(api.close_channel(handle), kOk);
  EXPECT_GE(api.release(), 0);
  bool answer_logged = false;
  // One status record with an "answer" field is enough; the content of the field is not checked.
  for (const CallLogRecord& record : ReadLog().records)
    answer_logged = answer_logged || (record.entry == "KXGetStatus" && record.Field("answer").has_value());
  EXPECT_TRUE(answer_logged);
}

TEST_F(KxapiDllTest, StatusFailuresAndAFaultInsideTheCall) {
  // The status lines form a script that moves on one step per answer: not available, error -5, a
  // fault, and then a normal reply.
  scenario_.Set(win::Widen(WriteScenario(L"failing.kxsim",
                                          "printer \"ORVEK VRX-7\"\n"
                                          "  channel 0x10000005 4\n"
                                          "  status 0x10000005\n"
                                          "    unavailable\n"
                                          "    error -5\n"
                                          "    fault\n"
                                          "    ascii \"ST:04;\\f\"\n")));
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);
  const int handle = api.open_channel(kNameByPrinter, kPrinter, kChannelStatus);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(Status(api, handle).first, kStatusNotAvailable);
  EXPECT_EQ(Status(api, handle).first, -5);

  int size = 0;
  // The access violation is real, so this call must go through the guard or it would end the test
  // process. The guard gives back kFault as the value and the exception code beside it.
  const auto guarded = ::vrx::win::GuardedCall([&] { return api.get_status(handle, nullptr, &size); });
  EXPECT_EQ(guarded.value, kFault);
  EXPECT_EQ(guarded.fault_code, static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION));

  // The library lives on after the fault and goes on with its script.
  EXPECT_EQ(Status(api, handle).bytes, MakeAsciiReply("ST:04;\f"));
  EXPECT_EQ(api.close_channel(handle), kOk);
  EXPECT_GE(api.release(), 0);
  const CallLog log = ReadLog();
  // The two failures and the fault take one call each, and the final reply takes two: 1 + 1 + 1 +
  // 2 = 5.
  ASSERT_EQ(log.Count("KXGetStatus"), 5u);
  // Counted from the end: release, close, the two calls of the last reply, and before them the
  // faulted call, the fifth from last.
  EXPECT_TRUE(log.records[log.records.size() - 5].faulted) << "the faulted call is logged";
}

TEST_F(KxapiDllTest, RegistrySelectionSwitchesAScenarioWhileLoaded) {
  scenario_.Set(std::nullopt);  // the registry decides
  // Sets the selection in the registry, where it can change while the library stays loaded and the
  // channel stays open.
  ScopedSimValue selection(win::kScenarioValue, L"ready");
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);
  const int handle = api.open_channel(kNameByPrinter, kPrinter, kChannelStatus);
  ASSERT_GT(handle, 0);
  // The same handle is used throughout, so each new answer shows that the open channel follows the
  // selection without being opened again.
  EXPECT_EQ(Status(api, handle).bytes, MakeAsciiReply("ST:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f"));

  selection.Set(L"paper_out");  // another process's kxsimctl does just this
  EXPECT_EQ(Status(api, handle).bytes, MakeAsciiReply("ST:00;ER:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f"));

  const std::string file = WriteScenario(L"switch.kxsim",
                                         "printer \"ORVEK VRX-7\"\n  channel 0x10000005 4\n"
                                         "  status 0x10000005\n    bytes 01\n");
  // The selection may also be a path to a scenario file instead of the name of a preset.
  selection.Set(win::Widen(file));
  EXPECT_EQ(Status(api, handle).bytes, (Bytes{0x01}));
  // The selection stays the same here and only the file's content changes.
  test::WriteTextFile(win::Widen(file),
                      "printer \"ORVEK VRX-7\"\n  channel 0x10000005 4\n  status 0x10000005\n    bytes 0202\n");
  EXPECT_EQ(Status(api, handle).bytes, (Bytes{0x02, 0x02}));  // the file's change is seen at once

  selection.Set(L"no_such_preset_or_file");
  int size = 0;
  // A selection that cannot be loaded makes calls fail; the library does not go on with the
  // scenario it had before.
  EXPECT_EQ(api.get_device_id(kNameByPrinter, kPrinter, nullptr, &size), kxsim::kSimFailure);
  EXPECT_GE(api.release(), 0);

  const CallLog log = ReadLog();
  std::vector<std::string> loads;
  for (const auto& record : log.records) {
    // A note without a "loaded" field stands for a load that failed.
    if (record.entry == "Scenario") loads.push_back(record.Field("loaded").value_or("error"));
  }
  // One note per load, not per call: ready, paper_out, the file, the rewritten file, and the
  // selection that names nothing.
  EXPECT_EQ(loads, (std::vector<std::string>{"printers=1", "printers=1", "printers=1", "printers=1", "error"}));
}

TEST_F(KxapiDllTest, PrinterStateSwitchesThroughTheRegistry) {
  // The process id makes the name differ between test processes running at the same time, because
  // the registry value below is named after the printer.
  const std::string printer = "KXSIM TEST " + std::to_string(GetCurrentProcessId());
  scenario_.Set(win::Widen(WriteScenario(L"states.kxsim", "printer \"" + printer +
                                                               "\"\n"
                                                               "  channel 0x10000005 4\n"
                                                               "  status 0x10000005\n    bytes \"idle\"\n"
                                                               "state jam\n"
                                                               "  status 0x10000005\n    bytes \"jam\"\n"
                                                               "printer Other\n"
                                                               "  channel 0x10000005 4\n"
                                                               "  status 0x10000005\n    bytes \"other\"\n")));
  // The value's name is a prefix plus the printer's name, and it starts out absent, so the printer
  // begins in its basic state.
  ScopedSimValue state(win::kStatePrefix + win::Widen(printer), std::nullopt);
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);
  const int handle = api.open_channel(kNameByPrinter, printer.c_str(), kChannelStatus);
  const int other = api.open_channel(kNameByPrinter, "Other", kChannelStatus);
  EXPECT_EQ(Status(api, handle).bytes, B("idle"));

  state.Set(L"jam");
  EXPECT_EQ(Status(api, handle).bytes, B("jam"));
  // The second printer has no state set, which shows that the switch touches only the printer it
  // names.
  EXPECT_EQ(Status(api, other).bytes, B("other"));

  // Removing the value brings back the status given before the first "state" line.
  state.Set(std::nullopt);
  EXPECT_EQ(Status(api, handle).bytes, B("idle"));
  // Both channels are still open here, and the release is expected to succeed all the same.
  EXPECT_GE(api.release(), 0);
}

TEST_F(KxapiDllTest, LogRecordsSentBytesRepliesAndCounters) {
  // Taken before the first call, because the counters may already hold counts from earlier runs;
  // only the difference is checked at the end.
  const auto before = win::ReadCounters();
  const Kxapi api;
  ASSERT_EQ(api.initialize(), kOk);
  const int handle = api.open_channel(kNameByPrinter, kPrinter, kChannelStatus);
  ASSERT_GT(handle, 0);
  const Bytes pj = {0x70, 0x6A, 0x01, 0x00, 0x01};
  // A send answers with the number of bytes it took, here all five.
  EXPECT_EQ(api.send(handle, pj.data(), static_cast<int>(pj.size())), 5);
  const auto reply =
      TwoCalls([&](uint8_t* buffer, int* size) { return api.receive(handle, buffer, size, 5000); });
  // A receive also answers with the bytes copied; "pj:01:OK;" has nine characters.
  EXPECT_EQ(reply.second, 9);
  EXPECT_EQ(reply.bytes, B("pj:01:OK;"));
  int size = 0;
  // The reply was used up by the fetch above, so the next receive finds nothing.
  EXPECT_EQ(api.receive(handle, nullptr, &size, 5000), kNoData);
  EXPECT_EQ(api.close_channel(handle), kOk);
  EXPECT_GE(api.release(), 0);

  const CallLog log = ReadLog();
  // Each line the library wrote must parse, the notes on loaded scenarios included.
  EXPECT_EQ(log.malformed_lines, 0u);
  EXPECT_EQ(log.Sent(), std::vector<Bytes>{pj});
  // Two calls fetched the reply and a third found no data; a call that only asks for the size is
  // logged as well.
  EXPECT_EQ(log.Count("KXReceive"), 3u);
  for (const auto& [pid, balance] : log.InitializeBalance()) EXPECT_EQ(balance, 0) << pid;
  for (const auto& [pid, balance] : log.OpenChannelBalance()) EXPECT_EQ(balance, 0) << pid;

  const auto after = win::ReadCounters();
  const auto delta = [&](const wchar_t* entry) {
    const auto count = [&](const std::map<std::wstring, DWORD>& counters) {
      const auto found = counters.find(entry);
      // An entry that was never counted has no value yet, which is the same as 0.
      return found == counters.end() ? 0ul : static_cast<unsigned long>(found->second);
    };
    return count(after) - count(before);
  };
  EXPECT_EQ(delta(L"KXSend"), 1ul);
  EXPECT_EQ(delta(L"KXReceive"), 3ul);
  EXPECT_EQ(delta(L"KXInitialize"), 1ul);
}

// A failed start is an answer, not a fault: the library stays loaded, and the calls after it
// return kSimFailure.
TEST_F(KxapiDllTest, LibraryThatWillNotStart) {
  scenario_.Set(L"no_start");
  const Kxapi api;
  EXPECT_EQ(api.initialize(), -1);
  int size = 0;
  EXPECT_EQ(api.get_device_id(kNameByPrinter, kPrinter, nullptr, &size), kxsim::kSimFailure);
  // There was no successful start to undo, so the release fails too. In the log such a pair
  // balances to 0, since neither call counts.
  EXPECT_EQ(api.release(), kxsim::kSimFailure);
}

}  // namespace
}  // namespace vrx::kxsim
