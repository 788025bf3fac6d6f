#include "tools/vrxstat/vrxstat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "monitor/status/status_reply.h"

namespace vrx::vrxstat {
namespace {

TEST(Query, PrintsTheDecodedReplyWithItsBytesOrTheResult) {
  const PrinterQuery ready = [](std::string_view printer) {
    EXPECT_EQ(printer, "ORVEK VRX-7");
    // RunQuery tests only the sign of the result; the bytes decoded and printed come from the
    // reply vector. The channel 0x10000005 must appear in decimal, 268435461.
    return QueryAnswer{16, MakeAsciiReply("ST:04;IQ:4B3C;\f"), 0x10000005, "status reply"};
  };
  std::ostringstream out, err;
  std::istringstream in;
  const std::string_view args[] = {"query", "ORVEK VRX-7"};
  EXPECT_EQ(RunVrxstat(args, in, out, err, ready), kExitValid);
  const std::string json = out.str();
  EXPECT_NE(json.find("\"valid\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"channel\": 268435461"), std::string::npos) << json;
  EXPECT_NE(json.find("\"printer\": \"ORVEK VRX-7\",\n  \"reply_hex\": \"40 42 44 43 20 53 54 0D 0A 53 54 3A"),
            std::string::npos)
      << json;
  // The printer and reply members are spliced in before the closing brace, so the object must
  // still end properly.
  EXPECT_EQ(json.substr(json.size() - 4), "\"\n}\n") << json;

  const PrinterQuery wrong_model = [](std::string_view) {
    return QueryAnswer{-57, {}, 0, "the printer's model differs from the driver's model"};
  };
  std::ostringstream failed;
  EXPECT_EQ(RunVrxstat(args, in, failed, err, wrong_model), kExitInvalidReply);
  EXPECT_NE(failed.str().find("\"result\": -57"), std::string::npos) << failed.str();

  std::ostringstream none;
  EXPECT_EQ(RunVrxstat(args, in, none, err), kExitUsage);  // no live query in this build
  EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace vrx::vrxstat
