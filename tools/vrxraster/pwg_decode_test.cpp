/*
 * Decodes streams made by the output module's own writer and checks what comes out: whole and
 * concatenated streams first, then the same bytes cut, extended or patched in one place. TwoPages
 * supplies the input, Decode feeds it through a callback in pieces of a chosen size, and Recorder
 * keeps one decoded line so that pixel values can be compared. The failing cases sit in tables
 * that give the bytes, the number of pages that must still be reported and a part of the error
 * text. Their patch offsets count from the writer's layout: a 4-byte sync word, a 1796-byte
 * header, then page 1's lines.
 */
#include "tools/vrxraster/pwg_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "standins/output/pwg_writer.h"

namespace vrx::tools::vrxraster {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace pwg = vrx::standin::output;

// Two pages from the output module's writer: 7 x 5 with a pattern, and a
// white 4 x 300 page whose lines are one repeated encoding.
Bytes TwoPages() {
  pwg::PwgWriter writer;
  Bytes pixels(4 * 7 * 5);
  // The factor 29 makes neighbouring bytes differ, wrapping at 256, so a swapped channel or a
  // shifted pixel changes the value compared later.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 29);
  EXPECT_EQ(writer.StartPage({7, 5, 300, 600, 2}), pwg::PwgError::kOk);
  EXPECT_EQ(writer.WriteRows(0, 5, pixels.data(), 28), pwg::PwgError::kOk);
  EXPECT_EQ(writer.EndPage(), pwg::PwgError::kOk);
  // No rows are written to this page, so its white comes from the writer's fill. A line-repeat
  // byte covers at most 256 lines, so 300 lines take two groups, 256 and 44; the tests that cut
  // the last byte rely on this.
  EXPECT_EQ(writer.StartPage({4, 300, 72, 72, 2}), pwg::PwgError::kOk);
  EXPECT_EQ(writer.EndPage(), pwg::PwgError::kOk);
  return writer.output();
}

// Overwrites four bytes in place, most significant first: 0x55000000 becomes 55 00 00 00. The
// offset is not checked, so offset + 4 must lie within the vector.
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

class Recorder : public PageSink {
 public:
  bool Line(const PageInfo& info, std::uint32_t y, const std::uint8_t* line) override {
    // Page 1 has 5 lines, so y == 4 is its last one. The bytes are copied because the test looks
    // at them after decoding has returned.
    if (info.number == 1 && y == 4) last_line.assign(line, line + info.bytes_per_line);
    return true;
  }
  Bytes last_line;
};

// Decodes |bytes| handed out in pieces of at most |piece| bytes.
DecodeResult Decode(const Bytes& bytes, std::size_t piece, Recorder& sink) {
  // The read position lives outside the lambda and is captured by reference, so successive calls
  // go on where the last one stopped. Once the bytes run out, give is 0, which the reader takes as
  // the end of the source.
  std::size_t at = 0;
  return DecodePwg(
      [&](std::uint8_t* buffer, std::size_t n) -> std::ptrdiff_t {
        const std::size_t give = std::min({n, piece, bytes.size() - at});
        if (give > 0) std::memcpy(buffer, bytes.data() + at, give);
        at += give;
        return static_cast<std::ptrdiff_t>(give);
      },
      sink);
}

TEST(PwgDecode, WholeStreamInAnyPieces) {
  const Bytes stream = TwoPages();
  // Pieces of 1 and 7 bytes split the sync word or the headers across reads, 1796 is exactly one
  // header, and 1 << 20 is more than the whole stream. The result must not depend on where the
  // reads fall.
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1796}, std::size_t{1} << 20}) {
    Recorder sink;
    const DecodeResult result = Decode(stream, piece, sink);
    EXPECT_TRUE(result.Whole()) << piece << ": " << result.error;
    ASSERT_EQ(result.pages.size(), 2u);
    EXPECT_EQ(DescribePage(result.pages[0]), "page 1: 7 x 5 px, 300 x 600 dpi, lines 5/5");
    EXPECT_EQ(DescribePage(result.pages[1]), "page 2: 4 x 300 px, 72 x 72 dpi, lines 300/300");
    // Pixel 6 of row 4: B, G, R bytes 4 * (4 * 7 + 6) of the input.
    ASSERT_EQ(sink.last_line.size(), 21u);
    const std::size_t at = 4 * (4 * 7 + 6);
    // Input is B, G, R, unused, while the decoded line is R, G, B, so byte 18 is red and byte 20
    // is blue. With at = 136, red is 138 * 29 = 4002, which is 162 modulo 256, and blue is 136 *
    // 29 = 3944, which is 104.
    EXPECT_EQ(sink.last_line[18], static_cast<std::uint8_t>((at + 2) * 29));
    EXPECT_EQ(sink.last_line[20], static_cast<std::uint8_t>(at * 29));
  }
}

// Streams one after another (the engine ended and started the output
// module again): one document whose page numbers run on.
TEST(PwgDecode, ConcatenatedStreamsInAnyPieces) {
  const Bytes one = TwoPages();
  Bytes three = one;
  for (int i = 0; i < 2; ++i) three.insert(three.end(), one.begin(), one.end());
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1797}, std::size_t{1} << 20}) {
    Recorder sink;
    const DecodeResult single = Decode(one, piece, sink);
    EXPECT_EQ(single.streams, 1u);
    const DecodeResult result = Decode(three, piece, sink);
    EXPECT_TRUE(result.Whole()) << piece << ": " << result.error;
    EXPECT_EQ(result.streams, 3u) << piece;
    ASSERT_EQ(result.pages.size(), 6u) << piece;
    // Index 2 is the first page of the second stream: its number goes on from 2 to 3 instead of
    // starting again at 1.
    EXPECT_EQ(DescribePage(result.pages[2]), "page 3: 7 x 5 px, 300 x 600 dpi, lines 5/5");
    EXPECT_EQ(DescribePage(result.pages[5]), "page 6: 4 x 300 px, 72 x 72 dpi, lines 300/300");
  }
  const Bytes sync = {'R', 'a', 'S', '2'};
  // The page counts include a page that was begun and then cut, but not one whose header is
  // incomplete. A second stream cut after 900 bytes has its sync word and 896 header bytes, so 2
  // pages remain; cut one byte before its end, it counts 4.
  const struct {
    const char* name;
    Bytes bytes;
    std::size_t pages;
    const char* error;
  } broken[] = {
      {"sync word at the end", [&] { Bytes b = one; b.insert(b.end(), sync.begin(), sync.end()); return b; }(), 2,
       "stream 2 has no pages"},
      {"two sync words", [&] { Bytes b = sync; b.insert(b.end(), one.begin(), one.end()); return b; }(), 0,
       "stream 1 has no pages"},
      {"second stream's header cut", [&] { Bytes b = one; b.insert(b.end(), one.begin(), one.begin() + 900); return b; }(),
       2, "stream 2 ends inside its first page header"},
      {"second stream cut in a page", [&] { Bytes b = one; b.insert(b.end(), one.begin(), one.end() - 1); return b; }(), 4,
       "page 4 ends after 256 of 300 lines"},
  };
  for (const auto& t : broken) {
    Recorder sink;
    const DecodeResult result = Decode(t.bytes, 4096, sink);
    EXPECT_FALSE(result.Whole()) << t.name;
    EXPECT_EQ(result.pages.size(), t.pages) << t.name;
    EXPECT_NE(result.error.find(t.error), std::string::npos) << t.name << ": " << result.error;
  }
}

TEST(PwgDecode, BrokenStreams) {
  const Bytes whole = TwoPages();
  // Patches to the page data start at byte 4 + 1796 = 1800, page 1's first line-repeat byte; 1801
  // is the first run's control byte. There 0x0F means 16 pixels on a 7-pixel line, and a 5 at byte
  // 1800 means 6 lines on a 5-line page. The "second header cut" length leaves 1040 bytes after
  // the first header; page 1's five short lines need far fewer, so the cut falls inside page 2's
  // header.
  const struct {
    const char* name;
    Bytes bytes;
    std::size_t pages;  // pages reported
    const char* error;  // part of the error
  } cases[] = {
      {"empty", {}, 0, "not a PWG Raster stream (empty)"},
      {"not a raster", {'%', 'P', 'D', 'F'}, 0, "no RaS2 sync word"},
      {"other raster version", {'R', 'a', 'S', '3'}, 0, "no RaS2 sync word"},
      {"sync word only", {'R', 'a', 'S', '2'}, 0, "no pages"},
      {"one stray byte", [&] { Bytes b = whole; b.push_back(0); return b; }(), 2,
       "stream does not end after page 2: 1 more bytes"},
      {"stray header of zeros", [&] { Bytes b = whole; b.insert(b.end(), 1796, 0); return b; }(), 2,
       "page 3 size out of range: 0 x 0 px"},
      {"last byte missing", Bytes(whole.begin(), whole.end() - 1), 2,
       "page 2 ends after 256 of 300 lines (stream ends inside page 2"},
      {"first header cut", Bytes(whole.begin(), whole.begin() + 1000), 0, "stream ends inside the first page header"},
      {"second header cut", Bytes(whole.begin(), whole.begin() + 4 + 1796 + 40 + 1000), 1,
       "stream does not end after page 1"},
      {"run past the line", [&] { Bytes b = whole; b[4 + 1796 + 1] = 0x0F; return b; }(), 1,
       "page 1 ends after 0 of 5 lines (run past the end of a line in page 1 at byte 1801)"},
      {"control 128", [&] { Bytes b = whole; b[4 + 1796 + 1] = 0x80; return b; }(), 1, "control 128 in page 1"},
      {"repeat past the page", [&] { Bytes b = whole; b[4 + 1796] = 5; return b; }(), 1,
       "line repeated past the end of page 1 at byte 1800"},
      {"huge line", [&] { Bytes b = whole; Put32(b, 4 + pwg::pwg_field::kWidth, 0x55000000);
                          // Three times 0x55000000 is exactly 0xFF000000, so width and line length
                          // agree and the size limit is what has to refuse the page.
                          Put32(b, 4 + pwg::pwg_field::kBytesPerLine, 0xFF000000); return b; }(),
       0, "page 1 size out of range"},
      {"too wide", [&] { Bytes b = whole; Put32(b, 4 + pwg::pwg_field::kWidth, kMaxSide + 1);
                         // One pixel over the limit, again with a matching line length, to pin the
                         // bound itself.
                         Put32(b, 4 + pwg::pwg_field::kBytesPerLine, 3 * (kMaxSide + 1)); return b; }(),
       0, "size out of range"},
      {"16 bits a colour", [&] { Bytes b = whole; Put32(b, 4 + pwg::pwg_field::kBitsPerColor, 16);
                                 Put32(b, 4 + pwg::pwg_field::kBitsPerPixel, 48);
                                 // 7 pixels of 6 bytes make 42, so the header is consistent and
                                 // fails on its colour depth alone.
                                 Put32(b, 4 + pwg::pwg_field::kBytesPerLine, 42); return b; }(),
       0, "not 8-bit grey or RGB"},
  };
  for (const auto& t : cases) {
    Recorder sink;
    const DecodeResult result = Decode(t.bytes, 4096, sink);
    EXPECT_FALSE(result.Whole()) << t.name;
    EXPECT_EQ(result.pages.size(), t.pages) << t.name;
    // Compares a part of the message, since the full text may also carry details such as byte
    // offsets.
    EXPECT_NE(result.error.find(t.error), std::string::npos) << t.name << ": " << result.error;
  }
}

}  // namespace
}  // namespace vrx::tools::vrxraster
