/*
 * Builds the blank status record, zeroing it whole and then setting the fields whose blank value
 * is not zero.
 */
#include "monitor/status/status_record.h"

#include <cstring>

namespace vrx {

void ResetStatusRecord(StatusRecord& record) {
  // Has to run first, because it would wipe out the markers set below.
  std::memset(&record, 0, sizeof record);
  record.Status = kStatusNotReported;
  record.Error = kErrorNone;
  record.Reserved2 = 0xFFFF;
  record.RC = 0xFF;
  record.Reserved4 = 2;
  record.LogoResult = -1;
  record.RCCode = -1;
  std::memset(record.Block1FData, 0xFF, sizeof record.Block1FData);
  std::memset(record.InkExtra, 0xFF, sizeof record.InkExtra);
  std::memset(record.Reserved6, 0xFF, sizeof record.Reserved6);
}

StatusRecord InitialStatusRecord() {
  StatusRecord record;
  ResetStatusRecord(record);
  return record;
}

}  // namespace vrx
