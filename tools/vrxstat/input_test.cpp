/*
 * Tests the input helpers and JsonEscape directly, without the command line. Failing calls are
 * checked for an empty result and, in several tests, for a piece of the message left in the error
 * string. The size tests use inputs exactly at kMaxReplyBytes and just above it, so a limit that
 * is off by one shows up.
 */
#include "tools/vrxstat/vrxstat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/vrxstat/vrxstat_test_support.h"

namespace vrx::vrxstat {
namespace {

using tool_test::Bytes;

TEST(HexInput, Table) {
  struct Case {
    const char* text;
    Bytes bytes;            // expected on success
    const char* error;      // expected fragment of the error, or null
  };
  // "0x40" fails at the x because a prefix is not accepted in hex text, unlike in a channel
  // number. A comma is no separator either.
  const Case cases[] = {
      {"40 42 44 43", {0x40, 0x42, 0x44, 0x43}, nullptr},
      {"40424443", {0x40, 0x42, 0x44, 0x43}, nullptr},
      {"  0d0A\t\r\nfF  ", {0x0D, 0x0A, 0xFF}, nullptr},
      {"4 0 4 2", {0x40, 0x42}, nullptr},  // blanks may split a byte
      {"404", {}, "odd number of hex digits"},
      {"40 4", {}, "odd number of hex digits"},
      {"40 4G", {}, "not a hex digit in REPLY: 'G' at offset 4"},
      {"0x40", {}, "'x' at offset 1"},
      {"40,42", {}, "',' at offset 2"},
      {"40\x01", {}, "byte 0x01 at offset 2"},
      {"", {}, "no hex digits"},
      {" \t ", {}, "no hex digits"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto bytes = ParseHexBytes(c.text, error);
    if (c.error) {
      EXPECT_FALSE(bytes) << c.text;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    } else {
      // ASSERT leaves the test here, since the next line would dereference an empty optional.
      ASSERT_TRUE(bytes) << c.text << " -> " << error;
      EXPECT_EQ(*bytes, c.bytes) << c.text;
    }
  }
}

TEST(HexInput, SizeIsBounded) {
  std::string error;
  // Two digits make a byte, so 2097152 zeros give exactly the permitted 1048576 bytes.
  std::string text(2 * kMaxReplyBytes, '0');
  const auto at_limit = ParseHexBytes(text, error);
  ASSERT_TRUE(at_limit) << error;
  EXPECT_EQ(at_limit->size(), kMaxReplyBytes);
  // A whole pair is added; a single digit would fail for the odd count instead.
  text += "00";
  EXPECT_FALSE(ParseHexBytes(text, error));
  EXPECT_NE(error.find("longer than 1048576 bytes"), std::string::npos) << error;
}

TEST(RawInput, StreamKeepsEveryByteAndIsBounded) {
  std::string error;
  // The length of 6 is given because the zero byte would end the literal early. 0D 0A, 1A and 00
  // are bytes that text handling could alter or stop at.
  const std::string raw("\x40\x0D\x0A\x1A\x00\xFF", 6);
  std::istringstream small(raw);
  const auto bytes = ReadReplyStream(small, error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, Bytes({0x40, 0x0D, 0x0A, 0x1A, 0x00, 0xFF}));

  std::istringstream at_limit(std::string(kMaxReplyBytes, 'x'));
  EXPECT_TRUE(ReadReplyStream(at_limit, error));
  std::istringstream over(std::string(kMaxReplyBytes + 1, 'x'));
  EXPECT_FALSE(ReadReplyStream(over, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

TEST(RawInput, MissingFile) {
  std::string error;
  // Stays unread: an argument starting with "@" goes to the file branch, and "@" alone fails
  // before a file is opened.
  std::istringstream no_stdin;
  EXPECT_FALSE(ReadReplyArgument("@/nonexistent/vrxstat/reply.bin", no_stdin, error));
  EXPECT_NE(error.find("cannot open /nonexistent/vrxstat/reply.bin"), std::string::npos) << error;
  EXPECT_FALSE(ReadReplyArgument("@", no_stdin, error));
}

TEST(Options, ChannelAndInks) {
  EXPECT_EQ(ParseChannel("0x0000000A"), 10u);
  EXPECT_EQ(ParseChannel("0XffffFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseChannel("1f"), 0x1Fu);
  EXPECT_EQ(ParseChannel("000000000001"), 1u);
  // 0x100000000 is the first value that no longer fits 32 bits. " 1" shows that blanks, skipped in
  // hex replies, are refused here.
  for (const char* bad : {"", "0x", "0x100000000", "12g", "-1", " 1", "0x 1"}) {
    EXPECT_FALSE(ParseChannel(bad)) << bad;
  }
  EXPECT_EQ(ParseInks("1"), 1);
  EXPECT_EQ(ParseInks("10"), 10);
  EXPECT_EQ(ParseInks("04"), 4);
  // 0 and 11 lie just outside the permitted 1 to 10; the last entry would overflow an int if it
  // were read to its end.
  for (const char* bad : {"", "0", "11", "100", "-4", "4x", "99999999999"}) {
    EXPECT_FALSE(ParseInks(bad)) << bad;
  }
}

TEST(Json, Escaping) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"Doc1.pdf", "Doc1.pdf"},
      {"a\"b\\c/d", "a\\\"b\\\\c/d"},
      {"\t\n\r\b\f", "\\t\\n\\r\\b\\f"},
      {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f"},
      {"caf\xC3\xA9 \xFF", "caf\\u00c3\\u00a9 \\u00ff"},  // bytes, not decoded UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(JsonEscape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vrx::vrxstat
