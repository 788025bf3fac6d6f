// libFuzzer target: any byte string through the status reply parser.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "monitor/status/status_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A private copy, so that any write into the reply would be caught below.
  const std::vector<uint8_t> reply(data, data + size);
  vrx::StatusRecord record;
  const vrx::ReplyError error = vrx::ParseStatusReply(reply, record);
  if (size != 0 && std::memcmp(reply.data(), data, size) != 0) __builtin_trap();
  if (error == vrx::ReplyError::kOk) {
    if (record.InkCount > vrx::kMaxInkSlots || record.WarningCount > vrx::kMaxWarnings) __builtin_trap();
    for (int i = 0; i < record.InkCount; ++i) {
      if (record.Ink[i] > 100 && record.Ink[i] < 0xFD) __builtin_trap();
    }
    if (record.JobName[vrx::kJobNameBytes - 1] != 0) __builtin_trap();
  }
  return 0;
}
