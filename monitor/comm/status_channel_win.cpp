/*
 * Answers the status poll's questions about the printer's state outside the library: a Windows
 * lookup tells whether a job prints, and the status store's functions read and write the rest.
 * Texts arrive as UTF-16 views and become wide strings for each call. No method keeps anything
 * between calls, so a single instance serves the process.
 */
#include "monitor/comm/status_channel_win.h"

#include <windows.h>

#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "monitor/status/status_store_win.h"

namespace vrx {

bool WinStatusPollEnvironment::IsPrinting(std::u16string_view indicator) {
  // Only whether it exists matters: it is closed again at once.
  const win::UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, FromU16(indicator).c_str()));
  // A mapping that cannot be opened, for whatever reason, counts as not printing.
  return static_cast<bool>(mapping);
}

uint32_t WinStatusPollEnvironment::ReadComStatus(std::u16string_view printer, std::u16string_view port) {
  // Without the qualifier the name would find this member itself, which hides the free function.
  return ::vrx::ReadComStatus(FromU16(printer), FromU16(port));
}

void WinStatusPollEnvironment::WriteComStatus(std::u16string_view printer, std::u16string_view port, uint32_t value) {
  ::vrx::WriteComStatus(FromU16(printer), FromU16(port), value);
}

StoredStatusWrite WinStatusPollEnvironment::WriteStoredStatus(std::u16string_view printer, std::u16string_view port,
                                                              std::span<const uint8_t> reply, uint32_t channel) {
  switch (::vrx::WriteStoredStatus(FromU16(printer), FromU16(port), reply, channel)) {
    case kStoreOk:
      return StoredStatusWrite::kOk;
    case kStoreNoLayerKey:
      return StoredStatusWrite::kNoLayerKey;
    default:
      return StoredStatusWrite::kFailed;
  }
}

bool WinStatusPollEnvironment::HasStoredStatus(std::u16string_view printer, std::u16string_view port) {
  StoredStatus stored;
  return ::vrx::ReadStoredStatus(FromU16(printer), FromU16(port), stored);
}

WinStatusPollEnvironment& ProcessStatusPollEnvironment() {
  static WinStatusPollEnvironment environment;
  return environment;
}

}  // namespace vrx
