/*
 * Walks a byte span as an unsorted list of fixed-size records, where the first unit of a record
 * says whether it is free, ends the list or begins a key. Registering, updating and releasing
 * follow one path: trim the key, turn the kind into a field offset, refuse keys that cannot be
 * stored, then search from record 0. Registration alone may take a new record. Nothing here locks,
 * so callers that share the bytes with other processes must hold a lock around a whole operation.
 */
#include "common/windowtable/window_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

#include "common/log/scope_log.h"
#include "common/text/text.h"

namespace vrx::window_table {
namespace {

// The table is little-endian on every machine that maps it.
static_assert(std::endian::native == std::endian::little);

// The division drops a cut-off last record, so 3 * 1,066 + 5 bytes give 3, and the cap ignores
// bytes after record 500. The walks below take their record indexes from this bound, which keeps
// their offsets inside the span.
size_t RecordsIn(std::span<const uint8_t> table) { return std::min(kRecordCount, table.size() / kRecordBytes); }

char16_t ReadUnit(std::span<const uint8_t> table, size_t record, size_t unit) {
  char16_t value = 0;
  std::memcpy(&value, table.data() + record * kRecordBytes + unit * sizeof(char16_t), sizeof value);
  return value;
}

void WriteUnit(std::span<uint8_t> table, size_t record, size_t unit, char16_t value) {
  std::memcpy(table.data() + record * kRecordBytes + unit * sizeof(char16_t), &value, sizeof value);
}

uint64_t ReadField(std::span<const uint8_t> table, size_t record, size_t offset) {
  uint64_t value = 0;
  std::memcpy(&value, table.data() + record * kRecordBytes + offset, sizeof value);
  return value;
}

void WriteField(std::span<uint8_t> table, size_t record, size_t offset, uint64_t value) {
  std::memcpy(table.data() + record * kRecordBytes + offset, &value, sizeof value);
}

// A key read from the table ends at its terminator or after kKeyUnits units,
// whichever comes first; unit 520 is never trusted to be zero.
bool RecordKeyEquals(std::span<const uint8_t> table, size_t record, std::u16string_view key) {
  for (size_t i = 0; i < kKeyUnits; ++i) {
    const char16_t unit = ReadUnit(table, record, i);
    // The stored key ended, so the asked key must end here too: stored "AB" against "ABC" stops at
    // i = 2, and 2 != 3 means no match.
    if (unit == 0) return i == key.size();
    // The length test comes first so that key[i] is not read past the end when the stored key is
    // the longer one.
    if (i >= key.size() || FoldCase(unit) != FoldCase(key[i])) return false;
  }
  // Reached only after 520 nonzero units matched. StorableKey lets at most 519 units through, so a
  // record without a terminator does not match a key from the operations below.
  return key.size() == kKeyUnits;
}

// Wide strings from the Win32 side end at their first zero unit.
std::u16string_view Trimmed(std::u16string_view key) { return key.substr(0, key.find(u'\0')); }

// An empty key would read as a free record and a key starting with 0x00FF as
// the end marker; neither can be stored.
bool StorableKey(std::u16string_view key) {
  return !key.empty() && key.size() <= kMaxKeyLength && key.front() != kEndMarker;
}

std::optional<size_t> FindRecord(std::span<const uint8_t> table, std::u16string_view key) {
  const size_t count = RecordsIn(table);
  for (size_t record = 0; record < count; ++record) {
    const char16_t first = ReadUnit(table, record, 0);
    // Records behind the marker are not part of the list. A free record, in contrast, is only a
    // hole left by a release, and keys may follow it.
    if (first == kEndMarker) break;
    if (first == kFreeRecord) continue;
    if (RecordKeyEquals(table, record, key)) return record;
  }
  return std::nullopt;
}

// The record a new key goes into: the first free record before the end
// marker, else the end-marker record when the marker can move on.
std::optional<size_t> TakeRecord(std::span<uint8_t> table) {
  const size_t count = RecordsIn(table);
  for (size_t record = 0; record < count; ++record) {
    const char16_t first = ReadUnit(table, record, 0);
    if (first == kFreeRecord) return record;
    if (first == kEndMarker) {
      // The marker needs a record of its own, so the last record is not given out: 500 records
      // hold at most 499 keys.
      if (record + 1 >= count) return std::nullopt;
      // The new marker is written before the caller overwrites the old one, so the list has an end
      // at every step.
      WriteUnit(table, record + 1, 0, kEndMarker);
      return record;
    }
  }
  return std::nullopt;  // every record in use and no end marker: a damaged table
}

}  // namespace

// Callers must test for 0 before they write, because a handle stored at offset 0 would replace the
// first four units of the key.
size_t FieldOffset(int kind) {
  switch (kind) {
    case kKindPreferences: return kPreferencesField;
    case kKindStatusWindow:
    case 2: return kStatusWindowField;
    case kKindTray: return kTrayField;
    default: return 0;
  }
}

char16_t FoldCase(char16_t unit) {
  const unsigned c = unit;
  unsigned folded = c;
  if (c < 0x80) {
    if (c >= u'a' && c <= u'z') folded = c - 0x20;
  } else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
    folded = c - 0x20;
  } else if (c == 0xFF) {
    // Subtracting 0x20 would give 0xDF, the sharp s, so this letter needs its own target outside
    // Latin-1.
    folded = 0x178;
  } else if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    // For example 0x101 becomes 0x100. The ranges skip 0x130 and 0x131, the dotted and dotless i,
    // which would otherwise fold together.
    folded = c & ~1u;  // upper case at even positions
  } else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    // For example 0x13A becomes 0x139, while 0x139 is odd and stays.
    folded = (c & 1u) ? c : c - 1;  // upper case at odd positions
  } else if (c == 0x3AC) {
    folded = 0x386;
  } else if (c >= 0x3AD && c <= 0x3AF) {
    folded = c - 0x25;
  } else if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) {
    // The final sigma 0x3C2 is excluded because 0x3C2 - 0x20 is 0x3A2, which is no letter.
    folded = c - 0x20;
  } else if (c == 0x3CC) {
    folded = 0x38C;
  } else if (c == 0x3CD || c == 0x3CE) {
    folded = c - 0x3F;
  } else if (c >= 0x430 && c <= 0x44F) {
    folded = c - 0x20;
  } else if (c >= 0x450 && c <= 0x45F) {
    folded = c - 0x50;
  }
  return static_cast<char16_t>(folded);
}

bool KeysEqual(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char16_t x, char16_t y) { return FoldCase(x) == FoldCase(y); });
}

bool InitializeTable(std::span<uint8_t> table) {
  LogScope log(L"window_table::InitializeTable");
  if (RecordsIn(table) == 0) return false;
  // One unit is enough: TakeRecord marks the following record and CheckMapPrinter clears a record
  // when it takes it.
  WriteUnit(table, 0, 0, kEndMarker);
  return true;
}

int CheckMapPrinter(std::span<uint8_t> table, std::u16string_view key, int kind, uint64_t own,
                    const IsLiveWindow& is_live, uint64_t& existing) {
  LogScope log(L"window_table::CheckMapPrinter");
  key = Trimmed(key);
  existing = 0;
  log.Print(L"Key = %ls, AppSel = %d\n", FromU16(key).c_str(), kind);
  const size_t field = FieldOffset(kind);
  if (field == 0) {
    log.Print(L"no field for this AppSel\n");
    return kInstanceExists;
  }
  if (!StorableKey(key)) {
    log.Print(L"key cannot be stored (%u units)\n", static_cast<unsigned>(key.size()));
    return kTableFull;
  }

  if (const auto record = FindRecord(table, key)) {
    const uint64_t current = ReadField(table, *record, field);
    // A nonzero handle proves little, since its window may have gone without a release. Only
    // |is_live| makes it count, and with an empty |is_live| the field is overwritten.
    if (current != 0 && is_live && is_live(current)) {
      existing = current;
      log.Print(L"record %u: window exists\n", static_cast<unsigned>(*record));
      return kInstanceExists;
    }
    WriteField(table, *record, field, own);
    log.Print(L"record %u: registered\n", static_cast<unsigned>(*record));
    return kRegistered;
  }

  const auto record = TakeRecord(table);
  if (!record) {
    log.Print(L"table full\n");
    return kTableFull;
  }
  // A release zeroes only the first unit of the key. Without this clearing, storing "P" over a
  // freed "Printer 42" would read as "Printer 42" again. It also supplies the terminator and
  // zeroes the other handle fields.
  std::memset(table.data() + *record * kRecordBytes, 0, kRecordBytes);
  std::memcpy(table.data() + *record * kRecordBytes, key.data(), key.size() * sizeof(char16_t));
  WriteField(table, *record, field, own);
  log.Print(L"record %u: new key registered\n", static_cast<unsigned>(*record));
  return kRegistered;
}

// Replaces whatever the field holds without asking whether that window lives. Passing 0 clears the
// field but does not free the record; only ReleaseMapEntry does that.
int SethWindow(std::span<uint8_t> table, std::u16string_view key, int kind, uint64_t window) {
  LogScope log(L"window_table::SethWindow");
  key = Trimmed(key);
  log.Print(L"Key = %ls, AppSel = %d\n", FromU16(key).c_str(), kind);
  const size_t field = FieldOffset(kind);
  if (field == 0 || !StorableKey(key)) return kNoRecord;
  const auto record = FindRecord(table, key);
  if (!record) {
    log.Print(L"no record\n");
    return kNoRecord;
  }
  WriteField(table, *record, field, window);
  return kDone;
}

int ReleaseMapEntry(std::span<uint8_t> table, std::u16string_view key, int kind) {
  LogScope log(L"window_table::ReleaseMapEntry");
  key = Trimmed(key);
  log.Print(L"Key = %ls, AppSel = %d\n", FromU16(key).c_str(), kind);
  const size_t field = FieldOffset(kind);
  if (field == 0 || !StorableKey(key)) return kNoRecord;
  const auto record = FindRecord(table, key);
  if (!record) {
    log.Print(L"no record\n");
    return kNoRecord;
  }
  // Nonzero is what counts here, not whether the window still lives, so a leftover handle of
  // another kind keeps the record in use.
  uint64_t others = 0;
  for (const size_t other : {kStatusWindowField, kPreferencesField, kTrayField}) {
    if (other != field) others |= ReadField(table, *record, other);
  }
  if (others == 0) {
    // The end marker does not move back; the record becomes a hole that TakeRecord fills before it
    // extends the list.
    WriteUnit(table, *record, 0, kFreeRecord);
    log.Print(L"record %u: free\n", static_cast<unsigned>(*record));
  }
  WriteField(table, *record, field, 0);
  return kDone;
}

}  // namespace vrx::window_table
