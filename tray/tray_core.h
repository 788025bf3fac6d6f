// The tray program's decisions that need no platform: whether a start goes
// on, the driver menu's layout, how a printer check is read, and the texts
// and command lines of what the menu starts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/options/command_line_info.h"

namespace vrx::tray {

// Command ids of the menu and the driver's item range.
inline constexpr int kCommandStatusWindow = 900;
inline constexpr int kCommandPreferences = 901;
inline constexpr int kFirstDriverItem = 920;
inline constexpr int kLastDriverItem = 998;
inline constexpr int kDriverItemCount = kLastDriverItem - kFirstDriverItem + 1;  // 79
inline constexpr size_t kMaxTipChars = 127;  // the icon's tip holds 128 with its terminator

// The waits before a start (milliseconds).
inline constexpr int kWaitMachineRunEntry = 2000;
inline constexpr int kWaitDefault = 100;
inline constexpr int kWaitOtherInstance = 1500;

// How long a start waits: a machine-wide Run entry waits longest; any other
// start that is not a remove request waits longer while another tray runs.
[[nodiscard]] int StartWaitMs(const CommandLineInfo& info, bool other_tray_running);

// A start goes on with a printer name whose driver and port are known, or
// without a printer name with a port name.
[[nodiscard]] bool ShouldStart(const CommandLineInfo& info);

// The window table key, icon tip and first menu caption: the printer name,
// else the port name.
[[nodiscard]] std::u16string PrinterOrPort(const CommandLineInfo& info);

// The icon choice: 0, 1 or 2; anything else counts as 0.
[[nodiscard]] int IconIndex(int64_t value);

// The tip fits the icon's 128 characters with its terminator.
[[nodiscard]] bool TipFits(std::u16string_view tip);

// "Separators": comma-separated decimal positions, at most 79 taken; a
// number that does not convert or overflows counts as 0.
[[nodiscard]] std::vector<int> ParseSeparators(std::u16string_view text);

// One driver menu candidate: its id, whether the driver gives it a command,
// and its caption (already emptied when it must not show).
struct MenuCandidate {
  int id = 0;
  bool has_command = false;
  std::u16string caption;
};

// One appended menu entry: a separator (id 0) or an item.
struct MenuEntry {
  int id = 0;
  [[nodiscard]] bool separator() const { return id == 0; }
  [[nodiscard]] bool operator==(const MenuEntry&) const = default;
};

// The driver's part of the menu after the leading separator: items in id
// order, skipping those without command or caption; a separator precedes
// the item whose position (1-based) equals the next separator number. The
// numbers are used in list order: one never reached holds back the rest.
[[nodiscard]] std::vector<MenuEntry> BuildDriverMenu(const std::vector<MenuCandidate>& candidates,
                                                     const std::vector<int>& separators);

// File name part of a path, upper-cased (ASCII).
[[nodiscard]] std::u16string UpperFileName(std::u16string_view path);
[[nodiscard]] std::u16string UpperAscii(std::u16string_view text);

// The ink-order item: the command, upper-cased, names the ink-order
// program's file and "MENU".
[[nodiscard]] bool IsInkOrderCommand(std::u16string_view command, std::u16string_view dep_exe_upper_name);

// The driver-update item: the command contains the updater's upper-case
// file name (case-sensitive, as the driver writes it).
[[nodiscard]] bool IsDriverUpdateCommand(std::u16string_view command, std::u16string_view updater_upper_name);

// A utility call: printer, command and the model's "UTILITY" are non-empty
// and the command contains "UTILITY".
[[nodiscard]] bool IsUtilityCommand(std::u16string_view printer, std::u16string_view command,
                                    std::u16string_view utility);

// What a printer check found.
enum class PrinterState { kPresent, kGone, kUnknown };
// The spooler's answer to opening the printer: opened is present; only "the
// printer name is invalid" (1801) means gone; anything else is not known
// yet (the spooler may be starting or stopping) and keeps the user's data.
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;
[[nodiscard]] PrinterState ReadPrinterCheck(bool opened, uint32_t error);

// The launcher's options text for the status window (preferences false)
// or the monitoring preferences, with counted values.
[[nodiscard]] std::u16string BuildLauncherOptions(std::u16string_view printer, std::u16string_view port,
                                                  std::u16string_view model, bool preferences);

// A command line quoting |program| and the options file: "prog" /FU "file".
[[nodiscard]] std::u16string BuildOptionFileCommand(std::u16string_view program, std::u16string_view option_file);
// |text| in double quotes (it never contains one: file names cannot).
[[nodiscard]] std::u16string Quote(std::u16string_view text);

// The options text of a generic program named in a Menu value.
[[nodiscard]] std::u16string BuildProgramOptions(std::u16string_view arguments, std::u16string_view printer,
                                                 std::u16string_view model, std::u16string_view driver,
                                                 std::u16string_view port);

// A Menu value split into program and the rest. A quoted program ends at its
// closing quote; an unquoted one ends at the first blank after which the
// text so far names an existing program (|exists|), else at the first blank.
struct ProgramCommand {
  std::u16string program;
  std::u16string arguments;
  bool has_arguments = false;  // there was a blank after the program
  [[nodiscard]] bool operator==(const ProgramCommand&) const = default;
};
using ProgramExists = std::function<bool(std::u16string_view program)>;
[[nodiscard]] std::optional<ProgramCommand> SplitProgramCommand(std::u16string_view command,
                                                                const ProgramExists& exists);

// Where a named program or module is looked for: an absolute path (as
// IsAbsolutePath of common/text/text.h reads it) as it is; a relative one in
// the install directory, then the system directory (both end with a
// backslash), never the current directory.
using FileExists = std::function<bool(const std::u16string& path)>;
[[nodiscard]] std::optional<std::u16string> ResolveProgram(std::u16string_view name, std::u16string_view install_dir,
                                                           std::u16string_view system_dir, const FileExists& exists);

// The driver-update command: the first "%s" becomes |directory|; any other
// '%' stays as written.
[[nodiscard]] std::u16string SubstituteDirectory(std::u16string_view command, std::u16string_view directory);
// Split at the first '/' into program (trailing blanks removed) and parameters.
struct ShellCommand {
  std::u16string program;
  std::u16string parameters;
  [[nodiscard]] bool operator==(const ShellCommand&) const = default;
};
[[nodiscard]] ShellCommand SplitAtSlash(std::u16string_view text);

// A utility call's command: module path before " /U", function number after.
struct UtilityCall {
  std::u16string module;
  int function = 0;
  [[nodiscard]] bool operator==(const UtilityCall&) const = default;
};
[[nodiscard]] std::optional<UtilityCall> ParseUtilityCommand(std::u16string_view command);
// The export of a function number (1-13), null for others.
[[nodiscard]] const char* UtilityExportName(int function);
// Only the nozzle check, head cleaning, gap alignment and automatic cleaning
// are called from the tray.
[[nodiscard]] bool IsCalledUtility(int function);
// The per-printer semaphore: the printer name with '\' as '/'.
[[nodiscard]] std::u16string UtilitySemaphoreName(std::u16string_view printer);

}  // namespace vrx::tray
