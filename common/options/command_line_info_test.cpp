/*
 * Pins down how option text is applied to a record and how a record is written back. The first
 * tests feed text to ApplyText and look at fields, counts and log lines; the later ones check the
 * exact text from BuildOptionText and then send it through ApplyText again. Records are compared
 * as a whole, so a value that leaks into another field also fails the test.
 */
#include "common/options/command_line_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/log/scope_log.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

TEST(CommandLineInfo, AppliesOptionsIgnoringCase) {
  CommandLineInfo info;
  bool named_file = false;
  // Seven options are given and six count: /Nope is not in the table. The names are in mixed case
  // to show that case does not matter.
  EXPECT_EQ(
      info.ApplyText(u"/fu \"a.tmp\" /p \"Printer\" /Hwnd \"123\" /ef \"hkcu\" /r /Nope \"x\" /asmrt", &named_file), 6);
  EXPECT_TRUE(named_file);
  EXPECT_EQ(info.m_szOptionFile, u"a.tmp");
  EXPECT_EQ(info.m_szPrinterName, u"Printer");
  EXPECT_EQ(info.m_nHWND, 123);
  EXPECT_EQ(info.m_IconFrom, kIconFromHkcu);
  EXPECT_TRUE(info.m_fRemove);
  EXPECT_TRUE(info.m_fInkOrderSmartLibrary);
  EXPECT_FALSE(info.m_fStartHidden);
}

TEST(CommandLineInfo, LaterOptionsOverwrite) {
  CommandLineInfo info;
  // Starts as true to show that ApplyText clears it when the text has no /FU.
  bool named_file = true;
  (void)info.ApplyText(u"/P \"A\" /D \"d\" /P \"B\" /D /EF \"HKLM\" /EF \"HKXX\" /HWND \"7\" /HWND \"x\"", &named_file);
  EXPECT_FALSE(named_file);
  EXPECT_EQ(info.m_szPrinterName, u"B");
  EXPECT_EQ(info.m_szDriverName, u"");  // an option without argument empties its field
  // The unknown HKXX replaces the earlier HKLM, just as the unreadable "x" replaces the handle 7
  // by 0.
  EXPECT_EQ(info.m_IconFrom, kIconFromNone);
  EXPECT_EQ(info.m_nHWND, 0);
  info.Reset();
  EXPECT_EQ(info, CommandLineInfo());
}

// The count in /P4 covers a/"b, four units, so the inner quote is data. The 259 units for /X are
// the longest value that fits, and both options count.
TEST(CommandLineInfo, LogsItsStepsUnderTheRecordName) {
  const test::ScopedLogCapture sink;
  CommandLineInfo info;
  (void)info.ApplyText(u"/P4 \"a/\"b\" /X \"" + std::u16string(259, u'x') + u"\"");
  info.Reset();
  for (const char16_t* line : {u"CommandLineInfo::ApplyText\n", u"CommandLineInfo::ApplyOption\n",
                               u"cmdInfo /P \"a/\"b\"\n", u"2 options applied\n", u"CommandLineInfo::Reset\n"}) {
    EXPECT_TRUE(sink.Contains(line)) << testing::PrintToString(std::u16string(line));
  }
}

TEST(CommandLineInfo, ValuesMustFit260WithTerminator) {
  std::u16string field = u"kept";
  EXPECT_FALSE(SetOptionValue(field, std::u16string(260, u'x')));
  // The explicit length 3 keeps the inner zero; built from the literal alone, the string would end
  // after "a".
  EXPECT_FALSE(SetOptionValue(field, std::u16string(u"a\0b", 3)));
  EXPECT_EQ(field, u"kept");
  EXPECT_TRUE(SetOptionValue(field, std::u16string(259, u'x')));
  EXPECT_EQ(field.size(), 259u);
}

// Covers both ends of the range: 2^63 fits only with a minus sign, and the twenty nines are
// stopped while digits are still being read. Trailing text is ignored, as in " 42x".
TEST(CommandLineInfo, HwndText) {
  const struct {
    std::u16string text;
    int64_t value;
  } cases[] = {
      {u"123", 123},
      {u"-5", -5},
      {u" 42x", 42},
      {u"", 0},
      {u"abc", 0},
      {u"-", 0},
      {u"9223372036854775807", INT64_MAX},
      {u"9223372036854775808", 0},
      {u"-9223372036854775808", INT64_MIN},
      {u"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHwndText(c.text), c.value) << testing::PrintToString(c.text);
}

// Fields are assigned out of order on purpose, so the expected text proves that the table sets the
// line order.
TEST(BuildOptionText, OneCountedLinePerSetFieldInTableOrder) {
  CommandLineInfo info;
  info.m_szTypeCode = u"tc";
  info.m_fEntryIconDialog = true;
  info.m_szPortName = u"FILE:";
  info.m_szPrinterName = u"Printer 1";
  info.m_fStartHidden = true;
  info.m_nHWND = 1234;
  info.m_IconFrom = kIconFromHklm;  // never written
  info.m_szOptionFile = u"x.tmp";   // never written
  info.m_fIconInstall = true;
  EXPECT_EQ(BuildOptionText(info), u"/P9 \"Printer 1\"\n/O5 \"FILE:\"\n/S\n/I\n/HWND4 \"1234\"\n/TC2 \"tc\"\n/TD\n");
  EXPECT_EQ(BuildOptionText(CommandLineInfo()), u"");
}

TEST(BuildOptionText, RefusesValuesThatDoNotFit) {
  CommandLineInfo info;
  info.m_szRegistryPath = std::u16string(259, u'r');
  // 259 units are the longest value written; the one added below makes 260 and refuses the whole
  // text.
  EXPECT_TRUE(BuildOptionText(info));
  info.m_szRegistryPath.push_back(u'r');
  EXPECT_FALSE(BuildOptionText(info));
  info.m_szRegistryPath = std::u16string(u"a\0b", 3);
  EXPECT_FALSE(BuildOptionText(info));
}

// Fills every field that has a |written| entry: 4 names, 11 further texts, 13 flags and the
// handle, 29 in all. A new written option must be added here and to the expected count, or the
// round trip does not cover it.
CommandLineInfo EveryField(std::u16string_view printer) {
  CommandLineInfo info;
  info.m_szPrinterName = printer;
  // The values look like option syntax themselves, so a reader that ignored the counts would set
  // wrong fields.
  info.m_szDriverName = u"Driver \"/D\" x";
  info.m_szPortName = u"\\\\server\\share /O";
  info.m_szModelID = u"VRX-7";
  for (auto* text : {&info.m_szJobName, &info.m_szOverrideModel, &info.m_szInkOrderMode, &info.m_szInkLevels,
                     &info.m_szInkKinds, &info.m_szInkCodes, &info.m_szCartridgeNumbers, &info.m_szTypeCode,
                     &info.m_szPopupInkSlot, &info.m_szPopupKind, &info.m_szRegistryPath}) {
    *text = u"v\" /R \"";
  }
  for (auto* flag : {&info.m_fStartHidden, &info.m_fRemove, &info.m_fOpenPreferences, &info.m_fOpenUtility,
                     &info.m_fCartridgeCheck, &info.m_fIconInstall, &info.m_fFromSpooler, &info.m_fDocumentProperties,
                     &info.m_fInkOrder, &info.m_fInkOrderSmartLibrary, &info.m_fPackagePopup,
                     &info.m_fBackgroundStatusRead, &info.m_fEntryIconDialog}) {
    *flag = true;
  }
  info.m_nHWND = -2;
  return info;
}

// Tries printer names that contain quotes, option names and even a line break followed by /FU.
// They must come back as plain data, in a record with one field and in a full one.
TEST(BuildOptionText, NamesWithQuotesAndSlashesSurviveTheTrip) {
  for (const std::u16string printer :
       {u"Printer 1", u"a\"b", u"/P \"evil\" /R", u"\"", u"/", u"x\"\n/FU \"y\"", u"\\\\srv\\q\"/\""}) {
    SCOPED_TRACE(testing::PrintToString(printer));
    CommandLineInfo only_printer;
    only_printer.m_szPrinterName = printer;
    const auto text = BuildOptionText(only_printer);
    ASSERT_TRUE(text);
    const std::string count = std::to_string(printer.size());
    EXPECT_EQ(*text, u"/P" + std::u16string(count.begin(), count.end()) + u" \"" + printer + u"\"\n");
    CommandLineInfo parsed;
    bool named_file = true;
    (void)parsed.ApplyText(*text, &named_file);
    // Starts as true, so this fails if the /FU inside a printer name is taken for an option or if
    // the variable is not cleared.
    EXPECT_FALSE(named_file);
    EXPECT_EQ(parsed, only_printer);

    const CommandLineInfo full = EveryField(printer);
    const auto full_text = BuildOptionText(full);
    ASSERT_TRUE(full_text);
    CommandLineInfo full_parsed;
    EXPECT_EQ(full_parsed.ApplyText(*full_text), 29);
    // Holds because ApplyText leaves m_szTempPath and m_szCommandLine alone and EveryField does
    // not set the two unwritten options.
    EXPECT_EQ(full_parsed, full);
  }
}

}  // namespace
}  // namespace vrx
