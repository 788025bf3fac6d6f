/*
 * Tests the packet decoder on requests, responses and malformed bytes, then the same decoder
 * behind the command line. Expected JSON is matched by fragments, and some cases also list text
 * that must not appear. The community gets its own test because it is printed only on request. A
 * last test fixes the hex format that the other expectations rely on.
 */
#include "tools/vrxstat/vrxstat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/snmp/snmp_test_packets.h"
#include "tools/vrxstat/vrxstat_test_support.h"

namespace vrx::vrxstat {
namespace {

using snmp::testing::FromHex;
using tool_test::Bytes;
using tool_test::ExpectToolRuns;
using tool_test::ToolCase;

TEST(Snmp, PacketsAsJson) {
  // The shared head stops before the last identifier byte: 03 completes it and becomes the
  // command's last byte, and 05 00 is an empty NULL value.
  const std::string ii3 = std::string(snmp::testing::kCartridgeInfoPacketHead) + " 03 05 00";
  struct Case {
    const char* name;
    Bytes packet;
    int exit_code;
    std::vector<const char*> fragments;
    // Text that must be missing: the community "public" without its option, reply bytes for a
    // result of 0, and a command for a response.
    std::vector<const char*> absent;
  };
  // Tags are printed in decimal, so A0 appears as 160 and A2 as 162. In the status request the
  // identifier ends in 115.116.1.0.1, which is the command 73 74 01 00 01. The foreign identifier
  // is the single byte 2B, 43 = 1 * 40 + 3, hence "1.3". Length byte 0x85 announces five length
  // bytes, one more than the reader takes.
  const Case cases[] = {
      {"st request",
       FromHex(snmp::testing::kStatusPacket),
       kExitValid,
       {"{\n  \"valid\": true,\n  \"length\": 52,\n  \"message_length\": 52,\n  \"version\": 0,\n"
        "  \"community_length\": 6,\n  \"pdu_tag\": 160,\n  \"request_id\": 1,\n  \"error_status\": 0,\n"
        "  \"error_index\": 0,\n  \"binding_count\": 1,\n"
        "  \"oid\": \"1.3.6.1.4.1.4242.1.2.2.44.1.1.2.1.115.116.1.0.1\",\n  \"value_tag\": 5,\n"
        "  \"value_hex\": \"\",\n  \"result\": 0,\n  \"command_form\": \"management\",\n"
        "  \"command_hex\": \"73 74 01 00 01\"\n}\n"},
       {"public", "reply_hex"}},
      {"ii 3 request", FromHex(ii3), kExitValid, {"\"command_hex\": \"69 69 02 00 01 03\""}, {}},
      {"rj plain request",
       FromHex(snmp::testing::kJobResetPlainPacket),
       kExitValid,
       {"\"command_form\": \"plain\"", "\"command_hex\": \"72 6A 10 00 00 01 9A 56 34 12 52 65 70 6F 72 74 2E 70 64 66\""},
       {}},
      {"status response",
       FromHex(snmp::testing::kStatusResponse),
       kExitValid,
       {"\"pdu_tag\": 162,", "\"value_tag\": 4,", "\"result\": 16,\n  \"reply_hex\": \"40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C\"\n}"},
       {"command_hex", "public"}},
      {"request with a foreign identifier",
       FromHex("30 1A 02 01 00 04 01 63 A0 12 02 01 01 02 01 00 02 01 00 30 07 30 05 06 01 2B 05 00"),
       kExitValid,
       {"\"oid\": \"1.3\",", "\"command_hex\": null,\n  \"command_error\": \"identifier has neither command prefix\""},
       {}},
      {"no binding", FromHex("30 13 02 01 00 04 01 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"), kExitValid,
       {"\"binding_count\": 0,\n  \"oid\": null,\n  \"value_tag\": null,\n  \"value_hex\": null,\n  \"result\": 0\n}"}, {}},
      {"length byte 0x85", FromHex("30 85 00 00 00 00 10"), kExitInvalidReply,
       {"{\n  \"valid\": false,\n  \"error\": \"not BER: length form with 0 or more than 4 length bytes\",\n"
        "  \"length\": 7,\n  \"result\": 0\n}\n"},
       {}},
      {"cut short", FromHex("30 32 02 01 00 04 06 70 75 62"), kExitInvalidReply, {"not BER: content longer than"}, {}},
      {"two parts", FromHex("30 06 02 01 00 04 01 63"), kExitInvalidReply,
       {"\"error\": \"message is not a SEQUENCE of version, community and PDU\""}, {}},
  };
  for (const auto& c : cases) {
    const DecodeResult result = DecodeSnmpPacket(c.packet, SnmpOptions{});
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.json;
    for (const char* fragment : c.fragments) {
      EXPECT_NE(result.json.find(fragment), std::string::npos) << c.name << "\n" << fragment << "\n" << result.json;
    }
    for (const char* fragment : c.absent) {
      EXPECT_EQ(result.json.find(fragment), std::string::npos) << c.name << "\n" << fragment << "\n" << result.json;
    }
  }
}

// Shows the other side of the default: the length member stays and the text follows it directly.
TEST(Snmp, CommunityOnlyWhenAsked) {
  const auto packet = FromHex(snmp::testing::kStatusPacket);
  SnmpOptions options;
  options.show_community = true;
  const DecodeResult shown = DecodeSnmpPacket(packet, options);
  EXPECT_NE(shown.json.find("\"community_length\": 6,\n  \"community\": \"public\",\n"), std::string::npos)
      << shown.json;
}

TEST(Snmp, CommandLine) {
  const std::string st_hex(snmp::testing::kStatusPacket);
  const auto st = FromHex(st_hex);
  const std::string st_raw(st.begin(), st.end());
  // The packet split over three arguments has 13 + 17 + 22 = 52 bytes, matching its outer length
  // 0x32 = 50 plus the two bytes of tag and length. Standard input cannot be mixed with hex text,
  // and an empty command line must print the usage on the error stream.
  const ToolCase cases[] = {
      {{"snmp", st_hex}, "", 0, "\"command_hex\": \"73 74 01 00 01\"", ""},
      {{"snmp", "30 32 02 01 00 04 06 70 75 62 6C 69 63", "A0 25 02 01 01 02 01 00 02 01 00 30 1A 30 18 06 14",
        "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 05 00"},
       "", 0, "\"valid\": true", ""},
      {{"snmp", "-"}, st_raw, 0, "\"length\": 52,", ""},
      {{"snmp", "--show-community", "--", "-"}, st_raw, 0, "\"community\": \"public\"", ""},
      {{"snmp", "30 85 00"}, "", 1, "\"valid\": false", ""},
      {{"snmp"}, "", 2, "", "missing PACKET"},
      {{"snmp", "--community", st_hex}, "", 2, "", "unknown option '--community'"},
      {{"snmp", "30 3"}, "", 2, "", "odd number of hex digits"},
      {{"snmp", "-", st_hex}, st_raw, 2, "", "'-' must be the only PACKET"},
      {{"snmp", "@/nonexistent/packet.bin"}, "", 2, "", "cannot open"},
      {{"snmp", "--help"}, "", 0, "usage: vrxstat snmp [--show-community] PACKET", ""},
      {{}, "", 2, "", "vrxstat snmp [--show-community] PACKET"},
  };
  ExpectToolRuns(cases);
}

// Covers the cases a formatter can get wrong: no bytes, a leading zero digit, letters in upper
// case and no trailing blank.
TEST(Snmp, HexBytes) {
  EXPECT_EQ(HexBytes({}), "");
  const uint8_t bytes[] = {0x00, 0x9A, 0xFF};
  EXPECT_EQ(HexBytes(bytes), "00 9A FF");
}

}  // namespace
}  // namespace vrx::vrxstat
