/*
 * Reads single facts about a printer from the spooler, and answers driver values by resolving a
 * whole context per call. The readers of packed information share one pattern: let the two-call
 * helper fetch the bytes, check that the fixed structure fits, copy it out, and lift the strings
 * from the same buffer before it goes. The functions that take a handle neither open nor close it,
 * so one open printer can serve several of them.
 */
#include "common/registry/printer_info_win.h"

#include <winspool.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/printer_context_win.h"
#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"

namespace vrx {
namespace {

win::UniquePrinter OpenPrinterForReading(const std::wstring& printer) {
  win::UniquePrinter handle;
  if (printer.empty() || !OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), nullptr)) return {};
  return handle;
}

// A string the spooler packed into |bytes|: empty when the pointer is null or
// points elsewhere, and never read past the buffer.
std::wstring PackedString(const wchar_t* text, const std::vector<uint8_t>& bytes) {
  // Addresses are compared as integers because the pointer may not belong to the buffer. The
  // length limit is the space left: text at offset 90 of 100 bytes gives at most 5 characters,
  // terminated or not.
  const auto first = reinterpret_cast<uintptr_t>(bytes.data());
  const auto at = reinterpret_cast<uintptr_t>(text);
  if (!text || at < first || at >= first + bytes.size()) return {};
  return std::wstring(text, wcsnlen(text, (first + bytes.size() - at) / sizeof(wchar_t)));
}

}  // namespace

std::optional<SpoolerPrinterNames> GetDriverAndPort(const std::wstring& printer) {
  const auto handle = OpenPrinterForReading(printer);
  if (!handle) return std::nullopt;
  return ReadDriverAndPort(handle.get());
}

std::optional<SpoolerPrinterNames> ReadDriverAndPort(HANDLE printer) {
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  });
  if (!bytes || bytes->size() < sizeof(PRINTER_INFO_2W)) return std::nullopt;
  PRINTER_INFO_2W info;
  // The copy gives the structure proper alignment; its pointers still lead into the byte buffer,
  // which must outlive the PackedString calls.
  std::memcpy(&info, bytes->data(), sizeof info);
  return SpoolerPrinterNames{PackedString(info.pDriverName, *bytes), PackedString(info.pPortName, *bytes)};
}

std::optional<SpoolerDriverFiles> GetDriverFiles(const std::wstring& printer) {
  const auto handle = OpenPrinterForReading(printer);
  if (!handle) return std::nullopt;
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(handle.get(), nullptr, 2, buffer, size, needed);
  });
  if (!bytes || bytes->size() < sizeof(DRIVER_INFO_2W)) return std::nullopt;
  DRIVER_INFO_2W info;
  std::memcpy(&info, bytes->data(), sizeof info);
  return SpoolerDriverFiles{PackedString(info.pName, *bytes), PackedString(info.pDataFile, *bytes)};
}

std::wstring GetDriverHelpFile(const std::wstring& printer) {
  const auto handle = OpenPrinterForReading(printer);
  if (!handle) return {};
  const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(handle.get(), nullptr, 3, buffer, size, needed);
  });
  // Level 3 is asked for because the level-2 structure has no help file member; fewer bytes than
  // the structure count as no answer.
  if (!bytes || bytes->size() < sizeof(DRIVER_INFO_3W)) return {};
  DRIVER_INFO_3W info;
  std::memcpy(&info, bytes->data(), sizeof info);
  return PackedString(info.pHelpFile, *bytes);
}

std::wstring GetDriverName(const std::wstring& printer) {
  const auto names = GetDriverAndPort(printer);
  return names ? names->driver : std::wstring();
}

std::wstring DriverKeyPath(const std::wstring& driver) { return reg::kDriverKeyPrefix + driver; }

std::wstring DriverValueString(const PrinterIdentity& id, const wchar_t* value) {
  return DriverValueString(ResolvePrinterContext(id), value);
}

std::optional<DWORD> DriverValueDword(const PrinterIdentity& id, const wchar_t* value) {
  return DriverValueDword(ResolvePrinterContext(id), value);
}

// Reads the declared value even when id.model is already filled in.
std::wstring GetModelId(const PrinterIdentity& id) { return DriverValueString(id, reg::kModelId); }

DWORD GetKxApiVersion(const PrinterIdentity& id) { return DriverValueDword(id, reg::kKxApiVersion).value_or(0); }

bool IsMonitorDisabled(const std::wstring& printer) {
  LogScope log(L"IsMonitorDisabled");
  if (printer.empty()) return false;
  const auto handle = OpenPrinterForReading(printer);
  // A printer that cannot be opened counts as disabled, while a failed data read in
  // MonitorSwitchedOff counts as enabled.
  if (!handle) return true;
  return MonitorSwitchedOff(handle.get());
}

bool MonitorSwitchedOff(HANDLE printer) {
  DWORD type = 0, value = 0, needed = 0;
  // The buffer holds one DWORD, so longer data fails with an error and gives false. The type is
  // checked because four bytes of another type would also fit.
  if (GetPrinterDataW(printer, const_cast<wchar_t*>(reg::kPrinterDataMonitorOff), &type,
                      reinterpret_cast<BYTE*>(&value), sizeof value, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return false;
  }
  return value == 1;
}

bool IsMyTargetPrinter(const std::wstring& printer) {
  LogScope log(L"IsMyTargetPrinter");
  const PrinterContext context = ResolvePrinterContext({printer, L"", L"", L""});
  if (!context.printer_opened) return false;
  const std::wstring dep_exe = DriverValueString(context, reg::kDepExe);
  if (dep_exe.empty()) return false;
  const std::wstring self = win::ModulePath(nullptr);
  // DepExe is compared as declared, with no folder put before it, so a bare file name does not
  // match a full path.
  return !self.empty() && EqualsIgnoreAsciiCase(dep_exe, self);
}

}  // namespace vrx
