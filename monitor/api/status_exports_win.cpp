// Exports of the one-shot status query.
#include <windows.h>

#include <optional>
#include <string>

#include "common/log/scope_log.h"
#include "common/logfile/export_guard_win.h"
#include "common/text/text_win.h"
#include "common/thread/worker.h"
#include "monitor/api/get_printer_status_win.h"
#include "monitor/api/vrxmon_exports_win.h"

extern "C" {

int WINAPI PrGetPrinterStatus(const char* printer, uint8_t** buffer) noexcept {
  return vrx::RunExport(L"PrGetPrinterStatus", static_cast<int>(vrx::kQueryOutOfMemory), [&] {
    vrx::LogScope log(L"PrGetPrinterStatus");
    log.Print(L"PrGetPrinterStatus : Start\n");
    if (!printer || !*printer) return static_cast<int>(vrx::kQueryNoPrinterName);
    const std::optional<std::wstring> name = vrx::FromAnsiCodePage(printer);
    if (!name) return static_cast<int>(vrx::kQueryOutOfMemory);
    const int result = vrx::CGetPrinterStatus().ProcMain(name->c_str(), buffer);
    log.Print(L"PrGetPrinterStatus : end\n");
    return result;
  });
}

int WINAPI PrGetPrinterStatus2(const wchar_t* printer, uint8_t** buffer, uint8_t* genuine) noexcept {
  return vrx::RunExport(L"PrGetPrinterStatus2", static_cast<int>(vrx::kQueryOutOfMemory), [&] {
    vrx::LogScope log(L"PrGetPrinterStatus2");
    // Until the query has run, an exception on its thread reads as out of memory.
    int result = vrx::kQueryOutOfMemory;
    vrx::Worker query;
    const bool started = query.Start(L"ExGetStatus2", [&](vrx::Worker&) {
      vrx::LogScope thread_log(L"Enter : ExGetStatus2");
      vrx::ProbeQuery(vrx::QueryEvent::kQueryThread);
      result = vrx::CGetPrinterStatus().ProcMain(printer, buffer);
      // The genuine-cartridge check is not part of this library yet: its byte
      // stays 0 ("not checked").
      if (genuine) *genuine = 0;
      thread_log.Print(L"leave ExGetStatus2\n");
    });
    if (!started) {
      log.Print(L"Error _beginthreadex\n");
      return static_cast<int>(vrx::kQueryThreadFailed);
    }
    query.Stop(true);  // the query does not look at the stop: this waits for it
    return result;
  });
}

void WINAPI PrReleasePrinterStatus(uint8_t* buffer) noexcept {
  vrx::RunExportVoid(L"PrReleasePrinterStatus", [&] {
    vrx::LogScope log(L"PrReleasePrinterStatus");
    if (!buffer) return;
    vrx::ProbeQuery(vrx::QueryEvent::kRelease, buffer);
    if (GlobalFree(buffer) != nullptr) log.Print(L"Error : Buffer Free\n");
  });
}

}  // extern "C"
