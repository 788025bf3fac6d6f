/*
 * Builds help tables and packed bitmaps in memory, byte by byte, and checks what
 * ParseHelpResource, ParseDib and their helpers make of them. Two builders, Help and Dib, write
 * little-endian fields through Put16 and Put32, so a case states just what differs from a
 * well-formed resource. Refusal cases hand in an output that already holds something, which shows
 * that a failed parse leaves nothing stale behind. Several cases sit right at a limit, so a size
 * check that is off by one shows up. Button rules are checked from flags and a page index alone,
 * with no window.
 */
#include "monitor/controls/help_resource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::controls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first. Anything above 16 bits is dropped, so a negative width cast to 32 bits keeps its
// low half.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 40 becomes the bytes 28 00 00 00 in hex.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// The layout is a 2-byte page count, 8 bytes for each page, then the title. For kPages the table
// ends at byte 2 + 3 x 8 = 26, which the cut points in Refused rely on. With terminate false the
// title's closing zero is left out.
Bytes Help(const std::vector<HelpPage>& pages, const std::string& title, bool terminate = true) {
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(pages.size()));
  for (const HelpPage& p : pages) {
    Put16(b, p.text_id);
    Put16(b, p.frames);
    Put16(b, p.first_frame);
    Put16(b, p.flags);
  }
  b.insert(b.end(), title.begin(), title.end());
  if (terminate) b.push_back(0);
  return b;
}

// One page with two frames, one without a picture and one that ends the help, so the comparison in
// Parses covers both zero and nonzero frame fields.
const std::vector<HelpPage> kPages = {
    {11100, 2, 20000, kPageNext | kPageClose},
    {11101, 0, 0, kPageNext | kPageBack | kPageClose},
    {11102, 1, 20010, kPageLast | kPageBack},
};

TEST(HelpResource, Parses) {
  HelpResource help;
  ASSERT_EQ(ParseHelpResource(Help(kPages, "Paper out"), help), HelpError::kOk);
  EXPECT_EQ(help.pages, kPages);
  EXPECT_EQ(help.title, "Paper out");
  // Bytes after the title's terminator are ignored; an empty title is fine.
  Bytes extra = Help(kPages, "");
  extra.push_back('x');
  ASSERT_EQ(ParseHelpResource(extra, help), HelpError::kOk);
  EXPECT_EQ(help.title, "");
}

TEST(HelpResource, Refused) {
  const Bytes good = Help(kPages, "T");
  // Of the 26 table bytes, 20 stop inside the third page, while 26 stop exactly where the title
  // should begin. A count of 0xFFFF would need 524282 bytes and only 11 are there. Three frames
  // from 0xFFFE would take the ids 65534, 65535 and 65536, one too many for 16 bits.
  const struct { const char* name; Bytes bytes; HelpError error; } cases[] = {
      {"empty", {}, HelpError::kTooShort},
      {"one byte", {1}, HelpError::kTooShort},
      {"no pages", Help({}, "T"), HelpError::kNoPages},
      {"table cut", Bytes(good.begin(), good.begin() + 20), HelpError::kTableTruncated},
      {"count too big", Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, HelpError::kTableTruncated},
      {"no title", Bytes(good.begin(), good.begin() + 26), HelpError::kTitleUnterminated},
      {"title unterminated", Help(kPages, "Title", false), HelpError::kTitleUnterminated},
      {"frames past 65535", Help({{1, 3, 0xFFFE, 0}}, "T"), HelpError::kFramesOverflow},
  };
  for (const auto& c : cases) {
    HelpResource help;
    // The old title must be gone after the refusal, so a caller cannot mistake it for parsed text.
    help.title = "stale";
    EXPECT_EQ(ParseHelpResource(c.bytes, help), c.error) << c.name;
    EXPECT_TRUE(help.pages.empty()) << c.name;
    EXPECT_TRUE(help.title.empty()) << c.name;
    EXPECT_FALSE(Describe(c.error).empty());
  }
  // Two frames from 0xFFFE end at 65535, the last id that fits, so this is the accepted neighbour
  // of the overflow case.
  HelpResource edge;
  EXPECT_EQ(ParseHelpResource(Help({{1, 2, 0xFFFE, 0}}, "T"), edge), HelpError::kOk);
}

TEST(HelpResource, PageIndexClamped) {
  HelpResource help;
  ASSERT_EQ(ParseHelpResource(Help(kPages, "T"), help), HelpError::kOk);
  EXPECT_EQ(ClampPage(help, -1), 0);
  EXPECT_EQ(ClampPage(help, 1), 1);
  EXPECT_EQ(ClampPage(help, 3), 2);
  EXPECT_EQ(ClampPage(help, INT64_MAX), 2);
  // A help without pages has no valid index, and the clamp is expected to give 0 here rather than
  // -1.
  EXPECT_EQ(ClampPage(HelpResource{}, 5), 0);
}

TEST(HelpResource, ButtonsByFlags) {
  // The expected values are positional, in the field order of HelpButtons. Swapping two bool
  // fields there would still compile but change what these rows mean. The first two rows both make
  // next the default button, yet only the one at index 0 expects the focus to move to it.
  const struct { const char* name; HelpPage page; int index; HelpButtons expected; } cases[] = {
      {"first page with next", {1, 2, 100, kPageNext | kPageClose}, 0,
       {true, true, false, true, true, false, kHelpNext, kHelpNext}},
      {"middle page: next is the default", {1, 0, 0, kPageNext | kPageBack}, 1,
       {false, false, true, true, true, false, kHelpNext, 0}},
      {"last page finishes", {1, 1, 100, kPageLast | kPageBack}, 2,
       {true, false, true, false, false, true, kHelpFinish, kHelpFinish}},
      {"next wins over last", {1, 1, 100, kPageLast | kPageNext}, 2, {true, false, false, true, true, false, kHelpNext, 0}},
      {"neither: next disabled", {1, 1, 100, 0}, 2, {true, false, false, true, false, false, 0, 0}},
      {"one page help keeps finish", {1, 1, 100, kPageLast}, 0,
       {true, false, false, false, false, true, kHelpFinish, kHelpFinish}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HelpButtons b = ButtonsFor(c.page, c.index);
    EXPECT_EQ(b.picture_shown, c.expected.picture_shown);
    EXPECT_EQ(b.close_shown, c.expected.close_shown);
    EXPECT_EQ(b.back_enabled, c.expected.back_enabled);
    EXPECT_EQ(b.next_shown, c.expected.next_shown);
    EXPECT_EQ(b.next_enabled, c.expected.next_enabled);
    EXPECT_EQ(b.finish_shown, c.expected.finish_shown);
    EXPECT_EQ(b.default_button, c.expected.default_button);
    EXPECT_EQ(b.focus, c.expected.focus);
  }
}

// A packed DIB with an info header of |header| bytes.
struct DibShape {
  // The defaults form a valid 4 x 2 bitmap at 8 bits: 256 entries of 4 bytes make the 1024 table
  // bytes, and two rows of 4 bytes make the 8 bytes of bits. A case that changes one field must
  // adjust the byte counts itself if it is to stay valid.
  std::uint32_t header = 40;
  std::int32_t width = 4;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bits = 8;
  std::uint32_t compression = 0;
  std::uint32_t used = 0;
  std::size_t table_bytes = 1024;
  std::size_t bits_bytes = 8;
};

Bytes Dib(const DibShape& s) {
  Bytes b;
  Put32(b, s.header);
  // The core header has 16-bit sizes and neither a compression nor a colour count field, so those
  // members of the shape are ignored here.
  if (s.header == 12) {
    Put16(b, static_cast<std::uint32_t>(s.width));
    Put16(b, static_cast<std::uint32_t>(s.height));
    Put16(b, s.planes);
    Put16(b, s.bits);
  } else {
    Put32(b, static_cast<std::uint32_t>(s.width));
    Put32(b, static_cast<std::uint32_t>(s.height));
    Put16(b, s.planes);
    Put16(b, s.bits);
    Put32(b, s.compression);
    Put32(b, 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, s.used);
    Put32(b, 0);
    // The fields above already fill 40 bytes. Taking the maximum pads a 124-byte header with zeros
    // but does not cut the fields when a smaller size is claimed.
    b.resize(std::max<std::size_t>(b.size(), s.header), 0);
  }
  // The table holds a rising pattern that wraps after 255. The Colours test reads two of these
  // bytes back.
  for (std::size_t i = 0; i < s.table_bytes; ++i) b.push_back(static_cast<std::uint8_t>(i));
  b.resize(b.size() + s.bits_bytes, 0xAA);
  return b;
}

TEST(Dib, Good) {
  // Rows are rounded up to 4 bytes: 33 pixels at 1 bit take 8 bytes, 9 at 4 bits are 36 bits and
  // also take 8, and 3 at 24 bits are 72 bits and take 12. With a 40-byte header the three 4-byte
  // masks follow it, so the bits start at 52. With the 124-byte header nothing lies between, so
  // they start at 124.
  const struct {
    const char* name;
    DibShape shape;
    std::uint32_t colours, palette_colours;
    std::uint64_t stride;
    std::size_t bits_offset;
  } cases[] = {
      {"8-bit, full table", {}, 256, 256, 4, 40 + 1024},
      {"8-bit, 16 used", {.used = 16, .table_bytes = 64}, 16, 16, 4, 40 + 64},
      {"1-bit", {.width = 33, .bits = 1, .table_bytes = 8, .bits_bytes = 16}, 2, 2, 8, 48},
      {"4-bit", {.width = 9, .bits = 4, .table_bytes = 64, .bits_bytes = 16}, 16, 16, 8, 104},
      {"24-bit", {.width = 3, .bits = 24, .table_bytes = 0, .bits_bytes = 24}, 0, 1u << 24, 12, 40},
      {"32-bit bit fields", {.bits = 32, .compression = 3, .table_bytes = 12, .bits_bytes = 32}, 0, 0, 16, 52},
      {"16-bit bit fields, v5 header", {.header = 124, .bits = 16, .compression = 3, .table_bytes = 0, .bits_bytes = 16}, 0, 65536, 8, 124},
      {"top-down", {.height = -2}, 256, 256, 4, 40 + 1024},
      {"core header", {.header = 12, .table_bytes = 768}, 256, 256, 4, 12 + 768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Dib(c.shape);
    DibInfo info;
    ASSERT_EQ(ParseDib(bytes, info), DibError::kOk);
    EXPECT_EQ(info.colours, c.colours);
    EXPECT_EQ(info.palette_colours, c.palette_colours);
    EXPECT_EQ(info.stride, c.stride);
    EXPECT_EQ(info.bits_offset, c.bits_offset);
    // This holds for the top-down case too: its stored height is -2, and the sign ends up in
    // top_down.
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.top_down, c.shape.height < 0);
    EXPECT_LE(info.bits_offset + info.bits_size, bytes.size());
  }
}

TEST(Dib, Refused) {
  const Bytes good = Dib({});
  // The good bitmap has 40 + 1024 + 8 = 1072 bytes. The huge sizes must reach the bits check
  // without wrapping: the widest row needs 4 x 0x7FFFFFFF bytes, more than 32 bits hold, and the
  // most negative height has no positive 32-bit counterpart.
  const struct { const char* name; Bytes bytes; DibError error; } cases[] = {
      {"empty", {}, DibError::kTooShort},
      {"three bytes", {40, 0, 0}, DibError::kTooShort},
      {"header cut", Bytes(good.begin(), good.begin() + 39), DibError::kTooShort},
      {"core header cut", Bytes{12, 0, 0, 0, 1, 0}, DibError::kTooShort},
      {"header size 41", Dib({.header = 41}), DibError::kBadHeaderSize},
      {"header size 0", Bytes{0, 0, 0, 0, 0, 0}, DibError::kBadHeaderSize},
      {"zero width", Dib({.width = 0}), DibError::kBadSize},
      {"negative width", Dib({.width = -4}), DibError::kBadSize},
      {"zero height", Dib({.height = 0}), DibError::kBadSize},
      {"two planes", Dib({.planes = 2}), DibError::kBadPlanes},
      {"bit count 7", Dib({.bits = 7}), DibError::kBadBitCount},
      {"bit count 0", Dib({.bits = 0}), DibError::kBadBitCount},
      {"core 16-bit", Dib({.header = 12, .bits = 16, .table_bytes = 0, .bits_bytes = 16}), DibError::kBadBitCount},
      {"run-length", Dib({.compression = 1}), DibError::kBadCompression},
      {"bit fields at 8 bits", Dib({.compression = 3}), DibError::kBadCompression},
      {"more colours than 8 bits index", Dib({.used = 257, .table_bytes = 1028}), DibError::kBadColourCount},
      {"more colours than 4 bits index", Dib({.bits = 4, .used = 17}), DibError::kBadColourCount},
      {"huge colour count", Dib({.used = 0xFFFFFFFF}), DibError::kBadColourCount},
      {"table cut", Dib({.table_bytes = 1023, .bits_bytes = 0}), DibError::kTableTruncated},
      {"masks cut", Dib({.bits = 32, .compression = 3, .table_bytes = 8, .bits_bytes = 0}), DibError::kTableTruncated},
      {"bits short by one", Dib({.bits_bytes = 7}), DibError::kBitsTruncated},
      {"huge width", Dib({.width = 0x7FFFFFFF, .bits = 32, .table_bytes = 0}), DibError::kBitsTruncated},
      {"huge height", Dib({.height = 0x7FFFFFFF}), DibError::kBitsTruncated},
      {"most negative height", Dib({.height = INT32_MIN}), DibError::kBitsTruncated},
  };
  for (const auto& c : cases) {
    DibInfo info;
    info.width = 99;
    EXPECT_EQ(ParseDib(c.bytes, info), c.error) << c.name;
    EXPECT_EQ(info.width, 0) << c.name;
    EXPECT_FALSE(Describe(c.error).empty());
  }
}

TEST(Dib, Colours) {
  Bytes bytes = Dib({.used = 2, .table_bytes = 8});
  bytes[40] = 0x10;  // blue
  bytes[41] = 0x20;  // green
  bytes[42] = 0x30;  // red
  DibInfo info;
  ASSERT_EQ(ParseDib(bytes, info), DibError::kOk);
  // The table stores blue, green, red, while the result has red in the low byte, so 10 20 30 reads
  // as 0x102030. Index 2 lies just past the two entries and gives 0.
  EXPECT_EQ(DibColour(bytes, info, 0), 0x102030u);
  EXPECT_EQ(DibColour(bytes, info, 2), 0u);
  Bytes core = Dib({.header = 12, .bits = 1, .table_bytes = 6});
  core[15] = 0xFF;  // entry 1 blue
  ASSERT_EQ(ParseDib(core, info), DibError::kOk);
  EXPECT_EQ(info.entry_size, 3u);
  // Entries are 3 bytes after a 12-byte header, so entry 1 starts at byte 15. Bytes 16 and 17
  // still hold the pattern values 4 and 5, which makes the expected colour 0xFF0405.
  EXPECT_EQ(DibColour(core, info, 1), 0xFF0000u | static_cast<unsigned>(core[16] << 8) | core[17]);
}

}  // namespace
}  // namespace vrx::controls
