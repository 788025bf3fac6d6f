/*
 * Answers printer identity questions from the system: option text is UTF-16, so names are
 * converted to wide strings for the lookup helpers and the answers converted back, and a required
 * name that is empty or an unfit one is refused before the lookup.
 */
#include "common/options/spooler_identity_win.h"

#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/text/text.h"

namespace vrx {

std::optional<DriverAndPort> SpoolerIdentitySource::QueryDriverAndPort(std::u16string_view printer) {
  LogScope log(L"SpoolerIdentitySource::QueryDriverAndPort");
  if (printer.empty() || !FitsOptionValue(printer)) return std::nullopt;
  const auto names = GetDriverAndPort(FromU16(printer));
  if (!names) return std::nullopt;
  log.Print(L"driver \"%ls\" port \"%ls\"\n", names->driver.c_str(), names->port.c_str());
  return DriverAndPort{ToU16(names->driver), ToU16(names->port)};
}

std::u16string SpoolerIdentitySource::QueryModelId(std::u16string_view printer, std::u16string_view driver) {
  LogScope log(L"SpoolerIdentitySource::QueryModelId");
  // Only the driver name is required; the printer may be empty.
  if (driver.empty() || !FitsOptionValue(driver) || !FitsOptionValue(printer)) return {};
  return ToU16(GetModelId({FromU16(printer), FromU16(driver), L"", L""}));
}

}  // namespace vrx
