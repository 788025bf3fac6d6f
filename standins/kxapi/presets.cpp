/*
 * Looks a preset up by scanning the built-in list; the first match wins.
 */
#include "standins/kxapi/presets.h"

namespace vrx::kxsim {

const Preset* FindPreset(std::string_view name) {
  for (const auto& preset : Presets()) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

}  // namespace vrx::kxsim
