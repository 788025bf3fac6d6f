// The option language the programs use to start each other: "/NAME" options,
// optionally followed by a character count, with a quoted argument. Printer
// names may contain quotes, slashes and line breaks; the counted form
// (/P9 "Printer 1") carries them unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrx {

inline constexpr size_t kMaxOptionName = 259;      // characters, without terminator
inline constexpr size_t kMaxOptionArgument = 259;  // longer arguments end the scan

// Where a scan stands between two options.
struct OptionCursor {
  size_t position = 0;
  bool after_count = false;  // behind a counted argument: quotes do not toggle
  bool ended = false;        // a malformed count or an overlong argument ended the scan
};

// The next option from |cursor| on; advances the cursor. Answers the argument
// length (0 for none or an empty one) or -1 when no further option is read.
[[nodiscard]] int ScanOption(std::u16string_view text, OptionCursor& cursor, std::u16string& name,
                             std::u16string& argument);

// The option with that zero-based index, scanning from the start of |text|.
[[nodiscard]] int NextOption(std::u16string_view text, int index, std::u16string& name, std::u16string& argument);

}  // namespace vrx
