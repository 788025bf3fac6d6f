/*
 * Checks the device ID parsing and the print server decision on tables of literal device IDs, with
 * no network. A lambda takes the place of the status request: it counts its calls and answers a
 * fixed length, so the tests see both the result and whether anything was sent. A last test starts
 * from a known state to show that a device ID without the command set leaves it alone.
 */
#include "monitor/snmp/print_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vrx::snmp {
namespace {

TEST(DeviceIdFieldTest, Table) {
  struct Case {
    const char* device_id;
    // An empty string means the key is there with nothing after it; nullopt means there is no key.
    std::optional<std::string> field;
  };
  const Case cases[] = {
      {"MFG:ORVEK;CMD:ESCPL2,BDC,D4,D4PX;MDL:VRX-7;", "ESCPL2,BDC,D4,D4PX"},
      {"CMD:;MDL:X;", ""},
      {"MFG:ORVEK;CMD:BDC,D4", "BDC,D4"},  // no ';': to the end
      {"MFG:ORVEK;MDL:VRX-7;", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto field = DeviceIdField(c.device_id, "CMD:");
    // Presence is asserted first, so that both optionals hold a value when they are read below.
    ASSERT_EQ(field.has_value(), c.field.has_value()) << c.device_id;
    if (field) {
      EXPECT_EQ(std::string(*field), *c.field) << c.device_id;
    }
  }
}

TEST(PrintServer, Decision) {
  struct Case {
    const char* device_id;
    // The rows that must not ask still carry 16, a length that would give kPrintServerManaged if
    // the request were sent by mistake.
    int reply_length;  // what the status request answers
    bool asks;         // whether the status request is sent
    int result;
    int state_after;  // starting from kPrintServerUnknown
  };
  const Case cases[] = {
      {"MFG:ORVEK;CMD:ESCPL2,BDC,D4,D4PX;MDL:VRX-7;", 16, true, kPrintServerManaged, kPrintServerManaged},
      {"MFG:ORVEK;CMD:D4;MDL:VRX-7;", 0, true, kPrintServerPlain, kPrintServerPlain},
      {"MFG:ORVEK;CMD:D4;", -10, true, kPrintServerPlain, kPrintServerPlain},
      {"MFG:ORVEK;CMD:ESCPL2,BDC;MDL:VRX-7;", 16, false, kPrintServerUnknown, kPrintServerUnknown},
      {"MFG:ORVEK;CMD:ESCPL2;MDL:D4;", 16, false, kPrintServerUnknown, kPrintServerUnknown},  // D4 outside CMD:
      {"MFG:ORVEK;MDL:VRX-7;", 16, false, kPrintServerUnknown, kPrintServerUnknown},
      {"", 16, false, kPrintServerUnknown, kPrintServerUnknown},
  };
  for (const auto& c : cases) {
    int sent = 0;
    int state = kPrintServerUnknown;
    const int result = CheckPrintServer(c.device_id, [&] { ++sent; return c.reply_length; }, state);
    EXPECT_EQ(result, c.result) << c.device_id;
    EXPECT_EQ(state, c.state_after) << c.device_id;
    EXPECT_EQ(sent, c.asks ? 1 : 0) << c.device_id;
    EXPECT_EQ(OffersManagementInterface(c.device_id), c.asks) << c.device_id;
  }
}

TEST(PrintServer, WithoutD4TheStateStaysAsItWas) {
  // Starts from a state other than kPrintServerUnknown; otherwise an untouched state would look
  // the same as one overwritten with the result.
  int state = kPrintServerManaged;
  EXPECT_EQ(CheckPrintServer("CMD:BDC;", [] { return 5; }, state), kPrintServerUnknown);
  EXPECT_EQ(state, kPrintServerManaged);
  EXPECT_EQ(PrintServerStateFromReply(1), kPrintServerManaged);
  EXPECT_EQ(PrintServerStateFromReply(0), kPrintServerPlain);
  EXPECT_EQ(PrintServerStateFromReply(-99), kPrintServerPlain);
}

}  // namespace
}  // namespace vrx::snmp
