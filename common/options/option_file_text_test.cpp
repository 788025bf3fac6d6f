/*
 * Checks the byte conversions and the path search in a start entry against literal inputs.
 * Expected bytes are written out by hand, so a matching mistake in encoder and decoder cannot hide
 * behind the round trip.
 */
#include "common/options/option_file_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace vrx {
namespace {

TEST(OptionFileText, DecodesUpToTheFirstZeroCharacter) {
  const struct {
    std::vector<uint8_t> bytes;
    std::u16string text;
  } cases[] = {
      {{}, u""},
      {{'/', 0}, u"/"},
      {{'/', 0, 'P'}, u"/"},  // odd trailing byte dropped
      {{'a', 0, 0, 0, 'b', 0}, u"a"},
      {{0x3A, 0x30, 'x', 0}, u"\u303Ax"},
      {{0, 0, 'x', 0}, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf16Le(c.bytes), c.text) << testing::PrintToString(c.text);
}

TEST(OptionFileText, EncodesLittleEndianWithoutMark) {
  EXPECT_EQ(EncodeUtf16Le(u"/\u303A"), (std::vector<uint8_t>{'/', 0, 0x3A, 0x30}));
  const std::u16string text = u"/P3 \"a\nb\"\n";
  // The counted argument carries a line break, which must come through the bytes unchanged.
  EXPECT_EQ(DecodeUtf16Le(EncodeUtf16Le(text)), text);
}

// The path needs both quotes, and the search for /F is case-sensitive. The limit is tested on both
// sides: 259 characters are returned, 260 give nullopt.
TEST(OptionFileText, RunEntryOptionFile) {
  const struct {
    std::u16string command;
    std::optional<std::u16string> file;
  } cases[] = {
      {u"\"C:\\Program Files\\vrxtray.exe\" /FU \"C:\\Temp\\VXT1.tmp\"", u"C:\\Temp\\VXT1.tmp"},
      {u"C:\\vrxtray.exe /F\"a.tmp\" /R", u"a.tmp"},
      {u"C:\\vrxtray.exe /P \"x\" /FU \"C:\\t\\VXT2.tmp", std::nullopt},
      {u"C:\\vrxtray.exe /FU C:\\t\\VXT2.tmp", std::nullopt},
      {u"C:\\vrxtray.exe /fu \"a.tmp\"", std::nullopt},
      {u"C:\\vrxtray.exe /FU \"\"", std::nullopt},
      {u"/FU \"" + std::u16string(260, u'x') + u"\"", std::nullopt},
      {u"/FU \"" + std::u16string(259, u'x') + u"\"", std::u16string(259, u'x')},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RunEntryOptionFile(c.command), c.file) << testing::PrintToString(c.command);
}

}  // namespace
}  // namespace vrx
