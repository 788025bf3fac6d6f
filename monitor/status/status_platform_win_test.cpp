// The Win32 status services against the fixture's driver package ("ORVEK
// VRX-7", driver "ORVEK VRX-7 Series", models "VRX-7" and its variants) and
// the utility module stand-ins VRX7UTL.DLL and VRX7UTLP.DLL.
#include "monitor/status/status_platform_win.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <string>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/win/registry_override_win.h"
#include "common/win/two_call_win.h"
#include "monitor/status/status_info.h"

namespace vrx {
namespace {

// The tests mostly pass only the printer name and a model, so that LoadStatusSession has to find
// this driver and port itself.
const PrinterIdentity kFixture{L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"};
constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Utility";
constexpr uint32_t kStatusChannel = 0x10000005;

class StatusPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto files = LocateDriverByPrinter(kFixture.printer.c_str());
    ASSERT_TRUE(files);
    dir_ = files->directory + L"\\";
    win::UniqueHKey key;
    // Remembered before any test writes below the key, because TearDown must not delete a key that
    // was already there.
    stand_in_existed_ =
        RegOpenKeyExW(HKEY_CURRENT_USER, kStandInKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
  }
  void TearDown() override {
    if (!stand_in_existed_) RegDeleteTreeW(HKEY_CURRENT_USER, kStandInKey);
  }

  // A CStatusInfo for |model| with the Win32 services.
  struct Monitor {
    // The driver and port are left empty for LoadStatusSession to complete. |profile_override|
    // changes only the profile that |info| uses later; the session values still come from the
    // installed profile.
    explicit Monitor(const std::wstring& model, bool local, const std::wstring& profile_override = {},
                     const std::wstring& resource_override = {})
        : session(LoadStatusSession({kFixture.printer, L"", L"", model}, &profile)),
          resources(resource_override.empty() ? *GetResPath(kFixture) : resource_override),
          trouble(session.utility_path, [local] { return local; }),
          info(session, {&spooler, &resources, &trouble}) {
      info.SetProfilePath(profile_override.empty() ? profile : profile_override);
    }
    TsInfo Trouble(int32_t forced_no) const {
      // |forced_no| selects the status directly, so no printer reply is needed: the buffer is null
      // and its size 0.
      const auto status = info.CreateStatusObject(kStatusChannel, nullptr, 0, forced_no, false, 0);
      if (status) return status->GetTsInfo();
      TsInfo failed;
      // Marks the case that no status object was created at all, so that the caller's comparison
      // can fail with a plain number instead of a null access.
      failed.dwType = 99;
      return failed;
    }

    // The order of these members matters, as they are constructed from top to bottom. |session|
    // writes into |profile| while it is being built, |trouble| takes the utility path from
    // |session|, and |info| receives pointers to the three services, which therefore must come
    // before it and be destroyed after it.
    std::wstring profile;
    StatusSession session;
    WinSpooler spooler;
    WinResourceModule resources;
    WinTroubleQueries trouble;
    CStatusInfo info;
  };

  static std::wstring StandInText(const wchar_t* name) {
    return RegKey(HKEY_CURRENT_USER, kStandInKey).QueryString(name);
  }
  static DWORD StandInNumber(const wchar_t* name) { return RegKey(HKEY_CURRENT_USER, kStandInKey).QueryDword(name, 0); }

  std::wstring dir_;
  bool stand_in_existed_ = false;
};

// Covers the two ends of the slot range, 12 giving 10 and 0 giving 1, and a model with no values,
// which gets the default of 4. The path of absent.dll is still built, because the session joins
// names without looking for the file; only loading it fails.
TEST_F(StatusPlatformTest, SessionFromTheProfile) {
  const struct {
    const wchar_t* model;
    int ink_slots;
    int32_t setup_utility;
    const wchar_t* utility;
    const wchar_t* url_model;
  } cases[] = {
      {L"VRX-7", 4, 0, L"VRX7UTL.DLL", L"VRX7"},
      {L"VRX-7-SETUP", 6, 1, L"VRX7UTL.DLL", L"VRX7S"},
      {L"VRX-7-PARTIAL", 10, 0, L"VRX7UTLP.DLL", L""},  // 12 slots: clamped
      {L"VRX-7-NOUTILITY", 1, 0, L"absent.dll", L""},   // 0 slots: clamped
      {L"VRX-7-MISSING", 4, 0, nullptr, L""},
  };
  for (const auto& c : cases) {
    std::wstring profile;
    const StatusSession s = LoadStatusSession({kFixture.printer, L"", L"", c.model}, &profile);
    EXPECT_EQ(profile, dir_ + L"VRX7PRF.DAT");
    EXPECT_EQ(s.driver, kFixture.driver) << c.model;
    EXPECT_EQ(s.port, kFixture.port) << c.model;
    EXPECT_EQ(s.model, c.model);
    EXPECT_EQ(s.ink_slots, c.ink_slots) << c.model;
    EXPECT_EQ(s.setup_utility, c.setup_utility) << c.model;
    // A null |utility| stands for a model without the value, whose path must be empty rather than
    // the bare directory.
    EXPECT_EQ(s.utility_path, c.utility ? dir_ + c.utility : L"") << c.model;
    EXPECT_EQ(s.ink_url_model, c.url_model) << c.model;
  }
  // The model from the driver values.
  EXPECT_EQ(LoadStatusSession({kFixture.printer, L"", L"", L""}).model, L"VRX-7");
  // Starts with text in it to show that a failed lookup clears the caller's string.
  std::wstring profile = L"left over";
  const StatusSession unknown = LoadStatusSession({L"No Such Printer", L"", L"", L""}, &profile);
  EXPECT_EQ(profile, L"");
  EXPECT_EQ(unknown.ink_slots, 4);
}

// Sets the work-offline attribute for the test and puts it back.
class ScopedWorkOffline {
 public:
  // Changing a printer needs full access, unlike the queries. If the open or the change fails,
  // set() stays false and the destructor leaves the printer alone.
  explicit ScopedWorkOffline(const std::wstring& printer) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), printer_.put(), &defaults)) return;
    set_ = Change(true);
  }
  // Clears the attribute instead of restoring an earlier value, so the printer must be online at
  // the start; the test checks that first.
  ~ScopedWorkOffline() {
    if (set_) Change(false);
  }
  [[nodiscard]] bool set() const { return set_; }

 private:
  // SetPrinterW at level 2 takes the whole structure, so the current one is read, one attribute
  // bit is changed and everything else is written back as it was.
  bool Change(bool offline) {
    auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
      return GetPrinterW(printer_.get(), 2, buffer, size, needed);
    });
    if (!bytes || bytes->size() < sizeof(PRINTER_INFO_2W)) return false;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(bytes->data());
    info->Attributes = offline ? info->Attributes | PRINTER_ATTRIBUTE_WORK_OFFLINE
                               : info->Attributes & ~static_cast<DWORD>(PRINTER_ATTRIBUTE_WORK_OFFLINE);
    info->pSecurityDescriptor = nullptr;  // unchanged
    return SetPrinterW(printer_.get(), 2, bytes->data(), 0) != FALSE;
  }

  win::UniquePrinter printer_;
  bool set_ = false;
};

TEST_F(StatusPlatformTest, CheckPrinterOffline) {
  WinSpooler spooler;
  // Only the spooler is supplied, since this query needs neither resources nor the utility.
  const CStatusInfo info(StatusSession{}, {&spooler, nullptr, nullptr});
  EXPECT_FALSE(info.CheckPrinterOffline(kFixture.printer));
  {
    // The inner block ends the offline state, so that the check after it sees the printer back
    // online.
    const ScopedWorkOffline offline(kFixture.printer);
    ASSERT_TRUE(offline.set());
    const auto state = spooler.QueryPrinterState(kFixture.printer);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->attributes & kPrinterAttributeWorkOffline, kPrinterAttributeWorkOffline);
    EXPECT_TRUE(info.CheckPrinterOffline(kFixture.printer));
  }
  EXPECT_FALSE(info.CheckPrinterOffline(kFixture.printer));
  // A printer that cannot be opened counts as not offline.
  EXPECT_FALSE(info.CheckPrinterOffline(L"No Such Printer"));
  EXPECT_FALSE(info.CheckPrinterOffline(L""));
}

TEST_F(StatusPlatformTest, SpoolerJobs) {
  WinSpooler spooler;
  // Wine's EnumJobsW fails even for a printer without jobs: that is "cannot
  // ask", not "no jobs" (the answers themselves: JobsFromSizeQuery's table).
  EXPECT_EQ(spooler.HasJobs(kFixture.printer), std::nullopt);
  EXPECT_EQ(spooler.HasJobs(L"No Such Printer"), std::nullopt);
  EXPECT_EQ(spooler.HasJobs(L""), std::nullopt);
  // No job has this number: a failed job query gives an empty optional, not an empty data type.
  EXPECT_EQ(spooler.JobDataType(kFixture.printer, 4711), std::nullopt);
  EXPECT_EQ(spooler.JobDataType(L"No Such Printer", 1), std::nullopt);

  // The offline row's cancel button goes only when the spooler answers that
  // there is no job; a spooler that cannot be asked leaves it.
  Monitor monitor(L"VRX-7", true);
  const auto offline = monitor.info.CreateStatusObject(kStatusChannel, nullptr, 0, 59, false, 0);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->GetButtonType(), 1600);
  EXPECT_EQ(offline->GetButtonType2(), 1614);
  // When the data type cannot be found out, the job is not taken for an EMF one.
  EXPECT_FALSE(offline->IsEMFSpool(1, kFixture.printer, kFixture.port, monitor.spooler));
  EXPECT_FALSE(offline->IsEMFSpool(1, L"", kFixture.port, monitor.spooler));
}

// Goes through the ways a trouble button can end: setup utility, ink replacement utility or
// window, paper jam window, or a help page. For status 19 on the plain model, answer 1 or no
// stored answer leads to the utility when the printer is local, 0 leads to the window, and a
// remote printer gets the window even with 1. The partial module ignores the answer: status 19
// gives the utility locally and help remotely.
TEST_F(StatusPlatformTest, TroubleDialogTypes) {
  const struct {
    const char* name;
    const wchar_t* model;
    bool local;
    std::optional<DWORD> answer;  // UtIsSupportTypeW
    int32_t status_no;
    uint32_t type;
    uint16_t param;
  } cases[] = {
      {"ink replacement utility", L"VRX-7", true, std::nullopt, 19, kTroubleshootUtility, 0},
      {"ink replacement window", L"VRX-7", true, 0, 19, kTroubleshootWindow, 0},
      {"window with the warning's parameter", L"VRX-7", true, 0, 20, kTroubleshootWindow, 1},
      {"setup utility", L"VRX-7-SETUP", true, 0, 19, kTroubleshootSetup, 0},
      {"paper jam window", L"VRX-7", true, 1, 6, kTroubleshootPaperJam, 0},
      {"remote paper jam window", L"VRX-7", false, 1, 6, kTroubleshootPaperJam, 0},
      {"remote: window", L"VRX-7", false, 1, 19, kTroubleshootWindow, 0},
      {"paper jam not served: help 11012", L"VRX-7", true, 0, 6, kTroubleshootHelp, 0},
      {"partial module: utility", L"VRX-7-PARTIAL", true, 0, 19, kTroubleshootUtility, 0},
      {"partial module, remote: help", L"VRX-7-PARTIAL", false, 0, 19, kTroubleshootHelp, 0},
      {"partial module, paper jam: help", L"VRX-7-PARTIAL", true, 1, 6, kTroubleshootHelp, 0},
      {"module missing: help", L"VRX-7-NOUTILITY", true, 1, 19, kTroubleshootHelp, 0},
      {"no profile value: help", L"VRX-7-MISSING", true, 1, 57, kTroubleshootHelp, 0},
      {"no utility row: help 11010", L"VRX-7", true, 1, 14, kTroubleshootHelp, 0},
  };
  for (const auto& c : cases) {
    const test::ScopedRegistryValue answer(HKEY_CURRENT_USER, kStandInKey, L"IsSupportType",
                                           test::DwordValue(c.answer));
    const Monitor monitor(c.model, c.local);
    const TsInfo ts = monitor.Trouble(c.status_no);
    EXPECT_EQ(ts.dwType, c.type) << c.name;
    EXPECT_EQ(ts.param, c.param) << c.name;
    // Only the help type carries a page; for the other types the resource must be null.
    if (c.type != kTroubleshootHelp) {
      EXPECT_EQ(ts.resource, nullptr) << c.name;
      continue;
    }
    // The help page itself, from the resource module.
    ASSERT_NE(ts.resource, nullptr) << c.name;
    // FindHelpPage hands the handle out as an untyped pointer. It can be turned back and loaded
    // here only because |monitor| still keeps the module loaded.
    const auto resource = static_cast<HRSRC>(const_cast<void*>(ts.resource));
    const HGLOBAL loaded = LoadResource(monitor.resources.module(), resource);
    ASSERT_NE(loaded, nullptr) << c.name;
    // A resource has no terminating zero, so the string is built with its exact size.
    const std::string page(static_cast<const char*>(LockResource(loaded)),
                           SizeofResource(monitor.resources.module(), resource));
    // The page table ends in the dialog's title (11010 + the row's trouble number).
    const char* title = c.status_no == 14 ? "Printer error" : c.status_no == 6 ? "Paper out" : "Ink low";
    EXPECT_NE(page.find(title), std::string::npos) << c.name;
  }
}

// A resource module without help pages (the bitmap module) offers no help.
TEST_F(StatusPlatformTest, NoHelpPageNoTroubleShooting) {
  // With answer 0 the paper jam window is not served, so status 6 needs a help page just as 14
  // does. Neither finds one, and both end with no troubleshooting instead of a null page.
  const test::ScopedRegistryValue answer(HKEY_CURRENT_USER, kStandInKey, L"IsSupportType", test::DwordValue(0));
  const Monitor monitor(L"VRX-7", true, {}, dir_ + L"VRX7BMP.DLL");
  ASSERT_TRUE(monitor.resources.loaded());
  EXPECT_EQ(monitor.Trouble(6).dwType, kTroubleshootNone);
  EXPECT_EQ(monitor.Trouble(14).dwType, kTroubleshootNone);
  EXPECT_EQ(monitor.Trouble(19).dwType, kTroubleshootWindow);  // the utility still serves
}

TEST_F(StatusPlatformTest, UtilityIsAskedWithPrinterAndDriver) {
  const test::ScopedRegistryValue answer(HKEY_CURRENT_USER, kStandInKey, L"IsSupportType", test::DwordValue(1));
  const Monitor monitor(L"VRX-7", true);
  EXPECT_EQ(monitor.Trouble(19).dwType, kTroubleshootUtility);
  EXPECT_EQ(StandInText(L"LastPrinter"), kFixture.printer);
  EXPECT_EQ(StandInText(L"LastDriver"), kFixture.driver);
  // The question depends on the status: 0 for the ink status 19, and 4 for the paper jam status 6
  // below.
  EXPECT_EQ(StandInNumber(L"LastQuestion"), 0u);
  EXPECT_EQ(monitor.Trouble(6).dwType, kTroubleshootPaperJam);
  EXPECT_EQ(StandInNumber(L"LastQuestion"), 4u);
}

TEST_F(StatusPlatformTest, FaultInTheUtilityIsContained) {
  // The answer 0 is chosen so that the fault shows: an honest 0 would lead status 19 to the
  // window. The fault turns the reply into "no answer" instead, and the utility is used.
  const test::ScopedRegistryValue answer(HKEY_CURRENT_USER, kStandInKey, L"IsSupportType", test::DwordValue(0));
  const test::ScopedRegistryValue fault(HKEY_CURRENT_USER, kStandInKey, L"Fault", test::DwordValue(1));
  const Monitor monitor(L"VRX-7", true);
  EXPECT_EQ(monitor.Trouble(19).dwType, kTroubleshootUtility);  // as if not exported
  EXPECT_EQ(monitor.Trouble(6).dwType, kTroubleshootHelp);
}

TEST_F(StatusPlatformTest, LanguageSwitchTurnsTroubleShootingOff) {
  // A profile of our own whose language section carries the switches.
  const test::ScopedTempDir temp;
  // The language section written below names this file as its resource module, so it is placed
  // beside the new profile.
  ASSERT_TRUE(CopyFileW((dir_ + L"VRX7RES.DLL").c_str(), temp.File(L"VRX7RES.DLL").c_str(), FALSE));
  const std::wstring profile = temp.File(L"VRX7PRF.DAT");
  ASSERT_TRUE(WritePrivateProfileStringW(reg::kLanguageSection, L"English", L"09,01,ENU", profile.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"English", reg::kResDll, L"VRX7RES.DLL", profile.c_str()));
  // These switches belong to groups of statuses: TSS001 set to 0 turns off 19 and 20, while TSS000
  // set to 1 leaves 14 on.
  ASSERT_TRUE(WritePrivateProfileStringW(L"English", L"TSS001", L"0", profile.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"English", L"TSS000", L"1", profile.c_str()));
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, profile.c_str());  // flush the profile cache

  const test::ScopedRegistryValue answer(HKEY_CURRENT_USER, kStandInKey, L"IsSupportType", test::DwordValue(1));
  const test::ScopedRegistryValue calls(HKEY_CURRENT_USER, kStandInKey, L"SupportCalls", test::DwordValue(0));
  const Monitor monitor(L"VRX-7", true, profile);
  EXPECT_EQ(monitor.Trouble(19).dwType, kTroubleshootNone);
  EXPECT_EQ(monitor.Trouble(20).dwType, kTroubleshootNone);
  EXPECT_EQ(StandInNumber(L"SupportCalls"), 0u);  // the utility was never asked
  EXPECT_EQ(monitor.Trouble(14).dwType, kTroubleshootHelp);
  EXPECT_EQ(monitor.Trouble(6).dwType, kTroubleshootPaperJam);  // TSS002 missing: on
}

// Checks the order in which the nation is found and its way into the address. The debug value wins
// over the Geo value when it has text, an empty one is passed over, and "x" gives 0 without trying
// the Geo value.
TEST_F(StatusPlatformTest, InkStatusUrlWithTheUsersNation) {
  Monitor monitor(L"VRX-7", true);
  ASSERT_TRUE(monitor.resources.loaded());
  StatusRecord record = InitialStatusRecord();
  // Five levels go in, but the address has places for four, so the 3 does not appear. The marker
  // 0xFE is no percentage and is written as NA, while 0 stays a real level.
  for (const uint8_t level : std::initializer_list<uint8_t>{80, 0, 0xFE, 100, 3}) record.Ink[record.InkCount++] = level;
  const auto status = CStatusInfo::DecideStatusObject({});
  ASSERT_TRUE(status);
  const struct {
    const wchar_t* debug_nation;  // null: no value
    const wchar_t* geo_nation;
    int32_t nation;
  } cases[] = {
      {L"392", L"244", 392},
      {L"", L"244", 244},
      {nullptr, L"77", 77},
      {nullptr, nullptr, 0},
      {L"x", L"244", 0},
  };
  for (const auto& c : cases) {
    // A null pointer removes the value for this row, which is a different case from an empty text.
    // Both values are set in every row, so the nation of the user running the test cannot leak in.
    const test::ScopedRegistryValue debug(HKEY_CURRENT_USER, reg::kUserDebugKey, reg::kDebugNation,
                                          test::StringValue(c.debug_nation));
    const test::ScopedRegistryValue geo(HKEY_CURRENT_USER, reg::kGeoKey, L"Nation", test::StringValue(c.geo_nation));
    EXPECT_EQ(ReadNationCode(), c.nation);
    EXPECT_EQ(status->GetInkStatusURL(record, kInkStatusUrlChars, monitor.resources, monitor.session.ink_url_model,
                                      ReadNationCode()),
              L"http://ink.orvek.example/VRX7/" + std::to_wstring(c.nation) + L"/status?c=80&m=0&y=NA&k=100");
  }
  {
    // The text value is taken away before the number is written in its place. The two objects end
    // in reverse order, so the number goes first.
    const test::ScopedRegistryValue keep(HKEY_CURRENT_USER, reg::kUserDebugKey, reg::kDebugNation, std::nullopt);
    const test::ScopedRegistryValue debug(HKEY_CURRENT_USER, reg::kUserDebugKey, reg::kDebugNation,
                                          test::DwordValue(81));
    EXPECT_EQ(ReadNationCode(), 81);
  }
  // A resource module without the patterns gives no address.
  WinResourceModule none(dir_ + L"VRX7BMP.DLL");
  ASSERT_TRUE(none.loaded());
  // The address comes from patterns in the resource module, so without them the result is empty
  // and not a half-filled address.
  EXPECT_EQ(status->GetInkStatusURL(record, kInkStatusUrlChars, none, L"VRX7", 1), L"");
  EXPECT_FALSE(WinResourceModule(dir_ + L"absent.dll").loaded());
}

}  // namespace
}  // namespace vrx
