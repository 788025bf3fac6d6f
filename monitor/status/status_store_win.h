// The printer's last status kept in its layer key for other processes: the
// raw reply ("Status"), its channel ("Channel") and the hand-shake between
// the driver's monitoring session and the status window ("ComStatus").
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vrx {

enum ComStatus : DWORD {
  kComPollFailedQuiet = 0,     // last poll failed, errors not to be reported
  kComNewStatus = 1,           // a new status was stored
  kComStatusTaken = 2,         // the status window took it (also: value missing)
  kComPortBusy = 3,            // the port is in use
  kComPollFailedReport = 4,    // last poll failed, errors to be reported
  kComPrinterOffline = 5,      // the spooler reports the printer offline
};

enum StoreResult : int {
  kStoreOk = 0,
  kStoreNoLayerKey = 1,   // no layer key for the printer or port
  kStoreCannotOpen = 2,   // the layer key cannot be opened or created
  kStoreWriteFailed = 3,  // "Status" or "Channel" could not be written (or the reply is too large)
};

// The layer key is the printer's, or the port's when the printer name is empty.
[[nodiscard]] int WriteStoredStatus(const std::wstring& printer, const std::wstring& port,
                                    std::span<const uint8_t> reply, DWORD channel);
void WriteComStatus(const std::wstring& printer, const std::wstring& port, DWORD value);
// 1 when the layer key cannot be found or opened, 2 when the value is missing.
[[nodiscard]] DWORD ReadComStatus(const std::wstring& printer, const std::wstring& port);

struct StoredStatus {
  std::vector<uint8_t> reply;  // exactly as stored
  DWORD channel = 0;           // 0 when missing
};
// False when there is no layer key or "Status" is missing or empty.
[[nodiscard]] bool ReadStoredStatus(const std::wstring& printer, const std::wstring& port, StoredStatus& status);

}  // namespace vrx
