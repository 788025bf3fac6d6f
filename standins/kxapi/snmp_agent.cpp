/*
 * Plays the agent's side of SNMP version 1: it sorts an incoming packet into an AgentStep and
 * writes the GetResponse that answers it. ReadAgentRequest parses and checks the packet and leaves
 * the message and command in an AgentRequest; BuildGetResponse takes such a message, echoes its
 * version, community, request id and first identifier, and adds what the ResponseShape asks for.
 * The small helpers compute BER sizes and write the headers.
 */
#include "standins/kxapi/snmp_agent.h"

#include <algorithm>

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes taken by the length field: 1 for 0x7F, 2 for 0x80, 3 for 0x100.
size_t LengthSize(size_t length) {
  size_t size = 1;
  if (length >= 0x80) {
    for (size_t rest = length; rest != 0; rest >>= 8) ++size;
  }
  return size;
}

size_t NodeSize(size_t content) { return 1 + LengthSize(content) + content; }

// Short form below 0x80, else 0x80 + k and k bytes big-endian.
void AppendHeader(Bytes& out, uint8_t tag, size_t length) {
  out.push_back(tag);
  // A length of 500 (0x1F4) has size 3 and is written as 82 01 F4.
  const size_t size = LengthSize(length);
  if (size == 1) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  out.push_back(static_cast<uint8_t>(0x80 + size - 1));
  for (size_t k = size - 1; k > 0; --k) out.push_back(static_cast<uint8_t>(length >> (8 * (k - 1))));
}

// The request's one-byte INTEGERs are echoed as they came; ours are 0-127.
void AppendSmallInteger(Bytes& out, int value) {
  AppendHeader(out, snmp::kTagInteger, 1);
  out.push_back(static_cast<uint8_t>(value));
}

}  // namespace

const char* AgentStepName(AgentStep step) {
  switch (step) {
    case AgentStep::kCommand: return "command";
    case AgentStep::kNotMessage: return "not_message";
    case AgentStep::kNotGetRequest: return "not_get_request";
    case AgentStep::kWrongVersion: return "wrong_version";
    case AgentStep::kWrongCommunity: return "wrong_community";
    case AgentStep::kNoBinding: return "no_binding";
    case AgentStep::kUnknownObject: return "unknown_object";
  }
  return "?";
}

AgentStep ReadAgentRequest(std::span<const uint8_t> packet, std::string_view community, AgentRequest& request) {
  // Cleared first, so a refused packet leaves no old command behind. After kUnknownObject the
  // message stays filled in, enough to build an error response from.
  request = {};
  if (snmp::ReadSnmpMessage(packet, request.message) != snmp::SnmpError::kOk) return AgentStep::kNotMessage;
  const snmp::SnmpMessage& message = request.message;
  if (message.pdu_tag != snmp::kPduGetRequest) return AgentStep::kNotGetRequest;
  if (message.version != snmp::kVersion1) return AgentStep::kWrongVersion;
  // Given both ends, std::equal also compares the lengths, so a mere prefix does not match.
  if (!std::equal(message.community.begin(), message.community.end(), community.begin(), community.end(),
                  [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
    return AgentStep::kWrongCommunity;
  }
  if (message.bindings.empty()) return AgentStep::kNoBinding;
  snmp::RequestDecode decoded;
  if (snmp::DecodeCommandRequest(message, decoded) != snmp::RequestError::kOk) return AgentStep::kUnknownObject;
  request.form = decoded.form;
  request.command = std::move(decoded.command);
  return AgentStep::kCommand;
}

Bytes BuildGetResponse(const snmp::SnmpMessage& request, const ResponseShape& shape) {
  const std::span<const uint8_t> oid = request.bindings.empty() ? std::span<const uint8_t>() : request.bindings[0].oid;
  // Sizes are worked out from the inside out, because each header holds the length of what follows
  // it. They must match the writes below exactly. The 1 is for kReplyLeadByte; with no reply the
  // value is a NULL of length 0.
  const size_t value = shape.reply ? 1 + shape.reply->size() : 0;
  const size_t binding = NodeSize(oid.size()) + NodeSize(value);
  const size_t list = shape.bindings * NodeSize(binding);
  const size_t pdu = 3 * NodeSize(1) + NodeSize(list);
  const size_t message = NodeSize(1) + NodeSize(request.community.size()) + NodeSize(pdu);

  Bytes out;
  out.reserve(NodeSize(message));
  AppendHeader(out, snmp::kTagSequence, message);
  AppendSmallInteger(out, request.version);
  AppendHeader(out, snmp::kTagOctetString, request.community.size());
  out.insert(out.end(), request.community.begin(), request.community.end());
  AppendHeader(out, snmp::kPduGetResponse, pdu);
  AppendSmallInteger(out, request.request_id);
  AppendSmallInteger(out, shape.error_status);
  AppendSmallInteger(out, shape.error_index);
  AppendHeader(out, snmp::kTagSequence, list);
  // Each round writes the same binding again, so a count of 2 gives a well-formed list with two
  // equal entries.
  for (size_t i = 0; i < shape.bindings; ++i) {
    AppendHeader(out, snmp::kTagSequence, binding);
    AppendHeader(out, snmp::kTagOid, oid.size());
    out.insert(out.end(), oid.begin(), oid.end());
    if (shape.reply) {
      AppendHeader(out, snmp::kTagOctetString, value);
      out.push_back(kReplyLeadByte);
      out.insert(out.end(), shape.reply->begin(), shape.reply->end());
    } else {
      AppendHeader(out, snmp::kTagNull, 0);
    }
  }
  return out;
}

}  // namespace vrx::kxsim
