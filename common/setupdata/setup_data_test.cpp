/*
 * Checks how setup text becomes registry paths and values, and how lookups by key path and value
 * name answer. Most cases append REGENTER lines to one shared REGPATH line, load the text through
 * a helper with fixed directories, and query the result. The cases on failure call the class
 * directly, because the helper drops the result of the load. Two free functions that split and
 * unquote fields are tested on their own at the end.
 */
#include "common/setupdata/setup_data.h"

#include <gtest/gtest.h>

#include <string>

namespace vrx {
namespace {

// Lookups take the path without its root, so this is the text in kPathLine after
// "HKEY_LOCAL_MACHINE\".
constexpr char16_t kDriverKey[] = u"Software\\ORVEK\\VRX3\\Driver\\ORVEK VRX-7 Series";

// The directories end without a backslash. They are what DRIVERDIR and SYSTEMDIR expand to in the
// expected strings.
SetupDataContext Context(PlatformVersion platform = {}) {
  return {u"C:\\windows\\system32\\spool\\drivers\\x64\\3", u"C:\\windows\\system32", platform};
}

// A failed load is not reported here; it shows only as lookups that find nothing.
SetupData Load(const std::string& text, PlatformVersion platform = {}) {
  SetupData data;
  (void)data.Load({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, Context(platform));
  return data;
}

// "Drv" is the label by which the REGENTER lines refer to this path. The section header comes
// along, so text appended to this line is still inside [Install].
const std::string kPathLine =
    "[Install]\r\nREGPATH = Drv, \"HKEY_LOCAL_MACHINE\\Software\\ORVEK\\VRX3\\Driver\\ORVEK VRX-7 Series\"\r\n";

TEST(SetupData, StringAndDwordValues) {
  const SetupData data = Load(kPathLine +
                              "REGENTER = Drv, \"ModelID\", \"VRX-7\"\r\n"
                              "REGENTER = Drv, \"Profile\", DRIVERDIR+\"\\VRX7PRF.DAT\"\r\n"
                              "REGENTER = Drv, \"InstallPath\", DRIVERDIR\r\n"
                              "REGENTER = Drv, \"SysFile\", SYSTEMDIR + \"\\kx.dll\"\r\n"
                              "REGENTER = Drv, \"Period\", 0x1E\r\n"
                              "regenter = Drv, \"Decimal\", 42\r\n");
  EXPECT_EQ(data.FindString(kDriverKey, u"ModelID"), u"VRX-7");
  // The value name matches in another letter case too. The two parts are joined as they stand: the
  // backslash before VRX7PRF.DAT comes from the quoted part.
  EXPECT_EQ(data.FindString(kDriverKey, u"profile"), u"C:\\windows\\system32\\spool\\drivers\\x64\\3\\VRX7PRF.DAT");
  EXPECT_EQ(data.FindString(kDriverKey, u"InstallPath"), u"C:\\windows\\system32\\spool\\drivers\\x64\\3");
  EXPECT_EQ(data.FindString(kDriverKey, u"SysFile"), u"C:\\windows\\system32\\kx.dll");
  // Hexadecimal and decimal are both read: 0x1E is 16 + 14 = 30.
  EXPECT_EQ(data.FindDword(kDriverKey, u"Period"), 30u);
  EXPECT_EQ(data.FindDword(kDriverKey, u"Decimal"), 42u);
  // The key path compares case-insensitively; the type must match.
  EXPECT_EQ(data.FindDword(u"SOFTWARE\\orvek\\VRX3\\DRIVER\\orvek vrx-7 series", u"Period"), 30u);
  // A value of the other type counts as not found; a number is not turned into text, nor text into
  // a number.
  EXPECT_EQ(data.FindString(kDriverKey, u"Period"), std::nullopt);
  EXPECT_EQ(data.FindDword(kDriverKey, u"ModelID"), std::nullopt);
  EXPECT_EQ(data.FindDword(kDriverKey, u"Missing"), std::nullopt);
  EXPECT_EQ(data.FindDword(u"Software\\Other", u"Period"), std::nullopt);
}

struct FilterCase {
  const char* filter;
  PlatformVersion platform;
  bool applies;
};

TEST(SetupData, OperatingSystemFilters) {
  // The first member tells the NT line from Windows 98. The major version alone could not, as nt4
  // and win98 both have 4.
  const PlatformVersion nt4{true, 4, 0}, w2k{true, 5, 0}, xp{true, 5, 1}, win7{true, 6, 1}, win98{false, 4, 10};
  // WIN2KLATER means strictly later: 5.0 fails and 5.1 passes. In a list one matching name is
  // enough, but an empty item spoils it: "WIN9X, WINNT" applies to win7 and "WIN9X,, WINNT" does
  // not. An unknown name such as OS2 does not apply.
  const FilterCase cases[] = {
      {"", win7, true},           {"ALL", win98, true},          {"WIN9X", win7, false},
      {"WIN9X", win98, true},     {"winnt", nt4, true},          {"WINNT", win98, false},
      {"WINNT40", nt4, true},     {"WINNT40", w2k, false},       {"WIN2000", w2k, true},
      {"WIN2000", nt4, false},    {"WIN2KLATER", w2k, false},    {"WIN2KLATER", xp, true},
      {"WIN2KLATER", win7, true}, {"BUILD64", win98, true},      {"BUILD32", win7, false},
      {"WIN9X, WINNT", win7, true}, {"WIN9X,, WINNT", win7, false}, {"OS2", win7, false},
  };
  for (const auto& c : cases) {
    // An empty filter leaves the line ending in a comma, so this row covers an empty last field,
    // which applies everywhere.
    const std::string line = kPathLine + "REGENTER = Drv, \"V\", 0x1E, " + c.filter + "\r\n";
    const SetupData data = Load(line, c.platform);
    EXPECT_EQ(data.FindDword(kDriverKey, u"V").has_value(), c.applies) << c.filter;
  }
}

TEST(SetupData, DuplicateDeclarations) {
  const SetupData data = Load(kPathLine +
                              "REGENTER = Drv, \"A\", 1\r\n"
                              "REGENTER = Drv, \"A\", 2\r\n"  // replaces the one just before it
                              "REGENTER = Drv, \"B\", 3\r\n"
                              "REGENTER = Drv, \"A\", 4\r\n");  // stays beside the first
  // Only a neighbour is replaced: A=1 becomes A=2, B=3 is added, and the last A=4 no longer
  // follows an A, so it is stored as a third value.
  ASSERT_EQ(data.values().size(), 3u);
  // The lookup returns the first match in order, so 2 wins over the later 4.
  EXPECT_EQ(data.FindDword(kDriverKey, u"A"), 2u);
}

TEST(SetupData, CommentsSectionsAndQuotes) {
  // The first REGPATH stands outside the install section and must not count. The section name is
  // given in lower case once, and lines end in a bare line feed here, unlike in kPathLine.
  const SetupData data = Load(
      "[Strings]\nREGPATH = X, \"HKEY_LOCAL_MACHINE\\Software\\X\"\n"
      "[install]\n"
      "; a comment line\n"
      "REGPATH = Drv, \"HKEY_LOCAL_MACHINE\\Software\\ORVEK\\VRX3\\Driver\\ORVEK VRX-7 Series\" ; trailing\n"
      "REGPATH = User, \"HKEY_CURRENT_USER\\Software\\ORVEK\"\n"
      "REGPATH = Bare, HKEY_LOCAL_MACHINE\\Software\\Bare\n"
      "REGENTER = Drv, \"Semi\", \"abc;def\"\n"
      "REGENTER = Drv, \"Comma\", \"a,b\"\"c\"\n"
      "REGENTER = User, \"U\", 1\n"
      "REGENTER = Drv, Unquoted, 1\n"
      "REGENTER = Drv, \"Empty\", \"\"\n"
      "not a declaration\n"
      "[Later]\n"
      "REGENTER = Drv, \"After\", 1\n"
      "[Install]\n"
      "REGENTER = Drv, \"Second\", 1\n");
  ASSERT_EQ(data.paths().size(), 1u);  // HKEY_CURRENT_USER and unquoted paths are ignored
  // ';' inside quotes still cuts the line, leaving an unterminated quote.
  EXPECT_EQ(data.FindString(kDriverKey, u"Semi"), std::nullopt);
  // A comma inside quotes does not split the field, and a doubled quote stands for one: "a,b""c"
  // gives a,b"c.
  EXPECT_EQ(data.FindString(kDriverKey, u"Comma"), u"a,b\"c");
  EXPECT_EQ(data.FindDword(kDriverKey, u"Unquoted"), std::nullopt);
  // An empty quoted string as data gives no value, although unquoting "" by itself succeeds.
  EXPECT_EQ(data.FindString(kDriverKey, u"Empty"), std::nullopt);
  EXPECT_EQ(data.FindDword(kDriverKey, u"After"), std::nullopt);
  // Only the first [Install] section is read; a second one after another section adds nothing.
  EXPECT_EQ(data.FindDword(kDriverKey, u"Second"), std::nullopt);
}

TEST(SetupData, LoadFailsWithoutPathsOrValues) {
  SetupData data;
  const std::string only_path = kPathLine;
  EXPECT_FALSE(data.Load({reinterpret_cast<const uint8_t*>(only_path.data()), only_path.size()}, Context()));
  // A failed load leaves no paths behind, even though the path line itself was valid.
  EXPECT_TRUE(data.paths().empty());
  const std::string only_value = "[Install]\nREGENTER = Drv, \"A\", 1\n";
  // The same object is used again: had "Drv" survived from the load before, this value would find
  // its path and the load would succeed.
  EXPECT_FALSE(data.Load({reinterpret_cast<const uint8_t*>(only_value.data()), only_value.size()}, Context()));
  EXPECT_FALSE(data.Load({}, Context()));
}

TEST(SetupData, KeywordDataNeedsPlusAndQuotes) {
  // "Keep" is a good line that lets the load succeed. Without it the whole load would fail, and
  // the missing values would prove nothing about the two bad lines.
  const SetupData data = Load(kPathLine +
                              "REGENTER = Drv, \"NoPlus\", DRIVERDIR \"\\x\"\r\n"
                              "REGENTER = Drv, \"NoQuote\", DRIVERDIR+\\x\r\n"
                              "REGENTER = Drv, \"Keep\", 1\r\n");
  EXPECT_EQ(data.FindString(kDriverKey, u"NoPlus"), std::nullopt);
  EXPECT_EQ(data.FindString(kDriverKey, u"NoQuote"), std::nullopt);
}

TEST(SetupData, NumbersSaturateAndStopAtJunk) {
  const SetupData data = Load(kPathLine +
                              "REGENTER = Drv, \"Big\", 99999999999\r\n"
                              "REGENTER = Drv, \"Hex\", 0XfFfF zz\r\n"
                              "REGENTER = Drv, \"Junk\", abc\r\n");
  // 99999999999 is above 4294967295, so the result stays at the largest 32-bit value instead of
  // wrapping.
  EXPECT_EQ(data.FindDword(kDriverKey, u"Big"), 0xFFFFFFFFu);
  // Reading stops at the first character that is not a digit, here the blank before "zz"; the
  // prefix and the digits may be in either case.
  EXPECT_EQ(data.FindDword(kDriverKey, u"Hex"), 0xFFFFu);
  // Text with no leading digit still makes a value, with the number 0, rather than no value.
  EXPECT_EQ(data.FindDword(kDriverKey, u"Junk"), 0u);
}

TEST(SetupFields, SplitAndUnquote) {
  // Blanks around a field are trimmed but its quotes stay, so a caller can still tell quoted from
  // bare text. The trailing comma opens a fourth, empty field.
  const auto fields = SplitSetupFields(" a , \"b,c\" ,\"d\"\"e\",");
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "a");
  EXPECT_EQ(fields[1], "\"b,c\"");
  EXPECT_EQ(UnquoteSetupField(fields[2]), "d\"e");
  EXPECT_EQ(fields[3], "");
  EXPECT_EQ(UnquoteSetupField("abc"), std::nullopt);
  // One quote character cannot be both the opening and the closing one.
  EXPECT_EQ(UnquoteSetupField("\""), std::nullopt);
  EXPECT_EQ(UnquoteSetupField("\"\""), "");
}

}  // namespace
}  // namespace vrx
