/*
 * Holds a snapshot of a printer's status and answers questions about it, about a spooled job and
 * about the ink status page. The constructor copies the record, and GetStatusRecord hands it out
 * again. IsEMFSpool and GetInkStatusURL work from their arguments and the passed-in spooler or
 * resources, not from the stored record.
 */
#include "monitor/status/printer_status.h"

#include <cstring>

#include "common/log/scope_log.h"
#include "monitor/status/url_format.h"

namespace vrx {
namespace {

std::wstring TooLong(LogScope& log, int count) {
  log.Print(L"InkStatusURL does not fit %d characters\n", count);
  return {};
}

}  // namespace

CPrinterStatus::CPrinterStatus(const StatusRecord* record, const StatusInfo& info, const DisplayEntry& display,
                               TsInfo ts, int32_t detail)
    : has_record_(record != nullptr), info_(info), display_(display), ts_(std::move(ts)), detail_(detail) {
  if (record) {
    record_ = *record;
  } else {
    // Keeps the copy defined when there is no record; has_record_ is what tells these zeros from a
    // real all-zero status.
    std::memset(&record_, 0, sizeof record_);
  }
}

CPrinterStatus::~CPrinterStatus() = default;

bool CPrinterStatus::GetStatusRecord(StatusRecord* record) const {
  LogScope log(L"CPrinterStatus::GetStatusRecord");
  // On false the caller's record is left untouched.
  if (!has_record_ || !record) return false;
  *record = record_;
  return true;
}

bool CPrinterStatus::IsEMFSpool(uint32_t job_id, const std::wstring& printer, const std::wstring& port,
                                SpoolerQueries& spooler) const {
  LogScope log(L"CPrinterStatus::IsEMFSpool");
  log.Print(L"JobID : %d, PrinterName : %ls, PortName : %ls\n", static_cast<int>(job_id), printer.c_str(),
            port.c_str());
  // The port name stands in when no printer name is given.
  const auto data_type = spooler.JobDataType(printer.empty() ? port : printer, job_id);
  if (!data_type) return false;
  log.Print(L"DataType : %ls\n", data_type->c_str());
  const bool emf = data_type->find(L"EMF") != std::wstring::npos;
  log.Print(L"bEMFSpool : %d\n", emf ? 1 : 0);
  return emf;
}

std::wstring CPrinterStatus::GetInkStatusURL(const StatusRecord& record, int count, ResourceModule& resources,
                                             const std::wstring& url_model, int32_t nation) const {
  LogScope log(L"CPrinterStatus::GetInkStatusURL");
  const int inks = InkUrlCount(record);
  log.Print(L"iLoop = %d\n", inks);
  for (int i = 0; i < inks; ++i) log.Print(L"pStatus->Ink[%d] = %d\n", i, record.Ink[i]);
  // Must come before the subtraction below: a count of 0 would turn into a huge unsigned room.
  if (count <= 0) return {};
  const auto pattern = resources.LoadText(kIdsInkStatusUrl);
  if (!pattern) {
    log.Print(L"IDS_INKSTATUSURL not found\n");
    return {};
  }
  // One character of the caller's buffer is the terminator's.
  const size_t room = static_cast<size_t>(count) - 1;
  std::wstring url;
  // The header is optional; without it the body gets the whole room.
  if (const auto header = resources.LoadText(kIdsInkStatusUrlHeader)) {
    auto formatted = FormatInkUrlHeader(*header, url_model, nation, room);
    if (!formatted) return TooLong(log, count);
    url = std::move(*formatted);
    log.Print(L"InkStatusURL(header) = %ls\n", url.c_str());
  }
  // With a count of 100 and a 40-character header, 59 characters remain. The unsigned subtraction
  // relies on the header having kept within room.
  const auto body = FormatInkUrlBody(*pattern, record, room - url.size());
  if (!body) return TooLong(log, count);
  url += *body;
  log.Print(L"InkStatusURL = %ls\n", url.c_str());
  return url;
}

}  // namespace vrx
