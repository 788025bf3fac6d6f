/*
 * Connects the portable meter to Windows: it asks the print spooler about jobs, gathers a
 * printer's settings from the driver's values and data file, and wraps a window as the meter's
 * sink. The settings go to the meter both when a window drives it and when a caller just waits for
 * one job.
 */
#include "monitor/progress/progress_meter_win.h"

#include <winspool.h>

#include <cstring>

#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx::progress::win {
namespace {

// Copied unit by unit: wchar_t is 16 bits wide on Windows, so surrogate pairs pass through
// unchanged.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

SpoolerJobAnswer SpoolerJobsWin::AskJob(std::u16string_view printer, std::uint32_t job) {
  const std::wstring name = Wide(printer);
  vrx::win::UniquePrinter handle;
  if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), handle.put(), nullptr)) {
    // A printer that cannot be opened says nothing about the job, so it is not reported as gone.
    return SpoolerJobAnswer::kCannotAsk;
  }
  DWORD needed = 0;
  // With no buffer the call fails even for a known job, but then reports the size needed; an
  // unknown job number gives ERROR_INVALID_PARAMETER.
  if (!GetJobW(handle.get(), job, 1, nullptr, 0, &needed) && GetLastError() == ERROR_INVALID_PARAMETER) {
    return SpoolerJobAnswer::kGone;
  }
  return needed == 0 ? SpoolerJobAnswer::kGone : SpoolerJobAnswer::kThere;
}

MeterSettings ReadMeterSettings(const std::wstring& printer, const std::wstring& port) {
  LogScope log(L"CProgressMeter::Initialize");
  MeterSettings settings;
  settings.printer = U16(printer);
  settings.port = U16(port);
  PrinterIdentity identity;
  identity.printer = printer;
  identity.port = port;
  std::wstring module = DriverValueString(identity, L"ProgressDllName");
  log.Print(L"ProgressDllName(from driver key) = %ls\n", module.c_str());
  if (module.empty()) {
    const auto driver = GetDriverFiles(printer);
    const std::wstring vif = driver ? driver->data_file : std::wstring();
    log.Print(L"VIF path = %ls\n", vif.c_str());
    if (!vif.empty()) {
      wchar_t buffer[MAX_PATH] = {};
      GetPrivateProfileStringW(L"User Mode Printer Driver Information", L"ProgressMeterI", L"", buffer, MAX_PATH,
                               vif.c_str());
      // Values longer than MAX_PATH - 1 characters arrive cut off.
      module = buffer;
      log.Print(L"ProgressDllName(from vif) = %ls\n", module.c_str());
    }
  }
  // Name and level change together; without a name both keep their defaults.
  if (!module.empty()) {
    settings.module_name = U16(module);
    settings.level = kDriverModuleLevel;
  }
  settings.service_name = U16(DriverValueString(identity, L"VRXSRV_INTERNALNAME"));
  settings.enable_progress =
      vrx::win::QueryDwordValue(HKEY_LOCAL_MACHINE, L"Software\\Orvek\\VRX3\\Debug", L"EnableProgress").value_or(0) != 0;
  return settings;
}

// The factory keeps its own copy of the seams because it runs later, whenever the meter needs a
// link.
ProgressMeterWin::ProgressMeterWin(LinkSeams seams, MeterDelays delays)
    : meter_([seams] { return std::make_unique<ProgressLinkWin>(seams); }, spooler_, delays) {}

// Ends the thread before any member, including the spooler it uses, is destroyed.
ProgressMeterWin::~ProgressMeterWin() { meter_.Destroy(); }

int ProgressMeterWin::Initialize(const std::wstring& printer, const std::wstring& port) {
  return meter_.Initialize(ReadMeterSettings(printer, port));
}

void ProgressMeterWin::SetWindow(HWND window) {
  meter_.SetSink(window ? std::make_shared<vrx::win::WindowSink>(window) : nullptr);
}

bool WaitForPrintingCompletion(const std::wstring& printer, const std::wstring& port, DWORD job) {
  ProgressMeterWin meter;
  return progress::WaitForPrintingCompletion(meter.meter(), ReadMeterSettings(printer, port), job);
}

}  // namespace vrx::progress::win
