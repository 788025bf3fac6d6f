// Stand-in of the driver's registry access module. It exports twenty
// functions by ordinal only; ordinal 4 opens a key, 11 queries a value and 7
// closes a key, the others answer ERROR_CALL_NOT_IMPLEMENTED. Keys are read
// from the 32-bit registry view, so a caller can tell whether a value came
// through the module or straight from the registry.
//
// Tests steer it through names no real caller uses: opening a subkey or
// querying a value named "VrxStandIn.Fault" raises a real access violation;
// querying "VrxStandIn.Block" sets the event "VrxRegAccessStandIn.Entered",
// waits (ten seconds at most) for "VrxRegAccessStandIn.Release" and then
// answers as usual.
#include <windows.h>

#include <cwchar>

#include "standins/held_call_win.h"

namespace {

constexpr wchar_t kFaultName[] = L"VrxStandIn.Fault";
constexpr wchar_t kBlockName[] = L"VrxStandIn.Block";
constexpr wchar_t kEnteredEvent[] = L"VrxRegAccessStandIn.Entered";
constexpr wchar_t kReleaseEvent[] = L"VrxRegAccessStandIn.Release";

bool EndsWith(LPCWSTR text, const wchar_t* tail) {
  if (!text) return false;
  const size_t length = wcslen(text), tail_length = wcslen(tail);
  return length >= tail_length && wcscmp(text + length - tail_length, tail) == 0;
}

void Fault() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

}  // namespace

extern "C" {

LONG WINAPI RegAccessOpenKey(HKEY root, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY out) {
  if (EndsWith(subkey, kFaultName)) Fault();
  return RegOpenKeyExW(root, subkey, options, access | KEY_WOW64_32KEY, out);
}

LONG WINAPI RegAccessQueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (name && wcscmp(name, kFaultName) == 0) Fault();
  if (name && wcscmp(name, kBlockName) == 0) vrx::standin::HoldUntilReleased(kEnteredEvent, kReleaseEvent);
  return RegQueryValueExW(key, name, reserved, type, data, size);
}

LONG WINAPI RegAccessCloseKey(HKEY key) { return RegCloseKey(key); }

LONG WINAPI RegAccessNotImplemented() { return ERROR_CALL_NOT_IMPLEMENTED; }

}  // extern "C"
