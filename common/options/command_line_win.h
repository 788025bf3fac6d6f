// Reading a program's options (command line and options files), writing an
// options file for a program to be started, and cleaning up the options file
// of an old start entry.
#pragma once

#include <windows.h>

#include "common/options/command_line_info.h"
#include "common/options/printer_identity.h"
#include "common/options/spooler_identity_win.h"

namespace vrx {

class TempFile;

// Options files naming further options files are followed this deep.
inline constexpr int kMaxOptionFileDepth = 8;

class CommandLine {
 public:
  CommandLine();  // completes names from the spooler and the driver values
  explicit CommandLine(PrinterIdentitySource& identity);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Fills |info| from |command_text|, follows /FU (under the file's own name,
  // else in the temporary directory), deletes each options file read unless
  // /EF marks it as a start entry's, then completes missing names. False when
  // an options file cannot be read, its joined path does not fit, or the
  // files nest deeper than kMaxOptionFileDepth; completion is then skipped.
  [[nodiscard]] bool Parse(CommandLineInfo& info, const wchar_t* command_text);
  // Deletes the options file |file_name|, under its own name or in the
  // temporary directory.
  [[nodiscard]] bool DeleteOptionFile(const CommandLineInfo& info, const wchar_t* file_name);
  // Sets printer, port and model ID, then writes the record to a new "VXT"
  // file in the temporary directory; its name (without the directory) goes to
  // info.m_szOptionFile. On failure no file is left behind.
  [[nodiscard]] bool BuildOptionFile(CommandLineInfo& info, const wchar_t* printer, const wchar_t* port,
                                     const wchar_t* model_id);
  // Deletes the options file that the HKCU Run value |entry_name| refers to.
  [[nodiscard]] static bool DelOldIconRegFile(const wchar_t* entry_name);

 private:
  [[nodiscard]] bool ReadOptionFile(CommandLineInfo& info, TempFile& file);

  SpoolerIdentitySource spooler_;
  PrinterIdentitySource* identity_;
};

}  // namespace vrx
