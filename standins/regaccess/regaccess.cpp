// Stand-in of the driver's registry access module. It exports twenty
// functions by ordinal only; ordinal 4 opens a key, 11 queries a value and 7
// closes a key, the others answer ERROR_CALL_NOT_IMPLEMENTED. Keys are read
// from the 32-bit registry view, so a caller can tell whether a value came
// through the module or straight from the registry.
#include <windows.h>

extern "C" {

LONG WINAPI RegAccessOpenKey(HKEY root, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY out) {
  return RegOpenKeyExW(root, subkey, options, access | KEY_WOW64_32KEY, out);
}

LONG WINAPI RegAccessQueryValue(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  return RegQueryValueExW(key, name, reserved, type, data, size);
}

LONG WINAPI RegAccessCloseKey(HKEY key) { return RegCloseKey(key); }

LONG WINAPI RegAccessNotImplemented() { return ERROR_CALL_NOT_IMPLEMENTED; }

}  // extern "C"
