/*
 * Turns a printer identity into one complete context. The spooler's record fills in the driver and
 * port the caller left out, its driver files lead to the setup data, and the setup data yields the
 * model ID, the profile and the install folder. The steps depend on one another: value lookups
 * answer empty until both setup and id.driver are set, and the profile's second lookup needs the
 * model. A failed step leaves its field empty and the later ones still run.
 */
#include "common/registry/printer_context_win.h"

#include <winspool.h>

#include <utility>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/text/text.h"
#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"

namespace vrx {
namespace {

constexpr size_t kMaxPath = MAX_PATH;  // characters, terminator included

class SystemSpooler final : public PrinterSpooler {
 public:
  std::optional<SpoolerPrinterRecord> ReadPrinter(const std::wstring& printer) override {
    win::UniquePrinter handle;
    if (printer.empty() || !OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), nullptr)) {
      return std::nullopt;
    }
    SpoolerPrinterRecord record;
    // An unreadable name pair still returns a record, with driver and port empty, so the printer
    // counts as opened.
    if (const auto names = ReadDriverAndPort(handle.get())) {
      record.driver = names->driver;
      record.port = names->port;
    }
    record.driver_files = LocateDriverOfPrinter(handle.get());
    record.monitor_off = MonitorSwitchedOff(handle.get());
    return record;
  }
  std::optional<DriverFiles> FindDriver(const std::wstring& driver) override {
    return LocateDriverByName(driver.c_str());
  }
};

// Driver value "Profile" when it names an existing file, else the value named
// by the model ID under Software\ORVEK\VRX3\Profile.
std::wstring ProfileOf(const PrinterContext& context) {
  LogScope log(L"GetProfilePath");
  const std::wstring profile = DriverValueString(context, reg::kProfile);
  // A path from the driver value must exist on disk; the path found by model below is returned
  // without that check. Either may have at most 259 characters.
  if (!profile.empty() && profile.size() < kMaxPath && win::FileExists(profile)) return profile;
  if (context.id.model.empty() || !context.setup) return {};
  const auto by_model = context.setup->FindString(ToU16(reg::kProfileKey), ToU16(context.id.model));
  if (!by_model || by_model->size() >= kMaxPath) return {};
  return FromU16(*by_model);
}

// Driver value "InstallPath" as an existing directory, ending with "\".
std::wstring InstallOf(const PrinterContext& context) {
  std::wstring path = DriverValueString(context, reg::kInstallPath);
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  // One character is kept for the backslash added below: 258 characters pass, and with it and the
  // terminator they make 260.
  if (path.empty() || path.size() + 1 >= kMaxPath || !win::DirectoryExists(path)) return {};
  return path + L"\\";
}

}  // namespace

PrinterSpooler& SystemPrinterSpooler() {
  static SystemSpooler spooler;
  return spooler;
}

PrinterContext ResolvePrinterContext(const PrinterIdentity& asked, PrinterSpooler& spooler) {
  LogScope log(L"ResolvePrinterContext");
  PrinterContext context;
  context.asked = asked;
  context.id = asked;
  if (!asked.printer.empty()) {
    if (auto record = spooler.ReadPrinter(asked.printer)) {
      context.printer_opened = true;
      context.monitor_off = record->monitor_off;
      // A part the caller gave wins over the spooler's. The driver files still come from the
      // printer's own driver, even if the caller named another.
      if (context.id.driver.empty()) context.id.driver = std::move(record->driver);
      if (context.id.port.empty()) context.id.port = std::move(record->port);
      context.driver_files = std::move(record->driver_files);
    }
  } else if (!asked.driver.empty()) {
    // Reached when no printer was named; a named printer that fails to open is not retried by
    // driver name.
    context.driver_files = spooler.FindDriver(asked.driver);
  }
  if (context.driver_files) context.setup = LoadSetupData(*context.driver_files);
  if (context.id.model.empty()) context.id.model = DriverValueString(context, reg::kModelId);
  context.profile = ProfileOf(context);
  context.install = InstallOf(context);
  log.Print(L"%ls / %ls / %ls / %ls\n", context.id.printer.c_str(), context.id.driver.c_str(),
            context.id.port.c_str(), context.id.model.c_str());
  return context;
}

std::wstring DriverValueString(const PrinterContext& context, const wchar_t* value) {
  if (!context.setup || context.id.driver.empty() || !value) return {};
  const auto found = context.setup->FindString(ToU16(DriverKeyPath(context.id.driver)), ToU16(value));
  return found ? FromU16(*found) : std::wstring();
}

std::optional<DWORD> DriverValueDword(const PrinterContext& context, const wchar_t* value) {
  if (!context.setup || context.id.driver.empty() || !value) return std::nullopt;
  const auto found = context.setup->FindDword(ToU16(DriverKeyPath(context.id.driver)), ToU16(value));
  // The reader's marker for a missing DWORD becomes nullopt here, so a declared 0 stays distinct
  // from no value.
  if (!found || *found == kMissingDword) return std::nullopt;
  return static_cast<DWORD>(*found);
}

bool MonitorDisabled(const PrinterContext& context) {
  return !context.asked.printer.empty() && (!context.printer_opened || context.monitor_off);
}

}  // namespace vrx
