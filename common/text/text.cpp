/*
 * Each helper is written once as a template over the character type, and the overloads at the end
 * only forward to it, so the char16_t and wchar_t forms give the same answers. The checks look at
 * the characters alone and never ask the file system. No state is kept between calls.
 */
#include "common/text/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vrx {
namespace {

template <typename Char>
Char FoldAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

template <typename Char>
bool EqualsFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) { return FoldAscii(x) == FoldAscii(y); });
}

template <typename Char>
bool IsBare(std::basic_string_view<Char> name) {
  if (name.empty()) return false;
  // One or two characters that are all dots are "." and ".."; "..." is longer and passes as a
  // name.
  if (name.size() <= 2 && name.find_first_not_of(Char('.')) == std::basic_string_view<Char>::npos) return false;
  return std::none_of(name.begin(), name.end(), [](Char c) {
    return c == Char('\\') || c == Char('/') || c == Char(':') || static_cast<uint32_t>(c) < 0x20;
  });
}

template <typename Char>
bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <typename Char>
bool IsAbsolute(std::basic_string_view<Char> path) {
  const auto letter = [](Char c) { return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z')); };
  if (path.size() >= 3 && letter(path[0]) && path[1] == Char(':') && IsSeparator(path[2])) return true;
  // From here on only paths that begin with two separators are left.
  if (path.size() < 3 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
  // "\\?\..." and "\\.\...": the system reads the rest as it stands.
  if ((path[2] == Char('?') || path[2] == Char('.')) && path.size() >= 5 && IsSeparator(path[3])) return true;
  // "\\server\share...": neither part empty.
  const std::basic_string_view<Char> rest = path.substr(2);
  // In "\\server\share" the rest is "server\share" and the separator is at index 6. One at index 0
  // means an empty server, and none at all means no share.
  const auto separator = std::find_if(rest.begin(), rest.end(), [](Char c) { return IsSeparator(c); });
  if (separator == rest.begin() || separator == rest.end()) return false;
  const auto share = separator + 1;
  return share != rest.end() && !IsSeparator(*share);
}

template <typename Char>
std::basic_string<Char> ObjectName(std::basic_string_view<Char> text) {
  std::basic_string<Char> name(text);
  size_t keep = 0;
  for (const std::string_view prefix : {std::string_view("Global\\"), std::string_view("Local\\")}) {
    // The name must be longer than the prefix: "Global\" alone keeps nothing and becomes
    // "Global/".
    if (name.size() <= prefix.size()) continue;
    const std::basic_string<Char> head(prefix.begin(), prefix.end());
    if (EqualsFolded(std::basic_string_view<Char>(name).substr(0, head.size()), std::basic_string_view<Char>(head))) {
      keep = head.size();
    }
  }
  // Replacing starts behind the kept prefix: for "local\Map\Ink" keep is 6, which gives
  // "local\Map/Ink".
  std::replace(name.begin() + static_cast<std::ptrdiff_t>(keep), name.end(), Char('\\'), Char('/'));
  return name;
}

}  // namespace

std::u16string ToU16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t ch : text) {
    const uint32_t c = static_cast<uint32_t>(ch);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      // The offset above 0x10000 is split into two halves of 10 bits. U+1D11E has the offset
      // 0xD11E, which gives 0x34 and 0x11E, so the pair is D834 DD1E.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      // Values past U+10FFFF become the replacement character U+FFFD. A lone surrogate is copied
      // unchanged.
      out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
  }
  return out;
}

std::wstring FromU16(std::u16string_view text) {
  std::wstring out;
  out.reserve(text.size());
  if constexpr (sizeof(wchar_t) == 2) {
    for (char16_t ch : text) out.push_back(static_cast<wchar_t>(ch));
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      uint32_t c = text[i];
      // The length test must come before text[i + 1] is read. A half without its partner is not
      // joined and is copied as it is.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        // Skips the low half, which is already part of c.
        ++i;
      }
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) { return EqualsFolded(a, b); }
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) { return EqualsFolded(a, b); }
bool EqualsIgnoreAsciiCase(std::wstring_view a, std::wstring_view b) { return EqualsFolded(a, b); }

bool IsBareFileName(std::u16string_view name) { return IsBare(name); }
bool IsBareFileName(std::wstring_view name) { return IsBare(name); }

bool IsAbsolutePath(std::u16string_view path) { return IsAbsolute(path); }
bool IsAbsolutePath(std::wstring_view path) { return IsAbsolute(path); }

std::u16string KernelObjectName(std::u16string_view text) { return ObjectName(text); }
std::wstring KernelObjectName(std::wstring_view text) { return ObjectName(text); }

}  // namespace vrx
