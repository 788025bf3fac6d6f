// libFuzzer target: any bytes as a job information block, as WM_COPYDATA may
// hand them over from any process.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "monitor/progress/job_info_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy of exactly |size| bytes, so that ASan sees any read past it.
  const std::vector<uint8_t> bytes(data, data + size);
  vrx::progress::JobInfoBlock block;
  const auto error = vrx::progress::ParseJobInfoBlock(bytes, block);
  uint32_t job_id = 0;
  const bool to_file = vrx::progress::IsPrintingPortFile(bytes, job_id);
  if (error != vrx::progress::JobInfoError::kOk) {
    if (to_file || job_id != 0 || !block.items.empty() || !block.flags.empty()) __builtin_trap();
    return 0;
  }
  if (block.total > size || block.total < vrx::progress::kJobInfoHeaderSize) __builtin_trap();
  if (block.flags.size() != block.flag_count) __builtin_trap();
  if (block.items.size() > block.item_count || block.items.size() * 16 > block.total) __builtin_trap();
  for (const auto& item : block.items) {
    if (item.data_offset != 0 && uint64_t{item.data_offset} + item.data_size > block.total) __builtin_trap();
    if (item.data_offset == 0 && item.number) __builtin_trap();
  }
  if (to_file != (block.HasFlag(7) && block.HasItem(10))) __builtin_trap();
  if (size != 0 && std::memcmp(bytes.data(), data, size) != 0) __builtin_trap();
  return 0;
}
