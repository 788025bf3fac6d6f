#include "common/log/export_guard.h"

#include <string>

#include "common/log/scope_log.h"

namespace vrx {

void LogCaughtException(const wchar_t* name, const char* what) noexcept {
  try {
    std::wstring text = what ? std::wstring(what, what + std::char_traits<char>::length(what)) : L"unknown exception";
    LogScope log(name);
    log.Print(L"Exception : %ls : %ls\n", name ? name : L"", text.c_str());
  } catch (...) {
    // Out of memory even for the log line: the failure result still goes out.
  }
}

}  // namespace vrx
