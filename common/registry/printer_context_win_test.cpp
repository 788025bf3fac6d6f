// The printer's context of the fixture's printer ("ORVEK VRX-7", driver
// "ORVEK VRX-7 Series", model "VRX-7"): one visit to the spooler, and the
// lookups that answer from it.
#include "common/registry/printer_context_win.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/layout/registry_layout.h"
#include "common/registry/profile_win.h"

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";

// The system's spooler, counted; |answer| replaces its printer answers.
class CountingSpooler final : public PrinterSpooler {
 public:
  std::optional<SpoolerPrinterRecord> ReadPrinter(const std::wstring& printer) override {
    ++reads;
    return answer ? answer(printer) : SystemPrinterSpooler().ReadPrinter(printer);
  }
  std::optional<DriverFiles> FindDriver(const std::wstring& driver) override {
    ++finds;
    return SystemPrinterSpooler().FindDriver(driver);
  }
  int reads = 0;
  int finds = 0;
  std::function<std::optional<SpoolerPrinterRecord>(const std::wstring&)> answer;
};

TEST(PrinterContext, OneVisitAnswersEveryLookup) {
  CountingSpooler spooler;
  const PrinterContext context = ResolvePrinterContext({kPrinter, L"", L"", L""}, spooler);
  EXPECT_EQ(spooler.reads, 1);
  EXPECT_EQ(spooler.finds, 0);
  EXPECT_TRUE(context.printer_opened);
  EXPECT_FALSE(MonitorDisabled(context));
  EXPECT_EQ(context.asked.driver, L"");
  EXPECT_EQ(context.id.driver, kDriver);
  EXPECT_EQ(context.id.port, L"FILE:");
  EXPECT_EQ(context.id.model, L"VRX-7");  // "ModelID"
  ASSERT_TRUE(context.driver_files);
  ASSERT_TRUE(context.setup);
  const std::wstring dir = context.driver_files->directory + L"\\";
  EXPECT_EQ(context.driver_files->data_file, dir + L"VRX7DRV.INI");
  EXPECT_EQ(context.profile, dir + L"VRX7PRF.DAT");
  EXPECT_EQ(context.install, dir);
  EXPECT_EQ(DriverValueString(context, reg::kModelId), L"VRX-7");
  EXPECT_EQ(DriverValueDword(context, reg::kKxApiVersion), 0u);
  EXPECT_EQ(DriverValueDword(context, L"LocalMonitoringTimer"), std::nullopt);  // declared as a string
  EXPECT_EQ(GetResPath(context), dir + L"VRX7RES.DLL");  // through the LMW module
  EXPECT_EQ(GetBmpDllPath(context), dir + L"VRX7BMP.DLL");
  EXPECT_EQ(GetPrnDllPath(context), dir + L"vrxmon.dll");
  EXPECT_EQ(GetServicePath(context), dir + L"VXTSRV1.EXE");
  EXPECT_EQ(GetDriverValuePath(reg::kDepExe, L"VRX7RES.DLL", context), dir + L"VXTRUN1.EXE");
  EXPECT_EQ(spooler.reads, 1);
}

TEST(PrinterContext, WithoutAPrinterTheDriverIsFoundByName) {
  CountingSpooler spooler;
  const PrinterContext context = ResolvePrinterContext({L"", kDriver, L"", L""}, spooler);
  EXPECT_EQ(spooler.reads, 0);
  EXPECT_EQ(spooler.finds, 1);
  EXPECT_FALSE(MonitorDisabled(context));
  EXPECT_EQ(context.id.model, L"VRX-7");
  ASSERT_TRUE(context.driver_files);
  EXPECT_EQ(context.profile, context.driver_files->directory + L"\\VRX7PRF.DAT");
}

// What the visit said is what every answer of the call is made of.
TEST(PrinterContext, TheVisitsAnswerDecides) {
  CountingSpooler spooler;
  spooler.answer = [](const std::wstring&) { return std::nullopt; };
  const PrinterContext gone = ResolvePrinterContext({kPrinter, kDriver, L"FILE:", L"VRX-7"}, spooler);
  EXPECT_FALSE(gone.printer_opened);
  EXPECT_TRUE(MonitorDisabled(gone));
  EXPECT_FALSE(gone.setup);
  EXPECT_EQ(gone.profile, L"");
  EXPECT_EQ(GetResPath(gone), std::nullopt);

  // Switched off, on another port: the caller's parts stay, the missing ones
  // are the spooler's.
  spooler.answer = [](const std::wstring& printer) {
    auto record = SystemPrinterSpooler().ReadPrinter(printer);
    if (record) {
      record->port = L"LPT9:";
      record->monitor_off = true;
    }
    return record;
  };
  const PrinterContext off = ResolvePrinterContext({kPrinter, L"", L"", L"VRX-7-RECORDER"}, spooler);
  EXPECT_TRUE(off.printer_opened);
  EXPECT_TRUE(MonitorDisabled(off));
  EXPECT_EQ(off.id.port, L"LPT9:");
  EXPECT_EQ(off.id.model, L"VRX-7-RECORDER");
  ASSERT_TRUE(off.driver_files);
  EXPECT_EQ(GetPrnDllPath(off), off.driver_files->directory + L"\\prsetrec.dll");
  EXPECT_EQ(spooler.reads, 2);

  // No name at all: nothing to ask.
  const PrinterContext none = ResolvePrinterContext({}, spooler);
  EXPECT_EQ(spooler.reads, 2);
  EXPECT_EQ(spooler.finds, 0);
  EXPECT_FALSE(MonitorDisabled(none));
  EXPECT_FALSE(none.setup);
}

}  // namespace
}  // namespace vrx
