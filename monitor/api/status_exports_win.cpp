// Exports of the one-shot status query.
#include <windows.h>
#include <process.h>

#include <optional>
#include <string>

#include "common/log/scope_log.h"
#include "common/logfile/export_guard_win.h"
#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/get_printer_status_win.h"
#include "monitor/api/vrxmon_exports_win.h"

namespace {

struct QueryThread {
  const wchar_t* printer;
  uint8_t** buffer;
  uint8_t* genuine;
  int result;
};

unsigned __stdcall RunQuery(void* context) noexcept {
  auto* query = static_cast<QueryThread*>(context);
  // Until the query has run, an exception on this thread reads as out of memory.
  query->result = vrx::kQueryOutOfMemory;
  return vrx::GuardExport(L"ExGetStatus2", 0u, [&] {
    vrx::LogScope log(L"Enter : ExGetStatus2");
    vrx::ProbeQuery(vrx::QueryEvent::kQueryThread);
    query->result = vrx::CGetPrinterStatus().ProcMain(query->printer, query->buffer);
    // The genuine-cartridge check is not part of this library yet: its byte
    // stays 0 ("not checked").
    if (query->genuine) *query->genuine = 0;
    log.Print(L"leave ExGetStatus2\n");
    return 0u;
  });
}

}  // namespace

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
    QueryThread query{printer, buffer, genuine, 0};
    vrx::win::UniqueHandle thread(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunQuery, &query, 0, nullptr)));
    if (!thread) {
      log.Print(L"Error _beginthreadex\n");
      return static_cast<int>(vrx::kQueryThreadFailed);
    }
    WaitForSingleObject(thread.get(), INFINITE);
    return query.result;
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
