/*
 * Builds SNMP version 1 GetRequest packets that carry a printer command inside the object
 * identifier, and masks the community in packets meant for logs. A raw command is first encoded so
 * that each byte forms one sub-identifier; the result is put behind the management or the plain
 * prefix, and BuildGetRequest wraps it in its BER layers. Job resets have a raw local form and an
 * encoded network form, which share the same head. Builders whose input can be out of range or too
 * large answer nullopt instead of a partial packet.
 */
#include "monitor/snmp/snmp_packet.h"

#include <algorithm>

namespace vrx::snmp {
namespace {

// BER writes sub-identifiers in groups of seven bits, with the high bit meaning that another byte
// follows. A command byte from 0x80 up therefore needs two bytes, and the first is 0x81 for the
// whole range up to 0xFF.
constexpr uint8_t kEscape = 0x81;
constexpr uint8_t kHighBit = 0x80;

// Tag, length field and content: 2 for an empty node, 3 for one byte, 203 for 200 bytes, whose
// length field takes two.
size_t NodeSize(size_t content) { return 1 + BerLengthSize(content) + content; }

// Callers keep every length below kMaxPacketBytes, so two length bytes do.
void AppendHeader(Bytes& out, uint8_t tag, size_t length) {
  out.push_back(tag);
  // A length below 128 is its own byte; above that, the first byte is 0x80 plus the number of
  // length bytes: 200 becomes 81 C8 and 300 becomes 82 01 2C. The limits must match BerLengthSize,
  // or the lengths worked out beforehand would disagree with the bytes written.
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
  } else if (length <= 0xFF) {
    out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(length));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
  }
}

// BER integers are signed, so a single byte holds only values below 0x80; the version, request id
// and error fields are 0 or 1.
void AppendSmallInteger(Bytes& out, uint8_t value) {
  AppendHeader(out, kTagInteger, 1);
  out.push_back(value);
}

template <typename Span>
void Append(Bytes& out, const Span& bytes) {
  out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

// A GetRequest with one binding: identifier |oid_head| + |oid_tail|, value
// NULL. Lengths are worked out from the inside first so that the packet is
// written in one pass.
std::optional<Bytes> BuildGetRequest(std::string_view community, std::span<const uint8_t> oid_head,
                                     std::span<const uint8_t> oid_tail) {
  // Bound the parts before adding them up, so that nothing can wrap.
  if (community.size() > kMaxPacketBytes || oid_head.size() + oid_tail.size() > kMaxPacketBytes) return std::nullopt;
  // For a 6-byte encoded command behind the 15-byte management prefix and the community "public":
  // identifier 21, binding 23 + 2 = 25, list 27, PDU 9 + 29 = 38, message 3 + 8 + 40 = 51, total
  // 53, which is 6 + kManagementOverhead.
  const size_t oid = oid_head.size() + oid_tail.size();
  const size_t binding = NodeSize(oid) + NodeSize(0);
  const size_t list = NodeSize(binding);
  const size_t pdu = 3 * NodeSize(1) + NodeSize(list);
  const size_t message = NodeSize(1) + NodeSize(community.size()) + NodeSize(pdu);
  const size_t total = NodeSize(message);
  if (total > kMaxPacketBytes) return std::nullopt;

  Bytes out;
  out.reserve(total);
  // Headers go from the outermost inwards, each with the content length worked out above; a field
  // added here must be added to those sums too.
  AppendHeader(out, kTagSequence, message);
  AppendSmallInteger(out, kVersion1);
  AppendHeader(out, kTagOctetString, community.size());
  Append(out, community);
  AppendHeader(out, kPduGetRequest, pdu);
  AppendSmallInteger(out, kRequestId);
  AppendSmallInteger(out, 0);  // error status
  AppendSmallInteger(out, 0);  // error index
  AppendHeader(out, kTagSequence, list);
  AppendHeader(out, kTagSequence, binding);
  AppendHeader(out, kTagOid, oid);
  Append(out, oid_head);
  Append(out, oid_tail);
  AppendHeader(out, kTagNull, 0);
  return out;
}

// The name type is written unescaped in both forms, so it must stay below 0x80; the table limit
// keeps the length fields to one significant byte.
bool ValidJobReset(const JobReset& reset) {
  return reset.name_table.size() <= kMaxJobNameTable && reset.name_type < kHighBit;
}

// Lowest byte first: 0x12345680 gives 80 56 34 12 raw, and 81 00 56 34 12 encoded.
void AppendLittleEndian32(Bytes& out, uint32_t value, bool encoded) {
  for (int shift = 0; shift < 32; shift += 8) {
    const auto b = static_cast<uint8_t>(value >> shift);
    if (encoded) {
      AppendCommandByte(out, b);
    } else {
      out.push_back(b);
    }
  }
}

// Letters, table + 6 as 16 bits little-endian, the zero byte and the name
// type: the same in the local and the encoded form (all below 0x80).
void AppendJobResetHead(Bytes& out, const JobReset& reset) {
  // The length leaves out the two letters and the length field itself, 4 of the 10 fixed bytes: a
  // full table of 32 gives 38.
  const size_t length = reset.name_table.size() + kJobResetFixedBytes - 4;
  Append(out, kCommandJobReset);
  out.push_back(static_cast<uint8_t>(length & 0xFF));
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(0);
  out.push_back(reset.name_type);
}

}  // namespace

void AppendCommandByte(Bytes& out, uint8_t b) {
  if (b < kHighBit) {
    out.push_back(b);
    return;
  }
  // 0x90 becomes 81 10, which reads as 1 * 128 + 16 = 144, the same value.
  out.push_back(kEscape);
  out.push_back(static_cast<uint8_t>(b - kHighBit));
}

Bytes EncodeCommandBytes(std::span<const uint8_t> raw) {
  Bytes out;
  // Worst case: every byte needs the escape.
  out.reserve(raw.size() * 2);
  for (const uint8_t b : raw) AppendCommandByte(out, b);
  return out;
}

std::optional<Bytes> DecodeCommandBytes(std::span<const uint8_t> encoded) {
  Bytes out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    const uint8_t b = encoded[i];
    if (b < kHighBit) {
      out.push_back(b);
      continue;
    }
    // Accepts only what AppendCommandByte writes: an escape followed by a byte below 0x80. The end
    // is tested before the next byte is read, so an escape cut off at the end is refused.
    if (b != kEscape || i + 1 == encoded.size() || encoded[i + 1] >= kHighBit) return std::nullopt;
    out.push_back(static_cast<uint8_t>(kHighBit + encoded[++i]));
  }
  return out;
}

size_t BerLengthSize(size_t length) {
  if (length < 0x80) return 1;
  if (length <= 0xFF) return 2;
  return 3;
}

// |encoded| must already be in identifier form; a raw byte from 0x80 up would run together with
// the byte after it.
std::optional<Bytes> MakeSnmpPacket(std::span<const uint8_t> encoded, std::string_view community) {
  return BuildGetRequest(community, kManagementPrefix, encoded);
}

std::optional<Bytes> MakeCommandPacket(std::span<const uint8_t> raw_command, std::string_view community) {
  // Bounds the work before encoding, which can double the size; BuildGetRequest still checks the
  // finished packet, so 300 bytes of 0xFF pass here and fail there.
  if (raw_command.size() > kMaxPacketBytes) return std::nullopt;
  return MakeSnmpPacket(EncodeCommandBytes(raw_command), community);
}

std::optional<std::array<uint8_t, sizeof kCommandCartridgeInfo>> CartridgeInfoCommand(int n) {
  if (n < kCartridgeInfoFirst || n > kCartridgeInfoLast) return std::nullopt;
  std::array<uint8_t, sizeof kCommandCartridgeInfo> command{};
  std::copy(std::begin(kCommandCartridgeInfo), std::end(kCommandCartridgeInfo), command.begin());
  // Only the last byte varies: n = 3 gives 'i', 'i', 02 00 01 03.
  command.back() = static_cast<uint8_t>(n);
  return command;
}

std::optional<Bytes> BuildLocalRJcommand(const JobReset& reset) {
  if (!ValidJobReset(reset)) return std::nullopt;
  Bytes out;
  out.reserve(reset.name_table.size() + kJobResetFixedBytes);
  AppendJobResetHead(out, reset);
  AppendLittleEndian32(out, reset.job_id, false);
  Append(out, reset.name_table);
  return out;
}

// Only the job identifier and the name table can need escapes. The length in the head still counts
// raw bytes, however many escapes are added.
std::optional<Bytes> EncodeRJcommand(const JobReset& reset) {
  if (!ValidJobReset(reset)) return std::nullopt;
  Bytes out;
  out.reserve(2 * (reset.name_table.size() + kJobResetFixedBytes));
  AppendJobResetHead(out, reset);
  AppendLittleEndian32(out, reset.job_id, true);
  for (const uint8_t b : reset.name_table) AppendCommandByte(out, b);
  return out;
}

std::optional<Bytes> BuildNetWkRJcommand(const JobReset& reset, std::string_view community) {
  const auto command = EncodeRJcommand(reset);
  if (!command) return std::nullopt;
  // L = table + 10 <= 42, so each header value is one byte below 0x80.
  const auto raw_length = static_cast<uint8_t>(reset.name_table.size() + kJobResetFixedBytes);
  // A 5-byte table makes L = 15, so the four values after the prefix are 18, 8, 0, 15. L is the
  // raw length, not the encoded one.
  Bytes head(std::begin(kPlainPrefix), std::end(kPlainPrefix));
  head.push_back(static_cast<uint8_t>(kPlainHeaderBase + raw_length));
  head.push_back(kPlainHeaderKind);
  head.push_back(kPlainHeaderZero);
  head.push_back(raw_length);
  return BuildGetRequest(community, head, *command);
}

// The same encoded command as in the plain form, but directly behind the management prefix,
// without the four header values.
std::optional<Bytes> BuildNetWkRJcommandMibD4(const JobReset& reset, std::string_view community) {
  const auto command = EncodeRJcommand(reset);
  if (!command) return std::nullopt;
  return MakeSnmpPacket(*command, community);
}

std::string MaskCommunity(std::string_view community) {
  return "<community of " + std::to_string(community.size()) + " bytes>";
}

// Works on a copy of the same size, so the other bytes keep their offsets. With the default
// community and one-byte lengths, bytes 7 to 12 become '*'.
Bytes MaskPacketCommunity(std::span<const uint8_t> packet) {
  Bytes out(packet.begin(), packet.end());
  // SEQUENCE header (any length form), the version INTEGER, then the
  // community's OCTET STRING header with a short or long length.
  size_t at = 0;
  // Reads a length and leaves |at| on the first content byte: 82 01 2C gives 300. The indefinite
  // form (k = 0) and more than four length bytes are refused, so the value fits in a 32-bit
  // size_t.
  auto skip_length = [&]() -> std::optional<size_t> {
    if (at >= out.size()) return std::nullopt;
    const uint8_t first = out[at++];
    if (first < 0x80) return first;
    const size_t k = first & 0x7F;
    if (k == 0 || k > 4) return std::nullopt;
    size_t value = 0;
    for (size_t i = 0; i < k; ++i) {
      if (at >= out.size()) return std::nullopt;
      value = value << 8 | out[at++];
    }
    return value;
  };
  if (out.empty() || out[at++] != kTagSequence || !skip_length()) return out;
  if (at >= out.size() || out[at++] != kTagInteger) return out;
  const auto version = skip_length();
  // Compared with the bytes left rather than added to |at| first, so that a huge length cannot
  // wrap.
  if (!version || *version > out.size() - at) return out;
  at += *version;
  if (at >= out.size() || out[at++] != kTagOctetString) return out;
  const auto community = skip_length();
  if (!community) return out;
  // A packet cut off inside the community is masked up to its end: a length of 6 with 3 bytes left
  // masks those 3.
  const size_t end = at + std::min(*community, out.size() - at);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(end), '*');
  return out;
}

}  // namespace vrx::snmp
