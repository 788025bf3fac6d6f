// The window classes of the ink meter and the track bar. Dialog templates
// name them, so they are registered for the module instance whose templates
// use them (the resource module's, or the caller's own), both together, and
// counted per instance: a second user of the same instance adds a use, and
// only the last release unregisters.
#pragma once

#include <windows.h>

namespace vrx::controls {

inline constexpr wchar_t kInkMeterClass[] = L"OVInkMeterLIB";
inline constexpr wchar_t kTrackBarClass[] = L"OVTrackBarLIB";

// Registers "OVInkMeterLIB", then "OVTrackBarLIB" for |instance| (or adds a
// use of each). False when either could not be registered; then neither use
// is kept.
[[nodiscard]] bool RegisterControlClasses(HINSTANCE instance);
// Drops one use of both classes for |instance|.
void UnregisterControlClasses(HINSTANCE instance);

// One use of both classes for the lifetime of the owner.
class ControlClassesUse {
 public:
  explicit ControlClassesUse(HINSTANCE instance)
      : instance_(instance), registered_(RegisterControlClasses(instance)) {}
  ~ControlClassesUse() {
    if (registered_) UnregisterControlClasses(instance_);
  }
  ControlClassesUse(const ControlClassesUse&) = delete;
  ControlClassesUse& operator=(const ControlClassesUse&) = delete;
  [[nodiscard]] explicit operator bool() const { return registered_; }

 private:
  HINSTANCE instance_;
  bool registered_;
};

}  // namespace vrx::controls
