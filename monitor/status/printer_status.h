// CPrinterStatus: one status as the monitor's views use it (the record, its
// StatusInfo and display rows, the trouble-shooting information). Created by
// CStatusInfo::CreateStatusObject and owned by whoever asked for it.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/status/status_environment.h"
#include "monitor/status/status_record.h"
#include "monitor/status/status_tables.h"

namespace vrx {

enum TroubleshootType : uint32_t {
  kTroubleshootNone = 0,
  kTroubleshootShell = 1,     // open |text| with the shell
  kTroubleshootHelp = 2,      // built-in help page
  kTroubleshootUtility = 3,   // TROUBLESHOOT_TYPE_UTILITY: UtInkReplacementW
  kTroubleshootWindow = 4,    // TROUBLESHOOT_TYPE_WINDOW: WndInkReplacementW
  kTroubleshootSetup = 5,     // TROUBLESHOOT_TYPE_SETUP: UtSetupfromVrxW
  kTroubleshootPaperJam = 6,  // TROUBLESHOOT_TYPE_PAPERJAM: WndMethodPaperJamW
};

struct TsInfo {
  uint32_t dwType = kTroubleshootNone;
  std::wstring text;
  const void* resource = nullptr;  // help page, type 2 only
  uint16_t param = 0;              // TroubleParam for type 4, else 0
};

// Room of the caller's address buffer when it does not say (characters,
// terminator included).
inline constexpr int kInkStatusUrlChars = 2084;

class CPrinterStatus {
 public:
  // |record| null: a status substituted without a reply (zero record).
  CPrinterStatus(const StatusRecord* record, const StatusInfo& info, const DisplayEntry& display, TsInfo ts,
                 int32_t detail);
  virtual ~CPrinterStatus();
  CPrinterStatus(const CPrinterStatus&) = default;
  CPrinterStatus& operator=(const CPrinterStatus&) = default;

  // Copies the record out; false (and nothing copied) without one.
  [[nodiscard]] bool GetStatusRecord(StatusRecord* record) const;
  [[nodiscard]] const TsInfo& GetTsInfo() const { return ts_; }
  [[nodiscard]] int32_t GetRealStatusNo() const { return info_.RealStatusNo; }
  [[nodiscard]] int32_t GetSimpleStatusNo() const { return info_.SimpleStatusNo; }
  [[nodiscard]] int32_t GetNotifyNo() const { return info_.NotifyNo; }
  [[nodiscard]] int32_t GetSoundId() const { return info_.SoundId; }
  [[nodiscard]] int32_t GetButtonType() const { return info_.ButtonType; }
  [[nodiscard]] int32_t GetButtonType2() const { return info_.ButtonType2; }
  [[nodiscard]] int32_t GetLogoResult() const { return record_.LogoResult; }

  [[nodiscard]] bool HasRecord() const { return has_record_; }
  [[nodiscard]] const StatusRecord& Record() const { return record_; }
  [[nodiscard]] const StatusInfo& Info() const { return info_; }
  [[nodiscard]] const DisplayEntry& Display() const { return display_; }
  [[nodiscard]] int32_t Detail() const { return detail_; }
  void SetTsInfo(TsInfo ts) { ts_ = std::move(ts); }

  // Whether job |job_id| of the printer (or of the port when |printer| is
  // empty) was spooled as EMF.
  [[nodiscard]] bool IsEMFSpool(uint32_t job_id, const std::wstring& printer, const std::wstring& port,
                                SpoolerQueries& spooler) const;

  // The ink status page address for |record|'s first four ink levels, from
  // the resource patterns 31086 and 31087, the model's "IOURLMDL" and the
  // user's nation code. Empty when 31086 is missing or the address would not
  // fit |count| characters (terminator included).
  [[nodiscard]] std::wstring GetInkStatusURL(const StatusRecord& record, int count, ResourceModule& resources,
                                             const std::wstring& url_model, int32_t nation) const;

 private:
  bool has_record_ = false;
  StatusRecord record_{};
  StatusInfo info_{};
  DisplayEntry display_{};
  TsInfo ts_;
  int32_t detail_ = 0;
};

}  // namespace vrx
