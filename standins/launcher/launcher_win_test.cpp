// The launcher stand-in against the fixture printer: it records its options,
// then opens the status window through the model's status monitor library.
// The model "VRX-7-RECORDER" names the recording stand-in as that library,
// which notes each PrStartView.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/registry/reg_key_win.h"
#include "common/win/handles_win.h"

namespace vrx {
namespace {

constexpr wchar_t kLauncherKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Launcher";
constexpr wchar_t kViewKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\PrStartView";
constexpr wchar_t kIdentity[] = L"/p\"ORVEK VRX-7\" /d\"ORVEK VRX-7 Series\" /o\"FILE:\" /m\"VRX-7-RECORDER\"";

std::wstring ModuleDir() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Runs the launcher with |options| until it ends; its exit code.
std::optional<DWORD> RunLauncher(const std::wstring& options) {
  std::wstring command = L"\"" + ModuleDir() + L"VXTRUN1.EXE\" " + options;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return std::nullopt;
  const win::UniqueHandle thread(process.hThread);
  const win::UniqueHandle handle(process.hProcess);
  if (WaitForSingleObject(handle.get(), 30000) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(handle.get(), &code);
  return code;
}

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    const RegKey stand_in(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn", false, KEY_ALL_ACCESS);
    (void)stand_in.DeleteKeyTree(L"Launcher");
    (void)stand_in.DeleteKeyTree(L"PrStartView");
  }
  static void SetViewType(DWORD type) { ASSERT_TRUE(RegKey(HKEY_CURRENT_USER, kLauncherKey, true).SetDword(L"ViewType", type)); }
};

TEST_F(LauncherTest, OpensTheDetailWindowAfterRecordingItsOptions) {
  ASSERT_EQ(RunLauncher(kIdentity), 0u);
  const RegKey launcher(HKEY_CURRENT_USER, kLauncherKey);
  EXPECT_EQ(launcher.QueryString(L"Printer"), L"ORVEK VRX-7");
  EXPECT_EQ(launcher.QueryString(L"Model"), L"VRX-7-RECORDER");
  EXPECT_EQ(launcher.QueryDword(L"Runs", 0), 1u);
  EXPECT_EQ(launcher.QueryDwordValue(L"ViewResult"), 0u);
  const RegKey view(HKEY_CURRENT_USER, kViewKey);
  EXPECT_EQ(view.QueryDword(L"Calls", 0), 1u);
  EXPECT_EQ(view.QueryDwordValue(L"ViewType"), 2u);
  EXPECT_EQ(view.QueryString(L"Printer"), L"ORVEK VRX-7");
  EXPECT_EQ(view.QueryString(L"Driver"), L"ORVEK VRX-7 Series");
  EXPECT_EQ(view.QueryString(L"Port"), L"FILE:");
  EXPECT_EQ(view.QueryString(L"Model"), L"VRX-7-RECORDER");
  EXPECT_EQ(view.QueryString(L"Dat"), L"<null>");
}

TEST_F(LauncherTest, TheStandInKeyChoosesTheViewType) {
  SetViewType(1);
  ASSERT_EQ(RunLauncher(kIdentity), 0u);
  EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kViewKey).QueryDwordValue(L"ViewType"), 1u);
}

// No window: view type 0, the preferences, the ink order, options that cannot
// be read; a library that cannot be found is noted.
TEST_F(LauncherTest, OnlyAStatusWindowRequestOpensAWindow) {
  const struct {
    const char* name;
    std::optional<DWORD> view_type;
    std::wstring options;
    DWORD exit_code;
    std::optional<DWORD> view_result;
  } cases[] = {
      {"view type 0", 0u, kIdentity, 0, std::nullopt},
      {"preferences", std::nullopt, std::wstring(kIdentity) + L" /E", 0, std::nullopt},
      {"ink order", std::nullopt, std::wstring(kIdentity) + L" /T\"MENU\"", 0, std::nullopt},
      {"options file missing", std::nullopt, std::wstring(kIdentity) + L" /FU \"VXTNOSUCH.TMP\"", 1, std::nullopt},
      {"no library for the model", std::nullopt, L"/p\"ORVEK VRX-7\" /o\"FILE:\" /m\"VRX-7-MISSING\"", 0,
       0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    if (c.view_type) SetViewType(*c.view_type);
    ASSERT_EQ(RunLauncher(c.options), c.exit_code);
    const RegKey launcher(HKEY_CURRENT_USER, kLauncherKey);
    EXPECT_EQ(launcher.QueryDword(L"Runs", 0), 1u);
    EXPECT_EQ(launcher.QueryDwordValue(L"ViewResult"), c.view_result);
    EXPECT_FALSE(RegKey(HKEY_CURRENT_USER, kViewKey).IsOpen());
  }
}

}  // namespace
}  // namespace vrx
