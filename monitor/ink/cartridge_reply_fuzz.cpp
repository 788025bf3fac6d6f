// Any bytes as a cartridge information reply (every slot, including ones
// outside the records) and as a remaining-amount reply.
#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "monitor/ink/cartridge_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the end is caught.
  const std::vector<uint8_t> reply(data, data + size);
  std::vector<vrx::CartridgeInfo> records(vrx::kCartridgeSlots);
  const int slot = size > 0 ? static_cast<int>(data[size - 1] % 6) - 1 : 0;  // -1 ... 4
  vrx::CartridgeError error = vrx::CartridgeError::kNone;
  const int result = vrx::AnalyzeInfomationData(reply, records, slot, &error);
  if ((result == 1) != (error == vrx::CartridgeError::kNone)) __builtin_trap();
  if (result == 1 && records[static_cast<size_t>(slot)].Logo.size() > size) __builtin_trap();
  std::array<int, vrx::kCartridgeSlots> parsed = {result, result, result, result};
  vrx::SlotResults results{};
  (void)vrx::CheckLOGOstringErr(std::span<const vrx::CartridgeInfo, vrx::kCartridgeSlots>(records.data(), 4),
                                parsed, size > 0 ? data[0] : 0u, results);
  const vrx::RemainingAmounts amounts = vrx::ParseRemainingAmounts(reply);
  if (amounts.result != 1 && (amounts.black != -1 || amounts.color != -1)) __builtin_trap();
  if (amounts.result == 1 && (amounts.black < 0 || amounts.black > 0xFFFF)) __builtin_trap();
  return 0;
}
