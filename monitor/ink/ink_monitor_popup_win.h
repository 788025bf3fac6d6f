// The per-ink popup records in the real registry: the machine defaults under
// HKEY_LOCAL_MACHINE (read; written back only where the user may), the
// records under the printer's layer key in HKEY_CURRENT_USER.
#pragma once

#include <memory>
#include <string>

#include "monitor/ink/ink_monitor_popup.h"

namespace vrx {

class WinInkPopupKeys final : public InkPopupKeyStore {
 public:
  [[nodiscard]] std::unique_ptr<const PopupKey> OpenMachineKey(const std::wstring& path) override;
  [[nodiscard]] bool WriteMachineDword(const std::wstring& path, const wchar_t* name, uint32_t value) override;
  [[nodiscard]] std::unique_ptr<PopupKey> CreateUserKey(const std::wstring& path) override;
};

// The status window's call after every progress check: the records of
// |target| kept for |status| (none: nothing to record) and the ink monitor
// asked through |exec|.
InkPopupOutcome PopupInkMonitor(const InkMonitorTarget& target, const CPrinterStatus* status,
                                InkMonitorExecutor& exec);

}  // namespace vrx
