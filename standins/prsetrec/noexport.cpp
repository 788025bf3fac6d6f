// A status monitor library stand-in without PrSetRegDefaultValue.
#include <windows.h>

extern "C" __declspec(dllexport) int WINAPI PrReleaseRegistry() { return 0; }
