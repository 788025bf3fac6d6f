/*
 * Parses profile sections held as lines separated by null characters, picks the section for a
 * language and builds layer key names. SplitSectionLines feeds both parsers with views into the
 * caller's text, and the parsers copy what they keep, so their results do not depend on that text.
 * SelectLanguageSection works on the parsed language entries: ChooseLanguageEntry proposes a
 * candidate and the caller's predicate decides whether it will do.
 */
#include "common/registry/profile_text.h"

#include <algorithm>

namespace vrx {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> ParseHex(std::u16string_view s) {
  s = Trim(s);
  // "0x" alone keeps its prefix and fails at the x. Eight digits at most fill 32 bits, so the
  // shift below loses nothing: 0x409 gives 4 * 256 + 9 = 1033.
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : s) {
    uint32_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

// Like the C runtime's atoi: leading blanks, a sign, digits; saturates.
int32_t ParseInt(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t value = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    // The cap is 2147483648, one above INT32_MAX, so -2147483648 is still exact after negation and
    // the next multiplication cannot overflow 64 bits.
    value = std::min<int64_t>(value * 10 + (s[i] - u'0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::vector<std::u16string_view> SplitSectionLines(std::u16string_view section) {
  std::vector<std::u16string_view> lines;
  while (!section.empty()) {
    const size_t end = section.find(u'\0');
    const std::u16string_view line = section.substr(0, end);
    // An empty line ends the list; text without a final null ends at the check below.
    if (line.empty()) break;
    lines.push_back(line);
    if (end == std::u16string_view::npos) break;
    section.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<LanguageEntry> ParseLanguageEntries(std::u16string_view section) {
  std::vector<LanguageEntry> entries;
  for (std::u16string_view line : SplitSectionLines(section)) {
    const size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    const std::u16string_view name = Trim(line.substr(0, eq));
    std::u16string_view rest = line.substr(eq + 1);
    const size_t comma = rest.find(u',');
    if (name.empty() || comma == std::u16string_view::npos) continue;
    // "Deutsch=0x07,0x01" gives primary 7 and sub 1; whatever follows a second comma is ignored. A
    // line with a bad number is skipped.
    const auto primary = ParseHex(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
    const auto sub = ParseHex(rest.substr(0, rest.find(u',')));
    if (!primary || !sub) continue;
    entries.push_back({std::u16string(name), *primary, *sub});
  }
  return entries;
}

std::optional<size_t> ChooseLanguageEntry(const std::vector<LanguageEntry>& entries, uint32_t language_id) {
  if (entries.empty()) return std::nullopt;
  // The low 10 bits are the primary language, the rest the sublanguage: 1031 is 7 and 1. An exact
  // match returns at once; otherwise the first entry with the same primary wins, then the first
  // with primary 9, then entry 0.
  const uint32_t primary = language_id & 0x3FF;
  const uint32_t sub = language_id >> 10;
  std::optional<size_t> same_primary, english;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].primary == primary && entries[i].sub == sub) return i;
    if (!same_primary && entries[i].primary == primary) same_primary = i;
    if (!english && entries[i].primary == 9) english = i;
  }
  if (same_primary) return same_primary;
  if (english) return english;
  return 0;
}

std::optional<std::u16string> SelectLanguageSection(const std::vector<LanguageEntry>& entries, uint32_t language_id,
                                                    const std::function<bool(const std::u16string&)>& usable) {
  auto accept = [&](size_t i) {
    return entries[i].section.size() <= kMaxSectionName && usable(entries[i].section);
  };
  // The 1033 round matters when the first candidate is rejected. Each round tries one entry, so
  // the loop after it covers those passed over, in list order.
  for (uint32_t id : {language_id, 1033u}) {
    if (const auto chosen = ChooseLanguageEntry(entries, id); chosen && accept(*chosen)) {
      return entries[*chosen].section;
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (accept(i)) return entries[i].section;
  }
  return std::nullopt;
}

std::vector<NotifyItem> ParseNotifyItems(std::u16string_view section, int count) {
  std::vector<NotifyItem> items;
  if (count <= 0) return items;
  for (std::u16string_view line : SplitSectionLines(section)) {
    // The search resumes one character after a false hit: "ITEMITEM001=5" fails at 0 and matches
    // at 4, giving "001" and 5. The break keeps one item per line.
    for (size_t at = line.find(u"ITEM"); at != std::u16string_view::npos; at = line.find(u"ITEM", at + 1)) {
      const size_t digits = at + 4;
      if (digits + 4 <= line.size() && IsDigit(line[digits]) && IsDigit(line[digits + 1]) &&
          IsDigit(line[digits + 2]) && line[digits + 3] == u'=') {
        items.push_back({std::u16string(line.substr(digits, 3)), ParseInt(line.substr(digits + 4))});
        break;
      }
    }
    if (static_cast<int>(items.size()) == count) break;
  }
  return items;
}

std::u16string LayerKeyName(int32_t index) {
  std::u16string digits;
  uint32_t value = index < 0 ? 0 : static_cast<uint32_t>(index);
  // Runs at least once, so 0 still yields a digit. Index 12 becomes P0000000000000012, its digits
  // padded to 16; a negative index gives the same name as 0.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value);
  if (digits.size() < 16) digits.insert(0, 16 - digits.size(), u'0');
  return u"P" + digits;
}

}  // namespace vrx
