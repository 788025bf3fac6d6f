// Options files and the registry values that refer to them hold UTF-16LE
// text; these are the byte-level conversions, bounded by what was read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// The text of |bytes| up to the first zero character or the end; an odd
// trailing byte is dropped.
[[nodiscard]] std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes);
// |text| as UTF-16LE bytes, without a byte order mark or terminator.
[[nodiscard]] std::vector<uint8_t> EncodeUtf16Le(std::u16string_view text);

// The options file path of a start entry's command: the text between the
// first two double quotes after "/F" (which also finds "/FU"). nullopt when
// either is missing, the path is empty or it does not fit 260 characters.
[[nodiscard]] std::optional<std::u16string> RunEntryOptionFile(std::u16string_view command);

}  // namespace vrx
