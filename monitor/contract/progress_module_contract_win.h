// The progress module's exports as the link calls them (by ordinal only: see
// ProgressOps()). Shared with our stand-in of the module.
#pragma once

#include <windows.h>

namespace vrx::progress {

using OvmaOpenFn = HANDLE(WINAPI*)(LPCWSTR printer, LPCWSTR port, DWORD level, DWORD* job);
using OvmaHandleFn = BOOL(WINAPI*)(HANDLE progress);                       // Close, Test
using OvmaGetCurrentJobFn = DWORD(WINAPI*)(HANDLE progress);
using OvmaJobFn = BOOL(WINAPI*)(HANDLE progress, DWORD job);               // TestJob, StartProgress, EndProgress
// The data's size follows from the identifier (8 bytes for 103, 4 for 104
// and 200-203); null sends none.
using OvmaSetJobInfoFn = BOOL(WINAPI*)(HANDLE progress, DWORD job, DWORD info_id, LPVOID data);
using OvmaGetJobInfoFn = BOOL(WINAPI*)(HANDLE progress, DWORD job, DWORD info_id, LPVOID buffer, DWORD size,
                                       LPDWORD needed);

}  // namespace vrx::progress
