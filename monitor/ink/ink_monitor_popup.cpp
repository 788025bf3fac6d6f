/*
 * Keeps one registry record per ink slot in the user's key and reports empty and low inks to an
 * executor. PopupInkMonitor first brings the machine settings into the user key, then updates each
 * slot's record from the printer status, and only then makes the reports. That order matters
 * because the ink monitor decides from the records whether a popup is still due. Each early return
 * names the step that stopped the check, and none of them makes a report.
 */
#include "monitor/ink/ink_monitor_popup.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <utility>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"

namespace vrx {
namespace {

struct InkColour {
  uint16_t code;
  const wchar_t* name;
};
constexpr std::array<InkColour, 4> kInkColours{{{3, L"C"}, {4, L"M"}, {5, L"Y"}, {1, L"BK"}}};

constexpr uint8_t kErrorInkOut = 5;
// The warning code carries the slot: 0x10 is slot 0, 0x12 is slot 2.
constexpr uint8_t kWarningInkLowFirst = 0x10;
constexpr uint32_t kRecordFullLevel = 100;

// These three values are states and not levels. Stored as a remaining amount, they would upset the
// refill comparison.
bool IsInkLevel(uint8_t ink) {
  return ink != kInkNotAvailable && ink != kInkReadWriteError && ink != kInkStateCI;
}

// Writes |value| unless the key already holds it, so that a steady printer
// costs no registry writes.
bool KeepDword(PopupKey& key, const wchar_t* name, uint32_t value) {
  // A missing value compares unequal to any number, so it is written even when the value is 0.
  if (key.ReadDword(name) == value) return true;
  return key.WriteDword(name, value);
}

// The machine "Initialize" applied once in this user's key: every per-ink
// record goes, and the machine key is told where the user may write there.
void ApplyInitialize(PopupKey& user, uint32_t initialize, InkPopupKeyStore& store, const std::wstring& machine_path,
                     LogScope& log) {
  // Example: a machine value of 1 with no marker clears the records and sets the marker to 1. The
  // next check finds 1 on both sides and returns, and once the machine value is 0 the marker goes.
  const std::optional<uint32_t> applied = user.ReadDword(reg::kIcJpInitializeApplied);
  if (initialize == 0) {
    if (applied) (void)user.DeleteValue(reg::kIcJpInitializeApplied);
    return;
  }
  if (applied == initialize) return;
  // Asks for the first subkey anew each time, because deleting shifts the enumeration. A failed
  // delete must end the loop, or the same subkey would come back for ever.
  while (const auto subkey = user.FirstSubkey()) {
    if (!user.DeleteSubkey(*subkey)) break;
  }
  (void)user.WriteDword(reg::kIcJpInitializeApplied, initialize);
  if (!store.WriteMachineDword(machine_path, reg::kIcJpInitialize, 0))
    log.Print(L"Initialize : machine key not written, applied for this user only\n");
}

}  // namespace

void LoggingInkMonitorExecutor::InkMonitorExec(const std::wstring& printer, const std::wstring& driver,
                                               const std::wstring& port, const std::wstring& model, wchar_t kind,
                                               int slot) {
  LogScope log(L"CInkMonitor::InkMonitorExec");
  log.Print(L"Printer = %ls, Driver = %ls, Port = %ls, Model = %ls, Kind = %lc, Ink = %.2d\n", printer.c_str(),
            driver.c_str(), port.c_str(), model.c_str(), static_cast<wint_t>(kind), slot);
}

std::wstring InkPopupMachineKey(std::wstring_view driver) {
  std::wstring path(reg::kIcJpMachinePrefix);
  path += driver;
  path += reg::kIcJpMachineSuffix;
  return path;
}

std::wstring InkPopupUserKey(std::wstring_view layer_key) {
  std::wstring path(layer_key);
  path += L'\\';
  path += reg::kIcJpSubkey;
  return path;
}

std::wstring InkPopupRecordName(int slot) {
  std::array<wchar_t, 16> digits{};
  std::swprintf(digits.data(), digits.size(), L"%.2d", slot);
  // Slot 3 gives the prefix followed by "03". Sixteen characters hold any int with its sign and
  // terminator.
  return std::wstring(reg::kPopupInkPrefix) + digits.data();
}

std::optional<std::wstring_view> InkPopupColourName(uint16_t ink_code) {
  for (const InkColour& colour : kInkColours) {
    // The view points at a string literal and so stays valid for the whole run.
    if (colour.code == ink_code) return std::wstring_view(colour.name);
  }
  return std::nullopt;
}

int InkPopupSlotCount(const InkMonitorTarget& target, const StatusRecord& record) {
  // With 4 inks in the model and 3 in the record the result is 3; a negative count becomes 0.
  // Callers index the record's arrays up to this number.
  return std::clamp(std::min<int>(target.ink_colour_count, record.InkCount), 0, kMaxInkSlots);
}

InkPopupOutcome PopupInkMonitor(const InkMonitorTarget& target, const CPrinterStatus* status,
                                InkPopupKeyStore& store, InkMonitorExecutor& exec) {
  LogScope log(L"CDetail::PopupInkMonitor");
  if (target.driver.empty()) return InkPopupOutcome::kNoDriver;

  const std::wstring machine_path = InkPopupMachineKey(target.driver);
  const std::unique_ptr<const PopupKey> machine = store.OpenMachineKey(machine_path);
  if (!machine) return InkPopupOutcome::kNoMachineKey;
  // A missing value counts as 0, meaning no reset and, for the next one, not disabled.
  const uint32_t initialize = machine->ReadDword(reg::kIcJpInitialize).value_or(0);
  const uint32_t disable = machine->ReadDword(reg::kIcJpDisable).value_or(0);

  const std::unique_ptr<PopupKey> user = store.CreateUserKey(InkPopupUserKey(target.layer_key));
  if (!user) return InkPopupOutcome::kNoUserKey;
  (void)KeepDword(*user, reg::kIcJpDisable, disable);
  (void)KeepDword(*user, reg::kIcJpInitialize, 0);
  // Comes before the test of disable, so a requested reset takes effect even while popups are
  // switched off.
  ApplyInitialize(*user, initialize, store, machine_path, log);

  if (disable == 1) {
    log.Print(L"InkMonitorPopup Disable    = %d\n", static_cast<int>(disable));
    return InkPopupOutcome::kDisabled;
  }

  StatusRecord record{};
  if (status == nullptr || !status->GetStatusRecord(&record)) {
    log.Print(L"Don't Get Status\n");
    return InkPopupOutcome::kNoStatus;
  }

  const int slots = InkPopupSlotCount(target, record);
  for (int i = 0; i < slots; ++i) {
    const auto colour = InkPopupColourName(record.InkCode[i]);
    // Leaves the whole check: slots before this one are already updated, later ones are not, and
    // no popup is asked for.
    if (!colour) return InkPopupOutcome::kUnknownInkCode;
    const std::unique_ptr<PopupKey> slot_key = user->CreateSubkey(InkPopupRecordName(i));
    if (!slot_key) return InkPopupOutcome::kNoRecordKey;
    // A new record has no colour yet, so it differs from every name and is filled in by the same
    // branch.
    if (slot_key->ReadString(reg::kPopupInkColor).value_or(std::wstring()) != *colour) {
      // Another cartridge in this slot: a fresh record.
      (void)slot_key->WriteDword(reg::kPopupInkPopup, 0);
      (void)slot_key->WriteDword(reg::kPopupInkRemain, kRecordFullLevel);
      (void)slot_key->WriteDword(reg::kPopupInkIsPopup, 0);
      (void)slot_key->WriteString(reg::kPopupInkColor, std::wstring(*colour));
    }
    const uint8_t level = record.Ink[i];
    if (IsInkLevel(level)) {
      // Read once, before the new level is stored, because the refill test needs the old one. With
      // 40 stored, a level of 90 resets the popup value to 0 and stores 90; a level of 30 only
      // stores 30.
      const std::optional<uint32_t> remain = slot_key->ReadDword(reg::kPopupInkRemain);
      if (uint32_t{level} > remain.value_or(0)) (void)KeepDword(*slot_key, reg::kPopupInkPopup, 0);  // refilled
      if (remain != uint32_t{level}) (void)slot_key->WriteDword(reg::kPopupInkRemain, level);
    }
  }
  log.Print(L"InkStatus Write Registry Complete\n");

  // Both an ink-out error and a level of exactly 0 are needed, and several slots may be reported
  // in one check.
  if (record.Error == kErrorInkOut) {
    for (int i = 0; i < slots; ++i) {
      if (record.Ink[i] == 0)
        exec.InkMonitorExec(target.printer, target.driver, target.port, target.model, kInkPopupEmpty, i);
    }
  }
  // The count comes from the printer's record, so it is limited to the size the warning list can
  // have.
  const int warnings = std::min<int>(record.WarningCount, kMaxWarnings);
  for (int w = 0; w < warnings; ++w) {
    for (int i = 0; i < slots; ++i) {
      // With 4 slots only 0x10 to 0x13 match; other warnings pass without a report.
      if (record.Warning[w] == kWarningInkLowFirst + i)
        exec.InkMonitorExec(target.printer, target.driver, target.port, target.model, kInkPopupLow, i);
    }
  }
  return InkPopupOutcome::kChecked;
}

}  // namespace vrx
