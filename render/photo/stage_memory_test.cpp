// The stage chain holds only its windows of rows: producing a unit 20,000
// rows tall takes the same peak memory as one 200 rows tall. Every
// allocation of this program goes through a counting operator new.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/photo/image_stages.h"

namespace {

std::atomic<std::size_t> live{0}, peak{0};
constexpr std::size_t kHead = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  void* block = std::malloc(size + kHead);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = live += size;
  std::size_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return static_cast<char*>(block) + kHead;
}

void Free(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHead;
  live -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace vrx::render::photo {
namespace {

// Peak bytes above what was live before, producing the whole unit in
// windows of 64 rows into one reused window buffer.
std::size_t PeakProducing(std::int32_t width, std::int32_t height, int factor) {
  std::vector<std::uint8_t> source(std::size_t(width) * std::size_t(height) * 3);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37);
  const ImageView view{source.data(), width, height, std::size_t(width) * 3, LayoutForCode(2)};
  const std::int32_t out_width = factor == 2 ? 2 * width - 1 : 3 * width;
  const std::int32_t out_height = factor == 2 ? 2 * height - 1 : 3 * height;
  std::vector<std::uint8_t> window(std::size_t(out_width) * 3 * 64);
  const std::size_t before = live.load();
  peak = before;
  for (std::int32_t y = 0; y < out_height; y += 64) {
    const std::int32_t y1 = std::min(out_height, y + 64);
    Destination dest{window.data(), out_width, y1 - y, y, std::size_t(out_width) * 3, LayoutForCode(1), false};
    EXPECT_TRUE(ProduceStrips(view, factor, 3, {0, y, out_width, y1}, dest, 1));
  }
  return peak.load() - before;
}

TEST(StageMemory, TallUnitsTakeNoMoreThanShortOnes) {
  for (const int factor : {2, 3}) {
    const std::size_t short_unit = PeakProducing(40, 200, factor);
    const std::size_t tall_unit = PeakProducing(40, 20000, factor);
    EXPECT_GT(short_unit, 0u);
    EXPECT_EQ(tall_unit, short_unit) << "factor " << factor;
  }
}

}  // namespace
}  // namespace vrx::render::photo
