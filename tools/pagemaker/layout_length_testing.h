// For tests: record lengths as the layout states them, worked out apart
// from the writer's own length code so that the writer is not checked
// against itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vrx::pagemaker::testing_layout {

inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The lengths as the layout states them, worked out here on their own so
// that the writer is not checked against itself: fixed lengths by type,
// then the few types whose length depends on their fields.
inline std::size_t LayoutLength(const std::vector<std::uint8_t>& b, std::size_t at) {
  static const std::pair<std::uint8_t, std::size_t> kFixed[] = {
      {20, 4}, {35, 8}, {36, 16}, {51, 4}, {82, 4},
  };
  const std::uint8_t type = b[at], flags = b[at + 1];
  for (const auto& [t, n] : kFixed) {
    if (t == type) return n;
  }
  switch (type) {
    case 49:
    case 81:
      return 4 + ((flags & 1) ? ((flags & 0x80) ? 16 : 8) : 0);
    case 97:
      return b[at + 2] == 3 ? 20 + 4 * U32(b, at + 16) : 16;
    case 98:
      return b[at + 2] == 3 ? 16 + U32(b, at + 12) : 12;
    case 65:
      return 12 + U32(b, at + 4) + ((flags & 2) ? 8 : 0);
    case 66:
      return 20 + U32(b, at + 4) + ((flags & 2) ? 16 : 0);
    case 50: {
      const std::size_t kind = U16(b, at + 2), count = U32(b, at + 4), point = (flags & 0x80) ? 8 : 4;
      if (kind == 5) {
        std::size_t n = 8;
        for (std::size_t i = 0; i < count; ++i) n += 2 * U16(b, at + n) + 8;
        return n;
      }
      if (kind == 0x4014 || kind == 0x4016) {
        std::size_t points = 0;
        for (std::size_t i = 0; i < count; ++i) points += U32(b, at + 8 + 4 * i);
        return 8 + 4 * count + point * points;
      }
      return 8 + point * count;
    }
    case 33:
    case 34: {
      std::size_t n = type == 33 ? 16 : 28;
      if (flags & 1) n += 4 + U32(b, at + n);
      if (flags & 2) n += type == 33 ? 12 : 20;
      if (flags & 4) {
        const auto c = static_cast<std::int32_t>(U32(b, at + n));
        n += c <= 0 ? 4 + static_cast<std::size_t>(1 - c) * (type == 33 ? 8 : 12)
                    : (static_cast<std::size_t>(c) + (type == 33 ? 15 : 23)) / 4 * 4;
      }
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace vrx::pagemaker::testing_layout
