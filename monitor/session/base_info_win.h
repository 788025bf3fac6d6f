// CBaseInfo: the process's printer identity and the paths derived from it,
// read by every part of the monitor library. One per process.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "common/registry/printer_context_win.h"
#include "common/registry/printer_info_win.h"
#include "monitor/session/monitor_session.h"

namespace vrx {

class CBaseInfo {
 public:
  static CBaseInfo& Process();

  // Stores the identity the caller asked for (|context|, resolved once by the
  // export) and derives the paths from the context: kPrnInfoInvalid when a
  // part of the identity is missing or the registry access module cannot be
  // switched on, kPrnInfoPartial without a profile or resource library,
  // kPrnInfoComplete otherwise. |profile| and |resource| may be null or empty
  // (then they are the context's); |resource_kind| (may be null) receives 1
  // when the resource library was given, 2 when it was resolved, 0 without one.
  int SetPrinterInformation(const PrinterContext& context, const wchar_t* profile, const wchar_t* resource,
                            int* resource_kind);

  [[nodiscard]] int IsEnablePrnInfo() const;
  [[nodiscard]] PrinterIdentity identity() const;
  [[nodiscard]] SessionIdentity session_identity() const;
  [[nodiscard]] std::wstring profile() const;
  [[nodiscard]] std::wstring resource() const;
  [[nodiscard]] std::wstring bitmap_resource() const;
  [[nodiscard]] std::wstring current_user_key() const;
  [[nodiscard]] std::wstring install_path() const;
  [[nodiscard]] std::wstring driver_key() const;
  [[nodiscard]] std::wstring utility() const;

  // Model values of the profile, read by the status window's start.
  struct ModelValues {
    int ink_slots = 4;          // "INKCOLORNUM"
    int setup_utility = 0;      // "SetupUtility"
    int language_mask = 0;      // "Language"
    int comm_error_delay = 0;   // "CommErrDisableTime"
    int enable_status_error = 0;  // "EnableGetStatusErr"
  };
  void ReadModelValues();
  [[nodiscard]] ModelValues model_values() const;

 private:
  mutable std::mutex mutex_;
  PrinterIdentity id_;
  std::wstring profile_, resource_, bitmap_, user_key_, install_, driver_key_, utility_;
  int enable_ = kPrnInfoInvalid;
  ModelValues values_;
};

}  // namespace vrx
