// Network command packets: what the monitor sends to a printer's network
// interface and what it expects back, shared by the monitor and our printer
// simulator. The interface speaks SNMP version 1; a remote command travels in
// the object identifier of a GetRequest and the printer's answer comes back as
// the value of the single binding of the GetResponse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vrx::snmp {

// BER tags used in the messages.
inline constexpr uint8_t kTagInteger = 0x02;
inline constexpr uint8_t kTagOctetString = 0x04;
inline constexpr uint8_t kTagNull = 0x05;
inline constexpr uint8_t kTagOid = 0x06;
inline constexpr uint8_t kTagSequence = 0x30;
// PDU tags; a node whose tag has these bits set is read as constructed.
inline constexpr uint8_t kPduBits = 0xA0;
inline constexpr uint8_t kPduGetRequest = 0xA0;
inline constexpr uint8_t kPduGetNextRequest = 0xA1;
inline constexpr uint8_t kPduGetResponse = 0xA2;
inline constexpr uint8_t kPduSetRequest = 0xA3;
inline constexpr uint8_t kPduTrap = 0xA4;

inline constexpr uint8_t kVersion1 = 0;  // the version field of an SNMP version 1 message
inline constexpr uint8_t kRequestId = 1;  // every request carries 1; one request is in flight per channel

// The private enterprise number E under which the printers' objects live. It
// is a number of our own, not a registered one: 4242, which encodes in the two
// bytes A1 12 as BER object identifiers require (128 <= E < 16384). Change it
// here for a real deployment; everything else follows.
inline constexpr uint32_t kEnterpriseNumber = 4242;
static_assert(kEnterpriseNumber >= 0x80 && kEnterpriseNumber < 0x4000, "E must encode in two bytes");
inline constexpr uint8_t kEnterpriseHigh = static_cast<uint8_t>(0x80 | (kEnterpriseNumber >> 7));
inline constexpr uint8_t kEnterpriseLow = static_cast<uint8_t>(kEnterpriseNumber & 0x7F);

// Management prefix 1.3.6.1.4.1.E.1.2.2.44.1.1.2.1, encoded: interfaces with
// the extended management interface take the command right after it.
inline constexpr uint8_t kManagementPrefix[] = {0x2B, 0x06, 0x01, 0x04, 0x01, kEnterpriseHigh, kEnterpriseLow,
                                                0x01, 0x02, 0x02, 0x2C, 0x01, 0x01, 0x02, 0x01};
static_assert(sizeof kManagementPrefix == 15);

// Plain prefix 1.3.6.1.4.1.E.1.2.2.40.1.1.2, encoded: followed by the four
// sub-identifiers 3 + L, 8, 0, L (L = raw command length), then the command.
inline constexpr uint8_t kPlainPrefix[] = {0x2B, 0x06, 0x01, 0x04, 0x01, kEnterpriseHigh, kEnterpriseLow,
                                           0x01, 0x02, 0x02, 0x28, 0x01, 0x01, 0x02};
static_assert(sizeof kPlainPrefix == 14);
inline constexpr uint8_t kPlainHeaderBase = 3;  // first sub-identifier: 3 + L
inline constexpr uint8_t kPlainHeaderKind = 8;  // second
inline constexpr uint8_t kPlainHeaderZero = 0;  // third; the fourth is L

// The conventional read community; a machine value under VRXCommon may name
// another. It is a password of sorts: logs show it masked.
inline constexpr std::string_view kDefaultCommunity = "public";
inline constexpr std::string_view kCommunitySettingName = "SnmpCommunity";

// Largest packet we build or expect: every SNMP agent must take messages of
// this size, larger ones only if it chooses to.
inline constexpr size_t kMaxPacketBytes = 484;

// Management packet with the default community and an n-byte encoded command:
// byte offsets of its parts and its size (n + kManagementOverhead) while every
// length fits in one byte (n <= kMaxShortManagementCommand).
inline constexpr size_t kOffsetVersion = 2;
inline constexpr size_t kOffsetCommunity = 5;  // the OCTET STRING's tag
inline constexpr size_t kOffsetPdu = 13;
inline constexpr size_t kOffsetRequestId = 15;
inline constexpr size_t kOffsetErrorStatus = 18;
inline constexpr size_t kOffsetErrorIndex = 21;
inline constexpr size_t kOffsetBindingList = 24;
inline constexpr size_t kOffsetBinding = 26;
inline constexpr size_t kOffsetOid = 28;
inline constexpr size_t kOffsetCommand = 45;
inline constexpr size_t kManagementOverhead = 47;
inline constexpr size_t kMaxShortManagementCommand = 0x7F - 45;
// The plain form: three more bytes (the four header sub-identifiers less the
// prefix's one byte shorter length).
inline constexpr size_t kPlainOverhead = 50;

// Remote commands (two letters, 16-bit little-endian parameter length, the
// parameters), as sent raw on a local channel and encoded in an identifier.
inline constexpr uint8_t kCommandStatus[] = {'s', 't', 0x01, 0x00, 0x01};
inline constexpr uint8_t kCommandReplacementReset[] = {'e', 'x', 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x19, 0x00};
inline constexpr uint8_t kCommandPaperDischarge[] = {'p', 'j', 0x01, 0x00, 0x01};
inline constexpr uint8_t kCommandInkReturn[] = {'p', 'e', 0x01, 0x00, 0x01};
inline constexpr uint8_t kCommandInkReset[] = {'r', 's', 0x01, 0x00, 0x01};
// "ii": cartridge information request n = 1..4 in its last byte.
inline constexpr uint8_t kCommandCartridgeInfo[] = {'i', 'i', 0x02, 0x00, 0x01, 0x00};
inline constexpr int kCartridgeInfoFirst = 1;
inline constexpr int kCartridgeInfoLast = 4;
// "rj": letters, length (table + 6), 0, name type, job identifier (4 bytes
// little-endian), name table of at most kMaxJobNameTable bytes.
inline constexpr uint8_t kCommandJobReset[] = {'r', 'j'};
inline constexpr size_t kJobResetFixedBytes = 10;
inline constexpr size_t kMaxJobNameTable = 32;

// Reply markers.
inline constexpr std::string_view kReplyInkReturnDone = "pe:01:";
inline constexpr std::string_view kReplyPaperDischargeDone = "pj:01:";
inline constexpr std::string_view kReplyJobResetDone = "rj:OK;";
inline constexpr std::string_view kReplyJobResetRefused = "rj:NA;";
inline constexpr std::string_view kReplyJobResetBusy = "rj:BUSY;";

// Print server state, kept by the command channel.
inline constexpr int kPrintServerUnknown = -1;  // not checked, or not determinable
inline constexpr int kPrintServerPlain = 0;     // no extended management interface
inline constexpr int kPrintServerManaged = 1;   // with it
// The command set in the device ID's "CMD:" field that promises it.
inline constexpr std::string_view kDeviceIdCommandKey = "CMD:";
inline constexpr std::string_view kManagedCommandSet = "D4";

}  // namespace vrx::snmp
