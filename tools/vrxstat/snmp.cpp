// vrxstat snmp: one network command packet through the monitor's BER reader.
#include <ostream>

#include "monitor/snmp/snmp_reader.h"
#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {

// HelpText joins this with the other commands' texts and adds a newline between them, which gives
// one blank line because the text ends in a newline itself.
const char* const kSnmpHelp =
    "usage: vrxstat snmp [--show-community] PACKET\n"
    "\n"
    "Reads one network command packet (SNMP version 1, request or response)\n"
    "as the monitor does and prints its fields, its first binding, the reply\n"
    "the monitor would take from it (\"result\", \"reply_hex\") and, for a\n"
    "GetRequest, the command carried in the identifier (\"command_hex\").\n"
    "PACKET takes the same forms as REPLY. The community is shown only with\n"
    "--show-community. Exit status: 0 valid, 1 not valid, 2 usage error.\n";

// The packet is read twice, independently: ReadSnmpMessage fills the fields to print, and
// ReadSnmpReply gives the result and reply bytes. Validity depends on the first alone, so a
// request with result 0 is still valid.
DecodeResult DecodeSnmpPacket(std::span<const uint8_t> packet, const SnmpOptions& options) {
  snmp::SnmpMessage message;
  const snmp::SnmpError error = snmp::ReadSnmpMessage(packet, message);
  const snmp::SnmpReplyOutcome reply = snmp::ReadSnmpReply(packet);

  ObjectWriter w(1);
  w.Bool("valid", error == snmp::SnmpError::kOk);
  // Only the fields known without a parsed message are written here: the packet's size and the
  // reply result. A BER failure adds the detail kept in message.ber_error.
  if (error != snmp::SnmpError::kOk) {
    w.String("error", error == snmp::SnmpError::kBer ? std::string("not BER: ") + snmp::DescribeBerError(message.ber_error)
                                                     : std::string(DescribeSnmpError(error)));
    w.Number("length", static_cast<long long>(packet.size()));
    w.Number("result", reply.result);
    return {kExitInvalidReply, w.Finish() + "\n"};
  }
  w.Number("length", static_cast<long long>(packet.size()));
  // Differs in source from "length": this one comes from the parsed message, the other counts the
  // bytes supplied.
  w.Number("message_length", static_cast<long long>(message.length));
  w.Number("version", message.version);
  w.Number("community_length", static_cast<long long>(message.community.size()));
  if (options.show_community) {
    w.String("community", std::string_view(reinterpret_cast<const char*>(message.community.data()),
                                           message.community.size()));
  }
  w.Number("pdu_tag", message.pdu_tag);
  w.Number("request_id", message.request_id);
  w.Number("error_status", message.error_status);
  w.Number("error_index", message.error_index);
  w.Number("binding_count", static_cast<long long>(message.bindings.size()));
  // The three members are written as null so that the object has the same keys with or without a
  // binding.
  if (message.bindings.empty()) {
    w.Raw("oid", "null");
    w.Raw("value_tag", "null");
    w.Raw("value_hex", "null");
  } else {
    const snmp::SnmpBinding& first = message.bindings.front();
    const auto dotted = snmp::DottedOid(first.oid);
    // An identifier that has no dotted form becomes null, while its value is still shown.
    if (dotted) {
      w.String("oid", *dotted);
    } else {
      w.Raw("oid", "null");
    }
    w.Number("value_tag", first.value_tag);
    w.String("value_hex", HexBytes(first.value));
  }
  w.Number("result", reply.result);
  if (reply.result > 0) w.String("reply_hex", HexBytes(reply.reply));
  // A response has no command to extract, so it gets no command members. A request whose
  // identifier carries no command stays valid and explains itself in "command_error".
  if (message.pdu_tag == snmp::kPduGetRequest) {
    snmp::RequestDecode decoded;
    const snmp::RequestError request = snmp::DecodeCommandRequest(message, decoded);
    if (request == snmp::RequestError::kOk) {
      w.String("command_form", decoded.form == snmp::CommandForm::kPlain ? "plain" : "management");
      w.String("command_hex", HexBytes(decoded.command));
    } else {
      w.Raw("command_hex", "null");
      w.String("command_error", snmp::DescribeRequestError(request));
    }
  }
  return {kExitValid, w.Finish() + "\n"};
}

// args[0] is the command name, so reading starts at 1. Packet arguments are collected first and
// turned into bytes together, which lets one packet be spread over several hex arguments.
int RunSnmp(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  SnmpOptions options;
  std::vector<std::string_view> packets;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" means standard input and is not an option. After "--" even text that starts with
    // a dash counts as a packet.
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      packets.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help wins over packets already collected, but an unknown option earlier on the line has
      // already ended the run.
      out << HelpText();
      return kExitValid;
    } else if (arg == "--show-community") {
      options.show_community = true;
    } else {
      Usage(err, "unknown option '" + std::string(arg) + "'");
      return kExitUsage;
    }
  }
  const auto bytes = ReadInputArguments(packets, "PACKET", in, err);
  if (!bytes) return kExitUsage;
  const DecodeResult result = DecodeSnmpPacket(*bytes, options);
  out << result.json;
  return result.exit_code;
}

}  // namespace vrx::vrxstat
