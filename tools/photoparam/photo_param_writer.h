// Writes photo correction parameter files: the small sample the simulated
// driver package carries, and the damaged variants that the parser's tests
// feed it, in either byte order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vrx::photoparam {

struct SubEntry {
  std::array<std::uint16_t, 4> words{};
  std::array<std::uint8_t, 8> bytes{};
  std::uint16_t last = 0;
  std::array<std::uint8_t, 2> tail{};
};

struct Entry {
  std::uint16_t tag = 0, a = 0xFFFF, b = 0xFFFF, c = 0xFFFF;
  std::uint8_t d = 0, e = 255;
  std::uint16_t f = 0xFFFF;
  std::vector<std::uint16_t> values;        // the u16 values (0x130F: the sub-entry count)
  std::vector<SubEntry> sub_entries;        // 0x130F
  std::array<std::vector<std::array<std::uint8_t, 2>>, 3> pairs;  // 0x1310
};

struct FileContent {
  bool big_endian = false;
  std::uint32_t version = 0x00010000;
  std::uint16_t word26 = 1;
  std::vector<Entry> entries;
  // Written as the entry count of tag 0x1105 when set; else entries.size().
  int declared_count = -1;
};

[[nodiscard]] std::vector<std::uint8_t> WriteFile(const FileContent& content);

// The sample: a few entries of each value size, one 0x130F entry with two
// sub-entries, one 0x1310 entry, one entry that fails the acceptance test.
[[nodiscard]] FileContent SampleContent(bool big_endian);

// Damaged variants, each named after what the parser must answer.
enum class Damage {
  kEmpty,          // 256
  kShortMagic,     // 290: ends inside the magic
  kMagic,          // 514
  kByteOrder,      // 515
  kHeaderOrder,    // 512: 0x1102 before 0x1101
  kUnknownTag,     // 512: an entry of an unknown tag
  kTooManySubEntries,  // 512: a 0x130F entry of 9
  kTooManyPairs,   // 512: a 0x1310 count of 11
  kTruncatedEntry, // 290: the last entry cut short
  kTruncatedHeader,// 290: the file ends inside the header tags
  kMissingEntries, // 290: fewer entries than declared
};
inline constexpr Damage kAllDamages[] = {
    Damage::kEmpty,       Damage::kShortMagic,        Damage::kMagic,         Damage::kByteOrder,
    Damage::kHeaderOrder, Damage::kUnknownTag,        Damage::kTooManySubEntries, Damage::kTooManyPairs,
    Damage::kTruncatedEntry, Damage::kTruncatedHeader, Damage::kMissingEntries,
};
[[nodiscard]] std::vector<std::uint8_t> DamagedFile(Damage damage, bool big_endian);
[[nodiscard]] std::string_view DamageName(Damage damage);
[[nodiscard]] int ExpectedError(Damage damage);

}  // namespace vrx::photoparam
