/*
 * Drives a RecordWriter through small hand-made inputs and compares the bytes it appends with a
 * layout worked out by hand. The helpers build glyphs, images, patterns and runs that are valid as
 * they stand, and the refusal cases then spoil a single property. Most tests walk a table of named
 * cases, many of them holding a callback that issues the call under test. The first two tests
 * cover record lengths and field offsets, the next two the closing summary and the sticky error
 * state, and the last one RecordLength on damaged bytes.
 */
#include "tools/pagemaker/record_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "tools/pagemaker/layout_length_testing.h"

namespace vrx::pagemaker {
namespace {

namespace sp = render::spool;
using testing_layout::LayoutLength;
using testing_layout::U16;
using testing_layout::U32;

// Rows are packed to whole bytes with no padding between or after them, so 5x9 gives 1 * 9 = 9
// bytes and 12x3 gives 2 * 3 = 6. Padding to four bytes is left to the writer, which is what the
// length cases measure. Ascent and advance are derived from the size, and the field test relies on
// that: 5x9 must read back as ascent 9 and advance 6.
GlyphBitmap Glyph(std::uint32_t number, int width, int height) {
  GlyphBitmap g;
  g.number = number;
  g.width = width;
  g.height = height;
  g.ascent = height;
  g.advance = width + 1;
  g.rows.assign(static_cast<std::size_t>((width + 7) / 8 * height), 0xA5);
  return g;
}

// Width and height have to be set before the last assignment, because stride() is asked of the
// image itself. The 3x2 cases count on 24 pixel bytes, two rows of 12.
BgrImage Pixels(std::uint32_t w, std::uint32_t h) {
  BgrImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign(std::size_t{image.stride()} * h, 0x40);
  return image;
}

// Rows are byte-packed: 8x8 holds 8 bytes, 12x3 holds 6 and 30x30 holds 120. The unsigned 7u
// matters, since an int result inside the size_t braces would be a narrowing conversion and would
// not compile.
Pattern Stripes(std::uint16_t w, std::uint16_t h) {
  Pattern p;
  p.width = w;
  p.height = h;
  p.rows.assign(std::size_t{(w + 7u) / 8} * h, 0xCC);
  return p;
}

// Position and bounds fit in 16 bits and no optional part is filled in, so the result is the
// plainest run the writer accepts. Tests add an optional part or push one field out of range
// afterwards.
GlyphRun MakeRun(std::vector<std::uint16_t> glyphs) {
  GlyphRun run;
  run.x = 1;
  run.y = 2;
  run.bounds = {10, 20, 300, 400};
  run.glyphs = std::move(glyphs);
  return run;
}

// One table row: a call that must append exactly one record, the type expected in that record's
// first byte, and its full length including padding.
struct LengthCase {
  const char* name;
  // Runs twice, on a fresh writer and then on the shared one, so a callback must not use up or
  // change what it captures.
  std::function<void(RecordWriter&)> write;
  std::uint8_t type;
  std::size_t length;  // worked out by hand from the layout
};

TEST(RecordWriter, EveryRecordHasItsLayoutLength) {
  const Rect r{10, 20, 300, 400};
  const std::uint32_t two_dashes[] = {6, 3};
  const Pattern p8 = Stripes(8, 8), p12 = Stripes(12, 3), p30 = Stripes(30, 30);
  // Point lists sized for the calls below: three for a polyline, five for a polygon, and seven for
  // Beziers, which is a start point plus two cubic curves of three points each.
  const std::vector<Point> three = {{0, 0}, {5, 5}, {9, 0}};
  const std::vector<Point> five = {{0, 0}, {5, 5}, {9, 0}, {9, 9}, {0, 9}};
  const std::vector<Point> seven = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
  // One coverage byte for each pixel of the 3x2 image, six in all, which the masked records pad to
  // 8.
  const std::vector<std::uint8_t> cover(6, 255);
  // Lengths are written as sums so that the parts stay visible. For the 5x9 glyph, 28 bytes come
  // before the byte count, the count takes 4 and the padded rows take 12, giving 44. For runs, 16
  // bytes of header, bounds and position are followed by a 4-byte count and two bytes per glyph,
  // rounded up to a multiple of four.
  const LengthCase cases[] = {
      {"glyph 5x9: 9 row bytes padded to 12", [](RecordWriter& w) { w.GlyphDefinition(Glyph(65, 5, 9), {0, 0, 9, 9}); }, 34, 28 + 4 + 12},
      {"glyph 12x3: 6 row bytes padded to 8", [](RecordWriter& w) { w.GlyphDefinition(Glyph(66, 12, 3), {0, 0, 9, 9}); }, 34, 28 + 4 + 8},
      {"run of two", [&](RecordWriter& w) { w.GlyphRunRecord(MakeRun({65, 66})); }, 33, 16 + 4 + 4},
      {"run of three gets a pad glyph", [&](RecordWriter& w) { w.GlyphRunRecord(MakeRun({65, 66, 67})); }, 33, 16 + 4 + 8},
      {"run with extra advance", [&](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66});
         run.has_extra_advance = true;
         run.extra_advance = 3;
         w.GlyphRunRecord(run);
       }, 33, 16 + 4 + 4 + 12},
      {"run of three with positions", [&](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66, 67});
         // Three positions go in but room for four is expected, because the pad glyph takes a
         // position too: 4 + 4 * 8 = 36 bytes for this part.
         run.positions = {{0, 0}, {7, 1}, {14, 2}};
         w.GlyphRunRecord(run);
       }, 33, 16 + 4 + 8 + 4 + 4 * 8},
      {"run with 5 bytes of opaque part 3", [&](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66});
         // Five bytes pad to 8, and the other 12 of the 20 are the part's own overhead.
         run.part3_data = {1, 2, 3, 4, 5};
         w.GlyphRunRecord(run);
       }, 33, 16 + 4 + 4 + 20},
      {"solid pen", [](RecordWriter& w) { w.Pen(sp::kPenSolid, 3, {1, 2, 3}); }, 97, 16},
      {"null pen", [](RecordWriter& w) { w.Pen(sp::kPenNull, 0, kBlack); }, 97, 16},
      {"dashed pen, two dashes", [&](RecordWriter& w) { w.Pen(sp::kPenDashed, 2, kBlack, two_dashes); }, 97, 28},
      {"solid brush", [](RecordWriter& w) { w.Brush(sp::kBrushSolid, {9, 8, 7}); }, 98, 12},
      {"hollow brush", [](RecordWriter& w) { w.Brush(sp::kBrushHollow, kBlack); }, 98, 12},
      {"pattern 8x8", [&](RecordWriter& w) { w.Brush(sp::kBrushPatterned, kBlack, kWhite, &p8); }, 98, 16 + 12},
      {"pattern 12x3", [&](RecordWriter& w) { w.Brush(sp::kBrushPatterned, kBlack, kWhite, &p12); }, 98, 16 + 12},
      {"pattern 30x30", [&](RecordWriter& w) { w.Brush(sp::kBrushPatterned, kBlack, kWhite, &p30); }, 98, 16 + 124},
      {"raster operation", [](RecordWriter& w) { w.RasterOp(sp::kRop2CopyPen); }, 35, 8},
      {"fill rule", [](RecordWriter& w) { w.FillRule(sp::kFillWinding); }, 36, 16},
      {"path begin", [&](RecordWriter& w) { w.BeginPath(r); }, 49, 12},
      {"path begin beyond 16 bits", [](RecordWriter& w) { w.BeginPath({0, 0, 40000, 10}); }, 49, 20},
      {"clip path begin, forced wide", [&](RecordWriter& w) {
         // The rectangle would fit 16-bit coordinates, so the switch alone is what grows the
         // record from 4 + 8 to 4 + 16 bytes. It stays on in the writer until it is turned off
         // again.
         w.set_force_wide(true);
         w.BeginPath(r, sp::kFlagClipPath);
       }, 49, 20},
      {"polyline", [&](RecordWriter& w) { w.Polyline(three); }, 50, 8 + 12},
      {"polyline, wide", [&](RecordWriter& w) {
         // Three points take 8 bytes each instead of 4, so 24 where the case above has 12.
         w.set_force_wide(true);
         w.Polyline(three);
       }, 50, 8 + 24},
      {"polygon", [&](RecordWriter& w) { w.Polygon(five); }, 50, 8 + 20},
      {"beziers", [&](RecordWriter& w) { w.Beziers(seven); }, 50, 8 + 28},
      {"rectangle", [&](RecordWriter& w) { w.RectangleSegment(r); }, 50, 16},
      {"ellipse", [&](RecordWriter& w) { w.EllipseSegment(r); }, 50, 16},
      {"two shapes", [&](RecordWriter& w) {
         w.Shapes(std::vector<Shape>{{sp::kShapeRectangle, r}, {sp::kShapeEllipse, r}});
       }, 50, 8 + 2 * 16},
      {"poly-polygon 3+4", [&](RecordWriter& w) {
         // The counts must add up to the number of points, here 3 + 4 = 7. The record holds 8
         // bytes, two 4-byte counts and seven 4-byte points, 44 in all.
         const std::uint32_t counts[] = {3, 4};
         std::vector<Point> pts(7, Point{1, 1});
         w.PolyPolygon(counts, pts);
       }, 50, 8 + 8 + 28},
      {"poly-polyline 2+2+2 beyond 16 bits", [&](RecordWriter& w) {
         // A coordinate of 70000 makes the writer go wide without being told to: 8 bytes, three
         // 4-byte counts and six 8-byte points come to 68.
         const std::uint32_t counts[] = {2, 2, 2};
         std::vector<Point> pts(6, Point{70000, 1});
         w.PolyPolyline(counts, pts);
       }, 50, 8 + 12 + 48},
      {"path end", [](RecordWriter& w) { w.EndPath(sp::kModeFill); }, 51, 4},
      {"image 3x2", [&](RecordWriter& w) { w.Image(r, Pixels(3, 2)); }, 65, 12 + 28 + 24},
      {"image 3x2 with conversion state", [&](RecordWriter& w) { w.Image(r, Pixels(3, 2), true); }, 65, 12 + 8 + 28 + 24},
      {"masked image 3x2", [&](RecordWriter& w) { w.MaskedImage(r, Pixels(3, 2), cover); }, 66, 20 + 28 + 24 + 8},
      {"masked image with conversion state", [&](RecordWriter& w) { w.MaskedImage(r, Pixels(3, 2), cover, true); }, 66, 20 + 16 + 28 + 24 + 8},
      {"clip rectangle", [&](RecordWriter& w) { w.ClipRect(r); }, 81, 12},
      {"clip rectangle beyond 16 bits", [](RecordWriter& w) { w.ClipRect({-40000, 0, 5, 5}); }, 81, 20},
      {"clip reset", [](RecordWriter& w) { w.ClipReset(); }, 81, 4},
      {"drawing reset", [](RecordWriter& w) { w.DrawReset(); }, 82, 4},
  };
  // One at a time, then all in one stream followed by the summary.
  RecordWriter all;
  // Expected lengths in stream order, used below to work out where each record of the combined
  // stream should begin.
  std::vector<std::size_t> lengths;
  for (const auto& c : cases) {
    RecordWriter w;
    c.write(w);
    // An assertion rather than an expectation, because reading the first byte further down needs a
    // record to be there.
    ASSERT_TRUE(w.ok()) << c.name << ": " << w.error();
    ASSERT_EQ(w.record_count(), 1u) << c.name;
    const auto& b = w.bytes();
    EXPECT_EQ(b.size(), c.length) << c.name;
    EXPECT_EQ(b[0], c.type) << c.name;
    EXPECT_EQ(b.size() % 4, 0u) << c.name;
    // The length is measured twice more from the bytes alone, once by the test helper and once by
    // RecordLength, so both have to agree with the hand-made sum.
    EXPECT_EQ(LayoutLength(b, 0), b.size()) << c.name;
    EXPECT_EQ(RecordLength(b), b.size()) << c.name;
    c.write(all);
    // Some callbacks switch wide coordinates on. Left on in the shared writer, the setting would
    // leak into the next case: the plain polyline would come out as 8 + 24 bytes instead of 8 +
    // 12.
    all.set_force_wide(false);
    lengths.push_back(c.length);
  }
  all.Summary();
  ASSERT_TRUE(all.ok()) << all.error();
  const auto& b = all.bytes();
  std::size_t at = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // A wrong offset or length stops the test at once, since the later offsets are summed from the
    // earlier lengths and would all be reported as wrong too.
    ASSERT_EQ(all.offsets()[i], at) << cases[i].name;
    ASSERT_EQ(LayoutLength(b, at), lengths[i]) << cases[i].name;
    at += lengths[i];
  }
  // The summary adds 4 bytes and nothing else follows it.
  ASSERT_EQ(b.size(), at + 4);
  EXPECT_EQ(b[at], 20);
  // The count leaves out the summary itself. It is one byte that stops at 255, so this comparison
  // holds as long as the table has no more than 255 cases.
  EXPECT_EQ(b[at + 2], std::size(cases));
}

// Writes six records with distinct values in their fields, then reads them back at fixed offsets
// from each record's start. A swapped or shifted field shows up here even when the record's length
// is right.
TEST(RecordWriter, FieldsLandWhereTheLayoutPutsThem) {
  RecordWriter w;
  const std::uint32_t dashes[] = {6, 3};
  w.Pen(sp::kPenDashed, 5, {10, 20, 30}, dashes);
  w.Brush(sp::kBrushSolid, {40, 50, 60}, {70, 80, 90});
  // 0x141 needs more than one byte, so a glyph number cut to 8 bits would be noticed.
  w.GlyphDefinition(Glyph(0x141, 5, 9), {1, 2, 3, 4});
  // A single glyph is an odd count, which forces the pad glyph looked at below.
  GlyphRun run = MakeRun({0x141});
  run.x = -7;
  run.y = 300;
  run.bounds = {1, 2, 3, 4};
  w.GlyphRunRecord(run);
  w.Polyline(std::vector<Point>{{-1, 2}, {3, -4}});
  // 100000 does not fit 16 bits, so the writer has to add the wide flag to the two flags passed
  // in.
  w.BeginPath({100000, 2, 3, 4}, sp::kFlagClipPath | sp::kFlagPenGrow);
  ASSERT_TRUE(w.ok()) << w.error();
  const auto& b = w.bytes();
  // Offsets follow the order of the calls above: o[0] is the pen, o[1] the brush, o[2] the glyph,
  // o[3] the run, o[4] the polyline and o[5] the path.
  const auto& o = w.offsets();
  // Pen: style, width, both colours, dash count and lengths.
  EXPECT_EQ(b[o[0] + 2], sp::kPenDashed);
  EXPECT_EQ(U32(b, o[0] + 4), 5u);
  const auto pen = static_cast<std::ptrdiff_t>(o[0]);
  // The one colour passed to Pen is expected twice, at offsets 8 and 12, with a zero byte after
  // the first copy.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + pen + 8, b.begin() + pen + 15),
            (std::vector<std::uint8_t>{10, 20, 30, 0, 10, 20, 30}));
  // The dash count sits at 16, so the two lengths are at 20 and 24 and the record ends at 28, as
  // in the length table.
  EXPECT_EQ(U32(b, o[0] + 16), 2u);
  EXPECT_EQ(U32(b, o[0] + 24), 3u);
  // Brush colours.
  EXPECT_EQ(b[o[1] + 4], 40);
  // The second colour begins at offset 8, which puts its third component, 90, at 10.
  EXPECT_EQ(b[o[1] + 10], 90);
  // Glyph definition: number, size, ascent, advance, the row bytes.
  EXPECT_EQ(b[o[2] + 1], sp::kFlagPart1);
  EXPECT_EQ(U32(b, o[2] + 12), 0x141u);
  EXPECT_EQ(U16(b, o[2] + 16), 5);
  EXPECT_EQ(U16(b, o[2] + 18), 9);
  EXPECT_EQ(U16(b, o[2] + 22), 9);
  EXPECT_EQ(U16(b, o[2] + 24), 6);
  // The stored byte count includes the padding: 9 row bytes are recorded as 12.
  EXPECT_EQ(U32(b, o[2] + 28), 12u);
  EXPECT_EQ(b[o[2] + 32], 0xA5);
  // Glyph run: bounds, signed position, glyph numbers with the pad.
  EXPECT_EQ(U16(b, o[3] + 4), 1);
  // Read back as unsigned, -7 would be 65529, hence the cast to a signed 16-bit value.
  EXPECT_EQ(static_cast<std::int16_t>(U16(b, o[3] + 12)), -7);
  EXPECT_EQ(U16(b, o[3] + 14), 300);
  // Counts bytes rather than glyphs: one real glyph and one pad glyph make 4.
  EXPECT_EQ(U32(b, o[3] + 16), 4u);
  EXPECT_EQ(U16(b, o[3] + 20), 0x141);
  // The pad is glyph number 32 and follows the real glyphs.
  EXPECT_EQ(U16(b, o[3] + 22), 32);
  // Segments: kind, count, signed 16-bit points.
  EXPECT_EQ(U16(b, o[4] + 2), sp::kSegmentPolyline);
  EXPECT_EQ(U32(b, o[4] + 4), 2u);
  EXPECT_EQ(static_cast<std::int16_t>(U16(b, o[4] + 8)), -1);
  // Points start at 8 and take 4 bytes each, so 14 is the y of the second point.
  EXPECT_EQ(static_cast<std::int16_t>(U16(b, o[4] + 14)), -4);
  // Path begin beyond 16 bits: rectangle, wide, clip and pen-grow bits.
  EXPECT_EQ(b[o[5] + 1], sp::kFlagHasRect | sp::kFlagWide | sp::kFlagClipPath | sp::kFlagPenGrow);
  // In the wide form the rectangle's first coordinate fills four bytes from offset 4.
  EXPECT_EQ(U32(b, o[5] + 4), 100000u);
}

// Writes a number of pens in one colour, closes the stream and compares the four summary bytes:
// type 20, flags, record count and zero.
TEST(RecordWriter, SummaryCountsRecordsAndColours) {
  struct Case {
    const char* name;
    int pens;
    Rgb color;
    // Bits handed to Summary. The colour bits among them are replaced by what the writer saw,
    // while the others pass through to the expected flags.
    std::uint8_t flags;
    std::uint8_t expected_flags;
    std::uint8_t complexity;
  };
  // White counts as black-only just as black does, and so does an empty page; red does not. With
  // 300 pens the count must stay at 255, where a plain byte would have wrapped to 44.
  const Case cases[] = {
      {"empty page", 0, kBlack, 0, sp::kSummaryBlackOnly, 0},
      {"black pens", 3, kBlack, 0, sp::kSummaryBlackOnly, 3},
      {"white pen", 1, kWhite, 0, sp::kSummaryBlackOnly, 1},
      {"a red pen", 2, {255, 0, 0}, 0, sp::kSummaryNotBlackOnly, 2},
      {"caller's bit kept, colour bits replaced", 1, kBlack, sp::kSummaryTooComplex | sp::kSummaryNotBlackOnly,
       sp::kSummaryTooComplex | sp::kSummaryBlackOnly, 1},
      {"count stops at 255", 300, kBlack, 0, sp::kSummaryBlackOnly, 255},
  };
  for (const auto& c : cases) {
    RecordWriter w;
    for (int i = 0; i < c.pens; ++i) w.Pen(sp::kPenSolid, 1, c.color);
    w.Summary(c.flags);
    ASSERT_TRUE(w.ok()) << c.name;
    const auto& b = w.bytes();
    ASSERT_GE(b.size(), 4u);
    const std::vector<std::uint8_t> summary(b.end() - 4, b.end());
    EXPECT_EQ(summary, (std::vector<std::uint8_t>{20, c.expected_flags, c.complexity, 0})) << c.name;
  }
}

// Each case makes one call the writer must refuse. A refusal has to set an error text, leave the
// bytes as they were and block the records that come after it.
TEST(RecordWriter, BadValuesLeaveTheStreamAndStick) {
  const Pattern p8 = Stripes(8, 8);
  const BgrImage image = Pixels(3, 2);
  struct Case {
    const char* name;
    std::function<void(RecordWriter&)> write;
  };
  // Many inputs miss by the smallest step, such as one point for a line, five coverage bytes for
  // six pixels, or operation numbers 0 and 17.
  const Case cases[] = {
      {"polyline of one point", [](RecordWriter& w) { w.Polyline(std::vector<Point>{{1, 1}}); }},
      {"polygon of two points", [](RecordWriter& w) { w.Polygon(std::vector<Point>{{1, 1}, {2, 2}}); }},
      {"beziers of five points", [](RecordWriter& w) { w.Beziers(std::vector<Point>(5)); }},
      {"poly-polygon counts do not add up", [](RecordWriter& w) {
         // The counts ask for six points and five are given.
         const std::uint32_t counts[] = {3, 3};
         w.PolyPolygon(counts, std::vector<Point>(5));
       }},
      {"poly-polyline without figures", [](RecordWriter& w) { w.PolyPolyline({}, {}); }},
      {"shapes without shapes", [](RecordWriter& w) { w.Shapes({}); }},
      {"shape beyond 16 bits", [](RecordWriter& w) { w.Shapes(std::vector<Shape>{{1, {0, 0, 40000, 1}}}); }},
      {"glyph run beyond 16 bits", [](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66});
         // 40000 is above the signed 16-bit limit of 32767. Paths and clip rectangles switch to
         // the wide form for such values, but a glyph run is refused.
         run.x = 40000;
         w.GlyphRunRecord(run);
       }},
      {"glyph run bounds beyond 16 bits", [](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66});
         run.bounds.bottom = -40000;
         w.GlyphRunRecord(run);
       }},
      {"empty glyph run", [](RecordWriter& w) { w.GlyphRunRecord({}); }},
      {"positions do not match glyphs", [](RecordWriter& w) {
         GlyphRun run = MakeRun({65, 66});
         run.positions = {{0, 0}};
         w.GlyphRunRecord(run);
       }},
      {"glyph rows short", [](RecordWriter& w) {
         GlyphBitmap g = Glyph(65, 9, 4);
         // A 9x4 glyph needs two bytes per row, 8 in all; this leaves 7.
         g.rows.pop_back();
         w.GlyphDefinition(g, {});
       }},
      {"glyph wider than 16 bits", [](RecordWriter& w) { w.GlyphDefinition(Glyph(65, 40000, 1), {}); }},
      {"dashed pen without dashes", [](RecordWriter& w) { w.Pen(sp::kPenDashed, 1, kBlack); }},
      {"solid pen with dashes", [](RecordWriter& w) {
         const std::uint32_t d[] = {1};
         w.Pen(sp::kPenSolid, 1, kBlack, d);
       }},
      {"pattern brush without pattern", [](RecordWriter& w) { w.Brush(sp::kBrushPatterned, kBlack); }},
      {"solid brush with pattern", [&](RecordWriter& w) { w.Brush(sp::kBrushSolid, kBlack, kWhite, &p8); }},
      {"pattern rows short", [](RecordWriter& w) {
         Pattern p = Stripes(8, 8);
         p.rows.resize(7);
         w.Brush(sp::kBrushPatterned, kBlack, kWhite, &p);
       }},
      {"raster operation 0", [](RecordWriter& w) { w.RasterOp(0); }},
      {"raster operation 17", [](RecordWriter& w) { w.RasterOp(17); }},
      {"fill rule 3", [](RecordWriter& w) { w.FillRule(3); }},
      {"image pixels short", [](RecordWriter& w) {
         BgrImage i = Pixels(3, 2);
         i.pixels.pop_back();
         w.Image({}, i);
       }},
      {"empty image", [](RecordWriter& w) { w.Image({}, BgrImage{}); }},
      {"coverage short", [&](RecordWriter& w) { w.MaskedImage({}, image, std::vector<std::uint8_t>(5)); }},
      {"record after the summary", [](RecordWriter& w) {
         // The summary itself is accepted. The reset after it is what must fail, because a summary
         // closes the stream.
         w.Summary();
         w.DrawReset();
       }},
  };
  for (const auto& c : cases) {
    // A fresh writer per case is needed because an error would otherwise carry over and make the
    // following cases pass for the wrong reason.
    RecordWriter w;
    // With a good record already in the stream, the comparison also catches a writer that throws
    // away earlier bytes when it refuses one.
    w.DrawReset();
    // A copy, not a reference, so the later comparison is with the bytes as they were before the
    // bad call.
    const std::vector<std::uint8_t> before = w.bytes();
    c.write(w);
    EXPECT_FALSE(w.ok()) << c.name;
    EXPECT_FALSE(w.error().empty()) << c.name;
    // The refused record left nothing behind (the summary case wrote its
    // summary before the refused record).
    if (std::string_view(c.name) != "record after the summary") {
      EXPECT_EQ(w.bytes(), before) << c.name;
    }
    // Sticky: later good records are refused too.
    const std::size_t size = w.bytes().size();
    // Valid on its own and worth 4 bytes, so an unchanged size shows that the earlier error still
    // holds.
    w.ClipReset();
    EXPECT_EQ(w.bytes().size(), size) << c.name;
  }
}

// Zero is the answer for bytes that do not hold one whole, known record, so a caller must test for
// it before using the result to step forward.
TEST(RecordLength, RejectsWhatItCannotMeasure) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Little-endian counts that promise more than the buffer has are the main theme. The dashed pen
  // announces 9 dashes at offset 16, which would need 20 + 9 * 4 = 56 bytes where 20 are present,
  // and the segment record announces 100 points with nothing after its 8 bytes.
  const Case cases[] = {
      {"empty", {}},
      {"three bytes", {82, 0, 0}},
      {"unknown type", {7, 0, 0, 0}},
      {"pen cut short", {97, 0, 0, 0, 1, 0, 0, 0}},
      {"dashed pen with too many dashes", {97, 0, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0}},
      {"segments past the end", {50, 0, 1, 0, 100, 0, 0, 0}},
      {"image past the end", {65, 0, 24, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"path begin wants its rectangle", {49, 1, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordLength(c.bytes), 0u) << c.name;
}

}  // namespace
}  // namespace vrx::pagemaker
