/*
 * Checks the PWG writer by encoding small images and decoding the result with the strict reader,
 * whose error string has to be empty before a page is looked at. The line encoder is also tested
 * alone, against exact control bytes and sizes. Bgrx builds the input in the writer's B, G, R, X
 * order from 0xRRGGBB values, the form in which the reader's Pixel returns them, so the two can be
 * compared directly. The later tests cover gaps between rows, refused calls and the order of page
 * calls.
 */
#include "standins/output/pwg_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/output/pwg_test_reader.h"

namespace vrx::standin::output {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReadPwg;

// Rows of 32-bit B, G, R, X pixels with |pad| spare bytes after each row.
struct Bgrx {
  std::uint32_t width, height;
  std::size_t stride;
  Bytes bytes;
  // The 0xEE fill gives padding and unset pixels a value of their own, so padding taken for pixels
  // would show up as wrong colors. A width of 37 with 12 spare bytes gives a stride of 160.
  Bgrx(std::uint32_t w, std::uint32_t h, std::size_t pad = 0)
      : width(w), height(h), stride(4 * std::size_t{w} + pad), bytes(stride * h, 0xEE) {}
  void Set(std::uint32_t x, std::uint32_t y, std::uint32_t rgb) {
    // The row offset uses the stride, not the width, so that padded images are addressed
    // correctly.
    std::uint8_t* p = bytes.data() + y * stride + 4 * std::size_t{x};
    p[0] = static_cast<std::uint8_t>(rgb);
    p[1] = static_cast<std::uint8_t>(rgb >> 8);
    p[2] = static_cast<std::uint8_t>(rgb >> 16);
    p[3] = 0x5A;  // never read
  }
  const std::uint8_t* Row(std::uint32_t y) const { return bytes.data() + y * stride; }
};

// Neighbours in a row differ by 7919 modulo 2^24, so no two adjacent pixels are equal and the
// lines consist of literals. The unsigned products may wrap without harm, and the mask keeps the
// value to 24 bits.
std::uint32_t Pattern(std::uint32_t x, std::uint32_t y) { return (x * 7919u + y * 104729u) & 0xFFFFFFu; }

// Unpacks 0xRRGGBB values into R, G, B bytes, the order AppendPwgLine expects, whereas Bgrx stores
// them reversed for WriteRows.
Bytes Line(const std::vector<std::uint32_t>& rgb) {
  Bytes line;
  for (std::uint32_t p : rgb) {
    line.push_back(static_cast<std::uint8_t>(p >> 16));
    line.push_back(static_cast<std::uint8_t>(p >> 8));
    line.push_back(static_cast<std::uint8_t>(p));
  }
  return line;
}

// Total pages is 0, which stands for not known.
PwgPage Page(std::uint32_t w, std::uint32_t h, std::uint32_t dpi = 300) { return {w, h, dpi, dpi, 0}; }

TEST(PwgWriter, HeaderFields) {
  PwgWriter writer;
  // Width and height as well as the two resolutions differ, so a mix-up of the axes would change a
  // checked field. No rows are written; EndPage fills the page with white, which gives the reader
  // a complete page to parse.
  ASSERT_EQ(writer.StartPage({425, 550, 50, 100, 0}), PwgError::kOk);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  const auto stream = ReadPwg(writer.output());
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(stream.pages.size(), 1u);
  const auto& page = stream.pages[0];
  EXPECT_EQ(page.header.size(), 1796u);
  EXPECT_EQ(page.Text(pwg_field::kMediaClass), "PwgRaster");
  const struct {
    std::size_t offset;
    std::uint32_t value;
  } fields[] = {
      {pwg_field::kHwResolution, 50}, {pwg_field::kHwResolution + 4, 100},
      {pwg_field::kPageSize, 612},  // 425 px at 50 dpi = 8.5 in
      {pwg_field::kPageSize + 4, 396},  // 550 px at 100 dpi = 5.5 in
      {pwg_field::kWidth, 425}, {pwg_field::kHeight, 550},
      {pwg_field::kBitsPerColor, 8}, {pwg_field::kBitsPerPixel, 24}, {pwg_field::kBytesPerLine, 1275},
      {pwg_field::kColorOrder, 0}, {pwg_field::kColorSpace, 19}, {pwg_field::kNumColors, 3},
      {pwg_field::kNumCopies, 1}, {pwg_field::kTotalPageCount, 0},
      {pwg_field::kCrossFeedTransform, 1}, {pwg_field::kFeedTransform, 1},
      {pwg_field::kImageBox, 0}, {pwg_field::kImageBox + 4, 0},
      {pwg_field::kImageBox + 8, 425}, {pwg_field::kImageBox + 12, 550},
      {pwg_field::kAlternatePrimary, 0xFFFFFF},
      {404, 0},  // compression field: the format's own encoding is implied
  };
  // The offset in the message tells which table entry failed, as the loop shares one expectation.
  for (const auto& f : fields) EXPECT_EQ(page.Field(f.offset), f.value) << "offset " << f.offset;
}

TEST(PwgWriter, PixelsRoundTrip) {
  // The 12 bytes of padding make the stride differ from the row size, so the test also covers how
  // WriteRows steps from row to row.
  Bgrx image(37, 21, 12);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) image.Set(x, y, Pattern(x, y));
  PwgWriter writer;
  ASSERT_EQ(writer.StartPage(Page(37, 21)), PwgError::kOk);
  // Three hand-overs of different sizes.
  ASSERT_EQ(writer.WriteRows(0, 5, image.Row(0), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.WriteRows(5, 1, image.Row(5), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.WriteRows(6, 15, image.Row(6), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  const auto stream = ReadPwg(writer.output());
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(stream.pages.size(), 1u);
  // The sampled rows lie at the edges of the three hand-overs, 0-4, 5 and 6-20, where a wrong row
  // count or source offset would show. The columns take in both ends of the line.
  for (std::uint32_t y : {0u, 4u, 5u, 6u, 20u})
    for (std::uint32_t x : {0u, 1u, 18u, 36u}) EXPECT_EQ(stream.pages[0].Pixel(x, y), Pattern(x, y)) << x << "," << y;
}

TEST(PwgWriter, LineEncoding) {
  const std::uint32_t a = 0x102030, b = 0x405060, c = 0x708090;
  std::vector<std::uint32_t> distinct130, same129;
  // The values 0 to 129 are all different, so the literal is cut by its limit of 128 alone. That
  // gives control 257 - 128 = 0x81, and the two pixels left over give 257 - 2 = 0xFF.
  for (std::uint32_t i = 0; i < 130; ++i) distinct130.push_back(i);
  // One pixel more than a run can hold: 128 pixels give control 0x7F, and the last goes out as a
  // run of one with control 0x00.
  same129.assign(129, a);
  const struct {
    const char* name;
    std::vector<std::uint32_t> pixels;
    Bytes controls;  // the control bytes in order
    std::size_t size;
  } cases[] = {
      {"one pixel", {a}, {0x00}, 4},
      {"two different", {a, b}, {0xFF}, 7},
      {"two same", {a, a}, {0x01}, 4},
      {"single then run", {a, b, b}, {0x00, 0x01}, 8},
      {"literal then run", {a, b, c, c}, {0xFF, 0x01}, 11},
      {"literal of 128 then 2", distinct130, {0x81, 0xFF}, 2 + 130 * 3},
      {"run of 128 then 1", same129, {0x7F, 0x00}, 8},
  };
  for (const auto& t : cases) {
    Bytes out;
    const Bytes line = Line(t.pixels);
    AppendPwgLine(line.data(), static_cast<std::uint32_t>(t.pixels.size()), out);
    EXPECT_EQ(out.size(), t.size) << t.name;
    // Walk the controls.
    Bytes controls;
    // A control below 128 is followed by one pixel, a higher one by 257 - control pixels, so each
    // step lands on the next control. For 0xFF that is 1 + 3 * 2 = 7 bytes.
    for (std::size_t at = 0; at < out.size();) {
      const std::uint8_t control = out[at];
      controls.push_back(control);
      at += 1 + 3 * (control < 128 ? 1 : 257 - std::size_t{control});
    }
    EXPECT_EQ(controls, t.controls) << t.name;
  }
}

TEST(PwgWriter, RepeatedLinesShareOneEncoding) {
  // 300 equal rows: one line repeated 256 times, then one repeated 44 times.
  Bgrx image(64, 300);
  // The rows are equal and change color once in the middle, so each encoded line has two runs of
  // 32 pixels.
  for (std::uint32_t y = 0; y < 300; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) image.Set(x, y, x < 32 ? 0x112233 : 0x445566);
  PwgWriter writer;
  ASSERT_EQ(writer.StartPage(Page(64, 300)), PwgError::kOk);
  ASSERT_EQ(writer.WriteRows(0, 300, image.Row(0), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  const auto stream = ReadPwg(writer.output());
  ASSERT_EQ(stream.error, "");
  const auto& page = stream.pages[0];
  // The byte counts extra copies: 255 stands for 256 rows and 43 for 44, together 300.
  EXPECT_EQ(page.line_repeats, (std::vector<std::uint32_t>{255, 43}));
  // Each line takes one repeat byte and two runs of a control and three color bytes, 9 bytes, so
  // 18 in all.
  EXPECT_EQ(page.encoded_bytes, 2u * (1 + 4 + 4));  // two lines of two runs
  EXPECT_EQ(page.Pixel(31, 299), 0x112233u);
  EXPECT_EQ(page.Pixel(32, 0), 0x445566u);
}

TEST(PwgWriter, MissingRowsAreWhite) {
  Bgrx image(3, 5);
  for (std::uint32_t y = 0; y < 5; ++y)
    for (std::uint32_t x = 0; x < 3; ++x) image.Set(x, y, 0x000000);
  PwgWriter writer;
  ASSERT_EQ(writer.StartPage(Page(3, 5)), PwgError::kOk);
  // Rows 0 and 2 are skipped and filled in by the next WriteRows, while row 4 is left for EndPage.
  // Black input keeps the written rows apart from the white ones.
  ASSERT_EQ(writer.WriteRows(1, 1, image.Row(1), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.WriteRows(3, 1, image.Row(3), image.stride), PwgError::kOk);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  const auto stream = ReadPwg(writer.output());
  ASSERT_EQ(stream.error, "");
  const std::uint32_t expected[5] = {0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF};
  for (std::uint32_t y = 0; y < 5; ++y) EXPECT_EQ(stream.pages[0].Pixel(2, y), expected[y]) << y;
  // A page without any rows is white throughout, one line repeated.
  PwgWriter blank;
  ASSERT_EQ(blank.StartPage(Page(3, 5)), PwgError::kOk);
  ASSERT_EQ(blank.EndPage(), PwgError::kOk);
  const auto white = ReadPwg(blank.output());
  ASSERT_EQ(white.error, "");
  // One row and four extra copies make up the five rows.
  EXPECT_EQ(white.pages[0].line_repeats, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(white.pages[0].Pixel(0, 4), 0xFFFFFFu);
}

// Each case gets a fresh writer with rows 2 and 3 already written, so row 4 is the first that is
// still accepted. With a width of 4 the shortest valid stride is 16, which makes 15 the nearest
// refused value.
TEST(PwgWriter, RefusedCalls) {
  Bgrx image(4, 10);
  const struct {
    const char* name;
    std::uint32_t first, count;
    std::size_t stride;
    bool null_pixels;
    PwgError expected;
  } cases[] = {
      {"rows again", 2, 2, 16, false, PwgError::kRowsBackward},
      {"overlapping", 3, 2, 16, false, PwgError::kRowsBackward},
      {"backward", 0, 1, 16, false, PwgError::kRowsBackward},
      {"past the end", 8, 3, 16, false, PwgError::kRowsOutside},
      {"huge count", 4, 0xFFFFFFFFu, 16, false, PwgError::kRowsOutside},
      {"short stride", 4, 1, 15, false, PwgError::kBadPixels},
      {"no pixels", 4, 1, 16, true, PwgError::kBadPixels},
      {"next rows", 4, 2, 16, false, PwgError::kOk},
      {"up to the end", 5, 5, 16, false, PwgError::kOk},
  };
  for (const auto& t : cases) {
    PwgWriter writer;
    ASSERT_EQ(writer.StartPage(Page(4, 10)), PwgError::kOk);
    ASSERT_EQ(writer.WriteRows(2, 2, image.Row(2), image.stride), PwgError::kOk);
    // The row held back is not part of the output yet, so the size covers the header and the white
    // rows before row 2.
    const std::size_t before = writer.output().size();
    EXPECT_EQ(writer.WriteRows(t.first, t.count, t.null_pixels ? nullptr : image.Row(0), t.stride), t.expected)
        << t.name;
    if (t.expected != PwgError::kOk) {
      // A refused call must not fill the gap before its first row either, as those bytes could not
      // be taken back.
      EXPECT_EQ(writer.output().size(), before) << t.name;
    }
    ASSERT_EQ(writer.EndPage(), PwgError::kOk);
    // The page can still be finished after a refusal, and the rows the case did not write come out
    // white.
    EXPECT_EQ(ReadPwg(writer.output()).error, "") << t.name;
  }
}

TEST(PwgWriter, PageStates) {
  PwgWriter writer;
  Bgrx image(4, 1);
  EXPECT_EQ(writer.WriteRows(0, 1, image.Row(0), image.stride), PwgError::kNoPage);
  EXPECT_EQ(writer.EndPage(), PwgError::kNoPage);
  const PwgPage bad[] = {{0, 5, 300, 300, 0}, {5, 0, 300, 300, 0}, {5, 5, 0, 300, 0}, {5, 5, 300, 0, 0},
                         {kMaxPwgSide + 1, 5, 300, 300, 0}, {5, kMaxPwgSide + 1, 300, 300, 0}};
  for (const auto& page : bad) EXPECT_EQ(writer.StartPage(page), PwgError::kBadPage);
  // Even the sync word is missing, since it is written only once a page has been accepted.
  EXPECT_TRUE(writer.output().empty());
  ASSERT_EQ(writer.StartPage(Page(4, 1)), PwgError::kOk);
  // The refusal leaves the open page in place, so the EndPage below still succeeds.
  EXPECT_EQ(writer.StartPage(Page(4, 1)), PwgError::kPageOpen);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  // The second page has its own header and no second sync word.
  ASSERT_EQ(writer.StartPage(Page(6, 2, 600)), PwgError::kOk);
  ASSERT_EQ(writer.EndPage(), PwgError::kOk);
  EXPECT_EQ(writer.pages_started(), 2u);
  const auto stream = ReadPwg(writer.output());
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(stream.pages.size(), 2u);
  // The second page differs from the first in size and resolution, so a header reused from page
  // one would be noticed.
  EXPECT_EQ(stream.pages[1].Field(pwg_field::kWidth), 6u);
  EXPECT_EQ(stream.pages[1].Field(pwg_field::kHwResolution), 600u);
  for (PwgError e : {PwgError::kOk, PwgError::kBadPage, PwgError::kRowsBackward, PwgError::kBadPixels})
    EXPECT_NE(std::string(PwgErrorText(e)), "unknown error");
}

}  // namespace
}  // namespace vrx::standin::output
