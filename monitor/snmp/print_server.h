// Which kind of network interface a printer sits behind: with the extended
// management interface (commands go in management packets) or without it
// (plain packets). The decision is made from the device ID and one status
// request; the command channel makes the library calls.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "monitor/snmp/snmp_contract.h"

namespace vrx::snmp {

// The text of a device ID field after |key| ("CMD:") up to the next ';', or
// to the end of the text when no ';' follows; nullopt without the key.
[[nodiscard]] std::optional<std::string_view> DeviceIdField(std::string_view device_id, std::string_view key);

// Whether the device ID's "CMD:" field names the "D4" command set: only then
// is the interface asked with a status request.
[[nodiscard]] bool OffersManagementInterface(std::string_view device_id);

// The state a status request's reply length gives: kPrintServerManaged for a
// positive length, else kPrintServerPlain.
[[nodiscard]] int PrintServerStateFromReply(int reply_length);

// The whole check: with "D4" in the "CMD:" field, |send_status_request| sends
// "st" in a management packet and returns the reply length; |state| takes
// the result, which is returned. Without "D4" nothing is sent, |state| stays
// as it is and the result is kPrintServerUnknown.
[[nodiscard]] int CheckPrintServer(std::string_view device_id, const std::function<int()>& send_status_request,
                                   int& state);

}  // namespace vrx::snmp
