// Exports of the one-shot status query.
#include <windows.h>
#include <process.h>

#include <string>

#include "common/log/scope_log.h"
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

unsigned __stdcall RunQuery(void* context) {
  auto* query = static_cast<QueryThread*>(context);
  vrx::LogScope log(L"Enter : ExGetStatus2");
  query->result = vrx::CGetPrinterStatus().ProcMain(query->printer, query->buffer);
  // The genuine-cartridge check is not part of this library yet: its byte
  // stays 0 ("not checked").
  if (query->genuine) *query->genuine = 0;
  log.Print(L"leave ExGetStatus2\n");
  return 0;
}

}  // namespace

extern "C" {

int WINAPI PrGetPrinterStatus(const char* printer, uint8_t** buffer) {
  vrx::LogScope log(L"PrGetPrinterStatus");
  log.Print(L"PrGetPrinterStatus : Start\n");
  if (!printer || !*printer) return vrx::kQueryNoPrinterName;
  const int n = MultiByteToWideChar(CP_ACP, 0, printer, -1, nullptr, 0);
  if (n <= 1) return n == 1 ? vrx::kQueryNoPrinterName : vrx::kQueryOutOfMemory;
  std::wstring name(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, printer, -1, name.data(), n);
  name.pop_back();
  const int result = vrx::CGetPrinterStatus().ProcMain(name.c_str(), buffer);
  log.Print(L"PrGetPrinterStatus : end\n");
  return result;
}

int WINAPI PrGetPrinterStatus2(const wchar_t* printer, uint8_t** buffer, uint8_t* genuine) {
  vrx::LogScope log(L"PrGetPrinterStatus2");
  QueryThread query{printer, buffer, genuine, 0};
  vrx::win::UniqueHandle thread(
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RunQuery, &query, 0, nullptr)));
  if (!thread) {
    log.Print(L"Error _beginthreadex\n");
    return vrx::kQueryThreadFailed;
  }
  WaitForSingleObject(thread.get(), INFINITE);
  return query.result;
}

void WINAPI PrReleasePrinterStatus(uint8_t* buffer) {
  vrx::LogScope log(L"PrReleasePrinterStatus");
  if (buffer && GlobalFree(buffer) != nullptr) log.Print(L"Error : Buffer Free\n");
}

}  // extern "C"
