#include "monitor/progress/progress_link_win.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "standins/progress/progress_test_support_win.h"

namespace vrx::progress::win {
namespace {

// The numbers asserted below come from here: interface job 7 belongs to window job 42, has 3
// pages, and its title is 13 characters long.
constexpr char kScript[] = R"(job 7 window 42
  document "Report Q3.pdf"
  pages 3
  host 0A0B
)";
// Used as it stands where no service needs to answer; tests that start one take a numbered name
// from FreshServiceName.
constexpr char16_t kService[] = u"VRXPRG_LINKTEST";

// A service name of its own for every start: the RPC runtime keeps its
// connections to an endpoint, and one to a service that was ended fails the
// first calls to the next service on the same endpoint.
std::u16string FreshServiceName() {
  // Counts for the whole process, so two tests cannot get the same name; the first call gives
  // VRXPRG_LINKTEST_1.
  static int count = 0;
  const std::string number = std::to_string(++count);
  return kService + (u"_" + std::u16string(number.begin(), number.end()));
}
// Copying unit by unit is enough because wchar_t is 16 bits wide on Windows, like char16_t.
std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Keeps the machine's byte order, low byte first on Windows: Bytes(12) is 0C 00 00 00, which the
// log shows as 0C000000.
std::array<std::uint8_t, 4> Bytes(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// Reads a 32-bit item of job 7. The checks do not end the test, so a refused call is reported with
// its id and the caller still gets a value.
std::uint32_t Get32(ProgressLinkWin& link, ProgressHandle handle, std::uint32_t id) {
  std::array<std::uint8_t, 4> buffer{};
  std::uint32_t needed = 0;
  EXPECT_EQ(link.GetJobInfo(handle, 7, id, buffer, needed), 1) << id;
  EXPECT_EQ(needed, 4u);
  std::uint32_t value = 0;
  std::memcpy(&value, buffer.data(), 4);
  return value;
}

// One pass of every operation; the stand-in logs the writes, opens, closes,
// starts and ends.
void DriveEveryOperation(ProgressLinkWin& link, const std::u16string& printer,
                         const std::u16string& service = kService) {
  // A failed ASSERT leaves only this function; the calling test goes on to its own checks of mode
  // and log.
  ASSERT_TRUE(link.Load(u"VRXPRGIF.DLL", printer, 42, service)) << GetLastError();
  const ProgressHandle handle = link.Open(printer, u"FILE:", 2, 42);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(link.Test(handle), 1);
  EXPECT_EQ(link.GetCurrentJob(handle), 7u);
  EXPECT_EQ(link.TestJob(handle, 7), 1);
  // The script has no job 8, so this shows that 0 means an unknown job and not a failed link.
  EXPECT_EQ(link.TestJob(handle, 8), 0);
  EXPECT_EQ(Get32(link, handle, 3), 42u);
  EXPECT_EQ(link.StartProgress(handle, 7), 1);
  // A text arrives whole in a buffer of its size; a smaller buffer gets
  // nothing, only the size.
  std::vector<std::uint8_t> document(130, 0xEE);
  std::uint32_t needed = 0;
  ASSERT_EQ(link.GetJobInfo(handle, 7, 23, document, needed), 1);
  EXPECT_EQ(needed, 130u);
  // The 0xEE filling makes writes visible. Thirteen characters take 26 bytes, so the terminator
  // must appear at byte 2 * 13 = 26.
  EXPECT_EQ(document[0], 'R');
  EXPECT_EQ(document[2 * 13], 0);
  std::vector<std::uint8_t> small(8, 0xEE);
  EXPECT_EQ(link.GetJobInfo(handle, 7, 23, small, needed), 0);
  EXPECT_EQ(needed, 130u);
  EXPECT_EQ(small[0], 0xEE);
  EXPECT_EQ(link.GetJobInfo(handle, 7, 4, {}, needed), 0);  // size only
  EXPECT_EQ(needed, 34u);
  // Progress: page 1 of 3.
  std::array<std::uint8_t, 8> progress{};
  // Two 32-bit numbers, the page and the page count; their low bytes are at 0 and 4.
  ASSERT_EQ(link.GetJobInfo(handle, 7, 103, progress, needed), 1);
  EXPECT_EQ(progress[0], 1);
  EXPECT_EQ(progress[4], 3);
  const auto pause = Bytes(1);
  EXPECT_EQ(link.SetJobInfo(handle, 7, 201, pause), 1);
  // The status read back proves that the pause reached the job and was not merely accepted.
  EXPECT_EQ(Get32(link, handle, 101), 0x10u);
  const auto ink_save = Bytes(12);
  EXPECT_EQ(link.SetJobInfo(handle, 7, 201, ink_save), 1);
  const auto reason = Bytes(0x55);
  EXPECT_EQ(link.SetJobInfo(handle, 7, 202, reason), 1);
  const auto del = Bytes(3);
  // The delete comes after the other commands because job 7 stops answering TestJob from here on,
  // while EndProgress and Close must still succeed.
  EXPECT_EQ(link.SetJobInfo(handle, 7, 201, del), 1);
  EXPECT_EQ(link.SetJobInfo(handle, 7, 21, {}), 0);  // no data: the placeholder, refused
  EXPECT_EQ(link.TestJob(handle, 7), 0);
  EXPECT_EQ(link.EndProgress(handle, 7), 1);
  EXPECT_EQ(link.Close(handle), 1);
  EXPECT_TRUE(link.Free());
  EXPECT_FALSE(link.loaded());
}

// Data appears as hex in byte order. The refused write to 21 is logged too, with nothing after the
// blank, while Test, TestJob and the reads leave no line.
const std::vector<std::string> kExpectedLog = {
    "Open VRX-7 FILE: 2 42",      "StartProgress 7",         "SetJobInfo 7 201 01000000",
    "SetJobInfo 7 201 0C000000", "SetJobInfo 7 202 55000000", "SetJobInfo 7 201 03000000",
    "SetJobInfo 7 21 ",          "EndProgress 7",           "Close",
};

// Names this computer as the server, which makes remote mode bind through local RPC instead of a
// named pipe.
std::u16string OwnServerPrinter() { return u"\\\\" + ComputerName() + u"\\VRX-7"; }

TEST(ProgressLinkWin, ModuleModeByOrdinal) {
  const progsim::test::ScriptedRun run(kScript);
  ProgressLinkWin link;
  DriveEveryOperation(link, u"VRX-7");
  EXPECT_EQ(link.mode(), LinkMode::kModule);
  EXPECT_EQ(run.TakeLog(), kExpectedLog);
}

TEST(ProgressLinkWin, ScriptAndLogFromTheRegistry) {
  const progsim::test::ScriptedRun run(kScript);
  // The same files named by the stand-in's registry values instead.
  wchar_t script[MAX_PATH] = {};
  // The path must be fetched before the variable is cleared, since the registry value below is
  // built from it.
  GetEnvironmentVariableW(progsim::win::kScriptVariable, script, MAX_PATH);
  SetEnvironmentVariableW(progsim::win::kScriptVariable, nullptr);
  SetEnvironmentVariableW(progsim::win::kLogVariable, nullptr);
  const vrx::test::ScopedRegistryValue script_value(HKEY_CURRENT_USER, progsim::win::kProgressKey, L"Script",
                                                    vrx::test::StringValue(script));
  const vrx::test::ScopedRegistryValue log_value(HKEY_CURRENT_USER, progsim::win::kProgressKey, L"Log",
                                                 vrx::test::StringValue(run.log_path().c_str()));
  ProgressLinkWin link;
  // The log must still say VRX-7 alone, so the server part has to be gone before the module's Open
  // is logged.
  DriveEveryOperation(link, u"\\\\FOREIGNSRV\\VRX-7");  // module mode: the system never picks remote under Wine
  EXPECT_EQ(link.mode(), LinkMode::kModule);
  EXPECT_EQ(run.TakeLog(), kExpectedLog);
}

TEST(ProgressLinkWin, RemoteModesRecordTheSameSequence) {
  const progsim::test::ScriptedRun run(kScript);
  const std::u16string name = FreshServiceName();
  progsim::test::ServiceProcess service(Wide(name));
  ASSERT_TRUE(service.listening()) << service.exit_code();
  struct Case {
    std::u16string printer;
    std::u16string binding;
  };
  // String bindings escape backslashes, so the literal yields two on each side of "pipe". The
  // local binding carries no endpoint in its string.
  const Case cases[] = {
      {u"\\\\FOREIGNSRV\\VRX-7", u"ncacn_np:FOREIGNSRV[\\\\pipe\\\\" + name + u"]"},
      {OwnServerPrinter(), u"ncalrpc:"},
  };
  for (const auto& c : cases) {
    ProgressLinkWin link({LinkMode::kRemote});
    DriveEveryOperation(link, c.printer, name);
    EXPECT_EQ(link.mode(), LinkMode::kRemote);
    EXPECT_EQ(link.binding_string(), c.binding);
    // The second case is compared with the same list, so TakeLog has to leave an empty log behind
    // for it.
    EXPECT_EQ(run.TakeLog(), kExpectedLog);
  }
}

TEST(ProgressLinkWin, StoppedServiceFailsEveryOperationCleanly) {
  const progsim::test::ScriptedRun run(kScript);
  for (const auto& printer : {std::u16string(u"\\\\FOREIGNSRV\\VRX-7"), OwnServerPrinter()}) {
    const std::u16string name = FreshServiceName();
    progsim::test::ServiceProcess service(Wide(name));
    ASSERT_TRUE(service.listening()) << service.exit_code();
    ProgressLinkWin link({LinkMode::kRemote});
    ASSERT_TRUE(link.Load(u"VRXPRGIF.DLL", printer, 42, name));
    const ProgressHandle handle = link.Open(printer, u"FILE:", 2, 42);
    ASSERT_NE(handle, 0u);
    // Stopped only after Load and Open, so the calls below hold a context and a handle that were
    // good a moment ago.
    service.Stop();
    // The runtime raises instead of returning; each call ends as a failure
    // with an RPC status as last error.
    const auto failed_with_rpc_code = [](const char* what) {
      // Read first, before another call can overwrite it. Several codes are accepted because a
      // broken connection can show itself differently from one call to the next.
      const DWORD error = GetLastError();
      EXPECT_TRUE(error == RPC_S_SERVER_UNAVAILABLE || error == RPC_S_CALL_FAILED ||
                  error == RPC_S_CALL_FAILED_DNE || error == EPT_S_NOT_REGISTERED || error == ERROR_BROKEN_PIPE ||
                  error == RPC_X_SS_IN_NULL_CONTEXT || error == RPC_S_INVALID_BINDING)
          << what << " " << error;
    };
    std::uint32_t needed = 0;
    std::array<std::uint8_t, 4> buffer{};
    const auto value = Bytes(1);
    // Cleared so that the first check cannot pass on a code left over from earlier.
    SetLastError(0);
    EXPECT_EQ(link.Test(handle), 0);
    failed_with_rpc_code("Test");
    EXPECT_EQ(link.GetCurrentJob(handle), 0u);
    failed_with_rpc_code("GetCurrentJob");
    EXPECT_EQ(link.TestJob(handle, 7), 0);
    failed_with_rpc_code("TestJob");
    EXPECT_EQ(link.GetJobInfo(handle, 7, 3, buffer, needed), 0);
    failed_with_rpc_code("GetJobInfo");
    EXPECT_EQ(link.SetJobInfo(handle, 7, 201, value), 0);
    failed_with_rpc_code("SetJobInfo");
    EXPECT_EQ(link.StartProgress(handle, 7), 0);
    failed_with_rpc_code("StartProgress");
    EXPECT_EQ(link.EndProgress(handle, 7), 0);
    failed_with_rpc_code("EndProgress");
    EXPECT_EQ(link.Close(handle), 0);
    failed_with_rpc_code("Close");
    // Free reports the failed remote call, yet the link must drop its own state, as loaded() shows
    // next.
    EXPECT_FALSE(link.Free());
    failed_with_rpc_code("Free");
    EXPECT_FALSE(link.loaded());
    // With no service at all, the load fails the same way.
    ProgressLinkWin fresh({LinkMode::kRemote});
    SetLastError(0);
    // A new name that no service was started under; after the failed load, Open must give 0.
    EXPECT_FALSE(fresh.Load(u"VRXPRGIF.DLL", printer, 42, FreshServiceName()));
    failed_with_rpc_code("Load");
    EXPECT_EQ(fresh.Open(printer, u"FILE:", 2, 42), 0u);
  }
  (void)run.TakeLog();
}

TEST(ProgressLinkWin, ModuleVariantsAndRefusedNames) {
  const progsim::test::ScriptedRun run(kScript);
  {
    // The level-1 fallback name loads the same module.
    ProgressLinkWin link;
    // Module mode does not need a service name, so it may be empty.
    ASSERT_TRUE(link.Load(u"ovipgi10.dll", u"VRX-7", 42, u""));
    const ProgressHandle handle = link.Open(u"VRX-7", u"FILE:", 1, 42);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(link.EndProgress(handle, 7), 1);
    EXPECT_EQ(link.Close(handle), 1);
    EXPECT_TRUE(link.Free());
  }
  {
    // The variant without ordinal 301: that operation fails, the others work.
    ProgressLinkWin link;
    ASSERT_TRUE(link.Load(u"VRXPRGIFP.DLL", u"VRX-7", 42, u""));
    const ProgressHandle handle = link.Open(u"VRX-7", u"FILE:", 2, 42);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(link.StartProgress(handle, 7), 1);
    // A missing export counts as a failed call and must not keep the handle from being closed
    // afterwards.
    EXPECT_EQ(link.EndProgress(handle, 7), 0);
    EXPECT_EQ(link.Close(handle), 1);
    EXPECT_TRUE(link.Free());
  }
  // Never from anywhere but beside the program; no handle, no call.
  for (const char16_t* name : {u"NOPE.DLL", u"..\\VRXPRGIF.DLL", u"C:\\windows\\VRXPRGIF.DLL", u""}) {
    // The names are an absent file, a relative path, an absolute path and an empty string.
    ProgressLinkWin link;
    EXPECT_FALSE(link.Load(name, u"VRX-7", 42, u""));
  }
  ProgressLinkWin link;
  // An empty printer name is refused even with a good module, and the link stays unloaded, so Open
  // gives 0.
  EXPECT_FALSE(link.Load(u"VRXPRGIF.DLL", u"", 42, u""));
  EXPECT_EQ(link.Open(u"VRX-7", u"FILE:", 2, 42), 0u);
  EXPECT_EQ(link.Test(0), 0);
  // A server part that would compose another binding refuses remote mode.
  ProgressLinkWin remote({LinkMode::kRemote});
  // Brackets enclose the endpoint in a string binding and a colon ends the protocol part, so
  // either one in a name would change the address.
  EXPECT_FALSE(remote.Load(u"VRXPRGIF.DLL", u"\\\\srv[x]\\VRX-7", 42, kService));
  EXPECT_FALSE(remote.Load(u"VRXPRGIF.DLL", u"\\\\srv\\VRX-7", 42, u"a:b"));
}

TEST(ProgressLinkWin, FaultInsideTheModuleFailsTheCall) {
  // The first two lines make these operations raise an access violation inside the module; the
  // rest answer as usual.
  const progsim::test::ScriptedRun run("fault GetCurrentJob\nfault SetJobInfo\njob 7 window 42\n pages 3\n");
  ProgressLinkWin link;
  ASSERT_TRUE(link.Load(u"VRXPRGIF.DLL", u"VRX-7", 42, u""));
  const ProgressHandle handle = link.Open(u"VRX-7", u"FILE:", 2, 42);
  ASSERT_NE(handle, 0u);
  // Repeated to show that one caught fault does not disable the guard or spoil the handle for
  // later calls.
  for (int round = 0; round < 3; ++round) {
    SetLastError(0);
    EXPECT_EQ(link.GetCurrentJob(handle), 0u);
    // In module mode the exception code itself becomes the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    const auto value = Bytes(1);
    EXPECT_EQ(link.SetJobInfo(handle, 7, 201, value), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(link.TestJob(handle, 7), 1);  // the others still answer
  }
  EXPECT_EQ(link.Close(handle), 1);
  EXPECT_TRUE(link.Free());
}

TEST(ProgressLinkWin, SystemModeQueriesOnALocalPrinter) {
  // Wine reports Windows 6.1 and an unknown job has no data type: module mode.
  const ModeQueries queries = SystemModeQueries(L"ORVEK VRX-7", 999999);
  EXPECT_TRUE(queries.is_nt);
  EXPECT_EQ(queries.os_major, 6u);
  // The printer name has a server part, so module mode must come from the system's answers here.
  EXPECT_EQ(ChooseLinkMode(u"\\\\srv\\ORVEK VRX-7", queries).mode, LinkMode::kModule);
  EXPECT_FALSE(ComputerName().empty());
}

}  // namespace
}  // namespace vrx::progress::win
