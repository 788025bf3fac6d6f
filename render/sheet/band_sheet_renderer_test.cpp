/*
 * Table-driven checks of two choices: the page heap size taken from a summary byte and the free
 * memory, and the rendering mode read from a job block, along with the engine slot that belongs to
 * the mode. The mode cases run one after another on the same zeroed block.
 */
#include "render/sheet/band_sheet_renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/layout/job_context_layout.h"

namespace vrx::render {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;
constexpr std::uint64_t kMiB = 1024 * 1024;

// A size equal to the free memory is accepted: 256 MiB less 39 steps of 4 MiB is exactly 100. With
// a sum of 0 and nothing free the result is still 1 MiB, so it can exceed what is available.
TEST(PageHeap, SizedFromTheSummaryAndTheFreeMemory) {
  struct Case {
    std::uint8_t sum;
    std::uint64_t available, size;
  } cases[] = {
      {10, 6 * kMiB, 1 * kMiB},      // 11 -> 7 -> 3 -> 1
      {10, 1024 * kMiB, 11 * kMiB},
      {0, 0, 1 * kMiB},
      {255, 100 * kMiB, 100 * kMiB},  // 256 down in 4 MiB steps
      {2, 2 * kMiB, 1 * kMiB},        // 3 MiB is under 4: 1 MiB
  };
  // The cast makes a failure print the sum as a number; a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(PageHeapSize(c.sum, c.available), c.size) << int(c.sum);
}

class ModeJob : public ::testing::Test {
 protected:
  void* job() { return block_.data(); }
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(job::kJobContextSize, 0);
};

TEST_F(ModeJob, RenderingModeAndEngine) {
  struct Case {
    std::int16_t print_path, color_mode;
    std::uint8_t quality;
    std::int16_t image_quality, mark_style;
    std::uint32_t job_flags;
    std::uint32_t mode;
    int engine;
  } cases[] = {
      {3, 0, 0, 0, 0, 0, 4, 1},
      {0, 1, 2, 1, 0, 0, 1, 2},
      {0, 0, 2, 1, 0, 0, 2, 1},
      {0, 0, 0, 1, 0, 0, 3, 0},                     // QualityFlags bit 1 clear
      {0, 0, 2, 2, 0, 0, 3, 0},                     // ImageQuality other than 1
      {0, 0, 2, 1, 1, job::kJobWatermark, 3, 0},    // a style-1 watermark
      {0, 0, 2, 1, 1, 0, 2, 1},                     // the style alone does not count
  };
  for (const Case& c : cases) {
    job::Write<s::PrintPath>(job(), c.print_path);
    job::Write<s::ColorMode>(job(), c.color_mode);
    job::Write<s::QualityFlags>(job(), c.quality);
    job::Write<s::ImageQuality>(job(), c.image_quality);
    job::Write<s::MarkStyle>(job(), c.mark_style);
    job::Write<ctx::JobFlags>(job(), c.job_flags);
    EXPECT_EQ(ChooseRenderingMode(job()), c.mode);
    // Takes the expected mode, not the one just returned, so a wrong choice does not upset the
    // engine check as well.
    EXPECT_EQ(EngineSlotForMode(c.mode), c.engine);
  }
}

}  // namespace
}  // namespace vrx::render
