// The one-shot status query end to end: vrxmon.dll's exports against the
// printer simulator (KXAPI.DLL beside the test) and the fixture printer.
#include "monitor/api/get_printer_status_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <new>

#include "common/layout/registry_layout.h"
#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "monitor/api/vrxmon_exports_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/status/status_reply.h"
#include "standins/kxapi/call_log_checks.h"

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kSimKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\KxSim";

// Sets the machine "KXAPI32" of the fixture driver for one test (both views).
class ScopedKxApiName {
 public:
  explicit ScopedKxApiName(const wchar_t* name) { Set(name); }
  // Writes the fixed default back, not a value read beforehand, so these scopes are meant to
  // follow one another and not to nest.
  ~ScopedKxApiName() { Set(reg::kDefaultKxApi); }

 private:
  static void Set(const wchar_t* name) {
    // The registry keeps separate 64-bit and 32-bit views of this key, and a process sees only one
    // of them by default. Writing to both makes the name hold whichever way the test was built.
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      win::UniqueHKey key;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ORVEK\\VRX3\\Driver\\ORVEK VRX-7 Series", 0,
                        KEY_SET_VALUE | view, key.put()) == ERROR_SUCCESS) {
        // The size is in bytes and includes the terminating zero: "NOSUCHKX.DLL" has 12
        // characters, so (12 + 1) * 2 = 26 bytes are written.
        RegSetValueExW(key.get(), reg::kKxApi32, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                       static_cast<DWORD>((wcslen(name) + 1) * sizeof(wchar_t)));
      }
    }
  }
};

// Tests call the exports through the three pointers looked up here, or by name where they set a
// probe. The simulator takes its scenario and its log path from environment variables and its
// state from the registry, and the tests judge the library calls afterwards from that log.
class OneShotQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    vrxmon_.reset(LoadLibraryW(L"vrxmon.dll"));
    ASSERT_TRUE(vrxmon_);
    // The step through void* avoids a compiler warning about casting between unrelated function
    // types. A missing export gives null, which the check after the three lookups turns into a
    // failure.
    query_ = reinterpret_cast<PrGetPrinterStatusFn>(
        reinterpret_cast<void*>(GetProcAddress(vrxmon_.get(), "PrGetPrinterStatus")));
    query2_ = reinterpret_cast<PrGetPrinterStatus2Fn>(
        reinterpret_cast<void*>(GetProcAddress(vrxmon_.get(), "PrGetPrinterStatus2")));
    release_ = reinterpret_cast<PrReleasePrinterStatusFn>(
        reinterpret_cast<void*>(GetProcAddress(vrxmon_.get(), "PrReleasePrinterStatus")));
    ASSERT_TRUE(query_ && query2_ && release_);
    log_path_ = dir_.File(L"kxsim.log");
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", log_path_.c_str());
  }
  // The environment outlives the test and the registry value outlives even the process, so both
  // are cleared here or the next test would start with this one's scenario.
  void TearDown() override {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr);
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", nullptr);
    const RegKey sim(HKEY_CURRENT_USER, kSimKey, true);
    RegDeleteValueW(sim.get(), L"State:ORVEK VRX-7");
  }

  // Selects what the simulator does from the next query on. A null state deletes the registry
  // value, because a state left by an earlier call would otherwise still apply. The assertion
  // leaves only this helper, not the calling test.
  static void Use(const wchar_t* preset, const wchar_t* state = nullptr) {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset);
    const RegKey sim(HKEY_CURRENT_USER, kSimKey, true);
    if (state) {
      ASSERT_TRUE(sim.SetString(L"State:ORVEK VRX-7", state));
    } else {
      RegDeleteValueW(sim.get(), L"State:ORVEK VRX-7");
    }
  }

  [[nodiscard]] kxsim::CallLog Log() const { return kxsim::test::ReadCallLogFile(log_path_); }

  // Every start of the library had its release, in every outcome.
  void ExpectBalanced() const {
    // The log is read anew at each call, so this covers all queries of the test up to this point
    // and belongs at its end.
    const auto log = Log();
    kxsim::test::ExpectBalancedCallLog(log);
  }

  // Clears the pointer first. An early failure leaves it as it was and a late one sets it to null,
  // so after either a null pointer shows that no block was handed out.
  int Query(uint8_t** buffer) {
    *buffer = nullptr;
    return query_("ORVEK VRX-7", buffer);
  }

  test::ScopedTempDir dir_;
  std::wstring log_path_;
  // Declared after dir_ and so destroyed before it: the DLL goes first, then the directory with
  // the log file.
  win::UniqueModule vrxmon_;
  PrGetPrinterStatusFn query_ = nullptr;
  PrGetPrinterStatus2Fn query2_ = nullptr;
  PrReleasePrinterStatusFn release_ = nullptr;
};

TEST_F(OneShotQueryTest, ReadsTheReplyOnTheOnlyStatusChannel) {
  Use(L"ready_ch3");
  uint8_t* buffer = nullptr;
  const std::vector<uint8_t> expected = MakeAsciiReply("ST:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f");
  // The result counts the reply alone. The block is one byte longer, which is why the byte at
  // index expected.size() may be read below.
  ASSERT_EQ(Query(&buffer), static_cast<int>(expected.size()));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + expected.size()), expected);
  EXPECT_EQ(buffer[expected.size()], 0);  // one zeroed byte beyond the reply
  release_(buffer);
  const auto log = Log();
  ASSERT_EQ(log.Count("KXOpenChannel"), 1u);
  // The count above makes sure that the loop meets exactly one such record; without it, a log with
  // no open call would pass unnoticed.
  for (const auto& record : log.records) {
    if (record.entry == "KXOpenChannel") {
      EXPECT_EQ(record.Field("channel"), "0x10000003");
    }
  }
  EXPECT_EQ(log.Count("KXCloseChannel"), 1u);
  ExpectBalanced();
}

TEST_F(OneShotQueryTest, SecondFormRunsOnItsOwnThread) {
  Use(L"ready");
  uint8_t* buffer = nullptr;
  // Starts at a value other than 0, so the check below proves that the export wrote to it.
  uint8_t genuine = 0xAA;
  const int length = query2_(kPrinter, &buffer, &genuine);
  EXPECT_GT(length, 0);
  EXPECT_EQ(genuine, 0);  // the cartridge check is not part of this library yet
  release_(buffer);
  // Only the result is checked, because this failure comes before any block exists and leaves the
  // pointer alone, here still at the released block. The null third argument is accepted.
  EXPECT_EQ(query2_(L"", &buffer, nullptr), kQueryNoPrinterName);
  ExpectBalanced();
}

TEST_F(OneShotQueryTest, FailuresEachOnTheirScenario) {
  struct Case {
    const wchar_t* preset;
    const wchar_t* state;
    int expected;
  } const cases[] = {
      {L"wrong_model", nullptr, kQueryWrongModel},           // model differs in letter case
      {L"no_channel", nullptr, kQueryNoStatusChannel},
      {L"comm_failure", nullptr, kxapi::kStatusNotAvailable},  // passed through, no buffer
      {L"comm_failure", L"fault", kQueryFault},              // and the process lives on
      {L"comm_failure", L"error", -5},
  };
  // All cases share one log, so the balance check after the loop covers the failed queries
  // together, including the one that ends in a fault.
  for (const auto& c : cases) {
    Use(c.preset, c.state);
    uint8_t* buffer = nullptr;
    EXPECT_EQ(Query(&buffer), c.expected) << c.preset;
    EXPECT_EQ(buffer, nullptr) << c.preset;
  }
  ExpectBalanced();
}

// Counts the status blocks the query makes, frees and hands out.
struct BlockCount {
  // The counters are static because a QueryProbe is a plain function pointer with no room for an
  // object, and atomic because PrGetPrinterStatus2 reports from its own thread.
  static inline std::atomic<int> made{0};
  static inline std::atomic<int> freed{0};
  static inline std::atomic<int> released{0};
  static void Probe(QueryEvent event, const void*) {
    if (event == QueryEvent::kBlockMade) ++made;
    if (event == QueryEvent::kBlockFreed) ++freed;
    if (event == QueryEvent::kRelease) ++released;
  }
  BlockCount() {
    // Zeroed before the probe is installed, so no event of the new run can be lost.
    made = freed = released = 0;
    SetQueryProbe(&Probe);
  }
  ~BlockCount() { SetQueryProbe(nullptr); }
  // Blocks still owned by someone. A reply that fails at the second call gives 1 made, 1 freed and
  // 0 released, so 0 remain.
  [[nodiscard]] int alive() const { return made - freed - released; }
};

// A library that announces a reply and then fails the call with the buffer:
// the caller gets no block, whichever way it frees, and none is left behind.
TEST_F(OneShotQueryTest, NoBlockIsHandedOutWithAFailure) {
  const std::wstring scenario = dir_.File(L"sized.kxsim");
  {
    // The inner scope closes the stream, so the whole script is on disk before the first query
    // reads it.
    std::ofstream file(std::string(scenario.begin(), scenario.end()), std::ios::binary);
    // The lines before the first "state" serve the case with a null state; each named block serves
    // the case with that name. "sized 16" announces a reply, and the word after it decides how the
    // call with the buffer ends.
    file << "printer \"ORVEK VRX-7\"\n"
            "  port \"FILE:\"\n"
            "  deviceid \"MFG:ORVEK;MDL:VRX-7;CLS:PRINTER;\"\n"
            "  channel 0x10000005 0x0007\n"
            "  status 0x10000005\n"
            "    sized 16 fault\n"
            "state error\n"
            "  status 0x10000005\n"
            "    sized 16 error -5\n"
            "state empty\n"
            "  status 0x10000005\n"
            "    sized 16 none\n"
            "state unavailable\n"
            "  status 0x10000005\n"
            "    unavailable\n";
  }
  struct Case {
    const wchar_t* state;
    int expected;
    bool block_made;  // the first call announced a reply
  } const cases[] = {
      {nullptr, kQueryFault, true},
      {L"error", -5, true},
      {L"empty", 0, true},
      {L"unavailable", kxapi::kStatusNotAvailable, false},
  };
  for (const auto& c : cases) {
    Use(scenario.c_str(), c.state);
    for (bool second_form : {false, true}) {
      // A fresh counter for each form, so the expected number of blocks is 0 or 1 and never a
      // running total.
      const BlockCount blocks;
      // A failure before any block exists leaves the caller's pointer alone.
      uint8_t untouched = 0;
      // Points at a real variable and not at null, so that "left alone" and "set to null" can be
      // told apart below.
      uint8_t* buffer = &untouched;
      const int result =
          second_form ? ::PrGetPrinterStatus2(kPrinter, &buffer, nullptr) : ::PrGetPrinterStatus("ORVEK VRX-7", &buffer);
      EXPECT_EQ(result, c.expected) << c.expected;
      EXPECT_EQ(buffer, c.block_made ? nullptr : &untouched) << c.expected;
      EXPECT_EQ(blocks.made, c.block_made ? 1 : 0) << c.expected;
      // Checked before the release of null that follows, so that call cannot affect the count.
      EXPECT_EQ(blocks.alive(), 0) << c.expected;
      ::PrReleasePrinterStatus(nullptr);  // harmless
    }
  }
  ExpectBalanced();
}

// An exception inside an export or the query thread (here an allocation
// failure) becomes the export's failure result; the process lives on.
TEST_F(OneShotQueryTest, NoExceptionLeavesAnExport) {
  Use(L"ready");
  // Static because the lambda must convert to a plain function pointer and so cannot capture a
  // local. Atomic because the query thread reads it too.
  static std::atomic<QueryEvent> fail_at{QueryEvent::kQueryStart};
  SetQueryProbe([](QueryEvent event, const void*) {
    if (event == fail_at.load()) throw std::bad_alloc();
  });
  uint8_t* buffer = nullptr;
  fail_at = QueryEvent::kQueryStart;
  EXPECT_EQ(::PrGetPrinterStatus("ORVEK VRX-7", &buffer), kQueryOutOfMemory);
  fail_at = QueryEvent::kQueryThread;
  EXPECT_EQ(::PrGetPrinterStatus2(kPrinter, &buffer, nullptr), kQueryOutOfMemory);
  EXPECT_EQ(buffer, nullptr);

  fail_at = QueryEvent::kRelease;
  ASSERT_GT(::PrGetPrinterStatus("ORVEK VRX-7", &buffer), 0);
  ::PrReleasePrinterStatus(buffer);  // the probe throws before the block is freed
  // With the probe gone the second release can free the block. It still belongs to the caller,
  // since the first release stopped before freeing it.
  SetQueryProbe(nullptr);
  ::PrReleasePrinterStatus(buffer);
  ExpectBalanced();
}

TEST_F(OneShotQueryTest, LibraryMissingOrIncomplete) {
  Use(L"ready");
  uint8_t* buffer = nullptr;
  {
    // Takes effect at once because each query loads the library for itself; the end of the scope
    // restores the default name before the next case.
    ScopedKxApiName name(L"KXAPI_NOSTATUS.DLL");
    EXPECT_EQ(Query(&buffer), kQueryEntryMissing);
  }
  {
    ScopedKxApiName name(L"NOSUCHKX.DLL");
    EXPECT_EQ(Query(&buffer), kQueryLibraryNotLoaded);
  }
  EXPECT_EQ(query_(nullptr, &buffer), kQueryNoPrinterName);
  EXPECT_EQ(query_("ORVEK VRX-7", nullptr), kQueryNoBufferPointer);
  // All four failures above came before the library was started, so there is nothing to release
  // either.
  EXPECT_EQ(Log().Count("KXInitialize"), 0u);
}

TEST_F(OneShotQueryTest, SharedBindingModelCheckIgnoresLetterCase) {
  Use(L"wrong_model");
  ProcessKxPlatform().SetIdentity({kPrinter, L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"});
  // The same preset makes the one-shot query return kQueryWrongModel, because that check regards
  // letter case and this one does not.
  EXPECT_EQ(CheckModelIdIgnoringCase(kPrinter, L"VRX-7"), 1);
  EXPECT_EQ(CheckModelIdIgnoringCase(kPrinter, L"VRX-8"), -1);
  EXPECT_EQ(CheckModelIdIgnoringCase(L"", L"VRX-7"), -1);
  // Each check gave its handle back before returning, the failed ones too, so none is left here.
  EXPECT_EQ(CKxApiBase::Process().use_count(), 0);
  EXPECT_FALSE(CKxApiBase::Process().enabled());  // unloaded with the last handle
  ExpectBalanced();
}

}  // namespace
}  // namespace vrx

namespace vrx {
namespace {

TEST_F(OneShotQueryTest, SharedBindingUnloadsOnceWhateverTheOrder) {
  Use(L"ready");
  ProcessKxPlatform().SetIdentity({kPrinter, L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"});
  // Both rounds make two handles and drop them in opposite order. The library must stay loaded
  // after the first drop and go with the second, whichever handle that is.
  for (bool first_goes_first : {true, false}) {
    auto a = std::make_unique<CKxApi>(CKxApiBase::Process());
    auto b = std::make_unique<CKxApi>(CKxApiBase::Process());
    ASSERT_TRUE(a->enabled());
    (first_goes_first ? a : b).reset();
    EXPECT_TRUE(CKxApiBase::Process().enabled());
    (first_goes_first ? b : a).reset();
    EXPECT_FALSE(CKxApiBase::Process().enabled());
  }
  const auto log = Log();
  // Two rounds with two handles each make four handles but only two loads, hence 2 and not 4.
  EXPECT_EQ(log.Count("KXInitialize"), 2u);  // once per load, not per handle
  EXPECT_EQ(log.Count("KXRelease"), 2u);
  // Runs after the log was read, so calls it makes cannot disturb the counts above; the balance
  // check reads the log again and includes them.
  EXPECT_TRUE(IsPrinterReachedLocally(CKxApiBase::Process(), u"ORVEK VRX-7", u""));
  ExpectBalanced();
}

}  // namespace
}  // namespace vrx
