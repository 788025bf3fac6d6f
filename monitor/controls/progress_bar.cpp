/*
 * Splits a progress bar's client rectangle at one boundary pixel, found by scaling the position
 * onto the axis the direction picks; the results live in the record, so it must run again after an
 * input changes.
 */
#include "monitor/controls/progress_bar.h"

#include <algorithm>
#include <climits>

namespace vrx::controls {

void Recompute(ProgressBarData& bar) {
  const Rect c = bar.client;
  bar.filled = c;
  bar.empty = c;
  std::int64_t p = std::min(bar.position, bar.maximum);
  bar.is_empty = p <= bar.minimum || bar.maximum <= bar.minimum;
  if (bar.is_empty) p = bar.minimum;

  std::int64_t s = 0;
  std::int64_t e = 0;
  switch (bar.direction) {
    case 1: s = c.top; e = static_cast<std::int64_t>(c.bottom) - 1; break;
    case 2: s = static_cast<std::int64_t>(c.right) - 1; e = c.left; break;
    case 3: s = static_cast<std::int64_t>(c.bottom) - 1; e = c.top; break;
    default: s = c.left; e = static_cast<std::int64_t>(c.right) - 1; break;
  }
  std::int64_t b = s;
  if (bar.maximum > bar.minimum) {
    // Up to 33 bits times 33 bits: computed in 128 bits, truncating toward zero.
    const __int128 numerator = static_cast<__int128>(p - bar.minimum) * (e - s);
    const __int128 span = static_cast<__int128>(bar.maximum) - bar.minimum;
    // Right to left at 25 of 100 on 101 pixels: s is 100 and e is 0, so b is 100 - 25 = 75.
    b = s + static_cast<std::int64_t>(numerator / span);
  }
  const auto coord = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
  switch (bar.direction) {
    // b is the last filled pixel and the right and bottom edges are exclusive, hence b + 1; the
    // reversed cases use b itself as the inclusive edge. Even at the minimum one pixel counts as
    // filled, so painters must test is_empty.
    case 1: bar.filled.bottom = bar.empty.top = coord(b + 1); break;
    case 2: bar.filled.left = bar.empty.right = coord(b); break;
    case 3: bar.filled.top = bar.empty.bottom = coord(b); break;
    default: bar.filled.right = bar.empty.left = coord(b + 1); break;
  }
}

}  // namespace vrx::controls
