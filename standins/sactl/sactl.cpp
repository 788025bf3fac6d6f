// Stand-in of the driver's status agent control module ("VRXSACTL.DLL"):
// every call is appended to the REG_MULTI_SZ-free text "Calls" of kKey
// ("Install:NAME;" and so on); the answers come from the DWORDs
// "InstallResult", "StartResult", "CheckResult", "UninstallResult" and the
// agent's "State" there (0 each when missing, State 1).
//
// Tests steer it through a printer name no real printer has: InstallSAgent
// for "VrxStandIn.Block" sets the event "VrxSAgentStandIn.Entered", waits
// (ten seconds at most) for "VrxSAgentStandIn.Release" and then answers as
// usual.
#include <windows.h>

#include <cstring>
#include <string>

#include "standins/held_call_win.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\SAgent";
constexpr char kBlockPrinter[] = "VrxStandIn.Block";
constexpr wchar_t kEnteredEvent[] = L"VrxSAgentStandIn.Entered";
constexpr wchar_t kReleaseEvent[] = L"VrxSAgentStandIn.Release";

DWORD Read(const wchar_t* name, DWORD fallback) {
  DWORD value = fallback, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return fallback;
  }
  return value;
}

void Record(const char* call, const char* printer) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) return;
  wchar_t text[4096] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  if (RegQueryValueExW(key, L"Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) {
    text[0] = 0;
  }
  std::wstring calls(text);
  for (const char* c = call; *c; ++c) calls += static_cast<wchar_t>(*c);
  calls += L':';
  for (const char* c = printer ? printer : "<null>"; *c; ++c) calls += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  calls += L';';
  if (calls.size() < 2000) {
    RegSetValueExW(key, L"Calls", 0, REG_SZ, reinterpret_cast<const BYTE*>(calls.c_str()),
                   static_cast<DWORD>((calls.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
}

}  // namespace

extern "C" {

int WINAPI InstallSAgent(const char* printer) {
  if (printer && std::strcmp(printer, kBlockPrinter) == 0) {
    vrx::standin::HoldUntilReleased(kEnteredEvent, kReleaseEvent);
  }
  Record("Install", printer);
  return static_cast<int>(Read(L"InstallResult", 0));
}

int WINAPI StartSAgent(const char* printer, int mode) {
  Record(mode == 1 ? "Start" : "StartOther", printer);
  return static_cast<int>(Read(L"StartResult", 0));
}

int WINAPI CheckSAgent(const char* printer, int* state) {
  Record("Check", printer);
  if (state) *state = static_cast<int>(Read(L"State", 1));
  return static_cast<int>(Read(L"CheckResult", 0));
}

int WINAPI UninstallSAgent(const char* printer) {
  Record("Uninstall", printer);
  return static_cast<int>(Read(L"UninstallResult", 0));
}

}  // extern "C"
