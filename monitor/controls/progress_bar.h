// The progress bar control's portable core: the record the owner writes and
// the recompute that splits the client rectangle into the filled and the
// empty part. The Win32 layer paints the two rectangles.
#pragma once

#include <cstdint>

#include "monitor/controls/ink_meter.h"

namespace vrx::controls {

enum class FillDirection : std::int32_t { kLeftToRight = 0, kTopToBottom = 1, kRightToLeft = 2, kBottomToTop = 3 };

struct ProgressBarData {
  int position = 0;
  int step = 1;
  int maximum = 100;
  int minimum = 0;
  std::int32_t direction = 0;  // FillDirection; other values fill left to right
  Colour bar = 0;
  Colour background = 0xFFFFFF;
  Rect filled;
  Rect empty;
  bool is_empty = true;
  Rect client;
};

// Splits bar.client into bar.filled and bar.empty for the position. A range
// with maximum <= minimum shows an empty bar.
void Recompute(ProgressBarData& bar);

}  // namespace vrx::controls
