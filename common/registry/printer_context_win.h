// One printer's context for the length of one call: who the printer is and
// where its driver's files are, read from the spooler in one visit, with the
// driver values of its setup data and the profile and install folder derived
// from them. An export resolves it once and hands it down; the lookups take
// it instead of a bare name. The spooler is then not asked again, and a
// printer changed meanwhile cannot make two answers of one call disagree.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/registry/printer_info_win.h"
#include "common/setupdata/dat_reader_win.h"

namespace vrx {

// What one visit to the spooler says about a printer: one open, the printer
// information (level 2), its driver's information (level 3) and the printer
// data "VRXSetting".
struct SpoolerPrinterRecord {
  std::wstring driver;
  std::wstring port;
  std::optional<DriverFiles> driver_files;  // none when the driver information cannot be read
  bool monitor_off = false;                 // "VRXSetting" is the DWORD 1
};

// The spooler as the printer context reads it; tests fake it.
class PrinterSpooler {
 public:
  virtual ~PrinterSpooler() = default;
  // One open of |printer|; nullopt when it cannot be opened or read.
  [[nodiscard]] virtual std::optional<SpoolerPrinterRecord> ReadPrinter(const std::wstring& printer) = 0;
  // The installed driver of that name, for an identity without a printer.
  [[nodiscard]] virtual std::optional<DriverFiles> FindDriver(const std::wstring& driver) = 0;
};

// The system's spooler (winspool).
[[nodiscard]] PrinterSpooler& SystemPrinterSpooler();

struct PrinterContext {
  // Declared, so that a braced identity never reads as a context.
  PrinterContext() = default;

  PrinterIdentity asked;      // as the caller gave it
  PrinterIdentity id;         // completed: driver and port from the spooler, model from "ModelID"
  bool printer_opened = false;
  bool monitor_off = false;
  std::optional<DriverFiles> driver_files;  // the driver's directory and data file
  std::optional<SetupData> setup;           // the driver's setup-data declarations
  std::wstring profile;  // GetProfilePath's answer, empty without one
  std::wstring install;  // GetInstallPath's answer (ending with "\"), empty without one
};

// Asks the spooler once: for the printer when |asked| names one, else for its
// driver by name. Then reads the setup data and derives model, profile and
// install folder from it.
[[nodiscard]] PrinterContext ResolvePrinterContext(const PrinterIdentity& asked,
                                                   PrinterSpooler& spooler = SystemPrinterSpooler());

// Driver values from the context's setup data, under the driver's key.
[[nodiscard]] std::wstring DriverValueString(const PrinterContext& context, const wchar_t* value);
[[nodiscard]] std::optional<DWORD> DriverValueDword(const PrinterContext& context, const wchar_t* value);

// As IsMonitorDisabled: a named printer that could not be opened, or whose
// "VRXSetting" is 1; never for a context without a printer name.
[[nodiscard]] bool MonitorDisabled(const PrinterContext& context);

}  // namespace vrx
