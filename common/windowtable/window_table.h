// The shared window table: one record per printer (or port) with the handles
// of its status window, monitoring preferences dialog and tray window, so
// that each kind of window exists once per printer across all processes of
// the user.
//
// This part works on the table's bytes only; the Win32 layer maps the named
// mapping and hands in its whole view. The view was written by other
// processes, so every read stays inside the given span whatever it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace vrx::window_table {

// Layout. A record is 533 UTF-16 units; the handle fields are 64-bit and not
// 8-byte aligned, so they are only ever accessed with memcpy.
inline constexpr size_t kRecordUnits = 533;
inline constexpr size_t kRecordBytes = kRecordUnits * sizeof(char16_t);  // 1,066
inline constexpr size_t kRecordCount = 500;
inline constexpr size_t kTableBytes = kRecordCount * kRecordBytes;  // 533,000
inline constexpr size_t kKeyUnits = 520;                // units 0-519
inline constexpr size_t kMaxKeyLength = kKeyUnits - 1;  // leaves room for the terminator
inline constexpr size_t kZeroUnit = 520;
inline constexpr size_t kStatusWindowField = 1042;  // byte offset; kinds 1 and 2
inline constexpr size_t kPreferencesField = 1050;   // byte offset; kind 0
inline constexpr size_t kTrayField = 1058;          // byte offset; kind 3
inline constexpr char16_t kEndMarker = 0x00FF;      // first unit of the end-marker record
inline constexpr char16_t kFreeRecord = 0;          // first unit of a free record

// Kinds of window ("AppSel"). Kind 2 shares the status window's field.
inline constexpr int kKindPreferences = 0;
inline constexpr int kKindStatusWindow = 1;
inline constexpr int kKindTray = 3;

// Results of CheckMapPrinter.
inline constexpr int kRegistered = 0;
inline constexpr int kInstanceExists = 1;
inline constexpr int kTableFull = 2;
// Results of SethWindow and ReleaseMapEntry (the Win32 layer adds -1 for a
// mapping it cannot open or view).
inline constexpr int kDone = 0;
inline constexpr int kNoRecord = 1;
inline constexpr int kNoMapping = -1;

// Answers whether a handle value read from the table names a live window.
using IsLiveWindow = std::function<bool(uint64_t)>;

// Byte offset of the handle field of |kind| within a record; 0 (the key) for
// a kind that has no field.
[[nodiscard]] size_t FieldOffset(int kind);

// Case folding used for keys: ASCII, Latin-1, Latin Extended-A, basic Greek
// and Cyrillic letters fold to upper case one unit at a time; everything else
// compares exactly. Printer names compare the way the spooler's users expect
// for those scripts without depending on the platform's locale tables.
[[nodiscard]] char16_t FoldCase(char16_t unit);
[[nodiscard]] bool KeysEqual(std::u16string_view a, std::u16string_view b);

// Writes the end marker into record 0 (a freshly created, zeroed table).
// False when the span cannot hold a record.
[[nodiscard]] bool InitializeTable(std::span<uint8_t> table);

// Searches |key| (stopping at the end marker) and registers it when missing.
// kRegistered: |own| was stored in the field of |kind|. kInstanceExists: the
// field holds a live window, returned in |existing| (also for a kind without
// a field, with |existing| 0). kTableFull: no record could be taken, or the
// key is empty, longer than kMaxKeyLength or starts with the end marker.
// Records that do not fit wholly in |table| do not exist for the walk.
[[nodiscard]] int CheckMapPrinter(std::span<uint8_t> table, std::u16string_view key, int kind, uint64_t own,
                                  const IsLiveWindow& is_live, uint64_t& existing);

// Stores |window| into the field of |kind| of the record of |key|.
// kDone, or kNoRecord when there is no such record or field.
[[nodiscard]] int SethWindow(std::span<uint8_t> table, std::u16string_view key, int kind, uint64_t window);

// Clears the caller's field of the record of |key|; the record becomes free
// when the fields of the other kinds are both 0. kDone or kNoRecord.
[[nodiscard]] int ReleaseMapEntry(std::span<uint8_t> table, std::u16string_view key, int kind);

}  // namespace vrx::window_table
