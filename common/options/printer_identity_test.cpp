/*
 * Runs CompleteIdentity against a small fake spooler and checks both the completed record and the
 * number of questions asked. Each test builds its own fake, so the counters start at zero.
 */
#include "common/options/printer_identity.h"

#include <gtest/gtest.h>

#include "common/options/fake_printer_identity.h"

namespace vrx {
namespace {

test::FakePrinterIdentity Spooler() {
  test::FakePrinterIdentity fake;
  fake.printers[u"ORVEK VRX-7"] = {u"ORVEK VRX-7 Series", u"FILE:"};
  // A driver name of 260 characters is one too long for the record, while the port beside it fits.
  fake.printers[u"Long"] = {std::u16string(260, u'd'), u"LPT1:"};
  fake.model_by_driver[u"ORVEK VRX-7 Series"] = u"VRX-7";
  return fake;
}

TEST(CompleteIdentity, DriverAndPortFromTheSpoolerThenModel) {
  auto fake = Spooler();
  CommandLineInfo info;
  info.m_szPrinterName = u"ORVEK VRX-7";
  CompleteIdentity(info, fake);
  EXPECT_EQ(info.m_szDriverName, u"ORVEK VRX-7 Series");
  EXPECT_EQ(info.m_szPortName, u"FILE:");
  EXPECT_EQ(info.m_szModelID, u"VRX-7");
  EXPECT_EQ(fake.last_model_printer, u"ORVEK VRX-7");  // by printer
}

TEST(CompleteIdentity, OneMissingNameTakesBoth) {
  auto fake = Spooler();
  CommandLineInfo info;
  info.m_szPrinterName = u"ORVEK VRX-7";
  // This name is overwritten although it was given, because the empty port triggers the query and
  // both answers are taken.
  info.m_szDriverName = u"Other";
  info.m_szModelID = u"M";
  CompleteIdentity(info, fake);
  EXPECT_EQ(info.m_szDriverName, u"ORVEK VRX-7 Series");
  EXPECT_EQ(info.m_szPortName, u"FILE:");
  EXPECT_EQ(info.m_szModelID, u"M");
  EXPECT_EQ(fake.model_queries, 0);
}

TEST(CompleteIdentity, ModelByDriverWithoutPrinter) {
  auto fake = Spooler();
  CommandLineInfo info;
  info.m_szDriverName = u"ORVEK VRX-7 Series";
  CompleteIdentity(info, fake);
  // Without a printer name there is nothing to ask the spooler, so the port stays empty.
  EXPECT_EQ(fake.printer_queries, 0);
  EXPECT_EQ(fake.last_model_printer, u"");
  EXPECT_EQ(info.m_szModelID, u"VRX-7");
  EXPECT_EQ(info.m_szPortName, u"");
}

TEST(CompleteIdentity, NothingToDoOrNothingKnown) {
  auto fake = Spooler();
  CommandLineInfo complete;
  complete.m_szPrinterName = u"P";
  complete.m_szDriverName = u"D";
  complete.m_szPortName = u"O";
  complete.m_szModelID = u"M";
  // The call works on the copy, so that complete stays untouched as the reference for the
  // comparison.
  CommandLineInfo copy = complete;
  CompleteIdentity(copy, fake);
  EXPECT_EQ(copy, complete);
  EXPECT_EQ(fake.printer_queries + fake.model_queries, 0);

  CommandLineInfo unknown;
  unknown.m_szPrinterName = u"No Such Printer";
  CompleteIdentity(unknown, fake);
  EXPECT_EQ(unknown.m_szDriverName, u"");
  // The driver is still unknown, so the model step is skipped.
  EXPECT_EQ(fake.model_queries, 0);

  CommandLineInfo too_long;
  too_long.m_szPrinterName = u"Long";
  CompleteIdentity(too_long, fake);
  EXPECT_EQ(too_long.m_szDriverName, u"");  // does not fit, not taken
  EXPECT_EQ(too_long.m_szPortName, u"LPT1:");
}

}  // namespace
}  // namespace vrx
