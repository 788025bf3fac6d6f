// Contract of the maker's bidirectional communication library ("KXAPI.DLL"
// and its numbered generations), as this system relies on it. Shared by the
// binding in vrxmon and by our printer simulator, which stands in for the
// library in tests and demos.
//
// Two-call size protocol: a call that returns variable data is made first
// without a buffer and answers kBufferTooSmall with the size stored through
// its size pointer; the second call gets a zeroed buffer of size + 1 bytes.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define KXAPI_CALL __stdcall
#else
#define KXAPI_CALL
#endif

namespace vrx::kxapi {

// Results (negative values are errors).
inline constexpr int kOk = 0;
inline constexpr int kBufferTooSmall = -4;      // size returned through the size pointer
inline constexpr int kNoData = -10;             // KXReceive: no reply data
inline constexpr int kEntryMissing = -15;       // set by the binding, never by the library
inline constexpr int kChannelNotOpen = -16;     // set by the command channel, never by the library
inline constexpr int kStatusNotAvailable = -17;  // KXGetStatus: no status now
inline constexpr int kFault = -99;              // set by the binding when a call faulted

// How a printer is named in a call.
inline constexpr int kNameByPort = 0;     // the port path
inline constexpr int kNameByPrinter = 1;  // the printer (queue) name

// Channel identifiers, in the monitor's order of preference for status.
inline constexpr uint32_t kChannelNetwork = 0x00000004;
inline constexpr uint32_t kChannelStatus = 0x10000005;
inline constexpr uint32_t kChannelStatus2 = 0x10010003;
inline constexpr uint32_t kChannelStatus3 = 0x10000003;
inline constexpr uint32_t kChannelHbm = 0x02000001;  // second reply kind ("hbm")

// Channel mode bits.
inline constexpr uint16_t kModeStatus = 0x0004;  // can deliver status
inline constexpr uint16_t kModeShared = 0x8000;  // reached through a shared or network connection

// One entry of KXGetAvailableChannel's buffer, 8 bytes, little-endian.
struct ChannelEntry {
  uint32_t channel;
  uint16_t mode;
  uint16_t second;
};
static_assert(sizeof(ChannelEntry) == 8);

// The twelve entry points, resolved by these names. Printer names are ANSI
// (the system's code page).
using InitializeFn = int(KXAPI_CALL*)();                   // 0 = ready
using ReleaseFn = int(KXAPI_CALL*)();                      // >= 0 = released
using GetDeviceIdFn = int(KXAPI_CALL*)(int name_kind, const char* name, char* buffer, int* size);
using GetAvailableChannelFn = int(KXAPI_CALL*)(int name_kind, const char* name, uint8_t* buffer, int* size);
                                                            // 2nd call: number of entries written
using OpenChannelFn = int(KXAPI_CALL*)(int name_kind, const char* name, uint32_t channel);  // handle > 0
using CloseChannelFn = int(KXAPI_CALL*)(int handle);
using SetOptionFn = int(KXAPI_CALL*)(int handle, int option, void* value, int size);
using GetOptionFn = int(KXAPI_CALL*)(int handle, int option, void* value, int* size);
using ReceiveCancelFn = int(KXAPI_CALL*)(int handle);
using GetStatusFn = int(KXAPI_CALL*)(int handle, uint8_t* buffer, int* size);  // 2nd call: bytes copied
using ReceiveFn = int(KXAPI_CALL*)(int handle, uint8_t* buffer, int* size, int timeout_ms);
using SendFn = int(KXAPI_CALL*)(int handle, const uint8_t* bytes, int length);  // >= 0 sent

inline constexpr const char* kEntryNames[12] = {
    "KXInitialize",  "KXRelease",      "KXGetDeviceID",   "KXGetAvailableChannel",
    "KXOpenChannel", "KXCloseChannel", "KXSetOption",     "KXGetOption",
    "KXReceiveCancel", "KXGetStatus",  "KXReceive",       "KXSend",
};

}  // namespace vrx::kxapi
