/*
 * Checks the scope log at two levels: the formatting functions directly, with fixed ids and ticks,
 * and LogScope and LogDump through a MemorySink whose entries are counted and compared. Sink and
 * depth are process-wide, so each test that installs a sink removes it again, and scopes must have
 * ended before the depth is expected to be 0.
 */
#include "common/log/scope_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/text/text.h"

namespace vrx {
namespace {

// Keeps each Append as one entry, so the number of entries is the number of messages.
class MemorySink : public ScopeLogSink {
 public:
  uint32_t ProcessId() override { return 0x0A3C; }
  uint32_t ThreadId() override { return 0x01F0; }
  uint32_t TickCount() override { return ticks; }
  void Append(std::u16string_view message) override { lines.emplace_back(message); }

  // 7387045 milliseconds, shown as "123:07.045" in the prefixes expected below.
  uint32_t ticks = 123 * 60000 + 7 * 1000 + 45;
  std::vector<std::u16string> lines;
};

class ScopeLogTest : public testing::Test {
 protected:
  void SetUp() override { SetScopeLogSink(&sink_); }
  // The fixture owns the sink, so the global pointer has to be cleared before sink_ is destroyed.
  void TearDown() override { SetScopeLogSink(nullptr); }
  MemorySink sink_;
};

TEST(ScopeLogFormat, Prefixes) {
  EXPECT_EQ(FormatScopeLogPrefix(0x0A3C, 0x1F0, 123 * 60000 + 7045, 0), u"0A3C;01F0;  123:07.045; ");
  // Four digits are a minimum width, so 12345 keeps its fifth. The five blanks at the end are the
  // prefix's own one plus two for each of the two depth levels.
  EXPECT_EQ(FormatScopeLogPrefix(0x12345, 1, 999, 2), u"12345;0001;    0:00.999;     ");
  EXPECT_EQ(FormatLineLogPrefix(0x0A3C, 123 * 60000 + 7045), "0A3C;  123:07.045; ");
  // Minutes count from system start and are right-aligned in five places.
  EXPECT_EQ(FormatLineLogPrefix(1, 0xFFFFFFFFu), "0001;71582:47.295; ");
}

TEST(ScopeLogFormat, DumpLine) {
  const uint8_t bytes[] = {0x1B, 0x40, 0x0D};
  EXPECT_EQ(FormatDumpLine(u"Binary_Data:", bytes), u"Binary_Data:1B 40 0D\n");
}

TEST_F(ScopeLogTest, ScopeHeaderAndNestedIndentation) {
  {
    LogScope outer(L"Outer::Run");
    {
      LogScope middle(L"Middle::Run");
      {
        LogScope inner(L"Inner::Run");
        inner.Print(L"value = %d, name = %ls\n", 42, L"VRX");
      }
    }
  }
  EXPECT_EQ(ScopeLogDepth(), 0);
  // Three named scopes write three header lines each, and the Print in the innermost adds the
  // tenth.
  ASSERT_EQ(sink_.lines.size(), 10u);
  const std::u16string prefix = u"0A3C;01F0;  123:07.045; ";
  EXPECT_EQ(sink_.lines[0], prefix + u"\n");
  EXPECT_EQ(sink_.lines[1], prefix + u"---\n");
  EXPECT_EQ(sink_.lines[2], prefix + u"Outer::Run\n");
  // The header of a scope is written at the depth outside it.
  EXPECT_EQ(sink_.lines[8], prefix + u"    Inner::Run\n");
  // Printed at depth 3, hence six blanks, two more than the header of its own scope.
  EXPECT_EQ(sink_.lines[9], prefix + u"      value = 42, name = VRX\n");
}

TEST_F(ScopeLogTest, UnnamedScopeWritesTwoHeaderLines) {
  LogScope scope;
  // The blank line and the dashes; a null name adds no third line.
  EXPECT_EQ(sink_.lines.size(), 2u);
  EXPECT_EQ(ScopeLogDepth(), 1);
}

TEST_F(ScopeLogTest, DumpSkipsEmptyInput) {
  LogScope scope(L"S");
  const size_t before = sink_.lines.size();
  const uint8_t bytes[] = {0xAB};
  LogDump(scope, nullptr, 3, L"Binary_Data:");
  LogDump(scope, bytes, 0, L"Binary_Data:");
  LogDump(scope, bytes, -1, L"Binary_Data:");
  LogDump(scope, bytes, 1, L"");
  EXPECT_EQ(sink_.lines.size(), before);
  LogDump(scope, bytes, 1, L"Binary_Data:");
  ASSERT_EQ(sink_.lines.size(), before + 1);
  // Written inside one open scope: two blanks of indentation follow the blank that ends the
  // prefix.
  EXPECT_EQ(sink_.lines.back(), u"0A3C;01F0;  123:07.045;   Binary_Data:AB\n");
}

TEST(ScopeLogOff, NothingHappensWithoutASink) {
  SetScopeLogSink(nullptr);
  LogScope scope(L"S");
  scope.Print(L"%d\n", 1);
  // Read while the scope is still alive: without a sink its constructor returns before raising the
  // depth.
  EXPECT_EQ(ScopeLogDepth(), 0);
}

TEST(ScopeLogText, LongMessagesAreNotCut) {
  MemorySink sink;
  SetScopeLogSink(&sink);
  {
    LogScope scope;
    // With the newline this is 3001 characters, too many for the buffers of 512 and 2048, so the
    // formatter has to grow twice.
    scope.Print(L"%ls\n", std::wstring(3000, L'x').c_str());
  }
  SetScopeLogSink(nullptr);
  ASSERT_EQ(sink.lines.size(), 3u);
  // The zeros passed here give the same prefix length as the sink's values, since ids are padded
  // to four digits and minutes to five places.
  EXPECT_EQ(sink.lines[2].size(), FormatScopeLogPrefix(0, 0, 0, 1).size() + 3001);
}

TEST(ScopeLogText, Utf16RoundTrip) {
  // The last character lies outside the basic plane, so it is a surrogate pair in UTF-16 and must
  // survive as one.
  const std::u16string text = u"Dr\u00fccker \U0001F5A8";
  EXPECT_EQ(ToU16(FromU16(text)), text);
}

}  // namespace
}  // namespace vrx
