/*
 * Checks the log format from both sides: one test writes a line and reads it back, one feeds lines
 * that each break a rule, and one adds up starts and channels per process. The expected texts fix
 * the exact format, so a change to the escapes or the parsing rules shows up here.
 */
#include "standins/kxapi/call_log.h"

#include <gtest/gtest.h>

namespace vrx::kxsim {
namespace {

TEST(CallLog, LinesReadBackWithTheirFields) {
  const uint8_t bytes[] = {0x70, 0x6A, 0x01, 0x00, 0x01};
  LogLine line("KXSend");
  // Picks values that need each treatment: quote, backslash, control byte and empty text.
  line.Add("pid", 12).Add("name", "A \"quoted\" \\ name\x01").Add("empty", "").AddHex32("channel", 0x10000005);
  line.Add("result", 5).AddBytes("bytes", bytes, sizeof bytes);
  EXPECT_EQ(line.text(),
            "KXSend pid=12 name=\"A \\\"quoted\\\" \\\\ name\\x01\" empty=\"\" channel=0x10000005 result=5 "
            "bytes=706A010001");

  // The CRLF and the blank line must add neither a record nor a malformed line.
  const CallLog log = ParseCallLog(line.text() + "\r\n\r\nKXGetStatus pid=12 handle=1 result=fault\n");
  EXPECT_EQ(log.malformed_lines, 0u);
  ASSERT_EQ(log.records.size(), 2u);
  const CallLogRecord& send = log.records[0];
  EXPECT_EQ(send.entry, "KXSend");
  EXPECT_EQ(send.pid, 12u);
  EXPECT_EQ(send.result, 5);
  EXPECT_FALSE(send.faulted);
  EXPECT_EQ(send.Field("name"), "A \"quoted\" \\ name\x01");
  EXPECT_EQ(send.Field("empty"), "");
  EXPECT_EQ(send.Field("channel"), "0x10000005");
  EXPECT_EQ(send.Field("missing"), std::nullopt);
  EXPECT_EQ(send.bytes, (std::vector<uint8_t>{0x70, 0x6A, 0x01, 0x00, 0x01}));
  EXPECT_TRUE(log.records[1].faulted);
  EXPECT_EQ(log.records[1].result, std::nullopt);
}

TEST(CallLog, MalformedLinesAreCountedNotKept) {
  const CallLog log = ParseCallLog(
      "KXSend pid=x\n"
      "KXSend handle\n"
      "KXSend name=\"open\n"
      "KXSend a=1 a=2\n"
      "KXSend bytes=7\n"
      "KXSend bytes=ZZ\n"
      "KXSend result=1x\n"
      "KXSend result=2147483648\n"
      "KXSend name=\"a\"b\n"
      "KX-Send a=1\n"
      " a=1\n"
      "KXRelease pid=3 result=-1\n"
      "Scenario pid=3 source=registry selection=ready loaded=printers=1\n");
  // The first eleven lines each fail on their own; 2147483648, for instance, is one above the
  // largest 32-bit int. A result of -1 is a valid line, and so is the Scenario note.
  EXPECT_EQ(log.malformed_lines, 11u);
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.records[0].result, -1);
  EXPECT_EQ(log.records[1].entry, "Scenario");
  EXPECT_EQ(log.records[1].Field("loaded"), "printers=1");
}

TEST(CallLog, BalancesPerProcess) {
  const CallLog log = ParseCallLog(
      "KXInitialize pid=1 result=0\n"
      "KXInitialize pid=2 result=-1\n"  // did not start: owes no release
      "KXInitialize pid=3 result=0\n"
      "KXInitialize pid=3 result=fault\n"
      "KXOpenChannel pid=1 result=1\n"
      "KXOpenChannel pid=1 result=-1\n"
      "KXOpenChannel pid=3 result=4\n"
      "KXCloseChannel pid=1 result=0\n"
      "KXRelease pid=1 result=0\n"
      "KXRelease pid=3 result=-1\n");
  // Process 3 ends at 1: one start succeeded, the faulted one adds nothing, and its failed release
  // takes nothing off.
  EXPECT_EQ(log.InitializeBalance(), (std::map<uint32_t, int>{{1, 0}, {2, 0}, {3, 1}}));
  // Process 2 opened and closed nothing, so it has no entry at all.
  EXPECT_EQ(log.OpenChannelBalance(), (std::map<uint32_t, int>{{1, 0}, {3, 1}}));
  EXPECT_EQ(log.Count("KXInitialize"), 4u);
  EXPECT_TRUE(log.Sent().empty());
}

}  // namespace
}  // namespace vrx::kxsim
