// Job information blocks for tests, laid out as the printer driver writes
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vrx::progress::test {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

inline Bytes Wide(const std::u16string& text, size_t size) {
  Bytes out(size, 0);
  for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i) {
    out[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return out;
}

struct Item {
  uint32_t type;
  std::u16string text;  // the number as the driver writes it
  uint32_t size = 32;   // data size (zero-filled buffer)
};

// A block as the driver lays it out: header, item table, item data, flag bytes.
inline Bytes MakeBlock(const std::vector<Item>& items, const Bytes& flags, uint32_t header = 24) {
  const uint32_t table = static_cast<uint32_t>(16 * items.size());
  uint32_t data_size = 0;
  for (const auto& item : items) data_size += item.size;
  const uint32_t area = table + data_size;
  Bytes b(header + area + flags.size(), 0);
  PutU32(b, 0, static_cast<uint32_t>(b.size()));
  PutU32(b, 4, header);
  PutU32(b, 8, area);
  PutU32(b, 16, static_cast<uint32_t>(items.size()));
  PutU32(b, 20, static_cast<uint32_t>(flags.size()));
  uint32_t data_at = header + table;
  for (size_t j = 0; j < items.size(); ++j) {
    const size_t entry = header + 16 * j;
    PutU32(b, entry, data_at);
    PutU32(b, entry + 4, items[j].size);
    PutU32(b, entry + 8, items[j].type);
    const Bytes data = Wide(items[j].text, items[j].size);
    std::copy(data.begin(), data.end(), b.begin() + data_at);
    data_at += items[j].size;
  }
  std::copy(flags.begin(), flags.end(), b.begin() + header + area);
  return b;
}

}  // namespace vrx::progress::test
