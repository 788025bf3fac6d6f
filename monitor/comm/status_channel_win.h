// The status window's poll on Windows: the printing indicator is a named
// file mapping the driver's process keeps while a job prints, and the
// status travels through the printer's layer key.
#pragma once

#include "monitor/comm/status_channel.h"

namespace vrx {

class WinStatusPollEnvironment final : public StatusPollEnvironment {
 public:
  bool IsPrinting(std::u16string_view indicator) override;
  uint32_t ReadComStatus(std::u16string_view printer, std::u16string_view port) override;
  void WriteComStatus(std::u16string_view printer, std::u16string_view port, uint32_t value) override;
  StoredStatusWrite WriteStoredStatus(std::u16string_view printer, std::u16string_view port,
                                      std::span<const uint8_t> reply, uint32_t channel) override;
  bool HasStoredStatus(std::u16string_view printer, std::u16string_view port) override;
};

// The one environment of the process (it keeps no state).
[[nodiscard]] WinStatusPollEnvironment& ProcessStatusPollEnvironment();

}  // namespace vrx
