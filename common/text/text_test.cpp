#include "common/text/text.h"

#include <gtest/gtest.h>

namespace vrx {
namespace {

TEST(Utf16, RoundTripsThroughWchar) {
  const std::u16string texts[] = {u"", u"ORVEK VRX-7", u"\u00e9t\u00e9 \u30d7\u30ea\u30f3\u30bf",
                                  u"clef \U0001D11E end"};
  for (const auto& text : texts) {
    EXPECT_EQ(ToU16(FromU16(text)), text);
  }
  // A pair stays one character where wchar_t holds it whole.
  EXPECT_EQ(FromU16(u"\U0001D11E").size(), sizeof(wchar_t) == 2 ? 2u : 1u);
  EXPECT_EQ(ToU16(L"\U0001D11E"), u"\U0001D11E");
}

TEST(EqualsIgnoreAsciiCase, FoldsAsciiLettersOnly) {
  struct Case {
    std::u16string_view a, b;
    bool equal;
  };
  const Case cases[] = {
      {u"ORVEK VRX-7 Series", u"orvek vrx-7 series", true},
      {u"KXAPI4.DLL", u"kxapi4.dll", true},
      {u"", u"", true},
      {u"abc", u"abcd", false},
      {u"[Install]", u"{install}", false},  // '[' and '{' differ by 0x20 but are not letters
      {u"\u00c9TAT", u"\u00e9tat", false},  // non-ASCII letters compare exactly
      {u"@", u"`", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.size() << " vs " << c.b.size());
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoreAsciiCase(FromU16(c.a), FromU16(c.b)), c.equal);
  }
  EXPECT_TRUE(EqualsIgnoreAsciiCase(std::string_view("Install"), std::string_view("INSTALL")));
  EXPECT_FALSE(EqualsIgnoreAsciiCase(std::string_view("[a]"), std::string_view("{A}")));
}

TEST(IsBareFileName, RefusesEveryDirectoryPart) {
  struct Case {
    std::u16string_view name;
    bool bare;
  };
  const Case cases[] = {
      {u"OVREGAC1.DLL", true},   {u"x", true},          {u"...", true},
      {u"", false},              {u".", false},         {u"..", false},
      {u"sub\\x.dll", false},    {u"x/y.dll", false},   {u"C:x.dll", false},
      {u"..\\x.dll", false},     {u".\\x.dll", false},  {u"\\\\server\\x", false},
      {u"x\u0001.dll", false},   {u"tab\t.dll", false}, {u"\u30d7.dll", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBareFileName(c.name), c.bare) << c.name.size();
    EXPECT_EQ(IsBareFileName(FromU16(c.name)), c.bare) << c.name.size();
  }
}

// The one absolute-path check of the module loader and the tray's program
// lookup: anything else would depend on the current drive or directory.
TEST(IsAbsolutePath, DriveWithSeparatorUncWithShareOrDevicePathOnly) {
  struct Case {
    std::u16string_view path;
    bool absolute;
  };
  const Case cases[] = {
      {u"C:\\x.dll", true},
      {u"c:/x.dll", true},
      {u"Z:\\", true},
      {u"\\\\server\\share\\x.dll", true},
      {u"//server/share/x.dll", true},
      {u"\\\\server\\share", true},
      {u"\\\\?\\C:\\x.dll", true},
      {u"\\\\.\\pipe\\x", true},
      {u"", false},
      {u"x.dll", false},
      {u"sub\\x.dll", false},
      {u"..\\x.dll", false},
      {u".\\x.dll", false},
      {u"C:x.dll", false},         // the current directory of drive C
      {u"C:", false},
      {u"\\x.dll", false},         // the root of the current drive
      {u"/x.dll", false},
      {u"1:\\x.dll", false},       // not a drive letter
      {u"\u00c4:\\x.dll", false},  // nor is a letter outside ASCII
      {u"//x", false},             // a server without a share
      {u"\\\\server", false},
      {u"\\\\server\\", false},
      {u"\\\\server\\\\share", false},
      {u"\\\\\\server\\share", false},
      {u"\\\\?\\", false},
      {u"\\\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << testing::PrintToString(FromU16(c.path));
    EXPECT_EQ(IsAbsolutePath(FromU16(c.path)), c.absolute) << testing::PrintToString(FromU16(c.path));
  }
}

// Names made from printer names must not carry a backslash: Wine and Windows
// refuse to create the object (error 3).
TEST(KernelObjectName, EveryBackslashButTheNamespaceOne) {
  struct Case {
    std::u16string_view text;
    std::u16string_view name;
  };
  const Case cases[] = {
      {u"ORVEK VRX-7", u"ORVEK VRX-7"},
      {u"\\\\srv\\ORVEK VRX-7", u"//srv/ORVEK VRX-7"},
      {u"VXTMON_\\\\server\\VRX-7", u"VXTMON_//server/VRX-7"},
      {u"WatchDogPeriodEvent_\\\\s\\p", u"WatchDogPeriodEvent_//s/p"},
      {u"Global\\VrxMap", u"Global\\VrxMap"},
      {u"local\\Map\\Ink", u"local\\Map/Ink"},
      {u"LOCAL\\\\srv\\p", u"LOCAL\\/srv/p"},
      {u"Global\\", u"Global/"},  // a namespace with no name after it is no namespace
      {u"Session\\1\\x", u"Session/1/x"},
      {u"a/b", u"a/b"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    const std::string shown(c.text.begin(), c.text.end());
    EXPECT_EQ(KernelObjectName(c.text), c.name) << shown;
    EXPECT_EQ(KernelObjectName(FromU16(c.text)), FromU16(c.name)) << shown;
  }
}

}  // namespace
}  // namespace vrx
