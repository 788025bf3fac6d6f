/*
 * Pure string and number rules for a job's profile names, with no file access: reading a name from
 * its field, telling indirect names from file names, refusing names that could leave the
 * directory, and mapping the intent selector.
 */
#include "render/color/profile_names.h"

#include <algorithm>
#include <array>

namespace vrx::render::color {
namespace {

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

// Windows opens these as devices in any directory, with any extension, and
// ignores trailing spaces before the extension.
bool IsDeviceName(std::u16string_view name) {
  // Without a dot, find gives npos and the whole name is the stem. "NUL .icm" has the stem "NUL ",
  // cut to NUL below.
  std::u16string_view stem = name.substr(0, std::min(name.find(u'.'), name.size()));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  for (const auto device : kPlain) {
    if (EqualsIgnoringAsciiCase(stem, device)) return true;
  }
  // Exactly one digit: COM1 is a device, COM10 has five characters and is not.
  if (stem.size() == 4 && stem[3] >= u'0' && stem[3] <= u'9') {
    return EqualsIgnoringAsciiCase(stem.substr(0, 3), u"COM") || EqualsIgnoringAsciiCase(stem.substr(0, 3), u"LPT");
  }
  return false;
}

}  // namespace

bool IsIndirectProfileName(std::u16string_view name) {
  // substr shortens to what is there, so a name under four characters compares unequal instead of
  // throwing.
  return name.substr(0, 4) == u"OCFN" && name.find(u'.') == std::u16string_view::npos;
}

std::optional<std::uint32_t> MapIntentSelector(std::uint32_t selector) {
  switch (selector) {
    case 1: return 2;
    case 2: return 0;
    case 3: return 1;
    case 4: return 3;
    default: return std::nullopt;
  }
}

bool IsSafeProfileFileName(std::u16string_view name) {
  if (name.empty()) return false;
  for (const char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return false;
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  // ".", "..", "...", " ." and the like name the directory or its parent.
  if (name.find_first_not_of(u". ") == std::u16string_view::npos) return false;
  return !IsDeviceName(name);
}

std::u16string ReadBoundedName(std::span<const std::uint8_t> bytes) {
  std::u16string name;
  // Written as i + 1 < size because size - 1 would wrap around for an empty field.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

}  // namespace vrx::render::color
