// Profile, module paths and printer information of the fixture's driver
// package ("ORVEK VRX-7", driver "ORVEK VRX-7 Series", model "VRX-7").
#include "common/registry/profile_win.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log_capture.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/text/text.h"
#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

// Printer, driver, port and model ID, in that order. The tests blank or replace single fields to
// show which of them a lookup can do without.
const PrinterIdentity kFixture{L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"};

// Needs the fixture's printer to be installed. SetUp finds its driver directory through the
// printer name, and if that fails the assertion there keeps the test body from running.
class ProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto files = LocateDriverByPrinter(kFixture.printer.c_str());
    ASSERT_TRUE(files);
    // The backslash is added here so that expected paths are formed by appending a bare file name.
    dir_ = files->directory + L"\\";
  }
  std::wstring dir_;
};

TEST_F(ProfileTest, ProfileAndInstallDirectory) {
  EXPECT_EQ(GetProfilePath(kFixture), dir_ + L"VRX7PRF.DAT");
  // The driver name alone is enough to find the profile; printer, port and model are blank.
  EXPECT_EQ(GetProfilePath({L"", kFixture.driver, L"", L""}), dir_ + L"VRX7PRF.DAT");
  // "InstallPath" is declared with a trailing backslash: still exactly one.
  EXPECT_EQ(GetInstallPath(kFixture), dir_);
  EXPECT_EQ(GetPrnDllPath(kFixture), dir_ + L"vrxmon.dll");
  // Another model ID reads another section of the same profile, hence a different module in the
  // same directory.
  EXPECT_EQ(GetPrnDllPath({kFixture.printer, kFixture.driver, L"", L"VRX-7-RECORDER"}), dir_ + L"prsetrec.dll");
  EXPECT_EQ(GetBmpDllPath(kFixture), dir_ + L"VRX7BMP.DLL");
  EXPECT_EQ(GetServicePath(kFixture), dir_ + L"VXTSRV1.EXE");
  // The printer and driver resolve, but the profile has no section of this name, so the file name
  // reads as empty.
  EXPECT_FALSE(GetPrnDllPath({kFixture.printer, kFixture.driver, L"", L"NO-SUCH-MODEL"}));
  EXPECT_FALSE(GetProfilePath({L"No Such Printer", L"", L"", L""}));
}

// The first two calls show that the driver value wins: "ignored" is never looked for, and
// VRX7RES.DLL is passed over although it exists. The third has no such value and falls back to the
// install directory.
TEST_F(ProfileTest, DriverValuePaths) {
  EXPECT_EQ(GetDriverValuePath(reg::kProfile, L"ignored", kFixture), dir_ + L"VRX7PRF.DAT");
  EXPECT_EQ(GetDriverValuePath(reg::kDepExe, L"VRX7RES.DLL", kFixture), dir_ + L"VXTRUN1.EXE");
  EXPECT_EQ(GetDriverValuePath(L"NoSuchValue", L"VRX7RES.DLL", kFixture), dir_ + L"VRX7RES.DLL");
  EXPECT_FALSE(GetDriverValuePath(L"NoSuchValue", L"absent.exe", kFixture));  // neither file exists
}

TEST_F(ProfileTest, LanguageSelectionFallsBackToAnInstalledModule) {
  const std::wstring profile = dir_ + L"VRX7PRF.DAT";
  EXPECT_EQ(SelectProfileLanguage(profile, 0x0409), L"English");
  EXPECT_EQ(SelectProfileLanguage(profile, 0x0809), L"English");  // same primary language
  EXPECT_EQ(SelectProfileLanguage(profile, 0x0411), L"English");  // Japanese module missing: 1033
  EXPECT_EQ(SelectProfileLanguage(profile, 0x0407), L"English");
  std::wstring res;
  // This call uses the default language of the user running the test, so the expected text relies
  // on the selection ending at English for that language too.
  EXPECT_EQ(ReadProfileLangString(reg::kResDll, res, profile), 0);
  EXPECT_EQ(res, L"VRX7RES.DLL");
  EXPECT_EQ(ReadProfileLangString(L"NoSuchKey", res, profile), -2);
  // An absent profile yields no language section at all and gives -1, whereas the missing key
  // above was looked up in a section that exists and gives -2.
  EXPECT_EQ(ReadProfileLangString(reg::kResDll, res, dir_ + L"absent.dat"), -1);
}

// The status window's values: the sound module in one language section and
// not in another, the start delay, error reporting and meter mask of the model.
TEST_F(ProfileTest, StatusWindowValues) {
  const std::wstring profile = dir_ + L"VRX7PRF.DAT";
  std::wstring sounds;
  EXPECT_EQ(ReadProfileLangString(L"WAVRES", sounds, profile), 0);
  EXPECT_EQ(sounds, L"VRX7RES.DLL");
  // The German section is read by its name, past the language selection, which settles on English
  // even for 0x0407.
  EXPECT_EQ(ReadProfileString(profile, L"German", L"WAVRES"), L"");
  EXPECT_EQ(ReadProfileString(profile, L"German", reg::kResDll), L"VRX7RESD.DLL");
  // The second model differs from the first in all three values, so reading the wrong section
  // cannot go unnoticed. The values stay text; the profile reader converts nothing.
  const struct {
    const wchar_t* model;
    const wchar_t* delay;
    const wchar_t* errors;
    const wchar_t* language;
  } models[] = {{L"VRX-7", L"3000", L"0", L"1"}, {L"VRX-7-STATUSERR", L"0", L"1", L"0"}};
  for (const auto& m : models) {
    EXPECT_EQ(ReadProfileString(profile, m.model, L"CommErrDisableTime"), m.delay);
    EXPECT_EQ(ReadProfileString(profile, m.model, L"EnableGetStatusErr"), m.errors);
    EXPECT_EQ(ReadProfileString(profile, m.model, L"Language"), m.language);
  }
}

TEST_F(ProfileTest, ResourceModuleFromTheLmwModuleOrTheProfile) {
  // Both ways lead to the same file. The second call leaves the printer name blank, and without an
  // opened printer the LMW step is skipped.
  EXPECT_EQ(GetResPath(kFixture), dir_ + L"VRX7RES.DLL");  // through the LMW module
  EXPECT_EQ(GetResPath({L"", kFixture.driver, L"", kFixture.model}), dir_ + L"VRX7RES.DLL");  // "ResDll"
  // Loaded as a data file, the module gives access to its resources without any of its code being
  // run.
  win::UniqueModule module(LoadLibraryExW((dir_ + L"VRX7RES.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  ASSERT_TRUE(module);
  HMODULE res = module.get();
  wchar_t text[64] = {};
  EXPECT_GT(LoadStringW(res, 1340, text, 64), 0);
  EXPECT_NE(FindResourceW(res, MAKEINTRESOURCEW(11010), MAKEINTRESOURCEW(10)), nullptr);  // RT_RCDATA
}

// A fault inside any LMW entry point is caught and logged; the resource
// module then comes from the profile (or from the module, when only the
// release faulted).
TEST_F(ProfileTest, FaultInsideTheLmwModuleIsCaught) {
  // The "Fault" value selects the entry point that faults. It and the log capture live for one
  // pass of the loop, so the cases do not mix.
  for (const wchar_t* entry : {L"LMWInitialize", L"LMWGetLibraryPath", L"LMWUnInitialize"}) {
    const test::ScopedLogCapture log;
    const test::ScopedRegistryValue fault(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn\\Lmw", L"Fault",
                                          test::StringValue(entry));
    EXPECT_EQ(GetResPath(kFixture), dir_ + L"VRX7RES.DLL") << entry;
    // The path above is the same with or without a fault, so this log line is what proves that the
    // fault happened and was caught. 0xC0000005 is the access violation code.
    EXPECT_TRUE(log.Contains(u"Exception Error : " + ToU16(entry) + u" (0xC0000005)")) << entry;
  }
}

TEST_F(ProfileTest, PrinterInformation) {
  const auto names = GetDriverAndPort(kFixture.printer);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->driver, kFixture.driver);
  EXPECT_EQ(names->port, L"FILE:");
  // An unknown printer gives an empty name here, not nullopt as the optional lookups do.
  EXPECT_EQ(GetDriverName(L"No Such Printer"), L"");
  EXPECT_EQ(GetModelId({kFixture.printer, L"", L"", L""}), L"VRX-7");
  EXPECT_EQ(GetKxApiVersion(kFixture), 0u);
  EXPECT_EQ(MachineRegKey(DriverKeyPath(kFixture.driver)).QueryString(reg::kKxApi32), L"KXAPI.DLL");
  EXPECT_FALSE(IsMyTargetPrinter(kFixture.printer));  // "DepExe" names another program
  EXPECT_FALSE(IsMyTargetPrinter(L"No Such Printer"));
}

TEST_F(ProfileTest, MonitorSwitchInPrinterData) {
  // The two odd cases go opposite ways: an empty name counts as enabled, a printer that does not
  // exist as disabled.
  EXPECT_FALSE(IsMonitorDisabled(L""));
  EXPECT_TRUE(IsMonitorDisabled(L"No Such Printer"));
  // Writing printer data needs more than the default access, so the account running this test must
  // be allowed to administer the printer.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  win::UniquePrinter printer;
  ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kFixture.printer.c_str()), printer.put(), &access));
  auto set = [&](DWORD value) {
    return SetPrinterDataW(printer.get(), const_cast<wchar_t*>(reg::kPrinterDataMonitorOff), REG_DWORD,
                           reinterpret_cast<BYTE*>(&value), sizeof value);
  };
  ASSERT_EQ(set(1), ERROR_SUCCESS);
  EXPECT_TRUE(IsMonitorDisabled(kFixture.printer));
  // Writing 0 tests that the value itself counts, not its mere presence, and leaves the monitor
  // switched on for whatever runs next.
  ASSERT_EQ(set(0), ERROR_SUCCESS);
  EXPECT_FALSE(IsMonitorDisabled(kFixture.printer));
}

}  // namespace
}  // namespace vrx
