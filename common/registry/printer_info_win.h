// The printer identity and what the spooler and the driver values say about
// a printer.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace vrx {

// Printer name, driver name, port name, model ID: passed to almost every
// operation; missing parts are completed from the spooler and driver values.
struct PrinterIdentity {
  std::wstring printer;
  std::wstring driver;
  std::wstring port;
  std::wstring model;
};

struct SpoolerPrinterNames {
  std::wstring driver;
  std::wstring port;
};

// From the spooler's printer information (level 2).
[[nodiscard]] std::optional<SpoolerPrinterNames> GetDriverAndPort(const std::wstring& printer);
// The same through a printer handle already open.
[[nodiscard]] std::optional<SpoolerPrinterNames> ReadDriverAndPort(HANDLE printer);

struct SpoolerDriverFiles {
  std::wstring driver;     // the driver's name
  std::wstring data_file;  // full path of the driver's data file
};

// From the spooler's driver information (level 2) of the printer's driver.
[[nodiscard]] std::optional<SpoolerDriverFiles> GetDriverFiles(const std::wstring& printer);
[[nodiscard]] std::wstring GetDriverName(const std::wstring& printer);
// The driver's help file (level-3 driver information); empty when none.
[[nodiscard]] std::wstring GetDriverHelpFile(const std::wstring& printer);

// "Software\ORVEK\VRX3\Driver\" + driver name.
[[nodiscard]] std::wstring DriverKeyPath(const std::wstring& driver);

// Driver values from the setup-data declarations of the identity's driver,
// located by printer when a printer name is given, else by driver name. The
// driver name is taken from the spooler when the identity lacks it. Each call
// resolves the printer's context (printer_context_win.h) anew: a caller with
// more than one lookup resolves the context once and asks it instead.
[[nodiscard]] std::wstring DriverValueString(const PrinterIdentity& id, const wchar_t* value);
[[nodiscard]] std::optional<DWORD> DriverValueDword(const PrinterIdentity& id, const wchar_t* value);

[[nodiscard]] std::wstring GetModelId(const PrinterIdentity& id);          // "ModelID"
[[nodiscard]] DWORD GetKxApiVersion(const PrinterIdentity& id);            // "KXAPI_VERSION", 0 when missing

// True when the printer cannot be opened or its printer data "VRXSetting"
// is 1; an empty name gives false.
[[nodiscard]] bool IsMonitorDisabled(const std::wstring& printer);
// The printer data "VRXSetting" of an open printer is the DWORD 1.
[[nodiscard]] bool MonitorSwitchedOff(HANDLE printer);
// True when the driver value "DepExe" of the printer's driver is the running
// program's executable (ignoring letter case).
[[nodiscard]] bool IsMyTargetPrinter(const std::wstring& printer);

}  // namespace vrx
