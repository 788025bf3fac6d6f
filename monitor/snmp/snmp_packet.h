// Building network command packets: remote commands encoded into the object
// identifier of an SNMP version 1 GetRequest, and the local "rj" command.
// Pure functions; a packet that cannot be built comes back empty (nullopt).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/snmp/snmp_contract.h"

namespace vrx::snmp {

using Bytes = std::vector<uint8_t>;

// The one rule for a command byte inside an object identifier: below 0x80 as
// itself, else 0x81 then b - 0x80 (the byte as a two-byte sub-identifier).
void AppendCommandByte(Bytes& out, uint8_t b);
[[nodiscard]] Bytes EncodeCommandBytes(std::span<const uint8_t> raw);
// The inverse. Fails on a 0x81 at the end, a 0x81 followed by a byte >= 0x80,
// and any other byte >= 0x80 (a sub-identifier above 255 is no command byte).
[[nodiscard]] std::optional<Bytes> DecodeCommandBytes(std::span<const uint8_t> encoded);

// Bytes a BER length takes: 1 below 0x80, 2 up to 0xFF, 3 up to 0xFFFF.
[[nodiscard]] size_t BerLengthSize(size_t length);

// A GetRequest for the management prefix followed by |encoded| (already
// encoded command bytes) with a NULL value. With the default community and
// up to kMaxShortManagementCommand bytes it has the fixed layout of
// snmp_contract.h; longer content takes long-form lengths. Fails when the
// packet would exceed kMaxPacketBytes.
[[nodiscard]] std::optional<Bytes> MakeSnmpPacket(std::span<const uint8_t> encoded,
                                                  std::string_view community = kDefaultCommunity);

// The same for a raw command: encodes it first.
[[nodiscard]] std::optional<Bytes> MakeCommandPacket(std::span<const uint8_t> raw_command,
                                                     std::string_view community = kDefaultCommunity);

// "ii" with n = 1..4; nullopt for any other n.
[[nodiscard]] std::optional<std::array<uint8_t, sizeof kCommandCartridgeInfo>> CartridgeInfoCommand(int n);

// The "rj" job reset. The name table holds at most kMaxJobNameTable bytes
// and the name type must be below 0x80 (it is written as it is inside an
// identifier); otherwise nothing is built.
struct JobReset {
  uint32_t job_id = 0;
  uint8_t name_type = 0;
  std::span<const uint8_t> name_table;
};

// Local form: "rj", table + 6 (16-bit little-endian), 0, name type, job
// identifier (little-endian), name table; table + 10 bytes.
[[nodiscard]] std::optional<Bytes> BuildLocalRJcommand(const JobReset& reset);
// The "rj" command as it goes into an identifier: letters, length, zero byte
// and name type as they are, job identifier and name table encoded.
[[nodiscard]] std::optional<Bytes> EncodeRJcommand(const JobReset& reset);
// Plain-interface packet: plain prefix, 3 + L, 8, 0, L, the encoded command.
[[nodiscard]] std::optional<Bytes> BuildNetWkRJcommand(const JobReset& reset,
                                                       std::string_view community = kDefaultCommunity);
// Management packet of the encoded command.
[[nodiscard]] std::optional<Bytes> BuildNetWkRJcommandMibD4(const JobReset& reset,
                                                            std::string_view community = kDefaultCommunity);

// For log lines: the community never appears, only its length.
[[nodiscard]] std::string MaskCommunity(std::string_view community);
// For packet dumps: a copy with the community's bytes replaced by '*'. Works
// on anything that begins like an SNMP message (also a truncated one); other
// bytes come back unchanged.
[[nodiscard]] Bytes MaskPacketCommunity(std::span<const uint8_t> packet);

}  // namespace vrx::snmp
