/*
 * Checks the profile name rules with tables of inputs and expected results, needing no files and
 * no Windows calls. The tests run through their tables with EXPECT, so one wrong row does not hide
 * the others, and print the name, selector or expected text concerned.
 */
#include "render/color/profile_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrx::render::color {
namespace {

std::string Narrow(std::u16string_view text) {
  std::string out;
  // Only for failure messages; a non-ASCII unit becomes one question mark.
  for (const char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

TEST(ProfileNames, IndirectNames) {
  struct Case {
    std::u16string_view name;
    bool indirect;
  } const cases[] = {
      {u"OCFNPHOTO", true}, {u"OCFN", true},      {u"OCFN.ICM", false}, {u"OCFNPHOTO.", false},
      {u"ocfnX", false},    {u"OcfnX", false},    {u"OCF", false},      {u"", false},
      {u"XOCFN", false},    {u"sRGB.icm", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIndirectProfileName(c.name), c.indirect) << Narrow(c.name);
}

TEST(ProfileNames, IntentSelectors) {
  // The index is the selector, so entry 0 and the two past 4 stand for values that must be
  // refused.
  const std::optional<std::uint32_t> expected[] = {std::nullopt, 2, 0, 1, 3, std::nullopt, std::nullopt};
  for (std::uint32_t selector = 0; selector < std::size(expected); ++selector) {
    EXPECT_EQ(MapIntentSelector(selector), expected[selector]) << selector;
  }
  EXPECT_EQ(MapIntentSelector(0xFFFFFFFFu), std::nullopt);
}

TEST(ProfileNames, SafeFileNames) {
  // Near misses stand beside the refusals: COM10 and CONSOLE only resemble devices, and the dots
  // in a..b.icm are accepted inside a longer name. The name with a zero unit is built with an
  // explicit length of 5, as the literal alone would end at the zero.
  struct Case {
    std::u16string name;
    bool safe;
  } const cases[] = {
      {u"VRXSRGB.ICM", true},
      {u"sRGB Color Space Profile.icm", true},
      {u"a..b.icm", true},
      {u"CONSOLE.icm", true},
      {u"COM10.icm", true},
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"...", false},
      {u". .", false},
      {u"..\\x.icm", false},
      {u"a\\b", false},
      {u"a/b", false},
      {u"C:x", false},
      {u"x.icm:stream", false},
      {u"*.icm", false},
      {u"a?.icm", false},
      {u"a|b", false},
      {u"a<b", false},
      {u"a\"b", false},
      {u"tab\there", false},
      {std::u16string(u"nul\0x", 5), false},
      {u"CON", false},
      {u"con.icm", false},
      {u"NUL .icm", false},
      {u"Com1.icm", false},
      {u"LPT9", false},
      {u"AUX.x.y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeProfileFileName(c.name), c.safe) << Narrow(c.name);
}

TEST(ProfileNames, BoundedNameFromAFixedField) {
  // Lays text out as little-endian pairs, zero-filled. The bound 2 * i + 1 < bytes drops what does
  // not fit: of 17 letters in 32 bytes, 16 remain.
  auto field = [](std::u16string_view text, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes, 0);
    for (std::size_t i = 0; i < text.size() && 2 * i + 1 < bytes; ++i) {
      out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
      out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return out;
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::u16string expected;
  } const cases[] = {
      {field(u"OCFNPHOTO", 32), u"OCFNPHOTO"},
      {field(u"ABCDEFGHIJKLMNOP", 32), u"ABCDEFGHIJKLMNOP"},  // fills the field, no terminator
      {field(u"ABCDEFGHIJKLMNOPQ", 32), u"ABCDEFGHIJKLMNOP"},
      {{0x41, 0x00, 0x42, 0x00, 0x43}, u"AB"},                  // odd last byte ignored
      {{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}, u"A"},             // stops at the first zero
      {{0x3A, 0x26, 0x41}, u"\u263A"},                         // little-endian units
      {{}, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBoundedName(c.bytes), c.expected) << Narrow(c.expected);
}

}  // namespace
}  // namespace vrx::render::color
