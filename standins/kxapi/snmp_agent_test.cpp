/*
 * Feeds hex packets to ReadAgentRequest and BuildGetResponse to check both halves of an SNMP
 * exchange. The first test alters bytes of a known GetRequest and expects the matching step, with
 * a command only for accepted requests. The others parse a request, describe a response in a
 * ResponseShape, build it, and compare the bytes or read them back with the monitor's reader.
 * Parsed messages and reply spans point into byte vectors, which must outlive them.
 */
#include "standins/kxapi/snmp_agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_test_packets.h"

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;
using snmp::testing::FromHex;

TEST(SnmpAgent, ReadsTheCommandOrSaysWhyNot) {
  Bytes get_next = FromHex(snmp::testing::kStatusPacket);
  get_next[snmp::kOffsetPdu] = snmp::kPduGetNextRequest;
  Bytes version2 = FromHex(snmp::testing::kStatusPacket);
  // The offset is that of the INTEGER's tag, so +2 skips tag and length to the value. On the wire
  // 0 means SNMPv1 and 1 means SNMPv2c.
  version2[snmp::kOffsetVersion + 2] = 1;
  Bytes unknown = FromHex(snmp::testing::kStatusPacket);
  // The first identifier byte packs two numbers as 40 * first + second: 0x2B is 43, so 1.3, and
  // 0x2C is 44, so 1.4. The packet stays well formed.
  unknown[snmp::kOffsetOid + 2] = 0x2C;  // 1.4 instead of 1.3
  // A GetRequest with an empty binding list.
  const Bytes no_binding = FromHex("30 18 02 01 00 04 06 70 75 62 6C 69 63 A0 0B 02 01 01 02 01 00 02 01 00 30 00");
  // Two bindings of the status request.
  const Bytes two = FromHex(
      "30 4C 02 01 00 04 06 70 75 62 6C 69 63 A0 3F 02 01 01 02 01 00 02 01 00 30 34 "
      "30 18 06 14 2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 05 00 "
      "30 18 06 14 2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 05 00");
  struct Case {
    const char* what;
    Bytes packet;
    std::string community;
    AgentStep step;
    // Empty unless |step| is kCommand: a refused request must leave no command behind.
    Bytes command;
  } const cases[] = {
      {"st", FromHex(snmp::testing::kStatusPacket), "public", AgentStep::kCommand, {'s', 't', 1, 0, 1}},
      {"rj plain", FromHex(snmp::testing::kJobResetPlainPacket), "public", AgentStep::kCommand,
       FromHex(snmp::testing::kJobResetLocal)},
      {"other community", FromHex(snmp::testing::kStatusPacket), "Public", AgentStep::kWrongCommunity, {}},
      {"shorter community", FromHex(snmp::testing::kStatusPacket), "publi", AgentStep::kWrongCommunity, {}},
      {"GetNextRequest", get_next, "public", AgentStep::kNotGetRequest, {}},
      {"version 2", version2, "public", AgentStep::kWrongVersion, {}},
      {"empty", {}, "public", AgentStep::kNotMessage, {}},
      {"bad length", FromHex("30 85 00 00 00 00 01"), "public", AgentStep::kNotMessage, {}},
      {"unknown identifier", unknown, "public", AgentStep::kUnknownObject, {}},
      {"two bindings", two, "public", AgentStep::kUnknownObject, {}},
      {"no binding", no_binding, "public", AgentStep::kNoBinding, {}},
  };
  for (const auto& c : cases) {
    AgentRequest request;
    EXPECT_EQ(ReadAgentRequest(c.packet, c.community, request), c.step) << c.what;
    EXPECT_EQ(request.command, c.command) << c.what;
  }
  AgentRequest plain;
  ASSERT_EQ(ReadAgentRequest(FromHex(snmp::testing::kJobResetPlainPacket), "public", plain), AgentStep::kCommand);
  // kManagement is the default of AgentRequest::form, so kPlain here can only have been set by the
  // read.
  EXPECT_EQ(plain.form, snmp::CommandForm::kPlain);
  EXPECT_STREQ(AgentStepName(AgentStep::kWrongCommunity), "wrong_community");
}

// |packet| must outlive the returned message. ASSERT_EQ cannot be used in a function that returns
// a value, so the test goes on after a failed read.
snmp::SnmpMessage Request(const Bytes& packet) {
  snmp::SnmpMessage message;
  EXPECT_EQ(snmp::ReadSnmpMessage(packet, message), snmp::SnmpError::kOk);
  return message;
}

TEST(SnmpAgent, ResponseEchoesTheRequestAndCarriesTheReplyAfterItsLeadByte) {
  const Bytes packet = FromHex(snmp::testing::kStatusPacket);
  const Bytes reply = FromHex("40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C");
  ResponseShape shape;
  shape.reply = reply;
  EXPECT_EQ(BuildGetResponse(Request(packet), shape), FromHex(snmp::testing::kStatusResponse));

  // The request identifier and the community come back as they were sent.
  Bytes odd = *snmp::MakeCommandPacket(snmp::kCommandStatus, "x");
  // +2 reaches the value byte. 0x7F is the largest positive INTEGER that fits in one byte; 0x80
  // would read as -128.
  odd[snmp::kOffsetRequestId - 5 + 2] = 0x7F;  // the community is 5 bytes shorter
  const Bytes response = BuildGetResponse(Request(odd), shape);
  snmp::SnmpMessage message;
  ASSERT_EQ(snmp::ReadSnmpMessage(response, message), snmp::SnmpError::kOk);
  EXPECT_EQ(message.request_id, 0x7F);
  EXPECT_EQ(std::string(message.community.begin(), message.community.end()), "x");
}

// Lengths of 128 and more take the long form; the monitor reads every size.
TEST(SnmpAgent, LongRepliesTakeLongFormLengths) {
  const Bytes packet = FromHex(snmp::testing::kStatusPacket);
  // The value is one byte longer than the reply because of the lead byte. So 0x7F gives 128, the
  // first long form (81 80), 0xFF gives 256 (82 01 00), and 70000 gives 70001, which needs three
  // length bytes (83 01 11 71).
  for (const size_t length : {size_t{1}, size_t{0x50}, size_t{0x7F}, size_t{0x80}, size_t{0xFF}, size_t{0x100},
                              size_t{4000}, size_t{70000}}) {
    const Bytes reply(length, 'r');
    ResponseShape shape;
    shape.reply = reply;
    const Bytes response = BuildGetResponse(Request(packet), shape);
    std::vector<uint8_t> got;
    int last_error = -1;
    EXPECT_EQ(snmp::GetPrinterReplyFromPacket(response, got, last_error), static_cast<int>(length)) << length;
    EXPECT_EQ(got, reply) << length;
    EXPECT_EQ(last_error, 0) << length;
  }
}

TEST(SnmpAgent, ErrorStatusAndBindingCountShapes) {
  const Bytes packet = FromHex(snmp::testing::kStatusPacket);  // the message points into it
  const snmp::SnmpMessage request = Request(packet);
  const Bytes reply = {'o', 'k'};
  // A nonzero error index alone is a packet error to the monitor, even with status 0. A value
  // needs more than the lead byte: NULL and a one-byte string both end in kShortValue.
  struct Case {
    ResponseShape shape;
    snmp::ReplyStep step;
    int error_status;
    size_t bindings;
  } const cases[] = {
      {{kNoSuchName, 1, 1, std::nullopt}, snmp::ReplyStep::kPacketError, 2, 1},
      {{0, 3, 1, reply}, snmp::ReplyStep::kPacketError, 0, 1},
      {{0, 0, 2, reply}, snmp::ReplyStep::kBindingCount, 0, 2},
      {{0, 0, 0, reply}, snmp::ReplyStep::kBindingCount, 0, 0},
      {{0, 0, 1, std::nullopt}, snmp::ReplyStep::kShortValue, 0, 1},
      {{0, 0, 1, Bytes{}}, snmp::ReplyStep::kShortValue, 0, 1},  // the lead byte alone
      {{0, 0, 1, reply}, snmp::ReplyStep::kReply, 0, 1},
  };
  for (const auto& c : cases) {
    const Bytes response = BuildGetResponse(request, c.shape);
    const snmp::SnmpReplyOutcome outcome = snmp::ReadSnmpReply(response);
    // |c| refers to the array element itself, so the pointer difference is the row number.
    EXPECT_EQ(outcome.step, c.step) << &c - cases;
    EXPECT_EQ(outcome.error_status, c.error_status) << &c - cases;
    EXPECT_EQ(outcome.binding_count, c.bindings) << &c - cases;
  }
}

}  // namespace
}  // namespace vrx::kxsim
