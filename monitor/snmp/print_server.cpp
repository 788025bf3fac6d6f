/*
 * Sorts print servers by looking for a command set in one field of the device ID and, only if it
 * is there, judging the length of the reply to a status request.
 */
#include "monitor/snmp/print_server.h"

namespace vrx::snmp {

std::optional<std::string_view> DeviceIdField(std::string_view device_id, std::string_view key) {
  const size_t at = device_id.find(key);
  // The result is a view into |device_id|, so the caller's text must outlive it.
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = device_id.substr(at + key.size());
  // Without a ';' find gives npos, which substr takes as "the rest".
  return rest.substr(0, rest.find(';'));
}

bool OffersManagementInterface(std::string_view device_id) {
  const auto commands = DeviceIdField(device_id, kDeviceIdCommandKey);
  return commands && commands->find(kManagedCommandSet) != std::string_view::npos;
}

int PrintServerStateFromReply(int reply_length) {
  return reply_length > 0 ? kPrintServerManaged : kPrintServerPlain;
}

int CheckPrintServer(std::string_view device_id, const std::function<int()>& send_status_request, int& state) {
  if (!OffersManagementInterface(device_id)) return kPrintServerUnknown;
  state = PrintServerStateFromReply(send_status_request());
  return state;
}

}  // namespace vrx::snmp
