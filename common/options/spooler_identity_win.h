// The platform's answers for a printer identity: driver and port from the
// spooler's printer information level 2, the model ID from the driver value
// "ModelID" under Software\ORVEK\VRX3\Driver\<driver>.
#pragma once

#include "common/options/printer_identity.h"

namespace vrx {

class SpoolerIdentitySource : public PrinterIdentitySource {
 public:
  [[nodiscard]] std::optional<DriverAndPort> QueryDriverAndPort(std::u16string_view printer) override;
  [[nodiscard]] std::u16string QueryModelId(std::u16string_view printer, std::u16string_view driver) override;
};

}  // namespace vrx
