// The tray program's line log: one line per call with process id and tick
// time, appended to a text file that is opened and closed for every line.
// Off unless HKCU SOFTWARE\ORVEK\VRX3 "VXTLOG" is a non-zero DWORD.
#pragma once

#include <string>

namespace vrx {

// The user's temporary directory + "VXTRAY.LOG", or "C:\VXTRAY.LOG".
[[nodiscard]] std::wstring DefaultLineLogPath();

// Sets the path and reads the switch; writes the start line when enabled.
// Returns whether the log is enabled.
bool LogOpen(const wchar_t* path);
// Writes the end line and switches the log off.
void LogClose();

// Each returns true when a line was written.
bool Log(const wchar_t* text);
bool LogText(const wchar_t* label, const wchar_t* text);
bool LogNumber(const wchar_t* label, long number);

}  // namespace vrx
