/*
 * Tests the pattern formatter first on its own, then the address built from header and body, and
 * last the address as a status object produces it from resource strings. The recurring points are
 * that unsupported or surplus conversions stay as literal text, that inserted values are not
 * expanded again, and that a result which doesn't fit is refused as a whole instead of being cut.
 * The fixture at the end keeps its patterns in a fake resource module which the tests edit between
 * calls.
 */
#include "monitor/status/url_format.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "monitor/status/status_fakes.h"
#include "monitor/status/status_info.h"

namespace vrx {
namespace {

// One number and four texts: the second "%d" or the fifth "%s" of a pattern has nothing left to
// take and must stay literal.
const std::array<int32_t, 1> kCount = {4};
const std::array<std::wstring, 4> kInks = {L"10", L"20", L"30", L"NA"};

std::optional<std::wstring> Format(std::wstring_view pattern, size_t max_chars = 2083) {
  return FormatPattern(pattern, kCount, kInks, max_chars);
}

TEST(UrlPattern, OnlyPlainConversionsAreSubstituted) {
  // "%%%s" shows the scan order: the first two signs collapse to one, then "%s" takes "10", giving
  // "%10". In "a%20b" the digits are followed by 'b' instead of 'd', so an escaped blank in an
  // address survives.
  const struct {
    const wchar_t* pattern;
    const wchar_t* result;
  } cases[] = {
      {L"status?n=%d&c=%s&m=%s&y=%s&k=%s", L"status?n=4&c=10&m=20&y=30&k=NA"},
      {L"status?c=%s&m=%s&y=%s&k=%s", L"status?c=10&m=20&y=30&k=NA"},  // no count wanted
      {L"%s/%d/%s", L"10/4/20"},
      {L"no conversions", L"no conversions"},
      {L"", L""},
      {L"100%%", L"100%"},
      {L"a%20b", L"a%20b"},
      {L"trailing %", L"trailing %"},
      {L"%d%d%d", L"4%d%d"},                       // one count only
      {L"%s%s%s%s%s%s%n%p%999999d", L"102030NA%s%s%n%p%999999d"},
      {L"%ls %S %hs %5s %-s %.1s %x %u %c %I64d", L"%ls %S %hs %5s %-s %.1s %x %u %c %I64d"},
      {L"%%s%%d", L"%s%d"},
      {L"%%%s", L"%10"},
      {L"%02d/%02d", L"04/%02d"},  // one count only
      {L"[%2d][%03d][%1d][%032d]", L"[ 4][%03d][%1d][%032d]"},
      {L"%0d %-2d %+d %.2d %33d %0033d %2s %02x", L"%0d %-2d %+d %.2d %33d %0033d %2s %02x"},
  };
  for (const auto& c : cases) {
    const auto result = Format(c.pattern);
    // Ends the test before an empty result is dereferenced below.
    ASSERT_TRUE(result) << c.pattern;
    EXPECT_EQ(*result, c.result) << c.pattern;
  }
}

TEST(UrlPattern, OutputIsBounded) {
  // "1020" needs exactly four characters, so a limit of 4 passes and 3 yields no result, not a
  // shortened one.
  EXPECT_EQ(Format(L"%s%s", 4), L"1020");
  EXPECT_FALSE(Format(L"%s%s", 3));
  EXPECT_FALSE(Format(L"abcd", 3));
  EXPECT_EQ(Format(L"", 0), L"");
  EXPECT_FALSE(Format(L"x", 0));
  const std::array<std::wstring, 1> huge = {std::wstring(100000, L'x')};
  // The first "%s" alone is already over the limit. The next check shows that the same text passes
  // when the limit equals its length.
  EXPECT_FALSE(FormatPattern(L"%s%s%s", {}, huge, 2083));
  EXPECT_EQ(FormatPattern(L"%s", {}, huge, 100000)->size(), 100000u);
}

TEST(UrlPattern, NumberWidthAndZeroPadding) {
  // A width is a minimum: 2007 in "%02d" keeps its four digits. A minus sign counts towards the
  // width, so -7 at width 4 gets two zeros or two blanks.
  const struct {
    const wchar_t* pattern;
    std::vector<int32_t> numbers;
    const wchar_t* result;
  } cases[] = {
      {L"%02d/%02d", {7, 11}, L"07/11"},
      {L"%02d/%02d", {2007, 0}, L"2007/00"},
      {L"%04d", {-7}, L"-007"},
      {L"%4d|", {-7}, L"  -7|"},
      {L"%032d", {1}, L"00000000000000000000000000000001"},
      {L"%1d", {123}, L"123"},
  };
  for (const auto& c : cases) {
    const auto result = FormatPattern(c.pattern, c.numbers, {}, 100);
    ASSERT_TRUE(result) << c.pattern;
    EXPECT_EQ(*result, c.result) << c.pattern;
  }
  // Padding counts against the limit too: 32 characters don't fit in 31.
  EXPECT_FALSE(FormatPattern(L"%032d", std::vector<int32_t>{1}, {}, 31));
}

TEST(UrlPattern, NoArgumentsAtAll) {
  EXPECT_EQ(FormatPattern(L"%s-%d", {}, {}, 100), L"%s-%d");
}

TEST(InkUrl, TextsAndCount) {
  EXPECT_EQ(InkUrlText(0), L"0");
  EXPECT_EQ(InkUrlText(100), L"100");
  EXPECT_EQ(InkUrlText(251), L"251");
  // The four values from 252 up have no number text, and 251 above is the last level shown as one.
  for (const uint8_t level : std::initializer_list<uint8_t>{252, 253, 254, 255}) EXPECT_EQ(InkUrlText(level), L"NA") << int{level};
  StatusRecord r = InitialStatusRecord();
  // The count is capped at the four slots of the address but not raised when the record has fewer.
  r.InkCount = 7;
  EXPECT_EQ(InkUrlCount(r), 4);
  r.InkCount = 2;
  EXPECT_EQ(InkUrlCount(r), 2);
}

TEST(InkUrl, HeaderIsFormattedOnItsOwn) {
  StatusRecord r = InitialStatusRecord();
  r.InkCount = 2;
  r.Ink[0] = 5;
  // A value inside the count can still be shown as "NA", here because 0xFD is 253 and so above the
  // last numeric level.
  r.Ink[1] = 0xFD;
  r.Ink[2] = 77;  // beyond InkCount: shown as missing
  EXPECT_EQ(BuildInkStatusUrl(L"s?%d:%s,%s,%s,%s", L"http://h/%s/%d/", L"VRX7", 392, r, 2083),
            L"http://h/VRX7/392/s?4:5,NA,NA,NA");
  // Without a header the result is the body alone, and a pattern with one "%s" simply leaves the
  // other three texts unused.
  EXPECT_EQ(BuildInkStatusUrl(L"s?%s", std::nullopt, L"VRX7", 392, r, 2083), L"s?5");
  // A model value that looks like a pattern stays text.
  EXPECT_EQ(BuildInkStatusUrl(L"/%s", L"%s|", L"%s%s%n", 1, r, 2083), L"%s%s%n|/5");
  EXPECT_EQ(BuildInkStatusUrl(L"/%s", L"%d", L"", -7, r, 2083), L"-7/5");
  EXPECT_EQ(BuildInkStatusUrl(L"ab", L"cd", L"", 0, r, 4), L"cdab");
  // The header "cd" takes two of the three characters and "ab" no longer fits in the last one. In
  // the next check the header by itself is too long.
  EXPECT_FALSE(BuildInkStatusUrl(L"ab", L"cd", L"", 0, r, 3));
  EXPECT_FALSE(BuildInkStatusUrl(L"ab", L"cdef", L"", 0, r, 3));
}

TEST(InkUrl, NationNumbers) {
  const struct {
    const wchar_t* text;
    int32_t number;
  } cases[] = {{L"392", 392}, {L" 244", 244}, {L"+12", 12}, {L"-3", -3}, {L"77abc", 77}, {L"", 0},
               {L"abc", 0},   {L"-", 0},      {L"2147483647", 2147483647}, {L"2147483648", 0},
               {L"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseNationNumber(c.text), c.number) << c.text;
}

// Runs the same formatting through a status object, with patterns from the fake resources and a
// size that counts the terminator.
class InkStatusUrlTest : public testing::Test {
 protected:
  void SetUp() override {
    resources_.texts[kIdsInkStatusUrl] = L"status?c=%s&m=%s&y=%s&k=%s";
    resources_.texts[kIdsInkStatusUrlHeader] = L"http://ink.orvek.example/%s/%d/";
    record_ = InitialStatusRecord();
    // Five levels on purpose: the fifth must not appear in the address, and 0xFE in third place
    // must come out as "NA".
    const uint8_t inks[] = {80, 0, 0xFE, 100, 3};
    for (const uint8_t i : inks) record_.Ink[record_.InkCount++] = i;
    status_ = CStatusInfo::DecideStatusObject({});
  }
  std::wstring Url(int count = kInkStatusUrlChars) {
    return status_->GetInkStatusURL(record_, count, resources_, L"VRX7", 392);
  }

  fake::Resources resources_;
  StatusRecord record_{};
  std::unique_ptr<CPrinterStatus> status_;
};

TEST_F(InkStatusUrlTest, FromTheResourcePatterns) {
  ASSERT_TRUE(status_);
  EXPECT_EQ(Url(), L"http://ink.orvek.example/VRX7/392/status?c=80&m=0&y=NA&k=100");
  // The header is optional, but without the address pattern the result is empty even when a header
  // is present.
  resources_.texts.erase(kIdsInkStatusUrlHeader);
  EXPECT_EQ(Url(), L"status?c=80&m=0&y=NA&k=100");
  resources_.texts.erase(kIdsInkStatusUrl);
  resources_.texts[kIdsInkStatusUrlHeader] = L"http://h/";
  EXPECT_EQ(Url(), L"");
}

TEST_F(InkStatusUrlTest, HostilePatterns) {
  // In the first case the header has one text and one number, so its second "%s" and "%d" stay
  // literal, and the body then starts afresh with its own arguments. The last case joins two
  // single signs into "%%", which would shrink to one if the joined text were formatted again.
  const struct {
    const wchar_t* pattern;
    const wchar_t* header;
    const wchar_t* url;
  } cases[] = {
      {L"%s%s%s%s%s%s%n%p%999999d", L"%n%s%s%d%d%p", L"%nVRX7%s392%d%p800NA100%s%s%n%p%999999d"},
      {L"%08d%-99s%*s%.*s%099d", L"%*d", L"%*d00000004%-99s%*s%.*s%099d"},  // a zero-padded count is fine
      {L"%", L"%", L"%%"},
  };
  for (const auto& c : cases) {
    resources_.texts[kIdsInkStatusUrl] = c.pattern;
    resources_.texts[kIdsInkStatusUrlHeader] = c.header;
    EXPECT_EQ(Url(), c.url) << c.pattern;
  }
}

TEST_F(InkStatusUrlTest, BoundedByTheCallersBuffer) {
  const std::wstring full = Url();
  const int fits = static_cast<int>(full.size()) + 1;  // with the terminator
  EXPECT_EQ(Url(fits), full);
  // One character short gives an empty string, not an address cut at the end.
  EXPECT_EQ(Url(fits - 1), L"");
  EXPECT_EQ(Url(0), L"");
  EXPECT_EQ(Url(-5), L"");
  resources_.texts[kIdsInkStatusUrl] = std::wstring(5000, L'x') + L"%s";
  EXPECT_EQ(Url(), L"");
  // The 2 is the length of "80", the first ink level, which replaces the "%s" after the 5000
  // characters.
  EXPECT_EQ(Url(6000).size(), std::wstring(L"http://ink.orvek.example/VRX7/392/").size() + 5000 + 2);
}

}  // namespace
}  // namespace vrx
