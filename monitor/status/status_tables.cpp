/*
 * Reduces a status record to a status number by scanning constant tables from the top, where the
 * first matching row wins. Ink slots are first folded into a bit mask and the warnings into one
 * decisive code. The number then selects an info row, whose DisplayType selects a display row.
 */
#include "monitor/status/status_tables.h"

#include <algorithm>

namespace vrx {
namespace {

// Caps the reported count so that loops stay inside the Warning array.
int WarningCountOf(const StatusRecord& record) { return std::min<int>(record.WarningCount, kMaxWarnings); }

bool CodeMatches(uint16_t column, uint8_t value) { return column == kMatchAny || column == value; }

// Compares with the decisive warning alone: a record holding 0x11 and 0x20 does not match a 0x11
// row.
bool WarningMatches(uint16_t column, const StatusRecord& record, const std::optional<uint8_t>& decisive) {
  if (column == kMatchAny) return true;
  if (column == kMatchNone) return record.WarningCount == 0;
  return decisive && *decisive == column;
}

}  // namespace

// Levels other than 0 and the three special values set no bit. With slot 0 empty and slot 1 at
// 0xFF the result is 0x01 | 0x40 = 0x41.
uint32_t InkStateBits(const StatusRecord& record, int ink_slots) {
  const int slots = std::clamp(ink_slots, 0, kMaxInkSlots);
  uint32_t bits = 0;
  for (int s = 0; s < slots; ++s) {
    const InkBitRow& row = kInkBits[static_cast<size_t>(s)];
    switch (record.Ink[s]) {
      case 0: bits |= row.empty; break;
      case kInkReadWriteError: bits |= row.read_write_error; break;
      case kInkNotAvailable: bits |= row.not_available; break;
      case kInkStateCI: bits |= row.state_ci; break;
      default: break;
    }
  }
  return bits;
}

uint32_t WarningBits(const StatusRecord& record) {
  uint32_t bits = 0;
  for (int i = 0; i < WarningCountOf(record); ++i) {
    for (const auto& row : kWarningBits) {
      if (row.code == 0) break;
      if (row.code == record.Warning[i]) {
        bits |= row.bit;
        break;
      }
    }
  }
  return bits;
}

// The group order outranks the order in the record, which only settles ties within a group: 0x12,
// 0x31, 0x30 gives 0x31. If no listed group occurs, the first warning decides.
std::optional<uint8_t> DecisiveWarning(const StatusRecord& record) {
  const int count = WarningCountOf(record);
  if (count == 0) return std::nullopt;
  for (const uint8_t group : kWarningGroupPriority) {
    for (int i = 0; i < count; ++i) {
      if (record.Warning[i] >> 4 == group) return record.Warning[i];
    }
  }
  return record.Warning[0];
}

// Row order carries meaning: for status 0x00, error 0x05 and ink bits 0x41, the 0x44444444 row
// gives 25 before the row for empty ink is reached.
int FindStatusCodeRow(const StatusRecord& record, int ink_slots) {
  const std::optional<uint8_t> decisive = DecisiveWarning(record);
  std::optional<uint32_t> ink_bits;  // computed once, when a row first needs them
  for (size_t i = 0; i < kStatusCodes.size(); ++i) {
    const StatusCodeRow& row = kStatusCodes[i];
    if (!CodeMatches(row.status, record.Status) || !CodeMatches(row.error, record.Error) ||
        !WarningMatches(row.warning, record, decisive)) {
      continue;
    }
    const uint32_t mask = row.ink_mask & kInkMaskBits;
    if (mask != 0) {
      if (!ink_bits) ink_bits = InkStateBits(record, ink_slots);
      if ((mask & *ink_bits) == 0) continue;
    }
    return static_cast<int>(i);
  }
  // The table's last row accepts any record, so this is reached only if that row goes.
  return -1;
}

int32_t StatusNoOf(const StatusRecord& record, int ink_slots) {
  const int row = FindStatusCodeRow(record, ink_slots);
  return row < 0 ? 0 : kStatusCodes[static_cast<size_t>(row)].real_no;
}

int FindStatusInfoRow(int32_t kind, int32_t real_no) {
  for (size_t i = 0; i < kStatusInfos.size(); ++i) {
    const StatusInfo& row = kStatusInfos[i];
    // Tested before the end check so that the end row itself can be found. There is no fallback to
    // a kind's default row; callers must ask for kStatusNoDefault.
    if (row.Kind == kind && row.RealStatusNo == real_no) return static_cast<int>(i);
    if (row.Kind == kKindNone && row.RealStatusNo == kStatusNoDefault) break;  // end row
  }
  return -1;
}

std::optional<DisplayEntry> FindDisplayEntry(int32_t display_type) {
  for (const auto& row : kDisplayEntries) {
    if (row.DisplayType == 0) break;
    if (row.DisplayType == display_type) return row;
  }
  return std::nullopt;
}

}  // namespace vrx
