/*
 * Pins down the option language with a table of texts and the options expected from them.
 * AllOptions turns a text into a list by asking NextOption for index 0, 1, 2 and so on until it
 * answers -1, and the table test compares that list as a whole, so an extra or missing option
 * fails as well. A further test walks one text with ScanOption and a cursor and expects the same
 * answers as by index.
 */
#include "common/options/option_grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrx {
namespace {

// One option as read: result is the returned length, kept beside the argument so that the two are
// compared separately.
struct Opt {
  std::u16string name;
  std::u16string argument;
  int result;
  bool operator==(const Opt&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the lists of a
// failed comparison.
void PrintTo(const Opt& o, std::ostream* os) {
  *os << "{" << testing::PrintToString(o.name) << ", " << testing::PrintToString(o.argument) << ", " << o.result << "}";
}

// Every option of |text| by index, until -1.
std::vector<Opt> AllOptions(std::u16string_view text) {
  std::vector<Opt> out;
  for (int i = 0;; ++i) {
    std::u16string name;
    std::u16string argument;
    // Each call starts again at the beginning of the text, so no scan state passes from one index
    // to the next.
    const int result = NextOption(text, i, name, argument);
    if (result < 0) break;
    out.push_back({name, argument, result});
  }
  return out;
}

struct Case {
  const char* what;
  std::u16string text;
  std::vector<Opt> expected;
};

// The longest argument that is read, and one character more, which ends the scan.
const std::u16string k259(259, u'x');
const std::u16string k260(260, u'x');

// In /P5 "a"b/c" the count takes the five characters a"b/c after the first quote, so the inner
// quote and slash are data. A count of 20 over a short text still yields P with an empty argument,
// but 260 ends the scan without yielding P, because the limit is tested before the remaining
// length. In " /P "x" /R the first and third quotes open stretches that hide both slashes.
TEST(NextOption, Grammar) {
  const Case cases[] = {
      Case{"empty", u"", {}},
      Case{"no option", u"vxtray.exe \"x\"", {}},
      Case{"counted", u"/P9 \"Printer 1\"", {{u"P", u"Printer 1", 9}}},
      Case{"quoted", u"/P \"Printer 1\"", {{u"P", u"Printer 1", 9}}},
      Case{"flag", u"/R", {{u"R", u"", 0}}},
      Case{"flags back to back", u"/S/R\n/TD", {{u"S", u"", 0}, {u"R", u"", 0}, {u"TD", u"", 0}}},
      Case{"blank, tab and LF separate",
           u"/OVM \"v\"\t/TD /I\n/J \"j\"",
           {{u"OVM", u"v", 1}, {u"TD", u"", 0}, {u"I", u"", 0}, {u"J", u"j", 1}}},
      Case{"counted argument with quote and slash", u"/P5 \"a\"b/c\"\n/R", {{u"P", u"a\"b/c", 5}, {u"R", u"", 0}}},
      Case{"counted argument with line break", u"/P3 \"a\nb\" /S", {{u"P", u"a\nb", 3}, {u"S", u"", 0}}},
      Case{"closing quote of a counted argument never toggles",
           u"/P1 \"a\"/D \"x\"",
           {{u"P", u"a", 1}, {u"D", u"x", 1}}},
      Case{"quotes after a counted argument are skipped",
           u"/P1 \"a\" \"\" \"/D \"x\"",
           {{u"P", u"a", 1}, {u"D", u"x", 1}}},
      Case{"count takes the next quote", u"/P1 /R \"x\"", {{u"P", u"x", 1}}},
      Case{"leading zeros", u"/P03 \"abc\"", {{u"P", u"abc", 3}}},
      Case{"empty counted", u"/P0 \"\" /S", {{u"P", u"", 0}, {u"S", u"", 0}}},
      Case{"empty quoted", u"/P \"\" /S", {{u"P", u"", 0}, {u"S", u"", 0}}},
      Case{"slash in quotes is no option", u"\"C:\\a/b.exe\" /P \"z\"", {{u"P", u"z", 1}}},
      Case{"quote toggling outside options", u"x \"a /S\" /R", {{u"R", u"", 0}}},
      Case{"quotes outside options pair up", u"\" /P \"x\" /R", {}},
      Case{"slash inside a quoted argument", u"/P \"a/b\" /S", {{u"P", u"a/b", 3}, {u"S", u"", 0}}},
      Case{"argument search stops at the next option", u"/S /P \"x\"", {{u"S", u"", 0}, {u"P", u"x", 1}}},
      Case{"unterminated quote ends at LF", u"/P \"abc\n/R", {{u"P", u"abc", 3}, {u"R", u"", 0}}},
      Case{"unterminated quote ends at the end", u"/P \"abc", {{u"P", u"abc", 3}}},
      Case{"count past the end", u"/S /P20 \"short\"", {{u"S", u"", 0}, {u"P", u"", 0}}},
      Case{"count without quote ends the scan", u"/S /P9 Printer 1 /R", {{u"S", u"", 0}}},
      Case{"huge count ends the scan", u"/S /P99999999999999999999 \"x\" /R", {{u"S", u"", 0}}},
      Case{"259 counted", u"/P259 \"" + k259 + u"\" /R", {{u"P", k259, 259}, {u"R", u"", 0}}},
      Case{"259 quoted", u"/P \"" + k259 + u"\" /R", {{u"P", k259, 259}, {u"R", u"", 0}}},
      Case{"260 counted ends the scan", u"/S /P260 \"" + k260 + u"\" /R", {{u"S", u"", 0}}},
      Case{"260 quoted ends the scan", u"/S /P \"" + k260 + u"\" /R", {{u"S", u"", 0}}},
      Case{"260 past the end ends the scan", u"/S /P260 \"x\"", {{u"S", u"", 0}}},
      Case{"lower case kept as written", u"/fu \"f.tmp\"", {{u"fu", u"f.tmp", 5}}},
      Case{"empty name", u"/ \"x\"", {{u"", u"x", 1}}},
      Case{"name cut at 259", u"/" + std::u16string(300, u'A'), {{std::u16string(259, u'A'), u"", 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllOptions(c.text), c.expected) << c.what;
}

TEST(NextOption, IndexOutOfRange) {
  // The old values show that a failed call clears both outputs.
  std::u16string name = u"old";
  std::u16string argument = u"old";
  EXPECT_EQ(NextOption(u"/P \"x\"", 1, name, argument), -1);
  EXPECT_EQ(name, u"");
  EXPECT_EQ(argument, u"");
  EXPECT_EQ(NextOption(u"/P \"x\"", -1, name, argument), -1);
}

TEST(NextOption, CursorAgreesWithIndex) {
  const std::u16string text = u"/P3 \"a/b\"\n/D \"d\"\n/S\n/HWND4 \"1234\"";
  OptionCursor cursor;
  std::u16string name;
  std::u16string argument;
  // Four options, then a fifth round in which both ways must answer -1.
  for (int i = 0; i < 5; ++i) {
    std::u16string by_index_name;
    std::u16string by_index_argument;
    const int by_cursor = ScanOption(text, cursor, name, argument);
    EXPECT_EQ(NextOption(text, i, by_index_name, by_index_argument), by_cursor) << i;
    EXPECT_EQ(by_index_name, name);
    EXPECT_EQ(by_index_argument, argument);
  }
  EXPECT_TRUE(cursor.ended);
}

}  // namespace
}  // namespace vrx
