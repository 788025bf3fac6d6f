// Code-page conversions under Wine, whose ANSI code page is 1252.
#include "common/text/text_win.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace vrx {
namespace {

TEST(AnsiCodePage, MapsOrFailsClearly) {
  ASSERT_EQ(GetACP(), 1252u);
  struct Case {
    const wchar_t* text;
    std::optional<std::string> ansi;
  };
  const Case cases[] = {
      {L"", std::string()},
      {L"ORVEK VRX-7", std::string("ORVEK VRX-7")},
      {L"caf\u00e9 \u20ac", std::string("caf\xe9 \x80")},
      {L"\u30d7\u30ea\u30f3\u30bf", std::nullopt},  // no Japanese in 1252
      {L"\u0100", std::nullopt},                     // best fit would give 'A'
      {L"\ufb01le", std::nullopt},                   // best fit would give "file"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToAnsiCodePage(std::wstring_view(c.text)), c.ansi) << c.text;
    EXPECT_EQ(ToAnsiCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(c.text))), c.ansi) << c.text;
    if (c.ansi) {
      EXPECT_EQ(FromAnsiCodePage(*c.ansi), std::wstring(c.text));
    }
  }
  EXPECT_EQ(ToAnsiCodePage(std::wstring_view(L"A\u0100B"), AnsiUnmapped::kReplace), "A?B");
}

TEST(Utf8, RoundTripsAndRefusesInvalidInput) {
  const std::wstring text = L"caf\u00e9 \u30d7 \U0001D11E";
  const auto utf8 = ToUtf8(text);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "caf\xc3\xa9 \xe3\x83\x97 \xf0\x9d\x84\x9e");
  EXPECT_EQ(FromUtf8(*utf8), text);
  EXPECT_EQ(ToUtf8(L""), "");
  EXPECT_EQ(FromUtf8(""), L"");
  EXPECT_FALSE(FromUtf8("\xc3"));          // cut in the middle of a character
  EXPECT_FALSE(FromUtf8("a\xff" "b"));     // never valid in UTF-8
  EXPECT_FALSE(ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))));  // a lone surrogate
}

}  // namespace
}  // namespace vrx
