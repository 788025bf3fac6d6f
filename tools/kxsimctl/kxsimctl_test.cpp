// kxsimctl run as a program, steering a KXAPI.DLL that this test keeps loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/win/fault_guard_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "monitor/contract/kxapi_contract.h"
#include "standins/kxapi/win_environment.h"
#include "standins/kxapi/win_test_support.h"

namespace vrx::kxsim {
namespace {

using namespace vrx::kxapi;
using test::ScopedSimValue;
using test::ScopedVariable;

// The exit code starts at a value kxsimctl does not return, so a program that could not be started
// fails every check on 0, 1 or 2.
struct Run {
  DWORD exit_code = 0xFFFFFFFF;
  std::string output;  // standard output and error together
};

// Runs kxsimctl to its end with both output streams on one pipe. The arguments are appended to the
// command line as they are, so callers quote paths and names with spaces themselves.
Run Kxsimctl(const std::wstring& arguments) {
  Run run;
  // TRUE makes both pipe ends inheritable, which the child needs for the write end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return run;
  ::vrx::win::UniqueHandle reader(read_end), writer(write_end);
  // The read end is taken out of inheritance again, so that the child receives only the end it
  // writes to.
  SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writer.get();
  startup.hStdError = writer.get();
  std::wstring command = L"\"" + test::BesideProgram(L"kxsimctl.exe") + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  // CreateProcessW may modify the command line, hence a writable string. Handle inheritance has to
  // be TRUE for the redirected streams to reach the child.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    return run;
  }
  ::vrx::win::UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
  writer.reset();  // so that reading ends with the program
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(reader.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) run.output.append(buffer, read);
  // Waiting comes after the pipe is drained; the other way round, a child that fills the pipe
  // would block while this side waits for it. If 30 seconds pass, the exit code read is
  // STILL_ACTIVE (259), which no test expects.
  WaitForSingleObject(process_handle.get(), 30000);
  GetExitCodeProcess(process_handle.get(), &run.exit_code);
  return run;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class KxsimctlTest : public testing::Test {
 protected:
  // kxsimctl and the library in this process read the registry only.
  ScopedVariable scenario_variable_{win::kScenarioVariable, std::nullopt};
  ScopedVariable log_variable_{win::kLogVariable, std::nullopt};
  ScopedSimValue selection_{win::kScenarioValue, std::nullopt};
  ScopedSimValue log_{win::kLogValue, std::nullopt};
  // Named as kxsimctl's State builds it: the prefix followed by the printer name as the scenario
  // declares it.
  ScopedSimValue state_{std::wstring(win::kStatePrefix) + L"ORVEK VRX-7", std::nullopt};
  vrx::test::ScopedTempDir dir_;
};

// Each change is made by a separate process and then observed through the library loaded here, on
// one channel that stays open throughout. The steps build on each other: the scenario chosen first
// is still the one that show reports later.
TEST_F(KxsimctlTest, SteersALoadedLibrary) {
  const test::Kxapi api;
  ASSERT_TRUE(api.module);
  ASSERT_EQ(api.initialize(), kOk);

  auto run = Kxsimctl(L"use comm_failure");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  const int handle = api.open_channel(kNameByPrinter, "ORVEK VRX-7", kChannelStatus);
  ASSERT_GT(handle, 0);
  int size = 0;
  EXPECT_EQ(api.get_status(handle, nullptr, &size), kStatusNotAvailable);

  // The name is given in lower case on purpose: the lookup ignores case, and the output must show
  // the spelling of the scenario.
  run = Kxsimctl(L"state \"orvek vrx-7\" fault");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "printer \"ORVEK VRX-7\": state fault")) << run.output;
  // This status call goes through the guard so that a fault comes back as a value to compare
  // instead of ending the test.
  EXPECT_EQ(::vrx::win::GuardedCall([&] { return api.get_status(handle, nullptr, &size); }).value, kFault);

  run = Kxsimctl(L"state \"ORVEK VRX-7\" error");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_EQ(api.get_status(handle, nullptr, &size), -5);

  const std::wstring log = dir_.File(L"ctl.log");
  // The log is switched on before the send below, and the library must pick that up without being
  // reloaded.
  run = Kxsimctl(L"logto \"" + log + L"\"");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  // In the log these five bytes appear as hex without separators: 'p' is 70 and 'j' is 6A, which
  // gives 706A010001.
  const uint8_t command[] = {'p', 'j', 0x01, 0x00, 0x01};
  EXPECT_EQ(api.send(handle, command, 5), 5);

  run = Kxsimctl(L"show");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "scenario: comm_failure (preset, registry)")) << run.output;
  EXPECT_TRUE(Contains(run.output, "printer \"ORVEK VRX-7\" port \"FILE:\": state error")) << run.output;
  EXPECT_TRUE(Contains(run.output, "log: " + win::Narrow(log) + " (registry)")) << run.output;
  EXPECT_TRUE(Contains(run.output, "  KXSend ")) << run.output;

  run = Kxsimctl(L"log");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  EXPECT_TRUE(Contains(run.output, "KXSend pid=")) << run.output;
  EXPECT_TRUE(Contains(run.output, "bytes=706A010001")) << run.output;

  run = Kxsimctl(L"reset");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  // The effects of reset are read directly from the registry and the file, so they do not depend
  // on what show prints.
  EXPECT_FALSE(win::ReadString(win::kSimKey, win::kScenarioValue));
  EXPECT_FALSE(win::ReadString(win::kSimKey, std::wstring(win::kStatePrefix) + L"ORVEK VRX-7"));
  EXPECT_TRUE(win::ReadCounters().empty());
  EXPECT_TRUE(vrx::test::ReadFileBytes(log).empty());
  // With the selection gone, show has to fall back to the default preset and name the default as
  // its source.
  run = Kxsimctl(L"show");
  EXPECT_TRUE(Contains(run.output, "scenario: ready (preset, default)")) << run.output;

  EXPECT_EQ(api.close_channel(handle), kOk);
  EXPECT_GE(api.release(), 0);
}

// Separates the two kinds of refusal: status 1 for a well-formed command that cannot be carried
// out, 2 for a command line of the wrong shape.
TEST_F(KxsimctlTest, RefusesWhatItCannotUse) {
  const std::wstring bad = dir_.File(L"bad.kxsim");
  ASSERT_TRUE(test::WriteTextFile(bad, "printer P\n  channel 0x10000005\n"));
  auto run = Kxsimctl(L"use \"" + bad + L"\"");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_TRUE(Contains(run.output, "line 2: usage: channel")) << run.output;
  EXPECT_FALSE(win::ReadString(win::kSimKey, win::kScenarioValue));

  run = Kxsimctl(L"use \"" + dir_.File(L"missing.kxsim") + L"\"");
  EXPECT_EQ(run.exit_code, 1u) << run.output;

  // No earlier command here succeeded in selecting a scenario, so the default one applies; it has
  // this printer but not this state.
  run = Kxsimctl(L"state \"ORVEK VRX-7\" jammed");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_TRUE(Contains(run.output, "has no state jammed; it has: default")) << run.output;
  run = Kxsimctl(L"state Nobody default");
  EXPECT_EQ(run.exit_code, 1u);
  EXPECT_TRUE(Contains(run.output, "has no printer \"Nobody\"")) << run.output;

  // An unknown command, no command and a command without its operand all end in the usage text.
  EXPECT_EQ(Kxsimctl(L"frobnicate").exit_code, 2u);
  EXPECT_EQ(Kxsimctl(L"").exit_code, 2u);
  EXPECT_EQ(Kxsimctl(L"use").exit_code, 2u);

  run = Kxsimctl(L"presets");
  EXPECT_EQ(run.exit_code, 0u);
  EXPECT_TRUE(Contains(run.output, "ready_ch3")) << run.output;
  EXPECT_TRUE(Contains(run.output, "comm_failure")) << run.output;
}

}  // namespace
}  // namespace vrx::kxsim
