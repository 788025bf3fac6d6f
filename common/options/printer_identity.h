// Where the missing parts of a printer identity come from: the spooler for
// driver and port, the driver value "ModelID" for the model. Behind an
// interface so that tests and a later registry layer can answer instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/options/command_line_info.h"

namespace vrx {

struct DriverAndPort {
  std::u16string driver;
  std::u16string port;
};

class PrinterIdentitySource {
 public:
  virtual ~PrinterIdentitySource() = default;
  // Driver and port of an installed printer (printer information level 2).
  [[nodiscard]] virtual std::optional<DriverAndPort> QueryDriverAndPort(std::u16string_view printer) = 0;
  // The driver value "ModelID", looked up by printer when |printer| is not
  // empty, else by driver. Empty when missing.
  [[nodiscard]] virtual std::u16string QueryModelId(std::u16string_view printer, std::u16string_view driver) = 0;
};

// Completes |info|: driver and port together from the spooler when either is
// missing and a printer is named, then the model ID when it is missing and a
// driver is known. Answers that fail the 260-character limit are not taken.
void CompleteIdentity(CommandLineInfo& info, PrinterIdentitySource& source);

}  // namespace vrx
