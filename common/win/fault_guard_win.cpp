/*
 * Logs one caught fault by name and code; a null name prints as empty, an unconvertible one as
 * "?".
 */
#include "common/win/fault_guard_win.h"

#include <string>

#include "common/log/scope_log.h"
#include "common/text/text_win.h"

namespace vrx::win {

void LogFault(const char* name, unsigned long fault_code) {
  LogScope log(L"GuardedCall");
  const std::wstring wide = FromAnsiCodePage(name ? name : "").value_or(L"?");
  log.Print(L"Exception Error : %ls (0x%08lX)\n", wide.c_str(), fault_code);
}

}  // namespace vrx::win
