// Where the stamp module's language-specific copy lives: the driver's
// language keys and the candidate path built from the selected language.
// Portable (the registry and file checks are the Win32 layer's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx::render::marks {

// Longest path, with its terminator.
inline constexpr std::size_t kStampPathUnits = 260;

// "SOFTWARE\ORVEK\PRINTER\<driver>\Lang" and "...\Lang\LangID".
[[nodiscard]] std::u16string LanguageKey(std::u16string_view driver);
[[nodiscard]] std::u16string LanguageIdKey(std::u16string_view driver);

// "<program files>\ORVEK\<driver>\Lang\<select as %04x>\<file name of
// stamp_module>", when |select| and |fallback| are both non-zero and differ
// and the result fits kStampPathUnits with its terminator; otherwise none
// (the configured module is used).
[[nodiscard]] std::optional<std::u16string> LocalisedStampCandidate(std::u16string_view program_files,
                                                                    std::u16string_view driver, std::uint32_t select,
                                                                    std::uint32_t fallback,
                                                                    std::u16string_view stamp_module);

}  // namespace vrx::render::marks
