/*
 * Registers the two control classes from one shared WNDCLASSEXW, changing only procedure and name
 * between them, and releases them again as a pair. Each successful registration needs one matching
 * release for the same instance.
 */
#include "monitor/controls/control_classes_win.h"

#include "common/gui/window_class_win.h"
#include "monitor/controls/ink_meter.h"
#include "monitor/controls/ink_meter_win.h"
#include "monitor/controls/track_bar_win.h"

namespace vrx::controls {

bool RegisterControlClasses(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = kWindowExtraBytes;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = nullptr;  // the controls paint every pixel themselves
  wc.lpfnWndProc = InkMeterWindowProc;
  wc.lpszClassName = kInkMeterClass;
  if (!gui::AcquireWindowClass(wc)) return false;
  wc.lpfnWndProc = TrackBarWindowProc;
  wc.lpszClassName = kTrackBarClass;
  if (!gui::AcquireWindowClass(wc)) {
    // The first class was already acquired, so its use is given back; a caller that gets false has
    // nothing to release.
    gui::ReleaseWindowClass(instance, kInkMeterClass);
    return false;
  }
  return true;
}

void UnregisterControlClasses(HINSTANCE instance) {
  gui::ReleaseWindowClass(instance, kInkMeterClass);
  gui::ReleaseWindowClass(instance, kTrackBarClass);
}

}  // namespace vrx::controls
