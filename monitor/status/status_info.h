// CStatusInfo turns printer replies into status records and status objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "monitor/status/printer_status.h"
#include "monitor/status/status_environment.h"
#include "monitor/status/status_record.h"
#include "monitor/status/status_tables.h"

namespace vrx {

// The real status number an "hbm" reply carries (its first 0xFE block), or
// nullopt: no "hbm" header, a 0xFF block, an empty 0xFE block, or a block
// that runs past the reply.
[[nodiscard]] std::optional<int32_t> ReadHbmStatus(std::span<const uint8_t> reply);

struct StatusObjectRequest {
  uint32_t channel = 0;
  std::optional<std::span<const uint8_t>> reply;  // nullopt: no reply
  int32_t forced_no = 0;                          // 0 = none
  bool remote = false;
  int32_t detail = 0;
  int ink_slots = kDefaultInkSlots;
};

// Whether the session's printer has a job; nullopt when the spooler cannot
// tell. Asked only for a row whose second button is the offline cancel.
using JobProbe = std::function<std::optional<bool>()>;

class CStatusInfo {
 public:
  // The services are not owned and must outlive this object; a missing one
  // answers as if the operating system could not be asked.
  struct Services {
    SpoolerQueries* spooler = nullptr;
    ResourceModule* resources = nullptr;
    TroubleQueries* trouble = nullptr;
  };

  CStatusInfo() = default;
  CStatusInfo(StatusSession session, Services services);

  // Each returns true only when the reply was read to its proper end and held
  // at least one status field. The reply buffer is never modified.
  [[nodiscard]] static bool ConvertStatusInfo(StatusRecord* record, const uint8_t* reply, int length);
  [[nodiscard]] static bool ConvertAsciiStatus(StatusRecord* record, const uint8_t* reply, int length);
  [[nodiscard]] static bool ConvertBinaryStatus(StatusRecord* record, const uint8_t* reply, int length);

  // Without a profile path no trouble-shooting information is looked up.
  void SetProfilePath(const std::wstring& path);
  [[nodiscard]] const std::wstring& profile_path() const { return profile_path_; }
  [[nodiscard]] bool htm_registered() const { return htm_registered_; }
  [[nodiscard]] const StatusSession& session() const { return session_; }

  // |reply| null: no reply. The caller owns the object; null when the reply
  // gives no status.
  [[nodiscard]] std::unique_ptr<CPrinterStatus> CreateStatusObject(uint32_t channel, const uint8_t* reply,
                                                                   int length, int32_t forced_no, bool remote,
                                                                   int32_t detail) const;

  // The decision of CreateStatusObject without the trouble-shooting lookup:
  // reply kind, parse, status number, StatusInfo and display rows, button
  // adjustments. Needs no operating system. Null when the reply gives no
  // status.
  [[nodiscard]] static std::unique_ptr<CPrinterStatus> DecideStatusObject(const StatusObjectRequest& request,
                                                                          const JobProbe& has_jobs = {});

  // With the session's ink slot count.
  [[nodiscard]] int32_t GetStatusNo(const StatusRecord& record) const;
  [[nodiscard]] static int32_t GetStatusNo(const StatusRecord& record, int ink_slots);
  // StatusInfo row index, or -1.
  [[nodiscard]] static int SearchStatusInfo(int32_t kind, int32_t real_no);

  void SetTroubleDialogInfo(const StatusInfo& entry, TsInfo& ts) const;
  // True when the spooler says the printer is set to work offline.
  [[nodiscard]] bool CheckPrinterOffline(const std::wstring& printer) const;

 private:
  [[nodiscard]] uint32_t TroubleFromUtility(const StatusInfo& entry) const;

  StatusSession session_;
  Services services_;
  std::wstring profile_path_;
  bool htm_registered_ = false;
};

}  // namespace vrx
