#include "common/log/export_guard.h"

#include <string>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

std::wstring WhatText(const char* what) {
  return what ? std::wstring(what, what + std::char_traits<char>::length(what)) : L"unknown exception";
}

}  // namespace

void LogCaughtException(const wchar_t* name, const char* what) noexcept {
  try {
    const std::wstring text = WhatText(what);
    LogScope log(name);
    log.Print(L"Exception : %ls : %ls\n", name ? name : L"", text.c_str());
  } catch (...) {
    // Out of memory even for the log line: the failure result still goes out.
  }
}

void LogCaughtException(const wchar_t* name, uint32_t message, const char* what) noexcept {
  try {
    const std::wstring text = WhatText(what);
    LogScope log(name);
    log.Print(L"Exception : %ls : message 0x%04X : %ls\n", name ? name : L"", static_cast<unsigned>(message),
              text.c_str());
  } catch (...) {
    // As above: the procedure's fallback answer still goes out.
  }
}

}  // namespace vrx
