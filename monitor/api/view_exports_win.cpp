// Exports that open windows and dialogs: the status window's start, the
// driver's document properties and the printer's queue window.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "common/log/scope_log.h"
#include "common/logfile/export_guard_win.h"
#include "common/registry/printer_context_win.h"
#include "common/registry/printer_info_win.h"
#include "common/text/text.h"
#include "common/win/fault_guard_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"
#include "monitor/api/view_hosts_win.h"
#include "monitor/api/vrxmon_exports_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/detail/detail_win.h"
#include "monitor/session/base_info_win.h"

namespace vrx {
namespace {

// The one view type whose caller data reaches the window. For other types StartView drops the
// extra bytes, even when the caller passes them.
constexpr int kViewWithExtra = 3;

// The status window; the tray entry offer is not part of this library yet.
class StatusWindowHost final : public ViewHost {
 public:
  void OfferTrayEntry(const std::wstring&, const std::wstring&) override {}
  // Copies the request field by field into the window's own type, so a new ViewRequest field
  // reaches the window only if it is added here too.
  int RunStatusWindow(const ViewRequest& request, HMODULE resources) override {
    detail::DetailRequest window;
    window.view_type = request.view_type;
    window.printer = request.printer;
    window.port = request.port;
    window.model = request.model;
    window.driver = request.driver;
    window.profile = request.dat_file;
    window.layer_key = request.layer_key;
    window.install_path = request.install_path;
    // The bytes are copied, so the window does not depend on the caller's memory. The view type
    // needs no test here, because StartView leaves extra null for the others.
    if (request.extra && request.extra_size >= 4) {
      const auto* bytes = static_cast<const uint8_t*>(request.extra);
      window.extra.assign(bytes, bytes + request.extra_size);
    }
    window.resources = resources;
    window.bitmaps = request.bitmaps;
    window.ink_slots = request.ink_slots;
    window.language = request.language;
    window.comm_error_delay_ms = request.comm_error_delay;
    window.enable_status_error = request.enable_status_error;
    detail::CDetail controller(detail::SystemDetailServices());
    // Only kDetailNotShown counts as failure. Whatever else DoModal answers, the window was on
    // screen and the start succeeded.
    return controller.DoModal(window) == detail::kDetailNotShown ? kStartViewFailed : kStartViewShown;
  }
};

class DriverDocumentProperties final : public DocumentPropertiesHost {
 public:
  LONG Call(HANDLE printer, const std::wstring& name, DEVMODEW* out, const DEVMODEW* in, DWORD mode) override {
    return DocumentPropertiesW(nullptr, printer, const_cast<wchar_t*>(name.c_str()), out,
                               const_cast<DEVMODEW*>(in), mode);
  }
};

class ShellQueueWindow final : public ShellPrinterCommand {
 public:
  bool OpenQueue(HWND owner, const std::wstring& printer) override {
    const wchar_t* name = printer.c_str();
    // The fault guard keeps a crash inside the shell apart from a plain refusal: a fault sets
    // faulted(), a refusal gives value 0, and only value 1 without a fault is success. The lambda
    // takes a raw pointer into printer, which the caller keeps alive during the call.
    const win::GuardedResult result = win::GuardedNamedCall("SHInvokePrinterCommandW", [owner, name] {
      return SHInvokePrinterCommandW(owner, PRINTACTION_OPEN, name, nullptr, TRUE) ? 1 : 0;
    });
    return !result.faulted() && result.value == 1;
  }
};

// Null means the built-in host. These pointers own nothing, so an installed host must outlive its
// use or be reset with null first.
ViewHost* g_view_host = nullptr;
DocumentPropertiesHost* g_document_host = nullptr;
ShellPrinterCommand* g_shell_command = nullptr;

// Exports may receive null strings, and building a std::wstring from null is undefined, so null
// becomes empty here.
std::wstring Text(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

// A device mode's whole size when it fits |limit| bytes, else 0.
size_t DevModeBytes(const DEVMODEW* mode, size_t limit) {
  // Both sizes are 16-bit and are added as size_t, so the sum cannot wrap. With a limit of 284,
  // dmSize 220 plus 64 extra bytes gives 284 and is accepted; 65 extra bytes give 285 and the
  // result is 0. The lower bound makes sure that the two size fields themselves lie inside the
  // structure.
  if (!mode) return 0;
  const size_t bytes = static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
  return bytes >= offsetof(DEVMODEW, dmFields) && bytes <= limit ? bytes : 0;
}

int StartView(int view_type, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
              const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource, const void* extra,
              DWORD extra_size) {
  LogScope log(L"PrStartView");
  // The spooler once for the whole start: every lookup below asks this context.
  const PrinterContext context = ResolvePrinterContext({Text(printer), Text(driver), Text(port), Text(model)});
  if (MonitorDisabled(context)) {
    log.Print(L"func = PrStartView, Vrx is Invalid.\n");
    return kStartViewFailed;
  }
  CBaseInfo& info = CBaseInfo::Process();
  // This must come before the reads from info below: identity, modules, profile and paths all
  // depend on the printer set here.
  if (info.SetPrinterInformation(context, dat_file, resource, nullptr) < 0) return kStartViewFailed;
  // The window reaches the printer through its driver's communication
  // library; a monitoring session of this process already using one keeps it.
  if (CKxApiBase::Process().use_count() == 0) ProcessKxPlatform().SetIdentity(info.identity());
  // A resource named by the caller wins over the one found for the printer. Without this module
  // there is no window, so a failed load ends the start before the tray offer is made.
  const win::UniqueModule resources = win::LoadModule(Text(resource).empty() ? info.resource() : Text(resource));
  if (!resources) return kStartViewFailed;
  // Declared at function level because the request carries only the bare handle, which must stay
  // valid until the modal window returns. A failed load is not an error: the window then gets a
  // null handle.
  win::UniqueModule bitmaps;
  const std::wstring bitmap_name = info.bitmap_resource();
  if (!bitmap_name.empty()) {
    log.Print(L"BmpResName : %ls\n", bitmap_name.c_str());
    bitmaps = win::LoadModule(bitmap_name);
  }
  ViewHost& host = CurrentViewHost();
  host.OfferTrayEntry(Text(printer), Text(driver));
  // Has to run before model_values() is copied into the request below.
  info.ReadModelValues();
  ViewRequest request;
  request.view_type = view_type;
  request.printer = Text(printer);
  request.port = Text(port);
  request.model = Text(model);
  request.dat_file = info.profile();
  // The pointer is passed on without a copy, which works because the host runs before this
  // function returns. Type 3 with 4 bytes is passed on; type 3 with 2 bytes, or type 1 with 4,
  // leaves extra null and the size 0.
  if (view_type == kViewWithExtra && extra && extra_size >= 4) {
    request.extra = extra;
    request.extra_size = extra_size;
  }
  request.driver = info.identity().driver;
  request.layer_key = info.current_user_key();
  request.install_path = info.install_path();
  request.bitmaps = bitmaps.get();
  const CBaseInfo::ModelValues values = info.model_values();
  request.ink_slots = values.ink_slots;
  request.language = values.language_mask;
  request.comm_error_delay = values.comm_error_delay;
  request.enable_status_error = values.enable_status_error;
  if (host.RunStatusWindow(request, resources.get()) != kStartViewShown) return kStartViewFailed;
  log.Print(L"PrStartView() Exit\n");
  return kStartViewShown;
}

int DocumentProperties(const wchar_t* printer) {
  LogScope log(L"PrDocumentProperties");
  const std::wstring name = Text(printer);
  // The mutex is never acquired; the existence of its name is the lock. The handle lives until
  // this function returns, so the name stays taken while the sheet is open.
  win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, DocumentPropertiesMutexName(name).c_str()));
  // CreateMutexW also returns a valid handle when the name already exists, so only the last error
  // tells the first caller from a later one.
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 0;  // another sheet is open
  if (name.empty() || !IsMyTargetPrinter(name)) return 0;
  const RegistryAccessScope access(RegAccessModule::Locate::kByPrinter, name);
  return ShowDocumentProperties(name, CurrentDocumentPropertiesHost());
}

int DisplaySpoolJob(const wchar_t* printer, HWND owner) {
  LogScope log(L"PrDisplaySpoolJob");
  const std::wstring name = Text(printer);
  // A missing name gives -1, distinct from the -2 of a failed shell call.
  if (name.empty()) return -1;
  const RegistryAccessScope access(RegAccessModule::Locate::kByPrinter, name);
  if (!CurrentShellPrinterCommand().OpenQueue(owner, name)) {
    log.Print(L"ERROR : SHInvokePrinterCommand\n");
    return kSpoolJobShellFailed;
  }
  return 0;
}

}  // namespace

ViewHost& CurrentViewHost() {
  static StatusWindowHost fallback;
  return g_view_host ? *g_view_host : fallback;
}
DocumentPropertiesHost& CurrentDocumentPropertiesHost() {
  static DriverDocumentProperties fallback;
  return g_document_host ? *g_document_host : fallback;
}
ShellPrinterCommand& CurrentShellPrinterCommand() {
  static ShellQueueWindow fallback;
  return g_shell_command ? *g_shell_command : fallback;
}
void SetViewHost(ViewHost* host) { g_view_host = host; }
void SetDocumentPropertiesHost(DocumentPropertiesHost* host) { g_document_host = host; }
void SetShellPrinterCommand(ShellPrinterCommand* command) { g_shell_command = command; }

RegistryAccessScope::RegistryAccessScope(RegAccessModule::Locate how, const std::wstring& name) {
  RegAccessModule& module = RegAccessModule::Instance();
  // An already active module leaves switched_on_ false, so the destructor does not switch off what
  // someone else switched on. In nested scopes only the outer one deactivates.
  if (module.active() || name.empty()) return;
  switched_on_ = module.Activate(how, name.c_str()) == 1;
}

RegistryAccessScope::~RegistryAccessScope() {
  if (switched_on_) RegAccessModule::Instance().Deactivate();
}

std::wstring DocumentPropertiesMutexName(const std::wstring& printer) {
  return KernelObjectName(L"VRX3 CallDocumentProperties /DP_" + printer);
}

int ShowDocumentProperties(const std::wstring& printer, DocumentPropertiesHost& host) {
  LogScope log(L"ShowDocumentProperties");
  win::UniquePrinter handle;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER};
  // Administrator access is tried first because saving the printer's full settings needs it. The
  // flag records which access was granted and decides on the level 2 save below.
  bool administer = OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults) != 0;
  if (!administer) {
    defaults.DesiredAccess = PRINTER_ACCESS_USE;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults)) return 0;
  }
  auto info_bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(handle.get(), 2, buffer, size, needed);
  });
  if (!info_bytes || info_bytes->size() < sizeof(PRINTER_INFO_2W)) return 0;
  // The strings and the device mode that info points to lie in the same byte block, so info_bytes
  // must stay alive and unchanged in size until the last use of info.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(info_bytes->data());

  // The driver says how large its device mode is; both buffers get that
  // size, so the sheet never writes past them.
  const LONG size = host.Call(handle.get(), printer, nullptr, nullptr, 0);
  // The signed comparison also rejects the negative values the driver returns for errors. The
  // upper bound of 1 MiB limits what a driver can make this function allocate.
  if (size < static_cast<LONG>(offsetof(DEVMODEW, dmFields)) || size > (1 << 20)) return 0;
  std::vector<uint8_t> input(static_cast<size_t>(size), 0);
  std::vector<uint8_t> output(static_cast<size_t>(size), 0);
  // The printer's current settings are the starting point. If there are none, or they are larger
  // than the driver's stated size, the driver fills in its defaults instead.
  if (const size_t bytes = DevModeBytes(info->pDevMode, input.size())) {
    std::memcpy(input.data(), info->pDevMode, bytes);
  } else if (host.Call(handle.get(), printer, reinterpret_cast<DEVMODEW*>(input.data()), nullptr, DM_OUT_BUFFER) <
             0) {
    return 0;
  }
  if (host.Call(handle.get(), printer, reinterpret_cast<DEVMODEW*>(output.data()),
                reinterpret_cast<const DEVMODEW*>(input.data()), DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) !=
      IDOK) {
    return 0;
  }
  auto* edited = reinterpret_cast<DEVMODEW*>(output.data());
  // The driver has written this header, and SetPrinterW relies on the sizes in it, so they are
  // checked against the buffer before saving.
  if (!DevModeBytes(edited, output.size())) return 0;
  if (administer) {
    info->pDevMode = edited;
    // A null descriptor leaves the printer's security unchanged in a level 2 save.
    info->pSecurityDescriptor = nullptr;
    if (SetPrinterW(handle.get(), 2, reinterpret_cast<BYTE*>(info), 0)) return 1;
  }
  // Levels are tried from wide to narrow, and the first success ends the save: level 8 holds the
  // defaults for all users, level 9 those of the current user. A user without administrator rights
  // skips level 2, is normally refused at level 8 and ends up saving at level 9.
  PRINTER_INFO_8W global{edited};
  if (SetPrinterW(handle.get(), 8, reinterpret_cast<BYTE*>(&global), 0)) return 1;
  PRINTER_INFO_9W user{edited};
  if (SetPrinterW(handle.get(), 9, reinterpret_cast<BYTE*>(&user), 0)) return 1;
  log.Print(L"ERROR : SetPrinter\n");
  return 0;
}

}  // namespace vrx

extern "C" {

int WINAPI PrStartView(int view_type, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                       const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource, const void* extra,
                       DWORD extra_size) noexcept {
  return vrx::RunExport(L"PrStartView", vrx::kStartViewFailed, [&] {
    return vrx::StartView(view_type, printer, driver, port, model, dat_file, resource, extra, extra_size);
  });
}

int WINAPI PrDocumentProperties(const wchar_t* printer) noexcept {
  // An exception gives 0, the same answer as a cancelled or unsaved sheet, so callers cannot tell
  // these apart.
  return vrx::RunExport(L"PrDocumentProperties", 0, [&] { return vrx::DocumentProperties(printer); });
}

int WINAPI PrDisplaySpoolJob(const wchar_t* printer, HWND owner) noexcept {
  return vrx::RunExport(L"PrDisplaySpoolJob", vrx::kSpoolJobShellFailed,
                        [&] { return vrx::DisplaySpoolJob(printer, owner); });
}

}  // extern "C"
