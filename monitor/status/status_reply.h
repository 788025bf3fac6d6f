// Builders of raw status replies, for the printer simulator, tools and tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vrx {

// "@BDC ST" CR LF followed by |body| (fields and the terminator byte).
[[nodiscard]] std::vector<uint8_t> MakeAsciiReply(std::string_view body);
// "@BDC ST2" CR LF, a little-endian length word covering exactly |blocks|,
// then the blocks.
[[nodiscard]] std::vector<uint8_t> MakeBinaryReply(const std::vector<uint8_t>& blocks);

}  // namespace vrx
