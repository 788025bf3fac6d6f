// The photo correction's parameter file: a tagged binary file of the driver's
// data set, read whole into memory. The parser checks every count and length
// against the file and the format's limits before it stores anything; the
// entries' contents are kept for the correction decisions as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vrx::render::photo {

inline constexpr std::size_t kMagicSize = 20;  // "ORVEKImageRefinerRP" and a zero byte
inline constexpr std::uint16_t kLittleEndianMark = 0x4949;
inline constexpr std::uint16_t kBigEndianMark = 0x4D4D;
inline constexpr std::size_t kMaxSubEntries = 8;   // per 0x130F entry
inline constexpr std::size_t kMaxPairs = 10;       // per count of a 0x1310 entry
inline constexpr std::size_t kSubEntrySize = 20;
inline constexpr std::size_t kSubEntryTableSize = 162;  // per 0x130F entry: u16 count, 8 sub-entries
inline constexpr std::size_t kPairTableSize = 63;       // per 0x1310 entry: 3 counts, 3 x 10 pairs
inline constexpr std::uint16_t kTagSubEntries = 0x130F;
inline constexpr std::uint16_t kTagPairs = 0x1310;

// One entry, in its 48-byte slot. Values are in host order; a 0x130F or
// 0x1310 entry keeps its table index (its content is in the tables).
struct EntrySlot {
  std::uint16_t tag = 0, a = 0, b = 0, c = 0;
  std::uint8_t d = 0, e = 0;
  std::uint16_t f = 0;
  std::uint8_t valid = 0;
  std::uint8_t value_count = 0;  // u16 values used
  std::array<std::uint16_t, 9> values{};
  std::uint32_t table_index = 0;
  std::uint8_t reserved[12] = {};
};
static_assert(sizeof(EntrySlot) == 48);

struct ParameterFile {
  std::uint32_t version = 0;  // as read (little-endian bytes)
  std::uint16_t byte_order = 0;
  std::uint16_t word26 = 0;
  std::uint32_t tag1101 = 0;
  std::array<std::uint8_t, 32> tag1102{};
  std::array<std::uint8_t, 16> tag1103_bytes{};
  std::uint32_t tag1103_word = 0;
  std::uint16_t tag1104 = 0;
  std::vector<EntrySlot> entries;
  // 162 bytes per 0x130F entry: u16 count, then the sub-entries (4 u16,
  // 8 bytes, u16, 2 bytes; numbers in host order).
  std::vector<std::uint8_t> sub_entries;
  // 63 bytes per 0x1310 entry: counts p, q, r, then 10 pairs for each.
  std::vector<std::uint8_t> pairs;
};

// Parses |bytes|: kErrorNone (0) and |file| filled, or an engine error:
// 256 empty, 290 truncated, 512 bad tag, order or count, 513 a second pass
// that disagrees with the first, 514 magic, 515 byte-order mark.
[[nodiscard]] int ParseParameterFile(std::span<const std::uint8_t> bytes, ParameterFile& file);

// Number of u16 values an entry of |tag| carries; 0 for 0x1310 and for tags
// the format does not know.
[[nodiscard]] int ValueCount(std::uint16_t tag);
// The acceptance test of an entry's fields.
[[nodiscard]] bool EntryAccepted(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint8_t e, std::uint16_t f);

}  // namespace vrx::render::photo
