// The Windows side of the communication library binding: loading the
// library for the process's printer, calls inside the fault guard, names in
// the ANSI code page.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

#include "common/registry/printer_info_win.h"
#include "common/win/handles_win.h"
#include "monitor/comm/kx_api.h"

namespace vrx {

// Resolves the twelve entry points by name; missing ones stay null.
void ResolveKxApi(HMODULE module, KxApiTable& table);

// Runs |call| inside the fault guard: kFault and "Exception Error : " + name
// when it faults.
[[nodiscard]] int GuardedKxCall(const char* name, const std::function<int()>& call);

// The library's file name as the driver configures it: driver value
// "KXAPI32" from the setup data, else from the machine's driver key. Empty
// when neither names one.
[[nodiscard]] std::wstring ConfiguredKxApiName(const PrinterIdentity& id);

// The library file for a monitoring process: driver value "KXAPI32" (the
// machine driver key when the setup data lacks it) in the install directory.
// Empty when either is missing.
[[nodiscard]] std::wstring KxApiLibraryPath(const PrinterIdentity& id);

class KxWinPlatform final : public KxPlatform {
 public:
  // The printer whose driver names the library; set before the first use.
  void SetIdentity(const PrinterIdentity& id);

  bool Load(KxApiTable& table) override;
  void Unload() override;
  int Guarded(const char* name, const std::function<int()>& call) override;
  std::optional<std::string> ToAnsi(std::u16string_view text) override;

 private:
  std::mutex mutex_;
  PrinterIdentity identity_;
  win::UniqueModule module_;
};

[[nodiscard]] KxWinPlatform& ProcessKxPlatform();

}  // namespace vrx
