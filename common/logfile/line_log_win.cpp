/*
 * Appends time-stamped lines to a text file while a registry switch allows it. LogOpen comes
 * first: it stores the path and reads the switch into the shared state that the other calls
 * consult. Log, LogText and LogNumber narrow their arguments and pass one message to WriteLine,
 * which adds prefix and line end. A changed switch takes effect only at the next LogOpen.
 */
#include "common/logfile/line_log_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/text/text_win.h"
#include "common/win/registry_value_win.h"

namespace vrx {
namespace {

struct LineLogState {
  bool enabled = false;
  std::wstring path;
};

LineLogState& State() {
  static LineLogState state;
  return state;
}

// The file holds single-byte text: wide texts are narrowed to the ANSI code
// page, and a character it lacks shows as the default character.
std::string Narrow(const wchar_t* text) {
  return text ? ToAnsiCodePage(std::wstring_view(text), AnsiUnmapped::kReplace).value_or(std::string()) : std::string();
}

bool WriteLine(const std::string& message) {
  const LineLogState& state = State();
  if (!state.enabled) return false;
  // Creates the file if it is missing and otherwise adds at its end, so earlier sessions are kept.
  FILE* file = _wfopen(state.path.c_str(), L"a+");  // text mode: "\n" becomes CR LF
  if (!file) return false;
  const std::string line = FormatLineLogPrefix(GetCurrentProcessId(), GetTickCount()) + message + "\n";
  const bool ok = std::fputs(line.c_str(), file) >= 0;
  std::fclose(file);
  return ok;
}

}  // namespace

std::wstring DefaultLineLogPath() {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW returns 0 on failure and the size it needs when the buffer is too small; such a
  // count must not be used as a length into temp.
  const std::wstring path = std::wstring(temp, n <= MAX_PATH ? n : 0) + L"VXTRAY.LOG";
  if (n == 0 || n > MAX_PATH || path.size() >= MAX_PATH) return L"C:\\VXTRAY.LOG";
  return path;
}

bool LogOpen(const wchar_t* path) {
  LineLogState& state = State();
  // Switched off first, so a rejected path also ends a log that was open before.
  state.enabled = false;
  if (!path || wcslen(path) >= MAX_PATH) return false;
  state.path = path;
  const auto value = win::QueryDwordValue(HKEY_CURRENT_USER, reg::kTrayLogRoot, reg::kTrayLogSwitch);
  state.enabled = value && *value != 0;
  // The result is ignored: LogOpen reports the state of the switch, not whether the file could be
  // written.
  if (state.enabled) WriteLine("***** LOG START ******");
  return state.enabled;
}

void LogClose() {
  // Must come before the flag is cleared, or WriteLine would drop the end line.
  WriteLine("***** LOG END ******");
  State().enabled = false;
}

bool Log(const wchar_t* text) {
  if (!State().enabled || !text) return false;
  return WriteLine(Narrow(text));
}

bool LogText(const wchar_t* label, const wchar_t* text) {
  if (!State().enabled || !label || !text) return false;
  return WriteLine(Narrow(label) + " : " + Narrow(text));
}

bool LogNumber(const wchar_t* label, long number) {
  if (!State().enabled || !label) return false;
  return WriteLine(Narrow(label) + " : " + std::to_string(number));
}

}  // namespace vrx
