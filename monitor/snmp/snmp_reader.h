// Reading network command packets: a small BER reader (only what SNMP
// version 1 messages need), the message structure, the printer's reply in a
// GetResponse and, for the printer side, the command carried by a GetRequest.
// Everything returned points into the caller's bytes, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "monitor/snmp/snmp_contract.h"

namespace vrx::snmp {

// --- BER ---------------------------------------------------------------

// A node is a tag byte, a length (one byte below 0x80, or 0x80 + k and k
// bytes big-endian, k from 1 to 4) and its content. It is constructed, and its
// content read as nodes, when its tag is 0x30 or has the 0xA0 bits set.
inline constexpr int kMaxBerDepth = 8;         // the message itself is depth 1
inline constexpr size_t kMaxBerNodes = 4096;  // far above any message we exchange

enum class BerError {
  kOk,
  kEmpty,           // no bytes at all
  kNoLength,        // the data ends after a tag, or inside a long-form length
  kBadLengthForm,   // 0x80 + k with k = 0 or k > 4
  kLengthPastData,  // the content is longer than the bytes available
  kTooDeep,         // constructed nodes nested deeper than kMaxBerDepth
  kTooManyNodes,
};
[[nodiscard]] const char* DescribeBerError(BerError error);

struct BerNode {
  uint8_t tag = 0;
  bool constructed = false;
  size_t offset = 0;          // of the tag byte
  size_t content_offset = 0;  // of the first content byte
  size_t content_length = 0;
  std::vector<size_t> children;  // indices into BerTree::nodes, in order
};

struct BerTree {
  std::vector<BerNode> nodes;  // nodes[0] is the root when the read succeeded
  size_t consumed = 0;         // bytes of the root node; anything after it is not read
};

[[nodiscard]] bool IsConstructedTag(uint8_t tag);

// Reads one node (with everything inside it) from the start of |bytes|.
[[nodiscard]] BerError ReadBer(std::span<const uint8_t> bytes, BerTree& tree);

// --- SNMP message --------------------------------------------------------

enum class SnmpError {
  kOk,
  kBer,             // see SnmpMessage::ber_error
  kNotSequence,     // the message is not a SEQUENCE of three parts
  kBadVersion,      // not an INTEGER of one byte
  kBadCommunity,    // not an OCTET STRING
  kBadPdu,          // not a tag with the 0xA0 bits, or not four parts
  kBadPduInteger,   // request identifier, error status or error index not an INTEGER of one byte
  kBadBindingList,  // not a SEQUENCE
  kBadBinding,      // not a SEQUENCE of an object identifier and a value
};
[[nodiscard]] const char* DescribeSnmpError(SnmpError error);

struct SnmpBinding {
  std::span<const uint8_t> oid;  // content of the object identifier
  uint8_t value_tag = 0;
  std::span<const uint8_t> value;  // content of the value
};

struct SnmpMessage {
  BerError ber_error = BerError::kOk;
  size_t length = 0;  // bytes of the message; bytes after it are ignored
  int version = 0;    // one-byte INTEGERs are read as signed, as BER has them
  std::span<const uint8_t> community;
  size_t community_offset = 0;  // of its first byte
  uint8_t pdu_tag = 0;
  int request_id = 0;
  int error_status = 0;
  int error_index = 0;
  std::vector<SnmpBinding> bindings;
};

[[nodiscard]] SnmpError ReadSnmpMessage(std::span<const uint8_t> packet, SnmpMessage& message);

// --- The printer's reply (GetResponse) -------------------------------------

// Where reading a reply stopped; the caller logs from it.
enum class ReplyStep {
  kParseFailed,   // the packet is not a message: "Packet result error"
  kPacketError,   // non-zero error status or error index
  kBindingCount,  // not exactly one binding
  kShortValue,    // a value of one byte or none: no reply
  kReply,         // the reply is the value without its first byte
};

struct SnmpReplyOutcome {
  ReplyStep step = ReplyStep::kParseFailed;
  int result = 0;  // the reply's length, else 0
  std::vector<uint8_t> reply;
  SnmpError error = SnmpError::kOk;  // why the parse failed
  // Known once the message parsed (step other than kParseFailed).
  int error_status = 0;
  int error_index = 0;
  size_t binding_count = 0;
  size_t value_length = 0;
};

[[nodiscard]] SnmpReplyOutcome ReadSnmpReply(std::span<const uint8_t> packet);

// The network reply steps after receiving: parse, keep the error status as
// the channel's last packet error (left alone when the packet does not
// parse), one binding, the value less its first byte. Returns the reply
// length (|reply| filled) or 0 (|reply| emptied).
[[nodiscard]] int GetPrinterReplyFromPacket(std::span<const uint8_t> packet, std::vector<uint8_t>& reply,
                                            int& last_packet_error);

// --- The command in a GetRequest (printer side) ----------------------------

enum class CommandForm { kManagement, kPlain };

enum class RequestError {
  kOk,
  kNotMessage,      // see RequestDecode::message_error
  kNotGetRequest,   // PDU tag other than 0xA0
  kBindingCount,    // not exactly one binding
  kUnknownPrefix,   // neither prefix
  kBadPlainHeader,  // the four sub-identifiers after the plain prefix do not fit the command
  kBadEncoding,     // an escape that is not one
};
[[nodiscard]] const char* DescribeRequestError(RequestError error);

struct RequestDecode {
  SnmpError message_error = SnmpError::kOk;
  CommandForm form = CommandForm::kManagement;
  std::vector<uint8_t> command;  // raw command bytes, escapes undone
};

[[nodiscard]] RequestError DecodeCommandRequest(std::span<const uint8_t> packet, RequestDecode& decoded);
// The same for a message already read.
[[nodiscard]] RequestError DecodeCommandRequest(const SnmpMessage& message, RequestDecode& decoded);

// --- Display ---------------------------------------------------------------

// Object identifier content in dotted form ("1.3.6.1..."); nullopt when a
// sub-identifier is cut off or does not fit 64 bits, or the content is empty.
[[nodiscard]] std::optional<std::string> DottedOid(std::span<const uint8_t> oid);

}  // namespace vrx::snmp
