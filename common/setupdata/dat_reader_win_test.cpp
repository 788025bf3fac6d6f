// Runs against the simulated driver package that the test fixture installs
// as printer "ORVEK VRX-7" with driver "ORVEK VRX-7 Series".
#include "common/setupdata/dat_reader_win.h"

#include <gtest/gtest.h>

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
constexpr wchar_t kDriverKey[] = L"Software\\ORVEK\\VRX3\\Driver\\ORVEK VRX-7 Series";

// Ignores letter case, as Windows paths do. The size test comes first because the pointer
// arithmetic would otherwise start before the string.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && _wcsicmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

TEST(DatReader, LocatesTheInstalledDriver) {
  const auto by_printer = LocateDriverByPrinter(kPrinter);
  ASSERT_TRUE(by_printer);
  EXPECT_TRUE(EndsWith(by_printer->directory, L"\\spool\\drivers\\x64\\3")) << by_printer->directory;
  EXPECT_TRUE(EndsWith(by_printer->data_file, L"\\VRX7DRV.INI")) << by_printer->data_file;
  const auto by_driver = LocateDriverByName(kDriver);
  ASSERT_TRUE(by_driver);
  EXPECT_EQ(by_driver->directory, by_printer->directory);
  // value_or turns a missing path into an empty string, which fails the check with a message
  // instead of dereferencing an empty optional.
  EXPECT_TRUE(EndsWith(SetupDataFilePath(*by_driver).value_or(L""), L"\\VRX7SA.DAT"));
  // The driver name must match exactly.
  EXPECT_FALSE(LocateDriverByName(L"orvek vrx-7 series"));
  EXPECT_FALSE(LocateDriverByPrinter(L"No Such Printer"));
}

TEST(DatReader, AnswersDriverValuesByPrinterAndByDriver) {
  const auto dir = LocateDriverByPrinter(kPrinter).value_or(DriverFiles{}).directory;
  // The empty printer name sends the lookup through the driver name; both routes must give the
  // same answers.
  for (const wchar_t* printer : {kPrinter, L""}) {
    SCOPED_TRACE(*printer ? "by printer" : "by driver");
    EXPECT_EQ(CDatReader::GetPrivateRegString(printer, kDriver, kDriverKey, L"ModelID"), L"VRX-7");
    EXPECT_EQ(CDatReader::GetPrivateRegString(printer, kDriver, kDriverKey, L"Profile"), dir + L"\\VRX7PRF.DAT");
    // |dir| has no trailing backslash, so the one expected here has to come from the declaration's
    // quoted tail.
    EXPECT_EQ(CDatReader::GetPrivateRegString(printer, kDriver, kDriverKey, L"InstallPath"), dir + L"\\");
    // The 9x-only declaration does not apply here.
    EXPECT_EQ(CDatReader::GetPrivateRegString(printer, kDriver, kDriverKey, L"LocalMonitoringTimer"), L"3");
    // 0 is a real declared number here and must stay distinct from kMissingDword.
    EXPECT_EQ(CDatReader::GetPrivateRegDword(printer, kDriver, kDriverKey, L"KXAPI_VERSION"), 0u);
    EXPECT_EQ(CDatReader::GetPrivateRegDword(printer, kDriver, kDriverKey, L"StatusPollLimit"), 30u);
    // A second key path in the same file, which shows that values are looked up under the path
    // they were declared for.
    EXPECT_EQ(CDatReader::GetPrivateRegString(printer, kDriver, L"Software\\ORVEK\\VRX3\\Profile", L"VRX-7"),
              dir + L"\\VRX7PRF.DAT");
  }
}

TEST(DatReader, MissingThingsGiveTheEmptyAnswer) {
  EXPECT_EQ(CDatReader::GetPrivateRegString(kPrinter, nullptr, kDriverKey, L"NoSuchValue"), L"");
  // ModelID is declared as a string, so asking for it as a DWORD counts as missing; nothing is
  // converted.
  EXPECT_EQ(CDatReader::GetPrivateRegDword(kPrinter, nullptr, kDriverKey, L"ModelID"), kMissingDword);
  EXPECT_EQ(CDatReader::GetPrivateRegString(kPrinter, nullptr, kDriverKey, L"Ignored"), L"");
  EXPECT_EQ(CDatReader::GetPrivateRegString(L"No Such Printer", nullptr, kDriverKey, L"ModelID"), L"");
  // With a null printer the driver name is used, and an unknown one gives the missing marker.
  EXPECT_EQ(CDatReader::GetPrivateRegDword(nullptr, L"No Such Driver", kDriverKey, L"KXAPI_VERSION"),
            kMissingDword);
  // Neither name is given, so no driver can be located and the answer is empty.
  EXPECT_EQ(CDatReader::GetPrivateRegString(nullptr, nullptr, kDriverKey, L"ModelID"), L"");
}

}  // namespace
}  // namespace vrx
