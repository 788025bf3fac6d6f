// Building framed printer streams in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vrx::render::output::test {

using Bytes = std::vector<std::uint8_t>;

// One packet: the 2-byte little-endian length (with |high_bit| or-ed in,
// which readers ignore) and the payload.
inline Bytes Packet(const std::string& payload, std::uint16_t high_bit = 0) {
  const auto length = static_cast<std::uint16_t>(payload.size() | high_bit);
  Bytes out(2 + payload.size());
  out[0] = static_cast<std::uint8_t>(length & 0xFF);
  out[1] = static_cast<std::uint8_t>(length >> 8);
  std::copy(payload.begin(), payload.end(), out.begin() + 2);
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace vrx::render::output::test
