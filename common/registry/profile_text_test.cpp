/*
 * Checks the portable profile logic on literal section texts, so it needs neither a profile file
 * nor the registry. One zero-separated language section is parsed into entries, and those entries
 * feed both the single choice and the full selection, where a set of names answers whether a
 * section is usable. Notification items and layer key names are checked from literals of their
 * own.
 */
#include "common/registry/profile_text.h"

#include <gtest/gtest.h>

#include <set>

namespace vrx {
namespace {

using namespace std::string_literals;

// As the private-profile API returns a section: zero-separated, double zero at the end.
const std::u16string kLanguages =
    u"Japanese=11,01,JPN\0English=09,01,ENU\0EnglishUK=09,02\0German=07,01\0bad line\0NoNumbers=x,y\0\0"s;

// Four of the six lines survive: "bad line" has no "=" and "NoNumbers" no hexadecimal digits. "11"
// must read as 0x11, not eleven.
TEST(LanguageSelection, ParsesEntries) {
  const auto entries = ParseLanguageEntries(kLanguages);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].section, u"Japanese");
  EXPECT_EQ(entries[0].primary, 0x11u);
  EXPECT_EQ(entries[2].sub, 2u);
}

// An ID splits into ten low bits and the rest: 0x0C09 gives primary 9 and sub 3, which no entry
// has, so the first entry with primary 9 wins.
TEST(LanguageSelection, Choice) {
  const auto entries = ParseLanguageEntries(kLanguages);
  struct Case {
    uint32_t id;
    const char16_t* section;
  } const cases[] = {
      {0x0809, u"EnglishUK"},  // exact: primary 9, sub 2
      {0x0C09, u"English"},    // same primary, no exact sub
      {0x0407, u"German"},
      {0x040C, u"English"},  // French: no entry, first English
  };
  for (const auto& c : cases) {
    const auto chosen = ChooseLanguageEntry(entries, c.id);
    ASSERT_TRUE(chosen) << c.id;
    EXPECT_EQ(entries[*chosen].section, c.section) << std::hex << c.id;
  }
  const auto no_english = ParseLanguageEntries(u"Japanese=11,01\0German=07,01\0"s);
  EXPECT_EQ(ChooseLanguageEntry(no_english, 0x040C), 0u);  // the first entry
  EXPECT_EQ(ChooseLanguageEntry({}, 0x0409), std::nullopt);
}

// In the fourth row German is refused, 1033 picks English by exact match and is refused too, and
// the walk in order then reaches Japanese before EnglishUK.
TEST(LanguageSelection, FallsBackWhenTheResourceModuleIsMissing) {
  const auto entries = ParseLanguageEntries(kLanguages);
  struct Case {
    uint32_t id;
    std::set<std::u16string> usable;
    std::optional<std::u16string> expected;
  } const cases[] = {
      {0x0407, {u"German", u"English"}, u"German"},
      {0x0407, {u"English", u"Japanese"}, u"English"},  // retry with 1033
      {0x0407, {u"Japanese"}, u"Japanese"},             // then every entry in order
      {0x0407, {u"EnglishUK", u"Japanese"}, u"Japanese"},
      {0x0407, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectLanguageSection(entries, c.id, [&](const std::u16string& s) { return c.usable.count(s) > 0; }),
              c.expected);
  }
}

// 260 characters is one over the limit. The entry is still parsed, and |usable| accepts
// everything, so only the length check can exclude it.
TEST(LanguageSelection, OverlongSectionNamesAreNeverChosen) {
  const std::u16string long_name(260, u'L');
  const auto entries = ParseLanguageEntries(long_name + u"=09,01\0Short=07,01\0"s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(SelectLanguageSection(entries, 0x0409, [](const std::u16string&) { return true; }), u"Short");
}

// "ITEMNUM" and "ITEM02" lack three digits and use up none of the count, while "XITEM011" matches
// because the pattern may start anywhere in the line. A number too large for 32 bits is clamped.
TEST(NotifyItems, WalksItemLinesUpToTheCount) {
  const std::u16string section =
      u"PrnDll=vrxmon.dll\0ITEMNUM=3\0ITEM001=1\0ITEM02=5\0ITEM010= 0\0XITEM011=-2\0ITEM012=7\0\0"s;
  const auto items = ParseNotifyItems(section, 3);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].name, u"001");
  EXPECT_EQ(items[0].value, 1);
  EXPECT_EQ(items[1].name, u"010");
  EXPECT_EQ(items[1].value, 0);
  EXPECT_EQ(items[2].name, u"011");
  EXPECT_EQ(items[2].value, -2);
  EXPECT_TRUE(ParseNotifyItems(section, 0).empty());
  EXPECT_EQ(ParseNotifyItems(section, 10).size(), 4u);
  EXPECT_EQ(ParseNotifyItems(u"ITEM001=99999999999\0"s, 1)[0].value, INT32_MAX);
}

TEST(LayerKeys, Names) {
  EXPECT_EQ(LayerKeyName(0), u"P0000000000000000");
  EXPECT_EQ(LayerKeyName(2), u"P0000000000000002");
  EXPECT_EQ(LayerKeyName(2147483646), u"P0000002147483646");
}

}  // namespace
}  // namespace vrx
