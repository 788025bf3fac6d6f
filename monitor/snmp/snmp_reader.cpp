/*
 * Turns packet bytes into a printer's reply or a command in layers. ReadBer builds a flat table of
 * nodes linked by index, ReadSnmpMessage checks that table against the shape of an SNMP message,
 * and ReadSnmpReply and DecodeCommandRequest take their result from the message. The table is
 * dropped once the message is read; the message keeps only views into the packet, while replies
 * and commands are copied into vectors of their own. Nothing is remembered between calls.
 */
#include "monitor/snmp/snmp_reader.h"

#include <algorithm>

#include "monitor/snmp/snmp_packet.h"

namespace vrx::snmp {
namespace {

// Recursive reader that appends to the caller's tree. After an error the nodes read so far are
// still in it, and ReadBer clears them.
class BerReader {
 public:
  BerReader(std::span<const uint8_t> bytes, BerTree& tree) : bytes_(bytes), tree_(tree) {}

  // Reads the node at |pos| that must end by |end|; |pos| moves past it.
  BerError Node(size_t& pos, size_t end, int depth, size_t& index) {
    // Bounds the recursion whatever the input. Leaves count too: any child of a constructed node
    // at depth 8 would be at depth 9 and is refused.
    if (depth > kMaxBerDepth) return BerError::kTooDeep;
    if (tree_.nodes.size() >= kMaxBerNodes) return BerError::kTooManyNodes;
    BerNode node;
    node.offset = pos;
    // Needs pos < end, which both callers ensure: ReadBer refuses empty input, and the loop below
    // stops at the end of the content.
    node.tag = bytes_[pos++];
    node.constructed = IsConstructedTag(node.tag);
    if (pos >= end) return BerError::kNoLength;
    const uint8_t first = bytes_[pos++];
    uint64_t length = first;
    if (first >= 0x80) {
      // The low seven bits give the number of length bytes: 82 01 E0 has k = 2 and length 0x01E0 =
      // 480. Four bytes at most cannot overflow the 64-bit length. Longer forms than needed are
      // accepted, so 81 05 reads as 5.
      const size_t k = first & 0x7Fu;
      if (k == 0 || k > 4) return BerError::kBadLengthForm;
      if (k > end - pos) return BerError::kNoLength;
      length = 0;
      for (size_t i = 0; i < k; ++i) length = length << 8 | bytes_[pos++];
    }
    // Compared with what is left rather than by adding to pos, so a huge length cannot wrap
    // around. For a child, end is its parent's content end, so it cannot reach past its parent.
    if (length > static_cast<uint64_t>(end - pos)) return BerError::kLengthPastData;
    node.content_offset = pos;
    node.content_length = static_cast<size_t>(length);
    // Stored before its children are read, which gives the root index 0 and each parent a lower
    // index than its children.
    index = tree_.nodes.size();
    tree_.nodes.push_back(std::move(node));

    const size_t content_end = pos + static_cast<size_t>(length);
    // Reached by index each time, because reading a child can grow the vector and invalidate a
    // reference to this node.
    if (tree_.nodes[index].constructed) {
      while (pos < content_end) {
        size_t child = 0;
        const BerError error = Node(pos, content_end, depth + 1, child);
        if (error != BerError::kOk) return error;
        tree_.nodes[index].children.push_back(child);
      }
    }
    // Skips the content of a leaf; for a constructed node the children have already brought pos
    // here.
    pos = content_end;
    return BerError::kOk;
  }

 private:
  std::span<const uint8_t> bytes_;
  BerTree& tree_;
};

// Must hold before the value is read as a number, since that reads exactly one content byte.
bool IsOneByteInteger(const BerNode& node) { return node.tag == kTagInteger && node.content_length == 1; }

}  // namespace

const char* DescribeBerError(BerError error) {
  switch (error) {
    case BerError::kOk: return "ok";
    case BerError::kEmpty: return "no bytes";
    case BerError::kNoLength: return "data ends inside a tag and length";
    case BerError::kBadLengthForm: return "length form with 0 or more than 4 length bytes";
    case BerError::kLengthPastData: return "content longer than the bytes available";
    case BerError::kTooDeep: return "nested too deep";
    case BerError::kTooManyNodes: return "too many nodes";
  }
  // Reached only for a value outside the enumeration. With no default case, compilers that warn
  // about unhandled enumerators can point out a new one.
  return "unknown";
}

// SEQUENCE needs its own test because 0x30 has just one of the two 0xA0 bits. A GetResponse tag,
// 0xA2, has both.
bool IsConstructedTag(uint8_t tag) { return tag == kTagSequence || (tag & kPduBits) == kPduBits; }

BerError ReadBer(std::span<const uint8_t> bytes, BerTree& tree) {
  tree = {};
  if (bytes.empty()) return BerError::kEmpty;
  BerReader reader(bytes, tree);
  size_t pos = 0;
  size_t root = 0;
  const BerError error = reader.Node(pos, bytes.size(), 1, root);
  if (error != BerError::kOk) {
    tree.nodes.clear();
    return error;
  }
  tree.consumed = pos;
  return BerError::kOk;
}

const char* DescribeSnmpError(SnmpError error) {
  switch (error) {
    case SnmpError::kOk: return "ok";
    case SnmpError::kBer: return "not BER";
    case SnmpError::kNotSequence: return "message is not a SEQUENCE of version, community and PDU";
    case SnmpError::kBadVersion: return "version is not a one-byte INTEGER";
    case SnmpError::kBadCommunity: return "community is not an OCTET STRING";
    case SnmpError::kBadPdu: return "PDU is not a constructed tag of four parts";
    case SnmpError::kBadPduInteger: return "request id, error status or error index is not a one-byte INTEGER";
    case SnmpError::kBadBindingList: return "binding list is not a SEQUENCE";
    case SnmpError::kBadBinding: return "binding is not a SEQUENCE of an object identifier and a value";
  }
  return "unknown";
}

SnmpError ReadSnmpMessage(std::span<const uint8_t> packet, SnmpMessage& message) {
  message = {};
  BerTree tree;
  message.ber_error = ReadBer(packet, tree);
  if (message.ber_error != BerError::kOk) return SnmpError::kBer;
  const auto& nodes = tree.nodes;
  auto content = [&](const BerNode& node) { return packet.subspan(node.content_offset, node.content_length); };
  // Sign-extends, so FF reads as -1. Valid only for nodes that passed IsOneByteInteger.
  auto small = [&](const BerNode& node) { return static_cast<int>(static_cast<int8_t>(packet[node.content_offset])); };

  const BerNode& root = nodes[0];
  // A leaf has no children, so the count also refuses an empty message and makes the three index
  // reads below valid.
  if (root.tag != kTagSequence || root.children.size() != 3) return SnmpError::kNotSequence;
  const BerNode& version = nodes[root.children[0]];
  const BerNode& community = nodes[root.children[1]];
  const BerNode& pdu = nodes[root.children[2]];
  if (!IsOneByteInteger(version)) return SnmpError::kBadVersion;
  if (community.tag != kTagOctetString) return SnmpError::kBadCommunity;
  if ((pdu.tag & kPduBits) != kPduBits || pdu.children.size() != 4) return SnmpError::kBadPdu;
  for (size_t i = 0; i < 3; ++i) {
    if (!IsOneByteInteger(nodes[pdu.children[i]])) return SnmpError::kBadPduInteger;
  }
  const BerNode& list = nodes[pdu.children[3]];
  if (list.tag != kTagSequence) return SnmpError::kBadBindingList;
  // An empty list passes with no bindings; callers check the count. If a later binding is bad, the
  // earlier ones stay in the message while its other fields keep their defaults, so use it only
  // after kOk.
  for (const size_t b : list.children) {
    const BerNode& binding = nodes[b];
    if (binding.tag != kTagSequence || binding.children.size() != 2) return SnmpError::kBadBinding;
    const BerNode& oid = nodes[binding.children[0]];
    const BerNode& value = nodes[binding.children[1]];
    if (oid.tag != kTagOid) return SnmpError::kBadBinding;
    message.bindings.push_back({content(oid), value.tag, content(value)});
  }
  message.length = tree.consumed;
  message.version = small(version);
  message.community = content(community);
  message.community_offset = community.content_offset;
  message.pdu_tag = pdu.tag;
  message.request_id = small(nodes[pdu.children[0]]);
  message.error_status = small(nodes[pdu.children[1]]);
  message.error_index = small(nodes[pdu.children[2]]);
  return SnmpError::kOk;
}

SnmpReplyOutcome ReadSnmpReply(std::span<const uint8_t> packet) {
  SnmpReplyOutcome outcome;
  SnmpMessage message;
  outcome.error = ReadSnmpMessage(packet, message);
  if (outcome.error != SnmpError::kOk) return outcome;
  outcome.error_status = message.error_status;
  outcome.error_index = message.error_index;
  outcome.binding_count = message.bindings.size();
  // Tested before the binding count, so a packet that reports an error is classed as one however
  // many bindings it has.
  if (message.error_status != 0 || message.error_index != 0) {
    outcome.step = ReplyStep::kPacketError;
    return outcome;
  }
  if (message.bindings.size() != 1) {
    outcome.step = ReplyStep::kBindingCount;
    return outcome;
  }
  const auto value = message.bindings[0].value;
  outcome.value_length = value.size();
  if (value.size() <= 1) {
    outcome.step = ReplyStep::kShortValue;
    return outcome;
  }
  outcome.step = ReplyStep::kReply;
  // For the value 00 53 53 the reply is 53 53 and the result 2. This is a copy, so it may outlive
  // the packet.
  outcome.reply.assign(value.begin() + 1, value.end());
  // The value fits in a packet the library handed over, far below INT_MAX.
  outcome.result = static_cast<int>(outcome.reply.size());
  return outcome;
}

int GetPrinterReplyFromPacket(std::span<const uint8_t> packet, std::vector<uint8_t>& reply, int& last_packet_error) {
  SnmpReplyOutcome outcome = ReadSnmpReply(packet);
  // A parsed packet without an error stores 0 and so clears an earlier error.
  if (outcome.step != ReplyStep::kParseFailed) last_packet_error = outcome.error_status;
  reply = std::move(outcome.reply);
  return outcome.result;
}

const char* DescribeRequestError(RequestError error) {
  switch (error) {
    case RequestError::kOk: return "ok";
    case RequestError::kNotMessage: return "not an SNMP message";
    case RequestError::kNotGetRequest: return "not a GetRequest";
    case RequestError::kBindingCount: return "not exactly one binding";
    case RequestError::kUnknownPrefix: return "identifier has neither command prefix";
    case RequestError::kBadPlainHeader: return "plain header does not fit the command";
    case RequestError::kBadEncoding: return "command bytes wrongly escaped";
  }
  return "unknown";
}

RequestError DecodeCommandRequest(std::span<const uint8_t> packet, RequestDecode& decoded) {
  SnmpMessage message;
  decoded = {};
  decoded.message_error = ReadSnmpMessage(packet, message);
  if (decoded.message_error != SnmpError::kOk) return RequestError::kNotMessage;
  return DecodeCommandRequest(message, decoded);
}

// Leaves message_error and, on failure, form as they were; only the command is cleared first.
RequestError DecodeCommandRequest(const SnmpMessage& message, RequestDecode& decoded) {
  decoded.command.clear();
  if (message.pdu_tag != kPduGetRequest) return RequestError::kNotGetRequest;
  if (message.bindings.size() != 1) return RequestError::kBindingCount;
  const auto oid = message.bindings[0].oid;
  auto starts_with = [&](std::span<const uint8_t> prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
  };
  if (starts_with(kManagementPrefix)) {
    // An identifier that ends right after the prefix gives an empty command and kOk.
    auto command = DecodeCommandBytes(oid.subspan(sizeof kManagementPrefix));
    if (!command) return RequestError::kBadEncoding;
    decoded.form = CommandForm::kManagement;
    decoded.command = std::move(*command);
    return RequestError::kOk;
  }
  if (!starts_with(kPlainPrefix)) return RequestError::kUnknownPrefix;
  // The header sub-identifiers follow the same one- or two-byte rule.
  auto values = DecodeCommandBytes(oid.subspan(sizeof kPlainPrefix));
  if (!values) return RequestError::kBadEncoding;
  // Guards the subtraction below, which would wrap around, and the reads of v[0] to v[3].
  if (values->size() < 4) return RequestError::kBadPlainHeader;
  const size_t length = values->size() - 4;
  const auto& v = *values;
  // The length is that of the unescaped command. For a 10-byte command the header reads 0D 08 00
  // 0A, with 0D = 3 + 10.
  if (size_t{v[0]} != kPlainHeaderBase + length || v[1] != kPlainHeaderKind || v[2] != kPlainHeaderZero ||
      size_t{v[3]} != length) {
    return RequestError::kBadPlainHeader;
  }
  decoded.form = CommandForm::kPlain;
  decoded.command.assign(v.begin() + 4, v.end());
  return RequestError::kOk;
}

std::optional<std::string> DottedOid(std::span<const uint8_t> oid) {
  if (oid.empty()) return std::nullopt;
  std::string out;
  uint64_t value = 0;
  bool first = true;
  for (size_t i = 0; i < oid.size(); ++i) {
    // Checked before the shift, which would otherwise push set bits out of the top.
    if (value > (UINT64_MAX >> 7)) return std::nullopt;
    // Seven bits per byte, high part first: 81 1A gives 1 * 128 + 26 = 154. A set top bit means
    // that another byte follows.
    value = value << 7 | (oid[i] & 0x7Fu);
    if (oid[i] & 0x80) {
      if (i + 1 == oid.size()) return std::nullopt;
      continue;
    }
    if (first) {
      // The first sub-identifier holds the first two arcs: 40 X + Y, X <= 2.
      const uint64_t x = value < 80 ? value / 40 : 2;
      // 2B is 43, so X = 1 and Y = 3, printed as "1.3". From 80 on X stays 2 and Y takes the rest:
      // 130 becomes "2.50".
      out += std::to_string(x) + "." + std::to_string(value - 40 * x);
      first = false;
    } else {
      out += "." + std::to_string(value);
    }
    value = 0;
  }
  return out;
}

}  // namespace vrx::snmp
