// The frame of every export of our DLLs: the scope log switch is read on the
// first call (never in DllMain), then the body runs inside GuardExport.
#pragma once

#include "common/log/export_guard.h"
#include "common/logfile/scope_log_file_win.h"

namespace vrx {

template <typename Result, typename Body>
[[nodiscard]] Result RunExport(const wchar_t* name, Result failure, Body&& body) noexcept {
  return GuardExport(name, failure, [&] {
    StartScopeLogOnce();
    return body();
  });
}

template <typename Body>
void RunExportVoid(const wchar_t* name, Body&& body) noexcept {
  GuardExportVoid(name, [&] {
    StartScopeLogOnce();
    body();
  });
}

}  // namespace vrx
