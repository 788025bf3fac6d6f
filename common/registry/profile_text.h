// Portable pieces of the profile and layer key logic: choosing the language
// section, reading the notification items of a model section, naming layer
// keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

inline constexpr size_t kMaxSectionName = 259;  // characters, without terminator

// One line of the profile's Language section: "Section=primary,sub[,...]",
// both numbers hexadecimal.
struct LanguageEntry {
  std::u16string section;
  uint32_t primary = 0;
  uint32_t sub = 0;
};

// Splits a section as the private-profile API returns it: lines separated by
// zero characters, the whole ended by an empty line (or the end of the text).
[[nodiscard]] std::vector<std::u16string_view> SplitSectionLines(std::u16string_view section);

[[nodiscard]] std::vector<LanguageEntry> ParseLanguageEntries(std::u16string_view section);

// The entry for |language_id| (primary = id & 0x3FF, sub = id >> 10): exact
// match, else the first of the same primary language, else the first English
// (9) entry, else the first entry. nullopt for an empty list.
[[nodiscard]] std::optional<size_t> ChooseLanguageEntry(const std::vector<LanguageEntry>& entries,
                                                        uint32_t language_id);

// The whole selection: the choice for |language_id|, then for 1033, then the
// first entry in order that |usable| accepts (its "ResDll" exists next to
// the profile). Entries whose section name is longer than 259 characters are
// never chosen.
[[nodiscard]] std::optional<std::u16string> SelectLanguageSection(
    const std::vector<LanguageEntry>& entries, uint32_t language_id,
    const std::function<bool(const std::u16string& section)>& usable);

// Notification items of a model section: lines containing "ITEM" + three
// digits + "=", up to |count| of them; the value is the integer after "=".
struct NotifyItem {
  std::u16string name;  // the three digits
  int32_t value = 0;
};
[[nodiscard]] std::vector<NotifyItem> ParseNotifyItems(std::u16string_view section, int count);

// "P" followed by |index| in 16 decimal digits.
[[nodiscard]] std::u16string LayerKeyName(int32_t index);

}  // namespace vrx
