// What CStatusInfo and CPrinterStatus ask of the operating system, as small
// interfaces: the spooler, the UI resource module and the questions behind
// the trouble-shooting information. The Win32 layer implements them
// (status_platform_win.h); tests use hand-written fakes (status_fakes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "monitor/status/status_tables.h"

namespace vrx {

// The session's printer and the model values the status tables use.
struct StatusSession {
  std::wstring printer;
  std::wstring driver;
  std::wstring port;
  std::wstring model;
  int ink_slots = kDefaultInkSlots;  // "INKCOLORNUM", 1 to 10
  int32_t setup_utility = 0;         // "SetupUtility"
  std::wstring utility_path;         // install path + "UTILITY", empty when none
  std::wstring ink_url_model;        // "IOURLMDL"
};

inline constexpr uint32_t kPrinterAttributeWorkOffline = 0x400;

struct PrinterState {
  uint32_t attributes = 0;
  uint32_t status = 0;
};

// What a size-only enumeration of the first job (level 1) says: no job when it
// succeeded needing no bytes, jobs when it asked for a buffer; nullopt when
// the spooler could not be asked (any other failure).
[[nodiscard]] std::optional<bool> JobsFromSizeQuery(bool succeeded, uint32_t last_error, uint32_t needed);

class SpoolerQueries {
 public:
  virtual ~SpoolerQueries() = default;
  // Whether the printer has any job; nullopt when it cannot be opened or its
  // jobs cannot be enumerated.
  [[nodiscard]] virtual std::optional<bool> HasJobs(const std::wstring& printer) = 0;
  // Data type of job |job_id| of the printer (or port) |name|; nullopt when
  // the printer or the job cannot be read.
  [[nodiscard]] virtual std::optional<std::wstring> JobDataType(const std::wstring& name, uint32_t job_id) = 0;
  // Level-2 attributes and status; nullopt when they cannot be read.
  [[nodiscard]] virtual std::optional<PrinterState> QueryPrinterState(const std::wstring& printer) = 0;
};

inline constexpr uint32_t kIdsInkStatusUrl = 31086;        // address pattern: %d count, %s per ink
inline constexpr uint32_t kIdsInkStatusUrlHeader = 31087;  // header pattern: %s model, %d nation
inline constexpr uint32_t kHelpPageBase = 11010;           // RCDATA 11010 + TroubleNo

class ResourceModule {
 public:
  virtual ~ResourceModule() = default;
  // String resource |id|; nullopt when it is missing.
  [[nodiscard]] virtual std::optional<std::wstring> LoadText(uint32_t id) = 0;
  // The built-in help page RCDATA |id| (a resource handle valid while the
  // module stays loaded); null when it is missing.
  [[nodiscard]] virtual const void* FindHelpPage(uint32_t id) = 0;
};

enum class UtilityEntry { kIsSupportType, kSetupFromVrx, kInkReplacement, kWndInkReplacement, kWndMethodPaperJam };

// UtIsSupportTypeW questions.
inline constexpr int kSupportInkReplacement = 0;
inline constexpr int kSupportPaperJam = 4;

// A loaded utility module; destroying it frees the module.
class UtilityModule {
 public:
  virtual ~UtilityModule() = default;
  [[nodiscard]] virtual bool Exports(UtilityEntry entry) = 0;
  // UtIsSupportTypeW's answer; nullopt when it is not exported or faulted.
  [[nodiscard]] virtual std::optional<int> IsSupportType(const std::wstring& printer, const std::wstring& driver,
                                                         int type) = 0;
};

class TroubleQueries {
 public:
  virtual ~TroubleQueries() = default;
  // Whether ".HTM" is a registered file class.
  [[nodiscard]] virtual bool HtmClassRegistered() = 0;
  // Integer |key| of |profile|'s section for the user's language, |fallback|
  // when the key is missing; nullopt when no language section is found.
  [[nodiscard]] virtual std::optional<int> LanguageInt(const std::wstring& profile, const std::wstring& key,
                                                       int fallback) = 0;
  // Whether the session's printer is reached locally: its status channel
  // selects and is not a shared or network connection.
  [[nodiscard]] virtual bool IsLocalPrinter() = 0;
  // The session's utility module; null when it cannot be loaded.
  [[nodiscard]] virtual std::unique_ptr<UtilityModule> LoadUtility() = 0;
};

}  // namespace vrx
