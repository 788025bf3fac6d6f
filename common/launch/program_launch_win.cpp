/*
 * Connects the portable lookup rule to Windows: FindProgram converts the strings and supplies the
 * system directory and file check, and StartProgram launches a finished command line.
 */
#include "common/launch/program_launch_win.h"

#include <windows.h>

#include <vector>

#include "common/logfile/line_log_win.h"
#include "common/text/text.h"
#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"

namespace vrx {

std::wstring FindProgram(const std::wstring& name, const std::wstring& install_dir) {
  const std::wstring system = win::SystemDirectory();
  // An unknown system directory stays empty, so ResolveProgram skips it; a lone backslash would
  // search the drive's root.
  const std::u16string system_dir = system.empty() ? std::u16string() : ToU16(system + L"\\");
  const auto path = ResolveProgram(ToU16(name), ToU16(install_dir), system_dir,
                                   [](const std::u16string& p) { return win::FileExists(FromU16(p)); });
  return path ? FromU16(*path) : std::wstring();
}

bool StartProgram(const std::wstring& command_line) {
  // CreateProcess may write into the command line: it gets a copy.
  std::vector<wchar_t> text(command_line.begin(), command_line.end());
  text.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // With no application name given, Windows takes the program from the start of the command line,
  // so a path with spaces must be quoted.
  if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    LogText(L"CreateProcess failed", command_line.c_str());
    return false;
  }
  // Both returned handles are the caller's to close; closing them does not end the new process.
  const win::UniqueHandle thread(process.hThread);
  const win::UniqueHandle owned(process.hProcess);
  return true;
}

}  // namespace vrx
