// CStatusInfo turns printer replies into status records and status objects.
#pragma once

#include <cstdint>

#include "monitor/status/status_record.h"

namespace vrx {

class CStatusInfo {
 public:
  // Each returns true only when the reply was read to its proper end and held
  // at least one status field. The reply buffer is never modified.
  [[nodiscard]] static bool ConvertStatusInfo(StatusRecord* record, const uint8_t* reply, int length);
  [[nodiscard]] static bool ConvertAsciiStatus(StatusRecord* record, const uint8_t* reply, int length);
  [[nodiscard]] static bool ConvertBinaryStatus(StatusRecord* record, const uint8_t* reply, int length);
};

}  // namespace vrx
