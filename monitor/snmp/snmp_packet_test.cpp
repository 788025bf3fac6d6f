/*
 * Checks the command byte escape, the packet builders and the community masking, mostly by
 * comparing whole packets with hex strings from the shared test packets. Size limits are probed on
 * both sides, the last accepted size and the first refused one. Where fixed bytes are not enough,
 * a built packet is read back through ReadSnmpMessage, so a change to builder or reader can fail
 * here. The tests share only constants and two small helpers, and can run in any order.
 */
#include "monitor/snmp/snmp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/snmp/snmp_reader.h"
#include "monitor/snmp/snmp_test_packets.h"

namespace vrx::snmp {
namespace {

using testing::FromHex;

// Makes a view of the characters without copying them, so the text must outlive the span and any
// JobReset that holds it.
std::span<const uint8_t> Span(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(CommandBytes, EncodeTable) {
  struct Case {
    Bytes raw;
    Bytes encoded;
  };
  // The last row has the escape value itself as a raw byte: 0x81 must become 81 01, or decoding
  // would take it for the start of an escape.
  const Case cases[] = {
      {{}, {}},
      {{0x00, 0x7F}, {0x00, 0x7F}},
      {{0x80}, {0x81, 0x00}},
      {{0x9A}, {0x81, 0x1A}},
      {{0xFF}, {0x81, 0x7F}},
      {{'r', 0x81, 'j'}, {'r', 0x81, 0x01, 'j'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeCommandBytes(c.raw), c.encoded);
    const auto back = DecodeCommandBytes(c.encoded);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c.raw);
  }
}

TEST(CommandBytes, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const Bytes raw = {static_cast<uint8_t>(b)};
    const Bytes encoded = EncodeCommandBytes(raw);
    EXPECT_EQ(encoded.size(), b < 0x80 ? 1u : 2u) << b;
    // An empty optional compares unequal to a vector, so a failed decode is reported here without
    // a separate check.
    EXPECT_EQ(DecodeCommandBytes(encoded), raw) << b;
  }
}

TEST(CommandBytes, DecodeRejects) {
  // A two-byte sub-identifier is worth (lead - 0x80) * 128 + second: 81 7F is 255, the largest
  // command byte, while 82 00 is already 256.
  const Bytes cases[] = {
      {0x81},              // escape at the end
      {'a', 0x81},         // escape at the end after a byte
      {0x81, 0x80},        // escape followed by a byte >= 0x80
      {0x81, 0x81, 0x01},  // escape followed by an escape
      {0x80, 0x00},        // a lead byte other than the escape
      {0x82, 0x00},        // a sub-identifier above 255
      {0xFF, 0x7F},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeCommandBytes(c)) << ::testing::PrintToString(c);
}

TEST(Packets, GoldenCommands) {
  struct Case {
    const char* name;
    std::optional<Bytes> built;
    std::string_view hex;
  };
  // The head stops just before the cartridge number. Each string adds that number and the NULL
  // value, 05 00.
  const std::string ii_head(testing::kCartridgeInfoPacketHead);
  const std::string ii1 = ii_head + " 01 05 00";
  const std::string ii2 = ii_head + " 02 05 00";
  const std::string ii3 = ii_head + " 03 05 00";
  const std::string ii4 = ii_head + " 04 05 00";
  // The two "st" rows expect the same packet because the status command has no byte that needs
  // escaping, so encoding it first changes nothing.
  const Case cases[] = {
      {"st", MakeCommandPacket(kCommandStatus), testing::kStatusPacket},
      {"st encoded", MakeSnmpPacket(kCommandStatus), testing::kStatusPacket},
      {"ex", MakeCommandPacket(kCommandReplacementReset), testing::kReplacementResetPacket},
      {"ii 1", MakeCommandPacket(*CartridgeInfoCommand(1)), ii1},
      {"ii 2", MakeCommandPacket(*CartridgeInfoCommand(2)), ii2},
      {"ii 3", MakeCommandPacket(*CartridgeInfoCommand(3)), ii3},
      {"ii 4", MakeCommandPacket(*CartridgeInfoCommand(4)), ii4},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.built) << c.name;
    EXPECT_EQ(*c.built, FromHex(c.hex)) << c.name;
  }
}

TEST(Packets, LayoutOffsets) {
  const auto packet = MakeCommandPacket(kCommandStatus);
  ASSERT_TRUE(packet);
  const size_t n = sizeof kCommandStatus;
  ASSERT_EQ(packet->size(), n + kManagementOverhead);
  const Bytes& p = *packet;
  EXPECT_EQ(p[kOffsetVersion], kTagInteger);
  EXPECT_EQ(p[kOffsetCommunity], kTagOctetString);
  EXPECT_EQ(p[kOffsetPdu], kPduGetRequest);
  // The 32 bytes besides the command are three integers (9), the headers of list, binding and
  // identifier (6), the 15-byte prefix and the NULL (2). Going inwards drops the parts already
  // passed: 21 in the list, 19 in the binding, 15 in the identifier. For the 5-byte status command
  // the lengths are 37, 26, 24 and 20.
  EXPECT_EQ(p[kOffsetPdu + 1], n + 32);
  // Plus 2 steps over the tag and length to the integer's value byte.
  EXPECT_EQ(p[kOffsetRequestId + 2], kRequestId);
  EXPECT_EQ(p[kOffsetErrorStatus], kTagInteger);
  EXPECT_EQ(p[kOffsetErrorIndex], kTagInteger);
  EXPECT_EQ(p[kOffsetBindingList + 1], n + 21);
  EXPECT_EQ(p[kOffsetBinding + 1], n + 19);
  EXPECT_EQ(p[kOffsetOid], kTagOid);
  EXPECT_EQ(p[kOffsetOid + 1], n + 15);
  EXPECT_EQ(Bytes(p.begin() + kOffsetCommand, p.begin() + kOffsetCommand + n),
            Bytes(std::begin(kCommandStatus), std::end(kCommandStatus)));
}

TEST(Packets, CartridgeInfoRange) {
  for (const int n : {-1, 0, 5, 8}) EXPECT_FALSE(CartridgeInfoCommand(n)) << n;
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(CartridgeInfoCommand(n)->back(), n);
}

TEST(JobReset, GoldenForms) {
  const JobReset reset{testing::kJobId, 1, Span(testing::kJobNameTable)};
  const auto local = BuildLocalRJcommand(reset);
  const auto management = BuildNetWkRJcommandMibD4(reset);
  const auto plain = BuildNetWkRJcommand(reset);
  ASSERT_TRUE(local && management && plain);
  EXPECT_EQ(*local, FromHex(testing::kJobResetLocal));
  // The fixed 10 bytes are two letters, a two-byte length, the zero, the name type and the
  // four-byte job identifier.
  EXPECT_EQ(local->size(), testing::kJobNameTable.size() + 10);
  EXPECT_EQ(*management, FromHex(testing::kJobResetManagementPacket));
  EXPECT_EQ(*plain, FromHex(testing::kJobResetPlainPacket));
  // i escaped bytes: i + 50 bytes in the plain form.
  const size_t escaped = testing::kJobNameTable.size() + 10 + 1;  // the 9A takes two
  // The single extra byte in the sum holds only while the name table has no byte of 0x80 or above;
  // each such byte would add one more.
  EXPECT_EQ(plain->size(), escaped + kPlainOverhead);
  EXPECT_EQ(management->size(), escaped + kManagementOverhead);
}

TEST(JobReset, FullNameTable) {
  const Bytes table = testing::NameTable32();
  const JobReset reset{testing::kJobId, 1, table};
  const auto management = BuildNetWkRJcommandMibD4(reset);
  const auto plain = BuildNetWkRJcommand(reset);
  const auto local = BuildLocalRJcommand(reset);
  ASSERT_TRUE(management && plain && local);
  EXPECT_EQ(*management, FromHex(testing::kJobReset32ManagementPacket));
  EXPECT_EQ(*plain, FromHex(testing::kJobReset32PlainPacket));
  EXPECT_EQ(local->size(), 42u);
  // Low byte of the length field, which counts what follows it: zero, name type and job identifier
  // (6) plus the 32 table bytes. The letters and the field itself make up the other 4 of the 42.
  EXPECT_EQ((*local)[2], 38);
}

TEST(JobReset, Refused) {
  // JobReset only views its table, so these vectors have to live until the last builder call.
  const Bytes table33(33, 'a');
  const Bytes table32(32, 'a');
  struct Case {
    const char* name;
    JobReset reset;
  };
  const Case cases[] = {
      {"33-byte name table", {1, 1, table33}},
      {"name type 0x80", {1, 0x80, table32}},
      {"name type 0xFF", {1, 0xFF, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(BuildLocalRJcommand(c.reset)) << c.name;
    EXPECT_FALSE(EncodeRJcommand(c.reset)) << c.name;
    EXPECT_FALSE(BuildNetWkRJcommand(c.reset)) << c.name;
    EXPECT_FALSE(BuildNetWkRJcommandMibD4(c.reset)) << c.name;
  }
  // Both limits at once, the largest name type and a full table, show that the refusals above
  // start exactly one step later.
  EXPECT_TRUE(BuildNetWkRJcommand({1, 0x7F, table32}));
}

TEST(JobReset, EmptyNameTable) {
  // The local form is not an identifier, so the 0x80 in the job identifier stays a single byte
  // here.
  const auto local = BuildLocalRJcommand({0x80, 0, {}});
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, FromHex("72 6A 06 00 00 00 80 00 00 00"));
  const auto plain = BuildNetWkRJcommand({0x80, 0, {}});
  ASSERT_TRUE(plain);
  // 3 + L, 8, 0, L with L = 10, then the command with 80 as 81 00.
  const Bytes tail = FromHex("0D 08 00 0A 72 6A 06 00 00 00 81 00 00 00 00 05 00");
  // L counts raw command bytes: it stays 10 (0A) although the escaped 0x80 makes the command 11
  // bytes long in the packet.
  ASSERT_GE(plain->size(), tail.size());
  EXPECT_EQ(Bytes(plain->end() - static_cast<std::ptrdiff_t>(tail.size()), plain->end()), tail);
}

// Lengths past 0x7F take 81 xx, past 0xFF 82 xx xx; the packet still reads.
TEST(Packets, LongFormLengths) {
  struct Case {
    size_t n;              // encoded command bytes
    size_t total;          // packet size
    std::string_view head;  // message header up to the PDU's length
  };
  // With short lengths a packet is n + 47 bytes. At n = 82 the outermost content is 127, the last
  // short length; at 83 it is 128, and only that length grows, giving 83 + 47 + 1 = 131. At 427
  // all five enclosing lengths, from message to identifier, take two more bytes each: 427 + 47 +
  // 10 = 484.
  const Case cases[] = {
      {82, 129, "30 7F"},
      {83, 131, "30 81 80"},
      {427, 484, "30 82 01 E0"},
  };
  for (const auto& c : cases) {
    const Bytes command(c.n, 0x01);
    const auto packet = MakeSnmpPacket(command);
    ASSERT_TRUE(packet) << c.n;
    EXPECT_EQ(packet->size(), c.total) << c.n;
    const Bytes head = FromHex(c.head);
    EXPECT_EQ(Bytes(packet->begin(), packet->begin() + static_cast<std::ptrdiff_t>(head.size())), head) << c.n;
    SnmpMessage message;
    ASSERT_EQ(ReadSnmpMessage(*packet, message), SnmpError::kOk) << c.n;
    ASSERT_EQ(message.bindings.size(), 1u);
    EXPECT_EQ(message.bindings[0].oid.size(), c.n + sizeof kManagementPrefix);
    EXPECT_EQ(message.length, c.total);
  }
  // Every enclosing length of the largest packet in two bytes.
  const auto largest = MakeSnmpPacket(Bytes(427, 0x01));
  ASSERT_TRUE(largest);
  // Offset 15 is the message header with its long length (4), the version (3) and the community
  // (8). The PDU header (4) and three integers (9) then lead to offset 28.
  EXPECT_EQ(Bytes(largest->begin() + 15, largest->begin() + 19), FromHex("A0 82 01 D1"));
  EXPECT_EQ(Bytes(largest->begin() + 28, largest->begin() + 36), FromHex("30 82 01 C4 30 82 01 C0"));
  EXPECT_EQ(Bytes(largest->begin() + 36, largest->begin() + 40), FromHex("06 82 01 BA"));
}

TEST(Packets, TooLargeIsRefused) {
  EXPECT_FALSE(MakeSnmpPacket(Bytes(428, 0x01)));
  EXPECT_FALSE(MakeSnmpPacket(Bytes(100000, 0x01)));
  // The limit applies to the encoded size: each 0x80 takes two bytes, so 213 of them make 426 and
  // still fit.
  EXPECT_FALSE(MakeCommandPacket(Bytes(214, 0x80)));  // 428 encoded
  EXPECT_TRUE(MakeCommandPacket(Bytes(213, 0x80)));
  EXPECT_TRUE(MakeSnmpPacket(kCommandStatus, std::string(434, 'c')));  // 484 bytes
  EXPECT_FALSE(MakeSnmpPacket(kCommandStatus, std::string(435, 'c')));
}

TEST(Packets, OtherCommunityShiftsTheLayout) {
  const auto packet = MakeCommandPacket(kCommandStatus, "private-net");
  ASSERT_TRUE(packet);
  const Bytes standard = FromHex(testing::kStatusPacket);
  ASSERT_EQ(packet->size(), standard.size() + 5);
  EXPECT_EQ((*packet)[1], standard[1] + 5);
  EXPECT_EQ((*packet)[6], 11);
  // From the PDU tag on, at 13 in the standard packet and 18 here, nothing depends on the
  // community. Only the outermost length and the community's own length change.
  EXPECT_EQ(Bytes(packet->begin() + 18, packet->end()), Bytes(standard.begin() + 13, standard.end()));
}

TEST(Masking, CommunityNeverInTheClear) {
  EXPECT_EQ(MaskCommunity("public"), "<community of 6 bytes>");
  EXPECT_EQ(MaskCommunity("").find("public"), std::string::npos);

  const Bytes packet = FromHex(testing::kStatusPacket);
  const Bytes masked = MaskPacketCommunity(packet);
  ASSERT_EQ(masked.size(), packet.size());
  // The community starts at 7, after the message header (2), the version (3) and its own tag and
  // length (2).
  EXPECT_EQ(Bytes(masked.begin() + 7, masked.begin() + 13), Bytes(6, '*'));
  EXPECT_EQ(Bytes(masked.begin() + 13, masked.end()), Bytes(packet.begin() + 13, packet.end()));
  EXPECT_EQ(Bytes(masked.begin(), masked.begin() + 7), Bytes(packet.begin(), packet.begin() + 7));

  // Cut inside the community: what is there is masked.
  const Bytes cut(packet.begin(), packet.begin() + 10);
  // The length byte still says 6 with only three community bytes left, so masking has to stop at
  // the end of the data.
  EXPECT_EQ(MaskPacketCommunity(cut), FromHex("30 32 02 01 00 04 06 2A 2A 2A"));
  // Long-form lengths.
  const auto large = MakeSnmpPacket(Bytes(300, 1), "secret");
  ASSERT_TRUE(large);
  const Bytes large_masked = MaskPacketCommunity(*large);
  // The message header is four bytes long here, which moves the community from 7 to 9.
  EXPECT_EQ(std::string(large_masked.begin() + 9, large_masked.begin() + 15), "******");
  // Not a message: unchanged.
  for (const Bytes& other : {Bytes{}, Bytes{0x04, 0x02, 'a', 'b'}, Bytes{0x30}, Bytes{0x30, 0x85, 0x02}}) {
    EXPECT_EQ(MaskPacketCommunity(other), other);
  }
}

}  // namespace
}  // namespace vrx::snmp
