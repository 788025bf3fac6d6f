// Contract between the monitor and the driver's LMW module, which names the
// UI resource module for the driver's current language. Shared by the caller
// and our stand-in of the module. Texts are UTF-16; sizes are in characters.
#pragma once

#include <windows.h>

namespace vrx::lmw {

inline constexpr int kVersion = 1;
inline constexpr int kOk = 1;

// Handed to LMWInitialize: the driver and its data file.
struct DriverPair {
  const wchar_t* driver_name;
  const wchar_t* data_file;  // full path
};

// LMWInitialize(kVersion, pair, out handle) -> kOk.
using InitializeFn = int(WINAPI*)(int version, const DriverPair* pair, HANDLE* handle);
// LMWUnInitialize(handle) -> kOk.
using UnInitializeFn = int(WINAPI*)(HANDLE handle);
// LMWGetLibraryPath(handle, section, key, buffer, in/out size) -> kOk with the
// full path of the library that |key| of |section| names; when the buffer is
// too small the needed size (terminator included) is stored and 0 returned.
using GetLibraryPathFn = int(WINAPI*)(HANDLE handle, const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                                      DWORD* size);
// LMWGetInformation(handle, item, buffer, in/out size) -> kOk; item 1 is the
// driver name, 2 the data file.
using GetInformationFn = int(WINAPI*)(HANDLE handle, DWORD item, wchar_t* buffer, DWORD* size);

inline constexpr char kInitialize[] = "LMWInitialize";
inline constexpr char kUnInitialize[] = "LMWUnInitialize";
inline constexpr char kGetLibraryPath[] = "LMWGetLibraryPath";
inline constexpr char kGetInformation[] = "LMWGetInformation";

}  // namespace vrx::lmw
