#include "common/options/option_grammar.h"

#include <algorithm>

namespace vrx {
namespace {

// Any count at or above the argument limit ends the scan; clamping keeps the
// accumulation from overflowing on long digit runs.
constexpr size_t kCountClamp = 1000000;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool EndsName(char16_t c) {
  return IsDigit(c) || c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'"' || c == u'/';
}

int EndScan(OptionCursor& cursor, std::u16string& name, std::u16string& argument) {
  cursor.ended = true;
  name.clear();
  argument.clear();
  return -1;
}

}  // namespace

int ScanOption(std::u16string_view text, OptionCursor& cursor, std::u16string& name, std::u16string& argument) {
  const size_t n = text.size();
  if (cursor.ended) return EndScan(cursor, name, argument);

  // Up to the next '/' that is not inside a quoted stretch.
  size_t pos = std::min(cursor.position, n);
  bool quoted = false;
  for (; pos < n; ++pos) {
    const char16_t c = text[pos];
    if (c == u'"') {
      if (!cursor.after_count) quoted = !quoted;
    } else if (c == u'/' && !quoted) {
      break;
    }
  }
  if (pos >= n) {
    cursor.position = n;
    return EndScan(cursor, name, argument);
  }
  cursor.after_count = false;

  ++pos;  // the '/'
  const size_t name_start = pos;
  while (pos < n && !EndsName(text[pos])) ++pos;
  name.assign(text.substr(name_start, std::min(pos - name_start, kMaxOptionName)));

  if (pos < n && IsDigit(text[pos])) {
    size_t count = 0;
    for (; pos < n && IsDigit(text[pos]); ++pos) {
      count = std::min(count * 10 + static_cast<size_t>(text[pos] - u'0'), kCountClamp);
    }
    const size_t quote = text.find(u'"', pos);
    if (quote == std::u16string_view::npos || count > kMaxOptionArgument) return EndScan(cursor, name, argument);
    const size_t start = quote + 1;
    cursor.after_count = true;
    if (count > n - start) {  // runs past the end: the option without its argument
      argument.clear();
      cursor.position = n;
      return 0;
    }
    argument.assign(text.substr(start, count));
    cursor.position = start + count;
    return static_cast<int>(count);
  }

  // Without a count: the quoted text, if a quote comes before the next
  // option or line end.
  while (pos < n && text[pos] != u'"' && text[pos] != u'/' && text[pos] != u'\n') ++pos;
  if (pos >= n || text[pos] != u'"') {
    argument.clear();
    cursor.position = pos;
    return 0;
  }
  const size_t start = pos + 1;
  size_t end = start;
  while (end < n && text[end] != u'"' && text[end] != u'\n') ++end;
  if (end - start > kMaxOptionArgument) return EndScan(cursor, name, argument);
  argument.assign(text.substr(start, end - start));
  cursor.position = end < n && text[end] == u'"' ? end + 1 : end;
  return static_cast<int>(end - start);
}

int NextOption(std::u16string_view text, int index, std::u16string& name, std::u16string& argument) {
  name.clear();
  argument.clear();
  if (index < 0) return -1;
  OptionCursor cursor;
  int result = -1;
  for (int i = 0; i <= index; ++i) {
    result = ScanOption(text, cursor, name, argument);
    if (result < 0) return -1;
  }
  return result;
}

}  // namespace vrx
