/*
 * Checks SNMP reading layer by layer: raw BER nodes, whole messages, printer replies, command
 * requests and dotted identifiers. Small builders nest nodes into packets, so a table row can
 * spoil one part and keep the rest valid, while the golden packets supply bytes written out by
 * hand. Besides error codes, the tests pin down what a failed read leaves in its output arguments.
 */
#include "monitor/snmp/snmp_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_test_packets.h"

namespace vrx::snmp {
namespace {

using testing::FromHex;

// A node with a short or (from 0x80) two-byte length.
Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  if (content.size() < 0x80) {
    out.push_back(static_cast<uint8_t>(content.size()));
  } else {
    // 0x82 announces two length bytes, high byte first: 300 bytes of content give 82 01 2C.
    // Content must stay below 65536 bytes, since higher length bits are cut off here.
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(content.size() >> 8));
    out.push_back(static_cast<uint8_t>(content.size() & 0xFF));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Joins finished nodes without adding a header, so the result is content that still has to be
// wrapped by Tlv.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Int(uint8_t v) { return Tlv(kTagInteger, {v}); }
// The tail goes in as already encoded bytes: nothing here splits a value from 0x80 up into two, so
// a test must write such a pair itself.
Bytes Oid(const Bytes& tail = {}) {
  Bytes content(std::begin(kManagementPrefix), std::end(kManagementPrefix));
  content.insert(content.end(), tail.begin(), tail.end());
  return Tlv(kTagOid, content);
}
// The value is a complete node with its own tag and length, not bare content. The identifier tail
// is the same "st" tail as in kStatusPacket.
Bytes Binding(const Bytes& value) { return Tlv(kTagSequence, Cat({Oid({'s', 't', 1, 0, 1}), value})); }
Bytes Community() { return Tlv(kTagOctetString, {'p', 'u', 'b', 'l', 'i', 'c'}); }

// A message with the given PDU parts.
Bytes Message(uint8_t pdu_tag, uint8_t status, uint8_t index, const Bytes& bindings) {
  // The nesting is version, community, PDU, and inside the PDU request id 1, status, index and the
  // binding list. The bindings argument is the list's content, so callers pass none, one or
  // several joined bindings and the list header is added here.
  return Tlv(kTagSequence,
             Cat({Int(0), Community(), Tlv(pdu_tag, Cat({Int(1), Int(status), Int(index), Tlv(kTagSequence, bindings)}))}));
}

Bytes Response(const Bytes& bindings, uint8_t status = 0, uint8_t index = 0) {
  return Message(kPduGetResponse, status, index, bindings);
}

TEST(Ber, GoodNodes) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint8_t tag;
    size_t content_length;
    size_t children;
    size_t consumed;
  };
  // The consumed column counts the header too: for "k = 4" that is tag, 0x84, four length bytes
  // and one content byte, 7 in all. The SET row holds 30 05, which would run past the data if read
  // as a child, so its success shows that the content was not entered.
  const Case cases[] = {
      {"short", {0x04, 0x02, 'a', 'b'}, 0x04, 2, 0, 4},
      {"empty content", {0x05, 0x00}, 0x05, 0, 0, 2},
      {"k = 1", {0x04, 0x81, 0x01, 'a'}, 0x04, 1, 0, 4},
      {"k = 2", {0x04, 0x82, 0x00, 0x01, 'a'}, 0x04, 1, 0, 5},
      {"k = 4", {0x04, 0x84, 0x00, 0x00, 0x00, 0x01, 'a'}, 0x04, 1, 0, 7},
      {"trailing bytes not read", {0x02, 0x01, 0x05, 0xFF, 0xFF}, 0x02, 1, 0, 3},
      {"sequence", {0x30, 0x05, 0x02, 0x01, 0x00, 0x05, 0x00}, 0x30, 5, 2, 7},
      {"PDU tag", {0xA2, 0x03, 0x02, 0x01, 0x07}, 0xA2, 3, 1, 5},
      {"0xE0 bits read as constructed", {0xE1, 0x02, 0x05, 0x00}, 0xE1, 2, 1, 4},
      {"SET is not constructed here", {0x31, 0x02, 0x30, 0x05}, 0x31, 2, 0, 4},
      {"empty sequence", {0x30, 0x00}, 0x30, 0, 0, 2},
  };
  for (const auto& c : cases) {
    BerTree tree;
    ASSERT_EQ(ReadBer(c.bytes, tree), BerError::kOk) << c.name;
    // Stops the test before nodes[0] is touched, because indexing an empty vector is undefined.
    ASSERT_FALSE(tree.nodes.empty()) << c.name;
    EXPECT_EQ(tree.nodes[0].tag, c.tag) << c.name;
    EXPECT_EQ(tree.nodes[0].content_length, c.content_length) << c.name;
    EXPECT_EQ(tree.nodes[0].children.size(), c.children) << c.name;
    EXPECT_EQ(tree.consumed, c.consumed) << c.name;
  }
}

TEST(Ber, ChildrenInOrder) {
  BerTree tree;
  // The root holds 8 bytes: the INTEGER 02 01 07 and an inner sequence 30 03 with the string 04 01
  // 41.
  ASSERT_EQ(ReadBer(FromHex("30 08 02 01 07 30 03 04 01 41"), tree), BerError::kOk);
  ASSERT_EQ(tree.nodes.size(), 4u);
  ASSERT_EQ(tree.nodes[0].children.size(), 2u);
  // Children are indexes into the flat tree.nodes, not nodes themselves, hence the double lookup.
  EXPECT_EQ(tree.nodes[tree.nodes[0].children[0]].tag, 0x02);
  const BerNode& inner = tree.nodes[tree.nodes[0].children[1]];
  EXPECT_EQ(inner.tag, 0x30);
  ASSERT_EQ(inner.children.size(), 1u);
  // Offsets count from the start of the whole packet, not of the parent: the 41 is byte 9 of the
  // input.
  EXPECT_EQ(tree.nodes[inner.children[0]].content_offset, 9u);
}

TEST(Ber, BadNodes) {
  struct Case {
    const char* name;
    Bytes bytes;
    BerError error;
  };
  // A child is bounded by its parent and not by the end of the data. In "child past its parent"
  // both string bytes are present, but the child needs 4 bytes and the parent grants 3. The 4 GiB
  // row needs a bounds check that does not wrap when a length of 0xFFFFFFFF meets an offset.
  const Case cases[] = {
      {"nothing", {}, BerError::kEmpty},
      {"tag only", {0x30}, BerError::kNoLength},
      {"indefinite length", {0x30, 0x80, 0x00, 0x00}, BerError::kBadLengthForm},
      {"length byte 0x85", {0x04, 0x85, 0, 0, 0, 0, 1, 'a'}, BerError::kBadLengthForm},
      {"length byte 0xFF", {0x04, 0xFF}, BerError::kBadLengthForm},
      {"long length cut", {0x04, 0x82, 0x00}, BerError::kNoLength},
      {"content past the data", {0x04, 0x03, 'a', 'b'}, BerError::kLengthPastData},
      {"4 GiB content", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, BerError::kLengthPastData},
      {"child past its parent", {0x30, 0x03, 0x04, 0x02, 'a', 'b'}, BerError::kLengthPastData},
      {"child header cut by its parent", {0x30, 0x01, 0x04, 0x00}, BerError::kNoLength},
      {"bad length inside", {0x30, 0x03, 0x04, 0x85, 0x00}, BerError::kBadLengthForm},
  };
  for (const auto& c : cases) {
    BerTree tree;
    EXPECT_EQ(ReadBer(c.bytes, tree), c.error) << c.name;
    // A failure leaves no partial tree, even where the outer header was good and only a child was
    // bad.
    EXPECT_TRUE(tree.nodes.empty()) << c.name;
  }
}

// The innermost NULL counts as a level, so depth 1 is just 05 00 and depth 3 is two wrappers
// around it.
Bytes Nested(uint8_t tag, int depth) {
  Bytes inner = {0x05, 0x00};
  for (int i = 1; i < depth; ++i) inner = Tlv(tag, inner);
  return inner;
}

TEST(Ber, NestingIsLimited) {
  // Three different tags that the reader enters, so the limit cannot hinge on the plain sequence
  // tag.
  for (const uint8_t tag : {uint8_t{0x30}, uint8_t{0xA0}, uint8_t{0xFF}}) {
    BerTree tree;
    // The tag is printed through int because a uint8_t would appear as a character.
    EXPECT_EQ(ReadBer(Nested(tag, kMaxBerDepth), tree), BerError::kOk) << int{tag};
    EXPECT_EQ(ReadBer(Nested(tag, kMaxBerDepth + 1), tree), BerError::kTooDeep) << int{tag};
    // Far beyond the limit, the reader has to give up by depth instead of following the input
    // down. The roughly 20000 bytes still fit Tlv's two-byte length.
    EXPECT_EQ(ReadBer(Nested(tag, 5000), tree), BerError::kTooDeep) << int{tag};
  }
  // Nested headers without content: 30 80+ ... each claims the rest.
  Bytes hostile;
  for (int i = 0; i < 10000; ++i) {
    hostile.push_back(0x30);
    hostile.push_back(0x82);
    // The lengths are consistent, so only the depth limit can refuse this input. For i = 0 the
    // rest is 9999 * 4 = 39996, sent as 9C 3C; the last header claims 0.
    const size_t rest = (10000 - static_cast<size_t>(i) - 1) * 4;
    hostile.push_back(static_cast<uint8_t>(rest >> 8));
    hostile.push_back(static_cast<uint8_t>(rest & 0xFF));
  }
  BerTree tree;
  EXPECT_EQ(ReadBer(hostile, tree), BerError::kTooDeep);
}

TEST(Ber, NodeCountIsLimited) {
  Bytes many;
  // The enclosing sequence counts as a node as well, so this many NULLs make one node too many.
  for (size_t i = 0; i < kMaxBerNodes; ++i) many.insert(many.end(), {0x05, 0x00});
  BerTree tree;
  EXPECT_EQ(ReadBer(Tlv(0x30, many), tree), BerError::kTooManyNodes);
  // Dropping two bytes removes exactly one NULL, which brings the total to the limit itself, and
  // that is still accepted.
  many.resize(many.size() - 2);
  EXPECT_EQ(ReadBer(Tlv(0x30, many), tree), BerError::kOk);
  EXPECT_EQ(tree.nodes.size(), kMaxBerNodes);
}

TEST(SnmpMessageTest, ReadsTheGoldenRequest) {
  const Bytes packet = FromHex(testing::kStatusPacket);
  SnmpMessage m;
  ASSERT_EQ(ReadSnmpMessage(packet, m), SnmpError::kOk);
  EXPECT_EQ(m.length, packet.size());
  EXPECT_EQ(m.version, 0);
  EXPECT_EQ(std::string(m.community.begin(), m.community.end()), "public");
  // The community text follows 30 32, 02 01 00 and 04 06, which are 7 bytes.
  EXPECT_EQ(m.community_offset, 7u);
  EXPECT_EQ(m.pdu_tag, kPduGetRequest);
  EXPECT_EQ(m.request_id, 1);
  EXPECT_EQ(m.error_status, 0);
  EXPECT_EQ(m.error_index, 0);
  ASSERT_EQ(m.bindings.size(), 1u);
  // 15 bytes of management prefix plus the 5 bytes 73 74 01 00 01, as the length byte 14 in the
  // packet says.
  EXPECT_EQ(m.bindings[0].oid.size(), 20u);
  EXPECT_EQ(m.bindings[0].value_tag, kTagNull);
  EXPECT_TRUE(m.bindings[0].value.empty());
}

TEST(SnmpMessageTest, BadStructure) {
  // A valid PDU with an empty binding list, so the rows that use it can fail only through the part
  // they spoil.
  const Bytes ok_pdu = Tlv(kPduGetResponse, Cat({Int(1), Int(0), Int(0), Tlv(kTagSequence, {})}));
  struct Case {
    const char* name;
    Bytes bytes;
    SnmpError error;
  };
  // The rows go through the message from the outside in. Integers must be exactly one byte long:
  // version 00 00 is refused although its value is 0. Tag 0xA0 in place of 0x30 is refused too,
  // even though the BER reader enters both and finds the right children.
  const Case cases[] = {
      {"not BER", {0x30, 0x85}, SnmpError::kBer},
      {"not a sequence", Tlv(0xA0, Cat({Int(0), Community(), ok_pdu})), SnmpError::kNotSequence},
      {"two parts", Tlv(0x30, Cat({Int(0), Community()})), SnmpError::kNotSequence},
      {"four parts", Tlv(0x30, Cat({Int(0), Community(), ok_pdu, Int(0)})), SnmpError::kNotSequence},
      {"primitive root", {0x02, 0x01, 0x00}, SnmpError::kNotSequence},
      {"two-byte version", Tlv(0x30, Cat({Tlv(kTagInteger, {0, 0}), Community(), ok_pdu})), SnmpError::kBadVersion},
      {"version not INTEGER", Tlv(0x30, Cat({Tlv(0x04, {0}), Community(), ok_pdu})), SnmpError::kBadVersion},
      {"community not OCTET STRING", Tlv(0x30, Cat({Int(0), Int(0), ok_pdu})), SnmpError::kBadCommunity},
      {"PDU without the bits", Tlv(0x30, Cat({Int(0), Community(), Tlv(0x30, Cat({Int(1), Int(0), Int(0), Tlv(0x30, {})}))})),
       SnmpError::kBadPdu},
      {"PDU of three parts", Tlv(0x30, Cat({Int(0), Community(), Tlv(0xA2, Cat({Int(1), Int(0), Tlv(0x30, {})}))})),
       SnmpError::kBadPdu},
      {"two-byte request id",
       Tlv(0x30, Cat({Int(0), Community(), Tlv(0xA2, Cat({Tlv(2, {1, 2}), Int(0), Int(0), Tlv(0x30, {})}))})),
       SnmpError::kBadPduInteger},
      {"error status not INTEGER",
       Tlv(0x30, Cat({Int(0), Community(), Tlv(0xA2, Cat({Int(1), Tlv(4, {0}), Int(0), Tlv(0x30, {})}))})),
       SnmpError::kBadPduInteger},
      {"bindings not a sequence",
       Tlv(0x30, Cat({Int(0), Community(), Tlv(0xA2, Cat({Int(1), Int(0), Int(0), Tlv(0xA0, {})}))})),
       SnmpError::kBadBindingList},
      {"binding not a sequence", Response(Tlv(0xA0, Cat({Oid(), Tlv(5, {})}))), SnmpError::kBadBinding},
      {"binding of one part", Response(Tlv(0x30, Oid())), SnmpError::kBadBinding},
      {"binding of three parts", Response(Tlv(0x30, Cat({Oid(), Tlv(5, {}), Tlv(5, {})}))), SnmpError::kBadBinding},
      {"binding without identifier", Response(Tlv(0x30, Cat({Tlv(4, {1}), Tlv(5, {})}))), SnmpError::kBadBinding},
  };
  for (const auto& c : cases) {
    SnmpMessage m;
    EXPECT_EQ(ReadSnmpMessage(c.bytes, m), c.error) << c.name;
  }
}

TEST(SnmpReply, Table) {
  // The smallest value that yields a reply: the first byte is dropped and 'A' remains.
  const Bytes two_bytes = Binding(Tlv(kTagOctetString, {0x00, 'A'}));
  struct Case {
    const char* name;
    Bytes packet;
    int result;
    ReplyStep step;
    Bytes reply;
    int last_error;  // starts at 77
  };
  // The result is the length of the reply, so the golden value of 17 bytes gives 16. The last
  // error takes the packet's error status as soon as the message parses, even when the reply is
  // then refused, and keeps its 77 when parsing fails. That is why "error index only" ends with 0
  // although it is a packet error.
  const Case cases[] = {
      {"golden status response", FromHex(testing::kStatusResponse), 16, ReplyStep::kReply,
       FromHex("40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C"), 0},
      {"two-byte value", Response(two_bytes), 1, ReplyStep::kReply, {'A'}, 0},
      {"first byte dropped whatever it is", Response(Binding(Tlv(4, {'r', 'j', ':', 'O', 'K', ';'}))), 5,
       ReplyStep::kReply, {'j', ':', 'O', 'K', ';'}, 0},
      {"one-byte value", Response(Binding(Tlv(4, {0x00}))), 0, ReplyStep::kShortValue, {}, 0},
      {"NULL value", Response(Binding(Tlv(5, {}))), 0, ReplyStep::kShortValue, {}, 0},
      {"error status 2", Response(two_bytes, 2, 1), 0, ReplyStep::kPacketError, {}, 2},
      {"error index only", Response(two_bytes, 0, 1), 0, ReplyStep::kPacketError, {}, 0},
      {"two bindings", Response(Cat({two_bytes, two_bytes})), 0, ReplyStep::kBindingCount, {}, 0},
      {"no binding", Response({}), 0, ReplyStep::kBindingCount, {}, 0},
      {"length byte 0x85", {0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x10}, 0, ReplyStep::kParseFailed, {}, 77},
      {"broken structure", Tlv(0x30, Cat({Int(0), Community()})), 0, ReplyStep::kParseFailed, {}, 77},
  };
  for (const auto& c : cases) {
    const SnmpReplyOutcome outcome = ReadSnmpReply(c.packet);
    EXPECT_EQ(outcome.step, c.step) << c.name;
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.reply, c.reply) << c.name;

    // Starts with old content, so the failing rows show that the reply is emptied and not merely
    // left alone.
    std::vector<uint8_t> reply = {1, 2, 3};
    int last_error = 77;
    EXPECT_EQ(GetPrinterReplyFromPacket(c.packet, reply, last_error), c.result) << c.name;
    EXPECT_EQ(reply, c.reply) << c.name;
    EXPECT_EQ(last_error, c.last_error) << c.name;
  }
}

// Status, index and binding count are filled in although the packet reports an error and gives no
// reply.
TEST(SnmpReply, OutcomeCarriesWhatTheLogShows) {
  const SnmpReplyOutcome outcome = ReadSnmpReply(Response(Binding(Tlv(4, {0, 1, 2})), 5, 1));
  EXPECT_EQ(outcome.error_status, 5);
  EXPECT_EQ(outcome.error_index, 1);
  EXPECT_EQ(outcome.binding_count, 1u);
  const SnmpReplyOutcome broken = ReadSnmpReply(Bytes{0x30, 0x85});
  EXPECT_EQ(broken.error, SnmpError::kBer);
}

// Valid packets for the truncation test. The hand-written ones have one-byte lengths only; the
// 300-byte command forces longer length fields, so cuts fall inside those as well.
std::vector<Bytes> GoldenPackets() {
  const Bytes table = testing::NameTable32();
  return {FromHex(testing::kStatusPacket),
          FromHex(testing::kReplacementResetPacket),
          FromHex(std::string(testing::kCartridgeInfoPacketHead) + " 03 05 00"),
          FromHex(testing::kJobResetManagementPacket),
          FromHex(testing::kJobResetPlainPacket),
          FromHex(testing::kJobReset32ManagementPacket),
          FromHex(testing::kJobReset32PlainPacket),
          FromHex(testing::kStatusResponse),
          *MakeSnmpPacket(Bytes(300, 0x01))};
}

TEST(SnmpMessageTest, EveryTruncationFails) {
  for (const Bytes& packet : GoldenPackets()) {
    SnmpMessage whole;
    // The whole packet must read well first, otherwise a failing cut would prove nothing.
    ASSERT_EQ(ReadSnmpMessage(packet, whole), SnmpError::kOk);
    // Runs from the empty packet to one byte short. The outer length then always claims more than
    // is there, so the error comes from the BER layer and not from the message structure.
    for (size_t n = 0; n < packet.size(); ++n) {
      const Bytes cut(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n));
      SnmpMessage m;
      EXPECT_EQ(ReadSnmpMessage(cut, m), SnmpError::kBer) << n << " of " << packet.size();
      std::vector<uint8_t> reply;
      int last_error = 9;
      EXPECT_EQ(GetPrinterReplyFromPacket(cut, reply, last_error), 0);
      // A cut packet has no trustworthy status, so the caller's earlier value has to survive.
      EXPECT_EQ(last_error, 9);
      RequestDecode decoded;
      EXPECT_EQ(DecodeCommandRequest(cut, decoded), RequestError::kNotMessage);
    }
  }
}

// The management and plain packets of one job must decode to the same command; only the form
// differs. The job id byte 9A travels as 81 1A and has to come back as one byte, since 1 * 128 +
// 0x1A = 0x9A.
TEST(CommandRequest, GoldenPacketsGiveTheirCommands) {
  const Bytes table = testing::NameTable32();
  const JobReset reset{testing::kJobId, 1, table};
  const Bytes rj32 = *BuildLocalRJcommand(reset);
  const Bytes rj = FromHex(testing::kJobResetLocal);
  struct Case {
    const char* name;
    Bytes packet;
    CommandForm form;
    Bytes command;
  };
  // The "other community" row shows that the decoder takes a command whatever the community says.
  const Case cases[] = {
      {"st", FromHex(testing::kStatusPacket), CommandForm::kManagement, Bytes(std::begin(kCommandStatus), std::end(kCommandStatus))},
      {"ex", FromHex(testing::kReplacementResetPacket), CommandForm::kManagement,
       Bytes(std::begin(kCommandReplacementReset), std::end(kCommandReplacementReset))},
      {"ii 2", FromHex(std::string(testing::kCartridgeInfoPacketHead) + " 02 05 00"), CommandForm::kManagement,
       FromHex("69 69 02 00 01 02")},
      {"rj management", FromHex(testing::kJobResetManagementPacket), CommandForm::kManagement, rj},
      {"rj plain", FromHex(testing::kJobResetPlainPacket), CommandForm::kPlain, rj},
      {"rj 32 management", FromHex(testing::kJobReset32ManagementPacket), CommandForm::kManagement, rj32},
      {"rj 32 plain", FromHex(testing::kJobReset32PlainPacket), CommandForm::kPlain, rj32},
      {"other community", *MakeCommandPacket(kCommandInkReturn, "x"), CommandForm::kManagement,
       Bytes(std::begin(kCommandInkReturn), std::end(kCommandInkReturn))},
  };
  for (const auto& c : cases) {
    RequestDecode decoded;
    ASSERT_EQ(DecodeCommandRequest(c.packet, decoded), RequestError::kOk) << c.name;
    EXPECT_EQ(decoded.form, c.form) << c.name;
    EXPECT_EQ(decoded.command, c.command) << c.name;
  }
}

// Takes the bare identifier content, so a test can hand in a broken prefix or escape that Oid
// would not produce.
Bytes Request(const Bytes& oid_content) {
  return Message(kPduGetRequest, 0, 0, Tlv(0x30, Cat({Tlv(kTagOid, oid_content), Tlv(5, {})})));
}

// The tail is the four header bytes followed by the encoded command. With L the command length
// before encoding, the header is 3 + L, 8, 0, L: the 20-byte "rj" command has 17 08 00 14.
Bytes PlainOid(const Bytes& tail) {
  Bytes oid(std::begin(kPlainPrefix), std::end(kPlainPrefix));
  oid.insert(oid.end(), tail.begin(), tail.end());
  return oid;
}

TEST(CommandRequest, Rejected) {
  Bytes management(std::begin(kManagementPrefix), std::end(kManagementPrefix));
  Bytes bad_escape = management;
  // 0x81 has its top bit set and so promises another byte, but the identifier ends here.
  bad_escape.insert(bad_escape.end(), {'s', 0x81});
  Bytes other_enterprise = management;
  // Changes the enterprise number from A1 12 to A1 13, that is from 4242 to 4243.
  other_enterprise[6] = 0x13;
  const Bytes one = Tlv(0x30, Cat({Oid({'s'}), Tlv(5, {})}));
  struct Case {
    const char* name;
    Bytes packet;
    RequestError error;
  };
  // In "plain length too short" the first byte agrees with L = 2, so only the missing command byte
  // can be the reason. In "plain bad escape" the header is consistent, and the lone 0x81 is
  // reported as an encoding error, not a header error.
  const Case cases[] = {
      {"not a message", {0x30, 0x00}, RequestError::kNotMessage},
      {"a response", Response(one), RequestError::kNotGetRequest},
      {"SetRequest", Message(kPduSetRequest, 0, 0, one), RequestError::kNotGetRequest},
      {"no binding", Message(kPduGetRequest, 0, 0, {}), RequestError::kBindingCount},
      {"two bindings", Message(kPduGetRequest, 0, 0, Cat({one, one})), RequestError::kBindingCount},
      {"other enterprise", Request(other_enterprise), RequestError::kUnknownPrefix},
      {"prefix cut", Request(Bytes(management.begin(), management.end() - 1)), RequestError::kUnknownPrefix},
      {"escape at the end", Request(bad_escape), RequestError::kBadEncoding},
      {"plain without header", Request(PlainOid({0x03, 0x08, 0x00})), RequestError::kBadPlainHeader},
      {"plain length too short", Request(PlainOid({0x05, 0x08, 0x00, 0x02, 's'})), RequestError::kBadPlainHeader},
      {"plain first not 3 + L", Request(PlainOid({0x05, 0x08, 0x00, 0x01, 's'})), RequestError::kBadPlainHeader},
      {"plain second not 8", Request(PlainOid({0x04, 0x09, 0x00, 0x01, 's'})), RequestError::kBadPlainHeader},
      {"plain third not 0", Request(PlainOid({0x04, 0x08, 0x01, 0x01, 's'})), RequestError::kBadPlainHeader},
      {"plain bad escape", Request(PlainOid({0x04, 0x08, 0x00, 0x01, 0x81})), RequestError::kBadEncoding},
  };
  for (const auto& c : cases) {
    RequestDecode decoded;
    EXPECT_EQ(DecodeCommandRequest(c.packet, decoded), c.error) << c.name;
    EXPECT_TRUE(decoded.command.empty()) << c.name;
  }
  // The smallest plain command: empty, header 3, 8, 0, 0.
  RequestDecode decoded;
  ASSERT_EQ(DecodeCommandRequest(Request(PlainOid({0x03, 0x08, 0x00, 0x00})), decoded), RequestError::kOk);
  EXPECT_EQ(decoded.form, CommandForm::kPlain);
  // A rejected request leaves an empty command too, so only the returned error tells the two
  // apart.
  EXPECT_TRUE(decoded.command.empty());
}

TEST(Oid, Dotted) {
  struct Case {
    Bytes oid;
    const char* dotted;  // null: not an identifier
  };
  // The first number packs two arcs as 40 * first + second, with everything from 80 up belonging
  // to arc 2: 0x7F is 127 - 80 = 47, and 88 37 is 8 * 128 + 55 = 1079, giving 999. The rejected
  // rows are an unfinished number, an empty identifier and a number wider than 64 bits.
  const Case cases[] = {
      {Bytes(std::begin(kManagementPrefix), std::end(kManagementPrefix)), "1.3.6.1.4.1.4242.1.2.2.44.1.1.2.1"},
      {Bytes(std::begin(kPlainPrefix), std::end(kPlainPrefix)), "1.3.6.1.4.1.4242.1.2.2.40.1.1.2"},
      {{0x2B, 0x81, 0x1A}, "1.3.154"},
      {{0x00}, "0.0"},
      {{0x7F}, "2.47"},
      {{0x88, 0x37}, "2.999"},
      {{0x2B, 0x81}, nullptr},
      {{}, nullptr},
      {{0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, nullptr},
  };
  for (const auto& c : cases) {
    const auto dotted = DottedOid(c.oid);
    if (c.dotted) {
      ASSERT_TRUE(dotted) << c.dotted;
      EXPECT_EQ(*dotted, c.dotted);
    } else {
      // These rows have no text to name them, so the bytes are printed.
      EXPECT_FALSE(dotted) << ::testing::PrintToString(c.oid);
    }
  }
}

}  // namespace
}  // namespace vrx::snmp
