// The printer side of the network channel: what our simulated SNMP agent
// makes of a GetRequest that carries a remote command, and the GetResponse it
// sends back. Reading uses the monitor's own reader (monitor/comm), so the
// two sides agree on what a request is; the response is built here because
// only a printer writes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "monitor/snmp/snmp_reader.h"

namespace vrx::kxsim {

// The first byte of a response's value. The monitor drops the value's first
// byte; our agent always puts 0x00 there, so the reply is the rest.
inline constexpr uint8_t kReplyLeadByte = 0x00;
// Error status of a request for an object the agent does not have (SNMP's
// noSuchName); the index names the first binding.
inline constexpr int kNoSuchName = 2;

// How far the agent got with one request.
enum class AgentStep : uint8_t {
  kCommand,         // a command for us: |command| holds its raw bytes
  kNotMessage,      // not an SNMP message: dropped
  kNotGetRequest,   // another PDU: dropped
  kWrongVersion,    // not version 1: dropped
  kWrongCommunity,  // dropped, as an agent does
  kNoBinding,       // nothing asked, nothing to echo: dropped
  kUnknownObject,   // no command in the identifier, or more than one binding: noSuchName
};
// For the call log: "command", "not_message", ...
[[nodiscard]] const char* AgentStepName(AgentStep step);

struct AgentRequest {
  snmp::SnmpMessage message;     // valid from kNotGetRequest on
  snmp::CommandForm form = snmp::CommandForm::kManagement;
  std::vector<uint8_t> command;  // raw bytes, escapes undone; only for kCommand
};

[[nodiscard]] AgentStep ReadAgentRequest(std::span<const uint8_t> packet, std::string_view community,
                                         AgentRequest& request);

// What a GetResponse carries besides the request's echo (version, community,
// request identifier, the first binding's identifier).
struct ResponseShape {
  int error_status = 0;
  int error_index = 0;
  size_t bindings = 1;  // copies of the one binding
  // The value: an OCTET STRING of the lead byte and |reply|, or NULL.
  std::optional<std::span<const uint8_t>> reply;
};

// The response to |request| (which must have at least one binding).
[[nodiscard]] std::vector<uint8_t> BuildGetResponse(const snmp::SnmpMessage& request, const ResponseShape& shape);

}  // namespace vrx::kxsim
