// libFuzzer target: any byte string as a reply on each kind of channel, and
// as an ink status address pattern.
#include <cstddef>
#include <cstdint>
#include <string>

#include "monitor/status/status_info.h"
#include "monitor/status/url_format.h"

namespace {

constexpr uint32_t kChannels[] = {0x10000005, 0x10010003, 0x02000001, 0};
constexpr size_t kMaxUrl = 2083;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int ink_slots = size ? data[0] % 12 : 4;
  for (const uint32_t channel : kChannels) {
    vrx::StatusObjectRequest request;
    request.channel = channel;
    request.reply = std::span<const uint8_t>(data, size);
    request.remote = size && (data[size - 1] & 1);
    request.detail = size > 1 ? data[1] & 1 : 0;
    request.ink_slots = ink_slots;
    const auto status = vrx::CStatusInfo::DecideStatusObject(request, [] { return std::optional<bool>(false); });
    if (!status) continue;
    const auto display = vrx::FindDisplayEntry(status->Info().DisplayType);
    if (!display || display->DisplayType != status->Display().DisplayType) __builtin_trap();
    if (status->GetButtonType2() == 1614) __builtin_trap();  // no job: the offline cancel button goes
    vrx::StatusRecord record;
    if (status->GetStatusRecord(&record) != status->HasRecord()) __builtin_trap();
  }
  // The same bytes as a pattern (one character per byte) must stay bounded.
  const std::wstring pattern(data, data + size);
  vrx::StatusRecord record = vrx::InitialStatusRecord();
  record.InkCount = 4;
  const auto url = vrx::BuildInkStatusUrl(pattern, pattern, L"VRX7", 392, record, kMaxUrl);
  if (url && url->size() > kMaxUrl) __builtin_trap();
  return 0;
}
