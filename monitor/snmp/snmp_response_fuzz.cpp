// libFuzzer target: any bytes as a printer's response on the network
// channel, through the BER reader and the reply steps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy, so that any write into the packet would be caught below.
  const std::vector<uint8_t> packet(data, data + size);
  std::vector<uint8_t> reply;
  int last_error = -12345;
  const int result = vrx::snmp::GetPrinterReplyFromPacket(packet, reply, last_error);
  if (size != 0 && std::memcmp(packet.data(), data, size) != 0) __builtin_trap();
  if (result < 0 || static_cast<size_t>(result) != reply.size() || reply.size() >= size + (size == 0)) __builtin_trap();

  vrx::snmp::SnmpMessage message;
  const vrx::snmp::SnmpError error = vrx::snmp::ReadSnmpMessage(packet, message);
  if (error == vrx::snmp::SnmpError::kOk) {
    if (message.length > size || message.community_offset + message.community.size() > message.length) __builtin_trap();
    if (last_error != message.error_status) __builtin_trap();
    for (const auto& binding : message.bindings) {
      if (const auto dotted = vrx::snmp::DottedOid(binding.oid); dotted && dotted->empty()) __builtin_trap();
    }
    // The masked copy hides exactly the community.
    const auto masked = vrx::snmp::MaskPacketCommunity(packet);
    if (masked.size() != size) __builtin_trap();
    for (size_t i = 0; i < size; ++i) {
      const bool inside = i >= message.community_offset && i < message.community_offset + message.community.size();
      if (inside ? masked[i] != '*' : masked[i] != packet[i]) __builtin_trap();
    }
  } else if (result != 0 || last_error != -12345) {
    __builtin_trap();
  }
  return 0;
}
