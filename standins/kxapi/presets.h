// Named scenarios built into the simulator, from the files in scenarios/.
#pragma once

#include <span>
#include <string_view>

namespace vrx::kxsim {

struct Preset {
  std::string_view name;
  std::string_view text;
};

inline constexpr char kDefaultPreset[] = "ready";

[[nodiscard]] std::span<const Preset> Presets();
// Exact name; null when there is none.
[[nodiscard]] const Preset* FindPreset(std::string_view name);

}  // namespace vrx::kxsim
