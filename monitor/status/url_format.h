// Formatting of the ink status address from resource patterns. The patterns
// come from a module outside this system, so they are never handed to a
// printf-style function: only "%d" and "%s" are substituted, "%%" gives a
// percent sign, and everything else stays as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "monitor/status/status_record.h"

namespace vrx {

// Each "%d" takes the next of |numbers|, each "%s" the next of |texts|; a
// number may carry a width of up to kMaxPatternWidth and zero padding ("%2d",
// "%02d"), so dates come out as "07/11". A conversion whose arguments are
// used up, and any other '%' sequence (other flags, widths on %s, precision,
// %n, %p ...), is copied literally. nullopt when the result would be longer
// than |max_chars| characters.
inline constexpr size_t kMaxPatternWidth = 32;
[[nodiscard]] std::optional<std::wstring> FormatPattern(std::wstring_view pattern, std::span<const int32_t> numbers,
                                                        std::span<const std::wstring> texts, size_t max_chars);

// Ink levels the address shows: the first four slots, missing ones as 252.
inline constexpr int kInkUrlSlots = 4;
inline constexpr uint8_t kInkUrlMissing = 252;
[[nodiscard]] int InkUrlCount(const StatusRecord& record);
// "%d" of a level below 252, else "NA".
[[nodiscard]] std::wstring InkUrlText(uint8_t level);

// The header: |header| formatted with |url_model| ("%s") and |nation| ("%d").
[[nodiscard]] std::optional<std::wstring> FormatInkUrlHeader(std::wstring_view header, const std::wstring& url_model,
                                                             int32_t nation, size_t max_chars);
// The address part: |pattern| formatted with the count 4 ("%d") and the four
// ink texts ("%s").
[[nodiscard]] std::optional<std::wstring> FormatInkUrlBody(std::wstring_view pattern, const StatusRecord& record,
                                                           size_t max_chars);
// The header (when there is one) followed by the address part. Each part is
// formatted on its own, so text from one never acts as a pattern for the
// other. nullopt when longer than |max_chars|.
[[nodiscard]] std::optional<std::wstring> BuildInkStatusUrl(std::wstring_view pattern,
                                                            const std::optional<std::wstring>& header,
                                                            const std::wstring& url_model, int32_t nation,
                                                            const StatusRecord& record, size_t max_chars);

// The number a nation value holds: optional blanks and sign, then decimal
// digits; 0 when there are none or it does not fit 32 bits.
[[nodiscard]] int32_t ParseNationNumber(std::wstring_view text);

}  // namespace vrx
