// Golden network command packets shared by the tests of the builders, the
// reader and vrxstat: written out from the packet layout by hand, with the
// default community and our enterprise number 4242 (A1 12).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vrx::snmp::testing {

// Hex digits with blanks; the tests' own helper (no validation beyond hex).
inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  int high = -1;
  for (const char c : hex) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// Management packets.
inline constexpr std::string_view kStatusPacket =
    "30 32 02 01 00 04 06 70 75 62 6C 69 63 A0 25 02 01 01 02 01 00 02 01 00 30 1A 30 18 06 14 "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 05 00";
inline constexpr std::string_view kReplacementResetPacket =
    "30 37 02 01 00 04 06 70 75 62 6C 69 63 A0 2A 02 01 01 02 01 00 02 01 00 30 1F 30 1D 06 19 "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 65 78 06 00 00 00 00 00 19 00 05 00";
// "ii n": the byte before 05 00 is n.
inline constexpr std::string_view kCartridgeInfoPacketHead =
    "30 33 02 01 00 04 06 70 75 62 6C 69 63 A0 26 02 01 01 02 01 00 02 01 00 30 1B 30 19 06 15 "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 69 69 02 00 01";

// "rj" for job 0x1234569A (sent 9A 56 34 12: the 9A as 81 1A), name type 1,
// name table "Report.pdf".
inline constexpr uint32_t kJobId = 0x1234569A;
inline constexpr std::string_view kJobNameTable = "Report.pdf";
inline constexpr std::string_view kJobResetLocal = "72 6A 10 00 00 01 9A 56 34 12 52 65 70 6F 72 74 2E 70 64 66";
inline constexpr std::string_view kJobResetManagementPacket =
    "30 42 02 01 00 04 06 70 75 62 6C 69 63 A0 35 02 01 01 02 01 00 02 01 00 30 2A 30 28 06 24 "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 "
    "72 6A 10 00 00 01 81 1A 56 34 12 52 65 70 6F 72 74 2E 70 64 66 05 00";
inline constexpr std::string_view kJobResetPlainPacket =
    "30 45 02 01 00 04 06 70 75 62 6C 69 63 A0 38 02 01 01 02 01 00 02 01 00 30 2D 30 2B 06 27 "
    "2B 06 01 04 01 A1 12 01 02 02 28 01 01 02 17 08 00 14 "
    "72 6A 10 00 00 01 81 1A 56 34 12 52 65 70 6F 72 74 2E 70 64 66 05 00";

// A 32-byte name table, every second byte from 0x80 up (each sent as two).
inline std::vector<uint8_t> NameTable32() {
  std::vector<uint8_t> table;
  for (int i = 0; i < 32; ++i) table.push_back(static_cast<uint8_t>(i % 2 ? 0x80 + i : 0x41 + i));
  return table;
}
inline constexpr std::string_view kJobReset32ManagementPacket =
    "30 68 02 01 00 04 06 70 75 62 6C 69 63 A0 5B 02 01 01 02 01 00 02 01 00 30 50 30 4E 06 4A "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 72 6A 26 00 00 01 81 1A 56 34 12 "
    "41 81 01 43 81 03 45 81 05 47 81 07 49 81 09 4B 81 0B 4D 81 0D 4F 81 0F "
    "51 81 11 53 81 13 55 81 15 57 81 17 59 81 19 5B 81 1B 5D 81 1D 5F 81 1F 05 00";
inline constexpr std::string_view kJobReset32PlainPacket =
    "30 6B 02 01 00 04 06 70 75 62 6C 69 63 A0 5E 02 01 01 02 01 00 02 01 00 30 53 30 51 06 4D "
    "2B 06 01 04 01 A1 12 01 02 02 28 01 01 02 2D 08 00 2A 72 6A 26 00 00 01 81 1A 56 34 12 "
    "41 81 01 43 81 03 45 81 05 47 81 07 49 81 09 4B 81 0B 4D 81 0D 4F 81 0F "
    "51 81 11 53 81 13 55 81 15 57 81 17 59 81 19 5B 81 1B 5D 81 1D 5F 81 1F 05 00";

// A GetResponse to "st": value OCTET STRING "\x00" + "@BDC ST\r\nST:04;\x0C"
// (the first byte is not part of the reply).
inline constexpr std::string_view kStatusResponse =
    "30 43 02 01 00 04 06 70 75 62 6C 69 63 A2 36 02 01 01 02 01 00 02 01 00 30 2B 30 29 06 14 "
    "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 04 11 00 "
    "40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C";

}  // namespace vrx::snmp::testing
