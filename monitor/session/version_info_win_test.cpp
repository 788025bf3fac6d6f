// Version resources and the version dialog's data for the fixture printer:
// the stand-ins carry version resources, the library version records and the
// library name are set per case.
#include "monitor/session/version_info_win.h"

#include <gtest/gtest.h>

#include "common/layout/registry_layout.h"
#include "common/registry/profile_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "monitor/session/version_info_test_support.h"

namespace vrx {
namespace {

const PrinterIdentity kFixture{L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"};

// Any system file with a version resource would do; its number differs between systems, so the
// test asks only that it is not empty. A path that does not exist must give nullopt.
TEST(VersionInfoWin, SystemLibraryAndMissingResource) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const auto version = FileVersionString(std::wstring(system) + L"\\kernel32.dll");
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->empty());
  EXPECT_FALSE(FileVersionString(L"C:\\no\\such\\file.dll"));
}

TEST(VersionInfoWin, WhatTheDialogShowsForTheFixturePrinter) {
  const win::UniqueModule vrxmon(LoadLibraryW(L"vrxmon.dll"));
  ASSERT_TRUE(vrxmon);
  const std::wstring driver_key = std::wstring(reg::kDriverKeyPrefix) + kFixture.driver;
  const struct {
    const char* name;
    // Selects the profile entry: VRX-7 yields "Ver. 1.20", while VRX-7-RECORDER must show no
    // profile version.
    const wchar_t* model;
    const wchar_t* library;  // machine "KXAPI32"; null: none
    // The one record a case writes. Cases that write Version need KXAPIVersion to be empty, since
    // that is tried first. The last case writes a name that is not read for KXAPI4.DLL, so its
    // version must stay empty instead of falling back.
    const wchar_t* version_value;
    const wchar_t* version;
    VersionTexts expected;
  } cases[] = {
      {"base library",
       L"VRX-7",
       L"KXAPI.DLL",
       L"KXAPIVersion",
       L"2.10",
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI.DLL", L"Ver. 2.10", L"", false}},
      {"no library named, the older value, profile N/A",
       L"VRX-7-RECORDER",
       nullptr,
       L"Version",
       L"2.00",
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"", L"KXAPI.DLL", L"Ver. 2.00", L"", false}},
      {"receiver generation",
       L"VRX-7",
       L"KXAPI3.DLL",
       L"Version",
       L"3.00",
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI3.DLL", L"Ver. 3.00", L"Ver. 1.4.0.2", true}},
      {"generation 4",
       L"VRX-7",
       L"KXAPI4.DLL",
       L"KXAPI4Version",
       L"4.5",
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI4.DLL", L"Ver. 4.5", L"", true}},
      {"generation 4 without its record",
       L"VRX-7",
       L"KXAPI4.DLL",
       L"KXAPIVersion",
       L"2.10",
       {L"Ver. 3.1.0.7", L"Ver. 5.0.2.0", L"Ver. 1.20", L"KXAPI4.DLL", L"", L"", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are declared inside the loop, so their scope is a single case and ends before
    // the next one sets its own.
    const test::ScopedRegistryValue library(HKEY_LOCAL_MACHINE, driver_key, reg::kKxApi32,
                                            test::StringValue(c.library));
    const test::ScopedRegistryValue version(HKEY_LOCAL_MACHINE, reg::kKxApiInfoKey, c.version_value,
                                            test::StringValue(c.version));
    // Only the model varies. The driver stays the fixture's, so the key written above is the one
    // CollectVersionFacts reads.
    const PrinterIdentity id{kFixture.printer, kFixture.driver, kFixture.port, c.model};
    // A missing profile path becomes an empty string, for which the profile read is skipped.
    EXPECT_EQ(FormVersionTexts(CollectVersionFacts(id, GetProfilePath(id).value_or(L""), vrxmon.get())), c.expected);
  }
}

}  // namespace
}  // namespace vrx
