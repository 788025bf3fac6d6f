/*
 * Checks the split against a table of expected rectangles and, separately, the values a fresh
 * record starts with. Each table row sets the inputs on a new record, runs Recompute once and
 * compares the flag and both rectangles. The rows cover the four directions, an unknown one,
 * positions outside the range, degenerate ranges and the integer limits.
 */
#include "monitor/controls/progress_bar.h"

#include <gtest/gtest.h>

#include <climits>

namespace vrx::controls {
namespace {

struct RecomputeCase {
  const char* name;
  int direction;
  // The order here is position, minimum, maximum, unlike the record's own. The rows are
  // positional, so swapping two of these would still compile.
  int position, minimum, maximum;
  Rect client;
  bool is_empty;
  Rect filled;
  Rect empty;
};

// The offset range by hand: position 30 in 20...40 is half way and the pixels run from 10 to 110,
// so the boundary is 10 + 10 * 100 / 20 = 60 and filled ends at 61. In the empty rows filled still
// holds the starting pixel, such as 99...100 for the inverted range.
const RecomputeCase kCases[] = {
    // 201 pixels wide, half way: columns 0...100 filled.
    {"left to right, half", 0, 50, 0, 100, {0, 0, 201, 10}, false, {0, 0, 101, 10}, {101, 0, 201, 10}},
    {"left to right, over the maximum", 0, 150, 0, 100, {0, 0, 201, 10}, false, {0, 0, 201, 10}, {201, 0, 201, 10}},
    {"left to right, at the minimum", 0, 0, 0, 100, {0, 0, 201, 10}, true, {0, 0, 1, 10}, {1, 0, 201, 10}},
    {"left to right, below the minimum", 0, -20, 0, 100, {0, 0, 201, 10}, true, {0, 0, 1, 10}, {1, 0, 201, 10}},
    {"left to right, offset range", 0, 30, 20, 40, {10, 5, 111, 15}, false, {10, 5, 61, 15}, {61, 5, 111, 15}},
    {"top to bottom, quarter", 1, 25, 0, 100, {0, 0, 10, 101}, false, {0, 0, 10, 26}, {0, 26, 10, 101}},
    {"right to left, quarter", 2, 25, 0, 100, {0, 0, 101, 10}, false, {75, 0, 101, 10}, {0, 0, 75, 10}},
    {"right to left, full", 2, 100, 0, 100, {0, 0, 101, 10}, false, {0, 0, 101, 10}, {0, 0, 0, 10}},
    {"bottom to top, quarter", 3, 25, 0, 100, {0, 0, 10, 101}, false, {0, 75, 10, 101}, {0, 0, 10, 75}},
    {"bottom to top, truncates toward zero", 3, 1, 0, 3, {0, 0, 10, 11}, false, {0, 7, 10, 11}, {0, 0, 10, 7}},
    {"unknown direction fills left to right", 9, 50, 0, 100, {0, 0, 201, 10}, false, {0, 0, 101, 10}, {101, 0, 201, 10}},
    // No division when the range is empty or inverted: an empty bar.
    {"maximum equals minimum", 0, 5, 5, 5, {0, 0, 100, 10}, true, {0, 0, 1, 10}, {1, 0, 100, 10}},
    {"maximum below minimum", 2, 50, 60, 10, {0, 0, 100, 10}, true, {99, 0, 100, 10}, {0, 0, 99, 10}},
    {"huge range and position", 0, INT_MAX, INT_MIN, INT_MAX, {0, 0, 1000, 10}, false, {0, 0, 1000, 10}, {1000, 0, 1000, 10}},
    {"huge range, middle", 0, 0, INT_MIN, INT_MAX, {0, 0, 1001, 10}, false, {0, 0, 501, 10}, {501, 0, 1001, 10}},
};

TEST(ProgressBar, RecomputeTable) {
  for (const RecomputeCase& c : kCases) {
    // EXPECT failures do not stop the loop, so the row's name is what tells them apart.
    SCOPED_TRACE(c.name);
    ProgressBarData bar;
    bar.direction = c.direction;
    bar.position = c.position;
    bar.minimum = c.minimum;
    bar.maximum = c.maximum;
    bar.client = c.client;
    Recompute(bar);
    EXPECT_EQ(bar.is_empty, c.is_empty);
    EXPECT_EQ(bar.filled, c.filled);
    EXPECT_EQ(bar.empty, c.empty);
  }
}

TEST(ProgressBar, Defaults) {
  const ProgressBarData bar;
  EXPECT_EQ(bar.position, 0);
  EXPECT_EQ(bar.step, 1);
  EXPECT_EQ(bar.minimum, 0);
  EXPECT_EQ(bar.maximum, 100);
  EXPECT_EQ(bar.direction, 0);
}

}  // namespace
}  // namespace vrx::controls
