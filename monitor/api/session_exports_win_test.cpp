// The driver's monitoring session end to end: vrxmon.dll loaded and called as
// the printer driver does, against the printer simulator (KXAPI.DLL beside
// the test) and the fixture printer.
#include <gtest/gtest.h>

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "monitor/api/vrxmon_exports_win.h"
#include "monitor/status/status_reply.h"
#include "monitor/status/status_store_win.h"
#include "standins/kxapi/call_log_checks.h"
#include "standins/kxapi/win_test_support.h"

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
constexpr wchar_t kPort[] = L"FILE:";
constexpr wchar_t kModel[] = L"VRX-7";
constexpr wchar_t kSimKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\KxSim";

template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  // Gives null for a missing export; SetUp checks all eight pointers together at its end.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Starts with numbers that no test expects, so an output the export left unwritten shows up as a
// mismatch.
struct Poll {
  int result = -100;
  int popup = -7, sound = -7, printing = -7, real = -7, simple = -7;
};

// Each test loads the DLL, plays the driver through the eight exports, and compares the outputs
// with the registry and the simulator's call log. Use() may change the scenario between two polls
// of a running session.
class DriverSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    log_path_ = dir_.File(L"kxsim.log");
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", log_path_.c_str());
    bool network = false;
    // Finds the printer's registry key without the DLL, so that tests can check independently what
    // the DLL wrote there.
    ASSERT_EQ(GetLayerKey({kPrinter, kDriver, kPort, kModel}, network, layer_), kLayerKeyFound);
    vrxmon_.reset(LoadLibraryW(L"vrxmon.dll"));
    ASSERT_TRUE(vrxmon_);
    const HMODULE m = vrxmon_.get();
    set_defaults_ = Entry<PrSetRegDefaultValueFn>(m, "PrSetRegDefaultValue");
    release_registry_ = Entry<PrReleaseRegistryFn>(m, "PrReleaseRegistry");
    start_ = Entry<PrMonitoringStartFn>(m, "PrMonitoringStart");
    channel_ = Entry<PrGetChannelFn>(m, "PrGetChannel");
    model_ = Entry<PrCheckModelIDFn>(m, "PrCheckModelID");
    timer_ = Entry<PrGetTimerValueFn>(m, "PrGetTimerValue");
    status_ = Entry<PrGetStatusFn>(m, "PrGetStatus");
    end_ = Entry<PrMonitoringEndFn>(m, "PrMonitoringEnd");
    ASSERT_TRUE(set_defaults_ && release_registry_ && start_ && channel_ && model_ && timer_ && status_ && end_);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a failed SetUp, so the pointer may still be null. A
    // session left open by a failed test is ended here, while the DLL is loaded; the session
    // object has no destructor run that would do it later.
    if (end_) (void)end_();
    vrxmon_.reset();
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", nullptr);
    SetEnvironmentVariableW(L"VRX_KXSIM_LOG", nullptr);
    const RegKey sim(HKEY_CURRENT_USER, kSimKey, true);
    RegDeleteValueW(sim.get(), L"State:ORVEK VRX-7");
  }

  // The next poll sees the change without a new start. A null state removes the one left by an
  // earlier call.
  static void Use(const wchar_t* preset, const wchar_t* state = nullptr) {
    SetEnvironmentVariableW(L"VRX_KXSIM_SCENARIO", preset);
    const RegKey sim(HKEY_CURRENT_USER, kSimKey, true);
    if (state) {
      ASSERT_TRUE(sim.SetString(L"State:ORVEK VRX-7", state));
    } else {
      RegDeleteValueW(sim.get(), L"State:ORVEK VRX-7");
    }
  }

  static void SetWorkOffline(bool offline) {
    win::UniquePrinter printer;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinter), printer.put(), &defaults));
    DWORD needed = 0;
    // This call has no buffer and is expected to fail; it only reports the size needed.
    GetPrinterW(printer.get(), 2, nullptr, 0, &needed);
    std::vector<uint8_t> bytes(needed + 16, 0);
    ASSERT_TRUE(GetPrinterW(printer.get(), 2, bytes.data(), static_cast<DWORD>(bytes.size()), &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(bytes.data());
    // Changes the offline bit alone and keeps the other attributes as they were read.
    info->Attributes = offline ? (info->Attributes | PRINTER_ATTRIBUTE_WORK_OFFLINE)
                               : (info->Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE));
    // With no descriptor given, SetPrinterW leaves the printer's security settings as they are.
    info->pSecurityDescriptor = nullptr;
    ASSERT_TRUE(SetPrinterW(printer.get(), 2, bytes.data(), 0));
  }
  // The port is "FILE:", but the job information is null, so the export does not take the way for
  // file ports and starts a session.
  int Start() { return start_(nullptr, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr); }
  Poll GetStatus(int enable_error) {
    Poll p;
    p.result = status_(enable_error, &p.popup, &p.sound, &p.printing, &p.real, &p.simple);
    return p;
  }
  [[nodiscard]] kxsim::CallLog Log() const { return kxsim::test::ReadCallLogFile(log_path_); }

  test::ScopedTempDir dir_;
  std::wstring log_path_;
  std::wstring layer_;
  win::UniqueModule vrxmon_;
  PrSetRegDefaultValueFn set_defaults_ = nullptr;
  PrReleaseRegistryFn release_registry_ = nullptr;
  PrMonitoringStartFn start_ = nullptr;
  PrGetChannelFn channel_ = nullptr;
  PrCheckModelIDFn model_ = nullptr;
  PrGetTimerValueFn timer_ = nullptr;
  PrGetStatusFn status_ = nullptr;
  PrMonitoringEndFn end_ = nullptr;
};

TEST_F(DriverSessionTest, DefaultsAreWrittenFromTheProfile) {
  {
    const RegKey notify(HKEY_CURRENT_USER, layer_ + L"\\Notify", true, KEY_ALL_ACCESS);
    ASSERT_TRUE(notify.SetDword(L"012", 0));  // the user's choice stays
  }
  // No profile is named, yet the three values below come out as 1. An empty profile would have
  // given 0, so one was found for the printer.
  ASSERT_EQ(set_defaults_(kPrinter, kDriver, kPort, kModel, nullptr), 0);
  const RegKey key(HKEY_CURRENT_USER, layer_);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kSoundNotifyEnable), 1);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kTrayIconEnable), 1);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kTrayIconSelected), 1);
  const RegKey notify(HKEY_CURRENT_USER, layer_ + L"\\Notify", false, KEY_ALL_ACCESS);
  EXPECT_EQ(notify.QueryDwordOrMinusOne(L"012"), 0);
  EXPECT_EQ(notify.QueryDwordOrMinusOne(L"001"), 0);
  // This value comes from the profile, whereas "012" above kept the 0 that was there before.
  EXPECT_EQ(notify.QueryDwordOrMinusOne(L"014"), 1);
  // Turned on again, because the registry keeps the value and later tests use the same key.
  ASSERT_TRUE(notify.SetDword(L"012", 1));
  EXPECT_EQ(set_defaults_(L"", L"", L"", L"", nullptr), 1);
  // The name is present but no key belongs to it, unlike the call above, where there is no name at
  // all.
  EXPECT_EQ(set_defaults_(L"No Such Printer", kDriver, kPort, kModel, nullptr), 1);
  EXPECT_EQ(release_registry_(kPrinter, kDriver, kPort, kModel), 0);
  EXPECT_EQ(release_registry_(nullptr, kDriver, kPort, kModel), 1);
}

TEST_F(DriverSessionTest, TheDriversSessionFromStartToEnd) {
  ASSERT_EQ(set_defaults_(kPrinter, kDriver, kPort, kModel, nullptr), 0);
  Use(L"paper_out");
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Start(), 0);  // a second start keeps the session
  DWORD channel = 0;
  ASSERT_EQ(channel_(&channel), 0);
  EXPECT_EQ(channel, 0x10000005u);
  EXPECT_EQ(model_(), 1);
  // Starts at -1, so the 0 below was written by the export.
  int network = -1;
  EXPECT_EQ(timer_(channel, &network), 3);
  EXPECT_EQ(network, 0);

  Poll p = GetStatus(1);
  EXPECT_EQ(p.result, 1);
  // The reply stored below carries ER:04; the session reports it as real number 6 and simple
  // number 5.
  EXPECT_EQ(p.real, 6);
  EXPECT_EQ(p.simple, 5);
  EXPECT_GE(p.printing, 1);
  EXPECT_EQ(p.popup, 1);
  EXPECT_EQ(p.sound, 1);
  StoredStatus stored;
  ASSERT_TRUE(ReadStoredStatus(kPrinter, kPort, stored));
  EXPECT_EQ(stored.reply, MakeAsciiReply("ST:00;ER:04;IQ:3C5A464B;INK:0003,0004,0005,0001;\f"));
  EXPECT_EQ(stored.channel, 0x10000005u);
  // The poll leaves a mark beside the stored reply. Later steps follow it to see how each poll
  // ended.
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComNewStatus));

  // Another printer's export does not redirect the session.
  EXPECT_EQ(release_registry_(L"Other Printer", L"Other Driver", L"LPT1:", L"X-1"), 0);
  // The other identity is now in the base information, but the session was only told of it and did
  // not follow. The poll below still reaches the fixture printer and reads its new state.
  Use(L"ready");
  p = GetStatus(1);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.real, 1);
  EXPECT_EQ(p.popup, 0);
  EXPECT_EQ(p.sound, 0);

  // A library error: the substituted number follows the caller's switch.
  Use(L"comm_failure", L"error");
  p = GetStatus(1);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.simple, 14);
  EXPECT_EQ(p.real, 0);
  EXPECT_EQ(p.popup, 1);
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComPollFailedReport));
  // The same library error with the switch off: simple number 11 instead of 14, and a different
  // "ComStatus". The result is 1 both times, because a substituted status counts as delivered.
  p = GetStatus(0);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.simple, 11);
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComPollFailedQuiet));

  // The spooler works offline: simple 12, "ComStatus" 5.
  SetWorkOffline(true);
  // The scenario is still the library error with the switch on, which gave 14 above. Getting 12
  // shows that the offline state goes before it.
  p = GetStatus(1);
  // Set back straight after the poll, since the attribute belongs to the installed printer and
  // would affect the steps that follow.
  SetWorkOffline(false);
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.simple, 12);
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComPrinterOffline));

  // No status now (-17): an error without substitution.
  Use(L"comm_failure");
  p = GetStatus(1);
  EXPECT_EQ(p.result, -1);
  EXPECT_EQ(p.simple, 0);

  // Null outputs fail instead of crashing.
  int value = 0;
  // One null among the five outputs is enough to fail the whole call.
  EXPECT_EQ(status_(1, &value, nullptr, &value, &value, &value), -1);

  EXPECT_EQ(end_(), 0);
  // The first call ended the session, so the second finds none and returns 1.
  EXPECT_EQ(end_(), 1);
  // Read only after the end of the session, when its channel has been closed and the library
  // released.
  const auto log = Log();
  kxsim::test::ExpectBalancedCallLog(log);
  EXPECT_EQ(log.Count("KXOpenChannel"), log.Count("KXCloseChannel"));
}

// While the driver's session runs and a job prints (the driver's printing
// indicator exists), a status window's thread in another process takes the
// status the session stored instead of asking the printer.
TEST_F(DriverSessionTest, AnotherProcessTakesTheSessionsStatusWhilePrinting) {
  ASSERT_EQ(set_defaults_(kPrinter, kDriver, kPort, kModel, nullptr), 0);
  Use(L"paper_out");
  // The named mapping exists only while a handle to it is open, so this one must be held until the
  // other process has finished.
  const win::UniqueHandle indicator(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, L"VXTMON_ORVEK VRX-7"));
  ASSERT_TRUE(indicator);
  ASSERT_EQ(Start(), 0);
  DWORD channel = 0;
  ASSERT_EQ(channel_(&channel), 0);
  // One poll has to come first: it stores the status that the other process is to take.
  ASSERT_EQ(GetStatus(1).result, 1);
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComNewStatus));
  StoredStatus by_session;
  ASSERT_TRUE(ReadStoredStatus(kPrinter, kPort, by_session));

  const std::wstring reader_log = dir_.File(L"reader.log");
  // Both paths are quoted because they may contain spaces. The string is not const, since
  // CreateProcessW may write into its command line.
  std::wstring command = L"\"" + kxsim::test::BesideProgram(L"statusreader.exe") + L"\" \"" + reader_log + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  // Both handles are the caller's to close, the thread's as well, although only the process is
  // waited for.
  const win::UniqueHandle process(info.hProcess), thread(info.hThread);
  ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  // Starts at 99, so the expected 0 can only come from the finished process.
  DWORD exit_code = 99;
  ASSERT_TRUE(GetExitCodeProcess(process.get(), &exit_code));
  EXPECT_EQ(exit_code, 0u);  // one result "status taken" while printing

  // The mark was kComNewStatus before the other process ran, so the change shows that it took the
  // stored status.
  EXPECT_EQ(ReadComStatus(kPrinter, kPort), static_cast<DWORD>(kComStatusTaken));
  StoredStatus after;
  ASSERT_TRUE(ReadStoredStatus(kPrinter, kPort, after));
  // Taking the status must not alter it.
  EXPECT_EQ(after.reply, by_session.reply);
  // The other process writes a log of its own, so its calls are not mixed with those of the
  // session.
  const auto reader = kxsim::test::ReadCallLogFile(reader_log);
  EXPECT_GT(reader.Count("KXInitialize"), 0u);  // the other process did bind the library
  // Together with the line above: the library was loaded there, but the printer was never asked
  // for its status.
  EXPECT_EQ(reader.Count("KXGetStatus"), 0u);
  kxsim::test::ExpectBalancedCallLog(reader);
  EXPECT_EQ(end_(), 0);
  EXPECT_GT(Log().Count("KXGetStatus"), 0u);  // the session asked the printer
}

// Warning 0x20 while the printer is not printing a job (real 32, simple 13):
// one popup when it appears, none while it stays, one again after another
// status came between.
TEST_F(DriverSessionTest, Warning20PopsUpOnItsFirstTickOnly) {
  ASSERT_EQ(set_defaults_(kPrinter, kDriver, kPort, kModel, nullptr), 0);
  Use(L"ready");
  ASSERT_EQ(Start(), 0);
  DWORD channel = 0;
  ASSERT_EQ(channel_(&channel), 0);
  // The order of the rows matters, because popup depends on the tick before. Warning 32 pops up at
  // tick 1, stays quiet at ticks 2 and 3, and pops up again at tick 5 because tick 4 reported 6.
  const struct {
    const wchar_t* preset;
    int real, simple, popup, sound;
  } ticks[] = {
      {L"ready", 1, 1, 0, 0},        {L"warning_20", 32, 13, 1, 1}, {L"warning_20", 32, 13, 0, 0},
      {L"warning_20", 32, 13, 0, 0}, {L"paper_out", 6, 5, 1, 1},    {L"warning_20", 32, 13, 1, 1},
  };
  int index = 0;
  for (const auto& tick : ticks) {
    // Names the row in each failure message, counting from 0 as in the table.
    SCOPED_TRACE(testing::Message() << "tick " << index++);
    Use(tick.preset);
    const Poll p = GetStatus(1);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.printing, 1);
    EXPECT_EQ(p.real, tick.real);
    EXPECT_EQ(p.simple, tick.simple);
    EXPECT_EQ(p.popup, tick.popup);
    EXPECT_EQ(p.sound, tick.sound);
  }
  EXPECT_EQ(end_(), 0);
}

TEST_F(DriverSessionTest, WithoutASessionNothingIsDelivered) {
  Poll p = GetStatus(1);
  EXPECT_EQ(p.result, -1);
  // Poll starts this at -7, so the failed call did write its outputs and set them to 0.
  EXPECT_EQ(p.popup, 0);
  EXPECT_EQ(p.simple, 0);
  DWORD channel = 9;
  EXPECT_EQ(channel_(&channel), 1);
  // The 9 from above is overwritten although the call failed, so a caller never goes on with an
  // old channel number.
  EXPECT_EQ(channel, 0u);
  EXPECT_EQ(model_(), 0);
  int network = 0;
  EXPECT_EQ(timer_(0, &network), -1);
  EXPECT_EQ(end_(), 1);
  // The empty model makes the start fail, and the call after it confirms that no session was left
  // half open.
  EXPECT_EQ(start_(nullptr, kPrinter, kDriver, kPort, L"", nullptr, nullptr, nullptr), 1);  // identity incomplete
  EXPECT_EQ(end_(), 1);
}

}  // namespace
}  // namespace vrx
