// vrxmon.dll entry point.
#include <windows.h>

#include "common/log/scope_log_file_win.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    vrx::InitScopeLogFromRegistry();  // the log switch is read once, at load
  }
  return TRUE;
}
