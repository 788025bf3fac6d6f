// Exports of the driver's monitoring session and of the layer key defaults.
#include <windows.h>

#include <cstring>
#include <span>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/logfile/export_guard_win.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/printer_context_win.h"
#include "common/registry/reg_key_win.h"
#include "monitor/api/vrxmon_exports_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/progress/job_info_block.h"
#include "monitor/progress/progress_meter_win.h"
#include "monitor/session/base_info_win.h"
#include "monitor/session/monitor_session.h"
#include "monitor/session/session_environment_win.h"

namespace vrx {
namespace {

// A job information block claiming more than this is not believed.
constexpr uint32_t kMaxJobInfoBytes = 64 * 1024;

// Result of PrSetRegDefaultValue when the notification defaults could not be written.
constexpr int kDefaultsWithoutNotify = 4;

// Never destroyed: its destructor would release the library at process
// detach, under the loader lock.
MonitorSession& Session() {
  // Made by the first call that needs it. The language makes this initialization safe when several
  // threads arrive together.
  static MonitorSession* const session = new MonitorSession(CKxApiBase::Process());
  return *session;
}

// Stores the identity in the base information and tells the session, which
// follows it only for its own printer.
int StoreIdentity(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* model,
                  const wchar_t* profile, const wchar_t* resource) {
  // A std::wstring must not be built from a null pointer, so a missing part becomes an empty
  // string.
  const auto text = [](const wchar_t* part) { return part ? std::wstring(part) : std::wstring(); };
  const PrinterContext context = ResolvePrinterContext({text(printer), text(driver), text(port), text(model)});
  CBaseInfo& info = CBaseInfo::Process();
  const int result = info.SetPrinterInformation(context, profile, resource, nullptr);
  // The session is told of a failed result as well. Callers look at the sign of the return value:
  // below 0 means that the identity was not accepted.
  Session().Refresh(info.session_identity(), result);
  return result;
}

// The session's environment, for the identity the session runs with.
WinSessionEnvironment Environment() {
  // Built anew for each export call, so the profile and resource are those of the base information
  // at that moment, while the identity is the session's own.
  const CBaseInfo& info = CBaseInfo::Process();
  return WinSessionEnvironment(Session().identity(), info.profile(), info.resource());
}

// The job's identifier when the caller's job information says it prints to
// a file port.
bool PrintsToFilePort(const void* job_info, uint32_t& job_id) {
  // On each of the early exits job_id keeps the caller's value.
  if (!job_info) return false;
  uint32_t total = 0;
  // Copied because the caller's block need not be aligned for a 32-bit read. The block must have
  // at least these four bytes.
  std::memcpy(&total, job_info, sizeof total);
  // Sizes from kJobInfoHeaderSize up to and including 65536 pass; 65537 does not. The caller's
  // memory must really be as long as the block claims, since the span below covers all of it.
  if (total < progress::kJobInfoHeaderSize || total > kMaxJobInfoBytes) return false;
  return progress::IsPrintingPortFile(std::span(static_cast<const uint8_t*>(job_info), total), job_id);
}

// Returns 0 when the defaults were written, 1 when the printer or its key could not be used, and
// kDefaultsWithoutNotify when only the last step failed.
int SetRegDefaultValue(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* model,
                       const wchar_t* dat_file) {
  LogScope log(L"PrSetRegDefaultValue");
  // Must come first: the identity and the profile used below are read back from the base
  // information that this call fills.
  if (StoreIdentity(printer, driver, port, model, dat_file, nullptr) < 0) return 1;
  const CBaseInfo& info = CBaseInfo::Process();
  const PrinterIdentity id = info.identity();
  // Without a printer name the port takes its place as the name to look up. With both empty there
  // is nothing to look up and the result is 1.
  const bool network = id.printer.empty();
  // Refers into id without copying, so id must stay alive as long as name is used.
  const std::wstring& name = network ? id.port : id.printer;
  if (name.empty()) {
    log.Print(L"ERROR : PrinterName/PortName is NULL\n");
    return 1;
  }
  std::wstring path;
  if (FindLayerKey(name, network, path) != kLayerKeyFound) {
    log.Print(L"ERROR : GetTargetPrnKey Not Found!!\n");
    return 1;
  }
  const RegKey key(HKEY_CURRENT_USER, path, false, KEY_ALL_ACCESS);
  if (!key.IsOpen()) return 1;
  const std::wstring profile = info.profile();
  for (const wchar_t* value : {reg::kSoundNotifyEnable, reg::kTrayIconEnable, reg::kTrayIconSelected}) {
    // The model name is the section of the profile. A missing entry counts as 0, and without a
    // profile all three values are 0.
    const UINT number = profile.empty() ? 0 : GetPrivateProfileIntW(id.model.c_str(), value, 0, profile.c_str());
    (void)key.SetDword(value, static_cast<DWORD>(number));
  }
  // Only this step decides between 0 and 4; a failed write of one of the three values above does
  // not change the result.
  return WriteNotifyDefaults(path, id.model, profile) ? 0 : kDefaultsWithoutNotify;
}

int MonitoringStart(HWND window, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                    const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource, const void* job_info) {
  LogScope log(L"PrMonitoringStart");
  // Stored before the job is looked at, because both ways below read the identity back.
  const int prn_info = StoreIdentity(printer, driver, port, model, dat_file, resource);
  uint32_t job = 0;
  if (PrintsToFilePort(job_info, job)) {
    // A job into a file has no printer to watch: follow it to its end.
    const PrinterIdentity id = CBaseInfo::Process().identity();
    log.Print(L"PrMonitoringStart : file port, job %u\n", job);
    (void)progress::win::WaitForPrintingCompletion(id.printer, id.port, job);
    // No session was started on this way, so the caller gets the failure result even though the
    // job was followed.
    return 1;
  }
  // Set only while no session is active, so a second start, perhaps for another printer, does not
  // change the identity under a running session.
  if (!Session().active()) ProcessKxPlatform().SetIdentity(CBaseInfo::Process().identity());
  // The result of storing the identity goes along, so that Start itself can refuse an incomplete
  // one.
  return Session().Start(CBaseInfo::Process().session_identity(), prn_info, reinterpret_cast<uintptr_t>(window));
}

}  // namespace
}  // namespace vrx

extern "C" {

int WINAPI PrSetRegDefaultValue(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                const wchar_t* model, const wchar_t* dat_file) noexcept {
  // The export is noexcept, so an exception that got out would end the process. The number given
  // to RunExport is the export's failure result: 1 here, 0 for PrCheckModelID, and -1 for
  // PrGetTimerValue and PrGetStatus.
  return vrx::RunExport(L"PrSetRegDefaultValue", 1, [&] {
    return vrx::SetRegDefaultValue(printer, driver, port, model, dat_file);
  });
}

int WINAPI PrReleaseRegistry(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                             const wchar_t* model) noexcept {
  return vrx::RunExport(L"PrReleaseRegistry", 1, [&] {
    vrx::LogScope log(L"PrReleaseRegistry");
    // Stores the identity with a null profile and resource; it deletes nothing itself.
    return vrx::StoreIdentity(printer, driver, port, model, nullptr, nullptr) < 0 ? 1 : 0;
  });
}

int WINAPI PrMonitoringStart(HWND window, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                             const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource,
                             const void* job_info) noexcept {
  return vrx::RunExport(L"PrMonitoringStart", 1, [&] {
    return vrx::MonitoringStart(window, printer, driver, port, model, dat_file, resource, job_info);
  });
}

int WINAPI PrGetChannel(DWORD* channel) noexcept {
  return vrx::RunExport(L"PrGetChannel", 1, [&] {
    uint32_t value = 0;
    // A null pointer is passed on as null, so the session decides what that means. The local is
    // needed because DWORD and uint32_t are distinct types.
    const int result = vrx::Session().GetChannel(channel ? &value : nullptr);
    // Written on failure too: without a session, a caller's 9 becomes 0.
    if (channel) *channel = value;
    return result;
  });
}

int WINAPI PrCheckModelID() noexcept {
  // Here 1 means that the model matches, so the failure result has to be 0.
  return vrx::RunExport(L"PrCheckModelID", 0, [&] { return vrx::Session().CheckModelId(); });
}

int WINAPI PrGetTimerValue(DWORD channel, int* network) noexcept {
  return vrx::RunExport(L"PrGetTimerValue", -1, [&] {
    vrx::WinSessionEnvironment env = vrx::Environment();
    return vrx::Session().GetTimerValue(channel, network, env);
  });
}

int WINAPI PrGetStatus(int enable_status_error, int* popup, int* sound, int* printing, int* real_no,
                       int* simple_no) noexcept {
  return vrx::RunExport(L"PrGetStatus", -1, [&] {
    vrx::WinSessionEnvironment env = vrx::Environment();
    // The five pointers are matched by position and share one type, so a swapped pair would
    // compile without complaint.
    return vrx::Session().GetStatus(enable_status_error, {popup, sound, printing, real_no, simple_no}, env);
  });
}

int WINAPI PrMonitoringEnd() noexcept {
  return vrx::RunExport(L"PrMonitoringEnd", 1, [&] {
    vrx::LogScope log(L"PrMonitoringEnd");
    return vrx::Session().End();
  });
}

}  // extern "C"
