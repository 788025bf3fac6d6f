/*
 * Pins the exact strings the stamp path functions return and, through one table of cases, the
 * inputs for which LocalisedStampCandidate must return none.
 */
#include "render/marks/stamp_paths.h"

#include <gtest/gtest.h>

namespace vrx::render::marks {
namespace {

TEST(StampPaths, LanguageKeys) {
  EXPECT_EQ(LanguageKey(u"ORVEK VRX-7 Series"), u"SOFTWARE\\ORVEK\\PRINTER\\ORVEK VRX-7 Series\\Lang");
  EXPECT_EQ(LanguageIdKey(u"D"), u"SOFTWARE\\ORVEK\\PRINTER\\D\\Lang\\LangID");
}

TEST(StampPaths, Candidate) {
  // Long enough to break the limit before the module name is added: "C:\PF\ORVEK\" is 12 units,
  // the driver makes 252 and "\Lang\0407\" makes 263, over 260. The table keeps only a view of
  // this string, so it must outlive the cases.
  const std::u16string long_driver(240, u'd');
  struct Case {
    const char* name;
    std::u16string_view program_files, driver;
    std::uint32_t select, fallback;
    std::u16string_view module;
    std::optional<std::u16string> want;
  } const cases[] = {
      {"selected differs", u"C:\\Program Files", u"Drv", 0x407, 0x409, u"C:\\drv\\VRX7STMP64.DLL",
       u"C:\\Program Files\\ORVEK\\Drv\\Lang\\0407\\VRX7STMP64.DLL"},
      {"trailing separator", u"C:\\PF\\", u"Drv", 0x40c, 0x409, u"VRX7STMP64.DLL",
       u"C:\\PF\\ORVEK\\Drv\\Lang\\040c\\VRX7STMP64.DLL"},
      {"wide language", u"C:\\PF", u"Drv", 0x12345, 0x409, u"S.DLL", u"C:\\PF\\ORVEK\\Drv\\Lang\\12345\\S.DLL"},
      {"same language", u"C:\\PF", u"Drv", 0x409, 0x409, u"S.DLL", std::nullopt},
      {"no selection", u"C:\\PF", u"Drv", 0, 0x409, u"S.DLL", std::nullopt},
      {"no default", u"C:\\PF", u"Drv", 0x407, 0, u"S.DLL", std::nullopt},
      {"no program files", u"", u"Drv", 0x407, 0x409, u"S.DLL", std::nullopt},
      {"does not fit", u"C:\\PF", long_driver, 0x407, 0x409, u"VRX7STMP64.DLL", std::nullopt},
  };
  for (const Case& c : cases) {
    // The row name is printed on failure, since every row shares this one expectation.
    EXPECT_EQ(LocalisedStampCandidate(c.program_files, c.driver, c.select, c.fallback, c.module), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vrx::render::marks
