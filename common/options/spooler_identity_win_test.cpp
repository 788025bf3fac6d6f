// Runs against printer "ORVEK VRX-7" that the test fixture installs.
#include "common/options/spooler_identity_win.h"

#include <gtest/gtest.h>

#include "common/options/command_line_win.h"

namespace vrx {
namespace {

TEST(SpoolerIdentity, AnswersFromTheSpoolerAndTheDriverValues) {
  SpoolerIdentitySource spooler;
  const auto names = spooler.QueryDriverAndPort(u"ORVEK VRX-7");
  ASSERT_TRUE(names);
  EXPECT_EQ(names->driver, u"ORVEK VRX-7 Series");
  EXPECT_EQ(names->port, u"FILE:");
  // A printer the spooler does not know gives nullopt, whereas a driver without a model ID gives
  // an empty string further down.
  EXPECT_FALSE(spooler.QueryDriverAndPort(u"No Such Printer"));
  EXPECT_EQ(spooler.QueryModelId(u"ORVEK VRX-7", u"ORVEK VRX-7 Series"), u"VRX-7");
  // The model ID hangs on the driver alone, so an empty printer name is accepted.
  EXPECT_EQ(spooler.QueryModelId(u"", u"ORVEK VRX-7 Series"), u"VRX-7");
  EXPECT_EQ(spooler.QueryModelId(u"", u"No Such Driver"), u"");
}

TEST(SpoolerIdentity, ParseCompletesMissingNames) {
  CommandLine command_line;
  CommandLineInfo info;
  // Only the printer is on the command line; driver, port and model ID must come from the spooler
  // and the driver values.
  ASSERT_TRUE(command_line.Parse(info, L"vxtray.exe /P \"ORVEK VRX-7\""));
  EXPECT_EQ(info.m_szDriverName, u"ORVEK VRX-7 Series");
  EXPECT_EQ(info.m_szPortName, u"FILE:");
  EXPECT_EQ(info.m_szModelID, u"VRX-7");

  CommandLineInfo by_driver;
  ASSERT_TRUE(command_line.Parse(by_driver, L"/D18 \"ORVEK VRX-7 Series\""));
  EXPECT_EQ(by_driver.m_szModelID, u"VRX-7");
  // A driver can serve several printers, so without a printer name no port is filled in.
  EXPECT_EQ(by_driver.m_szPortName, u"");
}

}  // namespace
}  // namespace vrx
