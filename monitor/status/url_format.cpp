/*
 * Builds the ink status address by expanding a header pattern and an address pattern with a small
 * formatter of its own. FormatPattern walks a pattern once, takes numbers and texts in order and
 * gives up as soon as the output would pass the limit. BuildInkStatusUrl formats the header first
 * and leaves the remaining room to the body. ParseNationNumber, a separate helper, reads a nation
 * value from text into a number.
 */
#include "monitor/status/url_format.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vrx {
namespace {

struct NumberConversion {
  size_t length = 0;  // characters from '%' to 'd'
  size_t width = 0;
  bool zero = false;
};

// "%d", "%Nd" or "%0Nd" with N from 1 to kMaxPatternWidth at the start of
// |text|; anything else is no number conversion.
std::optional<NumberConversion> ParseNumberConversion(std::wstring_view text) {
  NumberConversion conversion;
  // Skips the '%', which the caller has already matched.
  size_t i = 1;
  if (i < text.size() && text[i] == L'0') {
    conversion.zero = true;
    ++i;
  }
  const size_t digits_start = i;
  // Three digits at most keep the width below 1000, so it can't overflow. A fourth digit then
  // stands where 'd' is required and the conversion is refused.
  while (i < text.size() && text[i] >= L'0' && text[i] <= L'9' && i - digits_start < 3) {
    conversion.width = conversion.width * 10 + static_cast<size_t>(text[i] - L'0');
    ++i;
  }
  if (conversion.zero && i == digits_start) return std::nullopt;  // "%0d"
  // "%0033d" ends here: after the flag the digits 033 give 33, one above the limit.
  if (conversion.width > kMaxPatternWidth) return std::nullopt;
  if (i >= text.size() || text[i] != L'd') return std::nullopt;
  conversion.length = i + 1;
  return conversion;
}

std::wstring PadNumber(int32_t value, size_t width, bool zero) {
  std::wstring digits = std::to_wstring(value);
  if (digits.size() >= width) return digits;
  const size_t pad = width - digits.size();
  if (!zero) return std::wstring(pad, L' ') + digits;
  // The sign has to come before the zeros: -7 at width 4 becomes "-007", not "00-7".
  if (value < 0) return L"-" + std::wstring(pad, L'0') + digits.substr(1);
  return std::wstring(pad, L'0') + digits;
}

}  // namespace

std::optional<std::wstring> FormatPattern(std::wstring_view pattern, std::span<const int32_t> numbers,
                                          std::span<const std::wstring> texts, size_t max_chars) {
  std::wstring out;
  size_t next_number = 0, next_text = 0;
  const auto append = [&](std::wstring_view piece) {
    // The output never grows past max_chars, so the subtraction can't wrap, whereas adding the two
    // sizes first could.
    if (piece.size() > max_chars - out.size()) return false;
    out.append(piece);
    return true;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    const wchar_t c = pattern[i];
    // A '%' at the very end sees a null character here, matches no conversion and is copied as it
    // stands.
    const wchar_t conversion = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
    bool ok = true;
    if (c != L'%') {
      ok = append(std::wstring_view(&pattern[i], 1));
    } else if (conversion == L'%') {
      ok = append(L"%");
      ++i;
    } else if (const auto number = ParseNumberConversion(pattern.substr(i)); number && next_number < numbers.size()) {
      // A number is consumed only after the conversion parsed and one was left. Otherwise "%d"
      // falls through to the literal branch.
      ok = append(PadNumber(numbers[next_number++], number->width, number->zero));
      // One less than the length, because the loop adds the last step: "%02d" advances by 3 here
      // and 1 there.
      i += number->length - 1;
    } else if (conversion == L's' && next_text < texts.size()) {
      // The inserted text is not scanned again, so a '%' inside it has no effect.
      ok = append(texts[next_text++]);
      ++i;
    } else {
      ok = append(L"%");  // the rest of the sequence follows as plain text
    }
    if (!ok) return std::nullopt;
  }
  return out;
}

int InkUrlCount(const StatusRecord& record) { return std::min<int>(record.InkCount, kInkUrlSlots); }

std::wstring InkUrlText(uint8_t level) { return level < kInkUrlMissing ? std::to_wstring(level) : L"NA"; }

std::optional<std::wstring> FormatInkUrlHeader(std::wstring_view header, const std::wstring& url_model,
                                               int32_t nation, size_t max_chars) {
  const std::array<int32_t, 1> numbers = {nation};
  const std::array<std::wstring, 1> texts = {url_model};
  return FormatPattern(header, numbers, texts, max_chars);
}

std::optional<std::wstring> FormatInkUrlBody(std::wstring_view pattern, const StatusRecord& record,
                                             size_t max_chars) {
  const int count = InkUrlCount(record);
  std::array<std::wstring, kInkUrlSlots> inks;
  // Slots past the record's count get the missing marker, so four texts are always ready and a
  // short record shows "NA" instead of a literal "%s".
  for (int i = 0; i < kInkUrlSlots; ++i) inks[static_cast<size_t>(i)] = InkUrlText(i < count ? record.Ink[i] : kInkUrlMissing);
  const std::array<int32_t, 1> numbers = {kInkUrlSlots};
  return FormatPattern(pattern, numbers, inks, max_chars);
}

std::optional<std::wstring> BuildInkStatusUrl(std::wstring_view pattern, const std::optional<std::wstring>& header,
                                              const std::wstring& url_model, int32_t nation,
                                              const StatusRecord& record, size_t max_chars) {
  std::wstring url;
  if (header) {
    auto formatted = FormatInkUrlHeader(*header, url_model, nation, max_chars);
    if (!formatted) return std::nullopt;
    url = std::move(*formatted);
  }
  // The header was held to max_chars, so the room left can't go below zero.
  const auto body = FormatInkUrlBody(pattern, record, max_chars - url.size());
  if (!body) return std::nullopt;
  return url + *body;
}

int32_t ParseNationNumber(std::wstring_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Leaving at the first value above the 32-bit range keeps the 64-bit sum from overflowing on
    // long digit runs.
    if (value > INT32_MAX) return 0;
    digits = true;
  }
  // A lone sign or plain text gives 0, while text after the digits is ignored: "77abc" gives 77.
  if (!digits) return 0;
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace vrx
