// The option record every program of the system fills from its command line
// or options file, the one table that maps option names to its fields, and
// the text of an options file built from a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

// Fixed path buffers elsewhere hold 260 characters including the terminator.
inline constexpr size_t kMaxOptionValue = 260;
// One line of an options file, terminator included.
inline constexpr size_t kMaxOptionLine = 276;

enum IconFrom : int { kIconFromNone = 0, kIconFromHkcu = 1, kIconFromHklm = 2 };

// True when |value| fits a 260-character buffer with its terminator (and so
// carries no zero character of its own).
[[nodiscard]] bool FitsOptionValue(std::u16string_view value);
// Assigns |value| unless it does not fit; the field is then left unchanged.
[[nodiscard]] bool SetOptionValue(std::u16string& field, std::u16string_view value);

struct CommandLineInfo {
  // Options that only pass through carry what the program that is started
  // with them expects; this system neither reads nor checks them.
  std::u16string m_szPrinterName;        // /P: printer name
  std::u16string m_szDriverName;         // /D: printer driver name
  std::u16string m_szPortName;           // /O: port name
  std::u16string m_szModelID;            // /M: model ID
  std::u16string m_szJobName;            // /J: a print job's name, passed on
  bool m_fStartHidden = false;           // /S: start without a window, passed on
  bool m_fRemove = false;                // /R: a running tray instance for this printer closes
  bool m_fOpenPreferences = false;       // /E: the launcher opens the monitoring preferences
  bool m_fOpenUtility = false;           // /U: the launcher opens the printer utility, passed on
  bool m_fCartridgeCheck = false;        // /C: the launcher checks the cartridges, passed on
  std::u16string m_szOverrideModel;      // /OVM: a model name to show instead, passed on
  bool m_fIconInstall = false;           // /I: the icon answers clicks without a printer check
  int m_IconFrom = kIconFromNone;        // /EF "HKCU" or "HKLM": where the starting Run entry lives
  int64_t m_nHWND = 0;                   // /HWND: a window handle, decimal
  bool m_fFromSpooler = false;           // /SPL: started on behalf of the spooler, passed on
  bool m_fDocumentProperties = false;    // /DP: started from the document properties, passed on
  bool m_fInkOrder = false;              // /A: ink-order launch
  std::u16string m_szInkOrderMode;       // /T: ink-order mode ("MENU", "AUTO20" ... "AUTO00")
  std::u16string m_szInkLevels;          // /L: ink levels, "%02X" per ink
  std::u16string m_szInkKinds;           // /N: ink meter kinds, "%02d" per ink
  std::u16string m_szInkCodes;           // /IC: ink codes, "%02d" per ink
  std::u16string m_szCartridgeNumbers;   // /CN: cartridge numbers, passed on
  bool m_fInkOrderSmartLibrary = false;  // /ASMRT: ink-order launch through the optional order library
  std::u16string m_szTypeCode;           // /TC: a type code, passed on
  bool m_fPackagePopup = false;          // /PPOP: package popup start
  std::u16string m_szPopupInkSlot;       // /X: package popup's ink slot, two decimal digits
  std::u16string m_szPopupKind;          // /PS: package popup's kind, "L" (low) or "E" (end)
  bool m_fBackgroundStatusRead = false;  // /BSR: read the status in the background, passed on
  std::u16string m_szRegistryPath;       // /RP: a registry path, passed on
  bool m_fEntryIconDialog = false;       // /TD: the launcher shows the entry icon dialog
  std::u16string m_szOptionFile;         // /FU: options file to read

  std::u16string m_szTempPath;           // resolves options files named without a directory
  std::u16string m_szCommandLine;        // the text being parsed

  void Reset();
  [[nodiscard]] bool operator==(const CommandLineInfo&) const = default;

  // Applies one option; names compare ignoring letter case, unknown names are
  // ignored. True when the name is in the table.
  [[nodiscard]] bool ApplyOption(std::u16string_view name, std::u16string_view argument);
  // Applies every option of |text| in order (later ones overwrite earlier
  // ones). Answers the number of options in the table that were applied;
  // |named_option_file| tells whether /FU was among them.
  [[nodiscard]] int ApplyText(std::u16string_view text, bool* named_option_file = nullptr);
};

// The options file text of a record: one line per set field in the table's
// order, every value in the counted form (/P9 "Printer 1"), flags as the bare
// name. nullopt when a value does not fit or a line exceeds its limit.
[[nodiscard]] std::optional<std::u16string> BuildOptionText(const CommandLineInfo& info);

// /EF's argument.
[[nodiscard]] int ParseIconFrom(std::u16string_view argument);
// /HWND's argument: optional blanks, sign and decimal digits; 0 when there
// are no digits or the number does not fit.
[[nodiscard]] int64_t ParseHwndText(std::u16string_view argument);

}  // namespace vrx
