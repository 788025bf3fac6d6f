// vrxtray: one process per printer, showing the printer's notification icon.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "common/logfile/line_log_win.h"
#include "common/options/command_line_win.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/printer_info_win.h"
#include "common/text/text.h"
#include "tray/tray_core.h"
#include "tray/tray_frame_win.h"

namespace {

using vrx::FromU16;

// InitInstance: the frame when the message loop is to run.
int RunTray(HINSTANCE instance, const wchar_t* command_text) {
  vrx::LogText(L"CommandLine", command_text);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  vrx::CommandLineInfo info;
  vrx::CommandLine parser;
  (void)parser.Parse(info, command_text);  // what the record holds decides

  const std::wstring driver = FromU16(info.m_szDriverName);
  // Without a driver name there is no registry data to work with, so the program ends quietly. An
  // unknown model, further down, ends it in the same way.
  if (driver.empty()) return 0;
  // Comes before GetModelId and the frame, whose lookups read the driver's registry data.
  if (vrx::RegAccessModule::Instance().Activate(vrx::RegAccessModule::Locate::kByDriver, driver.c_str()) < 0) {
    return 0;
  }
  if (info.m_szModelID.empty()) {
    info.m_szModelID = vrx::ToU16(vrx::GetModelId({FromU16(info.m_szPrinterName), driver, L"", L""}));
  }
  if (info.m_szModelID.empty()) return 0;
  vrx::LogText(L"cmdInfo.m_szPrinterName", FromU16(info.m_szPrinterName).c_str());
  vrx::LogText(L"cmdInfo.m_szDriverName", driver.c_str());
  vrx::LogText(L"cmdInfo.m_szPortName", FromU16(info.m_szPortName).c_str());
  vrx::LogText(L"cmdInfo.m_szModelID", FromU16(info.m_szModelID).c_str());
  vrx::LogNumber(L"cmdInfo.m_IconFrom", info.m_IconFrom);
  vrx::LogNumber(L"cmdInfo.m_fRemove", info.m_fRemove);
  vrx::LogNumber(L"cmdInfo.m_fIconInstall", info.m_fIconInstall);

  // Any tray window of this class counts, including one for another printer. The answer is taken
  // before the wait, whose length depends on it.
  const bool other = FindWindowW(vrx::tray::kTrayClassName, vrx::tray::kTrayWindowTitle) != nullptr;
  Sleep(static_cast<DWORD>(vrx::tray::StartWaitMs(info, other)));
  if (!vrx::tray::ShouldStart(info)) return 0;

  vrx::tray::TrayStart start{FromU16(info.m_szPrinterName), driver, FromU16(info.m_szPortName),
                             FromU16(info.m_szModelID), info.m_fRemove, info.m_fIconInstall};
  // The limit leaves room for a terminator: the longest name accepted has kMaxOptionValue - 1
  // characters.
  for (const std::wstring* name : {&start.printer, &start.driver, &start.port, &start.model}) {
    if (name->size() >= vrx::kMaxOptionValue) return 0;
  }
  vrx::tray::TrayFrame frame(start, vrx::tray::SystemTrayEnvironment());
  if (!frame.Create(instance)) return 0;
  const int result = frame.StartUp();
  // -1 means that this tray should not start again, so its Run value and options file are removed
  // too. With 0 the program merely ends and the entry stays for the next logon.
  if (result == -1) {
    const std::wstring option_file = FromU16(info.m_szOptionFile);
    vrx::tray::DeleteStartupReg(start.printer, option_file);
    if (!option_file.empty()) (void)parser.DeleteOptionFile(info, option_file.c_str());
    frame.DisableStart(option_file);
    return 0;
  }
  if (result != 1) return 0;
  // The window only receives messages from the icon, menu and timers; it is not meant to be seen.
  ShowWindow(frame.window(), SW_HIDE);
  MSG message{};
  int exit_code = 0;
  // GetMessageW returns 0 for WM_QUIT and -1 on an error. The comparison ends the loop on both,
  // where a plain truth test would spin on the error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  exit_code = static_cast<int>(message.wParam);
  return exit_code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_text, int) {
  (void)vrx::LogOpen(vrx::DefaultLineLogPath().c_str());
  // RunTray returns from many places, so closing down is done once here. Its frame is a local and
  // is destroyed before the registry module and the log are closed.
  const int exit_code = RunTray(instance, command_text ? command_text : L"");
  vrx::RegAccessModule::Instance().Deactivate();
  vrx::LogClose();
  return exit_code;
}
