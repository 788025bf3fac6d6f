// The track bar window ("OVTrackBarLIB"): a horizontal slider drawn by
// itself. A caller creates it as a child (CreateWindowExW or a dialog
// template naming the class, after RegisterControlClasses) and drives it
// with kTrackMessage: wParam is the command, lParam the value, the result is
// the command's answer. Moves made by the user (keys, clicks, dragging,
// command 7) are reported to the parent with WM_HSCROLL. While it lives the
// window keeps a message-filter hook on its thread that hands dialog arrow
// keys to it, so that they move the slider rather than the dialog focus.
#pragma once

#include <windows.h>

#include <cstdint>

#include "monitor/controls/track_bar.h"

namespace vrx::controls {

inline constexpr UINT kTrackMessage = WM_USER;

// The commands (wParam of kTrackMessage); positions include the range's
// minimum.
enum TrackCommand : int {
  kTrackSetRange = 0,      // lParam: minimum in the low word, maximum in the high word
  kTrackSetPage = 1,
  kTrackSetPosition = 2,   // no notification; outside the range: the minimum
  kTrackGetPosition = 3,
  kTrackShowTicks = 4,
  kTrackSetMark = 5,       // answers 1 when inside the range
  kTrackSetTickFrequency = 6,
  kTrackStep = 7,          // 0 towards the minimum, 1 towards the maximum; notifies
  kTrackSetMaximum = 8,
  kTrackGetMaximum = 9,
  kTrackNotifyStyle = 11,  // WM_HSCROLL with the position in wParam and the window in lParam
};

LRESULT CALLBACK TrackBarWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The record behind a track bar window (window extra slot 0); null before
// WM_CREATE and after WM_DESTROY.
[[nodiscard]] const TrackBarData* TrackRecord(HWND bar);

inline std::int64_t SendTrackCommand(HWND bar, int command, std::int64_t value = 0) {
  return static_cast<std::int64_t>(
      ::SendMessageW(bar, kTrackMessage, static_cast<WPARAM>(command), static_cast<LPARAM>(value)));
}

}  // namespace vrx::controls
