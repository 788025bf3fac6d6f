// libFuzzer target: any bytes as a request reaching the printer side, through
// the command decoder; a command it finds must survive being built again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> packet(data, data + size);
  vrx::snmp::RequestDecode decoded;
  const vrx::snmp::RequestError error = vrx::snmp::DecodeCommandRequest(packet, decoded);
  if (size != 0 && std::memcmp(packet.data(), data, size) != 0) __builtin_trap();
  if (error != vrx::snmp::RequestError::kOk) {
    if (!decoded.command.empty()) __builtin_trap();
    return 0;
  }
  if (decoded.command.size() > size) __builtin_trap();
  if (decoded.form == vrx::snmp::CommandForm::kManagement) {
    vrx::snmp::SnmpMessage message;
    if (vrx::snmp::ReadSnmpMessage(packet, message) != vrx::snmp::SnmpError::kOk) __builtin_trap();
    const std::string_view community(reinterpret_cast<const char*>(message.community.data()),
                                     message.community.size());
    // Rebuilt with the same community it must carry the same command (when it
    // fits our size limit, which a fuzzed request need not).
    if (const auto rebuilt = vrx::snmp::MakeCommandPacket(decoded.command, community)) {
      vrx::snmp::RequestDecode again;
      if (vrx::snmp::DecodeCommandRequest(*rebuilt, again) != vrx::snmp::RequestError::kOk) __builtin_trap();
      if (again.command != decoded.command || again.form != decoded.form) __builtin_trap();
    }
  }
  const auto encoded = vrx::snmp::EncodeCommandBytes(decoded.command);
  const auto back = vrx::snmp::DecodeCommandBytes(encoded);
  if (!back || *back != decoded.command) __builtin_trap();
  return 0;
}
