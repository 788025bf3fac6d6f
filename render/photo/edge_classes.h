// The edge classes of the factor-3 enlarger: a 5 x 5 map of marks (a sample
// at least the threshold, or below it) selects one of 32 classes or none,
// and each class fills the 3 x 3 block of a source pixel with two means of
// the inner samples.
#pragma once

#include <array>
#include <cstdint>

namespace vrx::render::photo {

inline constexpr int kNoEdgeClass = -1;

// Bit (row + 2) * 5 + (column + 2) of |marks| is set when the sample at
// (row, column) from the centre (both -2..2) is at least the threshold.
[[nodiscard]] constexpr std::uint32_t MarkBit(int row, int column) {
  return 1u << static_cast<unsigned>((row + 2) * 5 + (column + 2));
}
// 0-31, or kNoEdgeClass.
[[nodiscard]] int EdgeClass(std::uint32_t marks);

// The block of |edge_class| for one channel: |inner| holds NW, N, NE, W, C,
// E, SW, S, SE; |block| receives the 3 x 3 values, rows from the top.
void ClassBlock(int edge_class, const std::array<int, 9>& inner, std::array<std::uint8_t, 9>& block);

// The marks of a 5 x 5 neighbourhood of means (rows from the top): T =
// (min + max) >> 1, each sample marked when at least T.
[[nodiscard]] std::uint32_t MarksOf(const std::array<int, 25>& means);

}  // namespace vrx::render::photo
