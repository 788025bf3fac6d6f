// What the window and dialog exports hand to others: the status window, the
// tray entry offer (not part of this library yet), the driver's document
// properties sheet and the shell's printer queue window. Each sits behind an
// interface so that tests replace it; the shell's printer command in
// particular aborts the process under Wine.
#pragma once

#include <windows.h>

#include <string>

#include "common/registry/machine_reg_key_win.h"

namespace vrx {

// Result of PrDisplaySpoolJob when the shell's printer command failed or
// faulted (-1 means no printer name).
inline constexpr int kSpoolJobShellFailed = -2;

// Results of PrStartView: the status window was shown and ran, or it was not
// shown (switched off, unknown printer, no resources, no window, exception).
inline constexpr int kStartViewShown = 0;
inline constexpr int kStartViewFailed = 1;

struct ViewRequest {
  int view_type = 0;
  std::wstring printer, port, model, dat_file;
  const void* extra = nullptr;  // view type 3 with at least 4 bytes only
  DWORD extra_size = 0;
  std::wstring driver;
  std::wstring layer_key;     // the printer's per-user layer key path
  std::wstring install_path;  // empty when unknown
  HMODULE bitmaps = nullptr;  // loaded by the start, kept for the window's icon
  // The model's profile values.
  int ink_slots = 4;
  int language = 0;
  int comm_error_delay = 0;
  int enable_status_error = 0;
};

class ViewHost {
 public:
  virtual ~ViewHost() = default;
  // Offers the tray icon entry when the user has none for the printer.
  virtual void OfferTrayEntry(const std::wstring& printer, const std::wstring& driver) = 0;
  // Runs the status window modally; |resources| is the UI resource module.
  // kStartViewShown when the window was shown and ran, else kStartViewFailed.
  [[nodiscard]] virtual int RunStatusWindow(const ViewRequest& request, HMODULE resources) = 0;
};

class DocumentPropertiesHost {
 public:
  virtual ~DocumentPropertiesHost() = default;
  // DocumentPropertiesW: the size of a device mode with |out| null and mode 0,
  // else the sheet's answer (IDOK when the user closed it with OK).
  virtual LONG Call(HANDLE printer, const std::wstring& name, DEVMODEW* out, const DEVMODEW* in, DWORD mode) = 0;
};

class ShellPrinterCommand {
 public:
  virtual ~ShellPrinterCommand() = default;
  // Opens the printer's queue window owned by |owner|: false when the call
  // failed or faulted.
  virtual bool OpenQueue(HWND owner, const std::wstring& printer) = 0;
};

// The process's hosts; a test installs its own (null restores the default).
ViewHost& CurrentViewHost();
DocumentPropertiesHost& CurrentDocumentPropertiesHost();
ShellPrinterCommand& CurrentShellPrinterCommand();
void SetViewHost(ViewHost* host);
void SetDocumentPropertiesHost(DocumentPropertiesHost* host);
void SetShellPrinterCommand(ShellPrinterCommand* command);

// Switches the registry access module on for a printer or driver while it
// lives, and off again only when it switched it on: a running session that
// had it on keeps it.
class RegistryAccessScope {
 public:
  RegistryAccessScope(RegAccessModule::Locate how, const std::wstring& name);
  ~RegistryAccessScope();
  RegistryAccessScope(const RegistryAccessScope&) = delete;
  RegistryAccessScope& operator=(const RegistryAccessScope&) = delete;
  [[nodiscard]] bool switched_on() const { return switched_on_; }

 private:
  bool switched_on_ = false;
};

// The properties sheet for |printer| and the save of its result: 1 shown and
// saved, 0 cancelled, not shown or not saved.
[[nodiscard]] int ShowDocumentProperties(const std::wstring& printer, DocumentPropertiesHost& host);

// "VRX3 CallDocumentProperties /DP_" + printer, with '\' as '/'.
[[nodiscard]] std::wstring DocumentPropertiesMutexName(const std::wstring& printer);

}  // namespace vrx
