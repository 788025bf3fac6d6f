// The two-call size protocol: ask for the size without a buffer, then call
// again with a zeroed buffer of that size (plus slack for a terminator).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vrx::win {

inline constexpr DWORD kMaxTwoCallBytes = 64u << 20;

// |call(buffer, size, &needed)| returns nonzero on success, like the spooler's
// Get*/Enum* functions. nullopt on failure; an empty vector when the first
// call already succeeded with nothing to fetch. Retries when the needed size
// grows between the calls.
template <typename Call>
[[nodiscard]] std::optional<std::vector<uint8_t>> TwoCallBytes(Call&& call) {
  DWORD needed = 0;
  if (call(nullptr, 0, &needed)) return std::vector<uint8_t>();
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0 || needed > kMaxTwoCallBytes) {
      return std::nullopt;
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(needed) + sizeof(wchar_t), 0);
    if (call(buffer.data(), needed, &needed)) return buffer;
  }
  return std::nullopt;
}

}  // namespace vrx::win
