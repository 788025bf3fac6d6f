// The status window's per-ink popup records: after every progress check the
// window keeps, per ink slot, the colour and the last level seen in the
// user's registry, and asks the ink monitor to pop up for an ink that is
// low ("L") or empty ("E"). Whether a popup is still allowed is the ink
// monitor's own decision; this side only keeps the records and reports.
//
// Portable: the registry comes through InkPopupKeyStore, so the rules run
// against a fake store in the host tests (ink_monitor_popup_win.h has the
// real one).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "monitor/status/printer_status.h"
#include "monitor/status/status_record.h"

namespace vrx {

// Where the records live and whom the ink monitor is for.
struct InkMonitorTarget {
  std::wstring printer;
  std::wstring driver;
  std::wstring port;
  std::wstring model;
  std::wstring layer_key;  // the printer's layer key path under HKEY_CURRENT_USER
  int ink_colour_count = kDefaultInkSlots;  // the model's "INKCOLORNUM"
};

inline constexpr wchar_t kInkPopupEmpty = L'E';
inline constexpr wchar_t kInkPopupLow = L'L';

// Starts the driver's ink monitor program for one ink (the real one decides
// from the popup record whether the popup is still due).
class InkMonitorExecutor {
 public:
  virtual ~InkMonitorExecutor() = default;
  virtual void InkMonitorExec(const std::wstring& printer, const std::wstring& driver, const std::wstring& port,
                              const std::wstring& model, wchar_t kind, int slot) = 0;
};

// Until the ink monitor program can be started: each call only goes to the
// scope log.
class LoggingInkMonitorExecutor final : public InkMonitorExecutor {
 public:
  void InkMonitorExec(const std::wstring& printer, const std::wstring& driver, const std::wstring& port,
                      const std::wstring& model, wchar_t kind, int slot) override;
};

// One open registry key.
class PopupKey {
 public:
  virtual ~PopupKey() = default;
  // nullopt when the value is missing or of another type.
  [[nodiscard]] virtual std::optional<uint32_t> ReadDword(const wchar_t* name) const = 0;
  [[nodiscard]] virtual std::optional<std::wstring> ReadString(const wchar_t* name) const = 0;
  [[nodiscard]] virtual bool WriteDword(const wchar_t* name, uint32_t value) = 0;
  [[nodiscard]] virtual bool WriteString(const wchar_t* name, const std::wstring& text) = 0;
  // True also when the value was not there.
  [[nodiscard]] virtual bool DeleteValue(const wchar_t* name) = 0;
  // The first subkey in enumeration order; nullopt when there is none.
  [[nodiscard]] virtual std::optional<std::wstring> FirstSubkey() const = 0;
  // Deletes subkey |name| with everything below it.
  [[nodiscard]] virtual bool DeleteSubkey(const std::wstring& name) = 0;
  // Opens or creates subkey |name| for reading and writing; null on failure.
  [[nodiscard]] virtual std::unique_ptr<PopupKey> CreateSubkey(const std::wstring& name) = 0;
};

// The two registry roots the records involve.
class InkPopupKeyStore {
 public:
  virtual ~InkPopupKeyStore() = default;
  // The machine key |path| (HKEY_LOCAL_MACHINE) opened for reading only;
  // null when it cannot be opened.
  [[nodiscard]] virtual std::unique_ptr<const PopupKey> OpenMachineKey(const std::wstring& path) = 0;
  // Writes one DWORD into the machine key |path|; false where the user may
  // not write there (a standard user), which callers accept.
  [[nodiscard]] virtual bool WriteMachineDword(const std::wstring& path, const wchar_t* name, uint32_t value) = 0;
  // The user key |path| (HKEY_CURRENT_USER), opened or created for reading
  // and writing; null on failure.
  [[nodiscard]] virtual std::unique_ptr<PopupKey> CreateUserKey(const std::wstring& path) = 0;
};

// "software\ORVEK\<driver> IC_JP" under HKEY_LOCAL_MACHINE.
[[nodiscard]] std::wstring InkPopupMachineKey(std::wstring_view driver);
// "<layer key>\IC_JP" under HKEY_CURRENT_USER.
[[nodiscard]] std::wstring InkPopupUserKey(std::wstring_view layer_key);
// "PopupInk%.2d": the record of slot |slot| below the user key.
[[nodiscard]] std::wstring InkPopupRecordName(int slot);

// The colour name of an ink code ("BK", "C", "M", "Y"); nullopt for a code
// the records do not know.
[[nodiscard]] std::optional<std::wstring_view> InkPopupColourName(uint16_t ink_code);

// The slots the records cover: the model's ink colour count, but never more
// than the record reports (nor kMaxInkSlots).
[[nodiscard]] int InkPopupSlotCount(const InkMonitorTarget& target, const StatusRecord& record);

// How far a check got (for the tests and the log).
enum class InkPopupOutcome {
  kNoDriver,
  kNoMachineKey,
  kNoUserKey,
  kDisabled,
  kNoStatus,
  kNoRecordKey,     // a slot's record could not be opened or created
  kUnknownInkCode,  // a slot holds an ink the records do not know: no popups this time
  kChecked,
};

// One check after a progress check.
//
// The machine key is only read. Its "Initialize" (the installer asks for
// fresh records) applies once per user: the user key remembers the value it
// applied ("InitializeApplied"), every per-ink record is deleted once, and
// "Initialize" = 0 is written back to the machine key where the user may
// write there (a failure is fine). A machine "Initialize" of 0 clears the
// marker so that a later request applies again. "Disable" is copied from the
// machine key; 1 ends the check. Values are written only when they change.
InkPopupOutcome PopupInkMonitor(const InkMonitorTarget& target, const CPrinterStatus* status,
                                InkPopupKeyStore& store, InkMonitorExecutor& exec);

}  // namespace vrx
