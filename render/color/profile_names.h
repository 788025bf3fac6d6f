// Names of the ICC profiles a job asks for: which are indirect (answered by
// the driver's UI module), which may be joined to the colour directory, and
// how the job's intent selector maps to an ICM rendering intent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrx::render::color {

// Begins with the four letters "OCFN" (exact case) and holds no '.'.
[[nodiscard]] bool IsIndirectProfileName(std::u16string_view name);

// Intent selector 1-4 to the ICM intent (1 saturation, 2 perceptual, 3
// relative and 4 absolute colorimetric); nullopt for anything else.
[[nodiscard]] std::optional<std::uint32_t> MapIntentSelector(std::uint32_t selector);

// A plain file name that stays in the directory it is joined to: not empty,
// no path separators, drive or stream colon, wildcard or control
// characters, not made of dots and spaces only, and no device name (CON,
// NUL, COM1, ...) that would open a device instead of a file. The length is
// left to the path join.
[[nodiscard]] bool IsSafeProfileFileName(std::u16string_view name);

// A UTF-16LE name from a fixed field (such as the 32 bytes of a wide[16]
// settings field): up to the first zero unit or the end of the field; an odd
// last byte is ignored.
[[nodiscard]] std::u16string ReadBoundedName(std::span<const std::uint8_t> bytes);

}  // namespace vrx::render::color
