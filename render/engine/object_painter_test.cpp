/*
 * Each test builds spool records byte by byte, hands them to an ObjectPainter and checks what
 * reaches the raster module. That module is a table of fake entry points which turn their
 * arguments into one line of text and append it to a Recorder, so a test compares lists of
 * strings. The device pointer passed to the fakes is the Recorder itself. The painter keeps pen,
 * brush, clip and saved-state counts between records, so the order of the records matters, and the
 * table-driven tests build a new painter and glyph table for each case.
 */
#include "render/engine/object_painter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace vrx::render::engine {
namespace {

namespace sp = vrx::render::spool;
namespace ord = vrx::render::raster::ordinal;
using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;

// ---- Records ------------------------------------------------------------------------

class Rec {
 public:
  // Type and flags are the first two bytes of a record. Tests that patch index 1 to change the
  // flags rely on this.
  Rec(std::uint32_t type, std::uint32_t flags) { U8(type).U8(flags); }
  // Keeps only the low 8 bits. The wider writers depend on that, since they pass the shifted value
  // without masking it. Returning the builder lets the fields be chained in record order.
  Rec& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Low byte first, so 0x0102 is stored as 02 01. U32 builds on this and writes its low half
  // first.
  Rec& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Rec& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  // The conversion to unsigned is modulo 2^32, so -3 becomes 0xFFFFFFFD and its low two bytes FD
  // FF are written. A value outside the 16-bit range loses its high part without notice, which is
  // why larger coordinates go through I32.
  Rec& I16(std::int32_t v) { return U16(static_cast<std::uint32_t>(v)); }
  Rec& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  // Appends the bytes without a length. A record that needs one has to write it first.
  Rec& Raw(const Bytes& v) {
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    return *this;
  }
  // The parentheses matter: Bytes(n) is n zero bytes, while braces would give one byte holding n.
  Rec& Zeros(std::size_t n) { return Raw(Bytes(n)); }
  operator Bytes() const { return bytes_; }  // NOLINT: records read best as builders

 private:
  Bytes bytes_;
};

// The shortest common form: type, flags and two zero bytes.
Bytes Head4(std::uint32_t type, std::uint32_t flags) { return Rec(type, flags).U16(0); }

// Sets the rectangle flag itself, so callers pass only further flags. The record is 4 + 4 x 2 = 12
// bytes long.
Bytes Rect16(std::uint32_t type, std::uint32_t flags, int l, int t, int r, int b) {
  return Rec(type, flags | sp::kFlagHasRect).U16(0).I16(l).I16(t).I16(r).I16(b);
}
// The wide flag goes with 32-bit coordinates and makes the record 4 + 4 x 4 = 20 bytes long.
// Values such as -70000 fit only in this form.
Bytes Rect32(std::uint32_t type, std::uint32_t flags, int l, int t, int r, int b) {
  return Rec(type, flags | sp::kFlagHasRect | sp::kFlagWide).U16(0).I32(l).I32(t).I32(r).I32(b);
}

// Path segments with i16 points (or i32 with |wide|).
Bytes Segments(std::uint16_t kind, std::uint32_t count, std::initializer_list<int> values, bool wide = false) {
  Rec r(sp::kPathSegments, wide ? sp::kFlagWide : 0);
  // The count is written as given and not derived from the values, so a bad case can claim more
  // points than it carries. The points start at byte 8, after the 4-byte count.
  r.U16(kind).U32(count);
  for (int v : values) {
    if (wide) {
      r.I32(v);
    } else {
      r.I16(v);
    }
  }
  return r;
}

// The mode travels in the flags byte, so only its low 8 bits survive.
Bytes EndPath(std::uint32_t mode) { return Head4(sp::kEndPath, mode); }

// The fixed part is 16 bytes, with the dash count at byte 16. The colour is written low byte
// first, so 0x030201 is stored as 01 02 03.
Bytes PenRecord(std::uint32_t style, std::uint32_t width, std::uint32_t rgb, std::initializer_list<std::uint32_t> dashes = {}) {
  Rec r(sp::kPen, 0);
  r.U8(style).U8(0).U32(width).U8(rgb).U8(rgb >> 8).U8(rgb >> 16).U8(0).U32(0);
  // A dashed pen gets its count even when the list is empty. That yields a well-formed record with
  // a count of 0, which the painter has to refuse.
  if (style == sp::kPenDashed) {
    r.U32(static_cast<std::uint32_t>(dashes.size()));
    for (std::uint32_t d : dashes) r.U32(d);
  }
  return r;
}

// Twelve bytes in all: the kind and a zero at 2, the colour at 4 and the background at 8, each
// colour padded to four bytes.
Bytes BrushRecord(std::uint32_t kind, std::uint32_t rgb, std::uint32_t bg) {
  return Rec(sp::kBrush, 0).U8(kind).U8(0).U8(rgb).U8(rgb >> 8).U8(rgb >> 16).U8(0).U8(bg).U8(bg >> 8).U8(bg >> 16).U8(0);
}
// The colours are fixed at 0000FF on FF0000, so swapping them would show in the log. The size
// field covers the 4 bytes of width and height plus the rows: 10 x 2 pixels take 2 bytes a row, so
// 4 + 4 = 8. It is a separate argument so that bad cases can give a size that doesn't match.
Bytes PatternBrush(std::uint16_t w, std::uint16_t h, const Bytes& rows, std::uint32_t size_field) {
  return Rec(sp::kBrush, 0).U8(sp::kBrushPatterned).U8(0).U8(0xFF).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0xFF).U8(0)
      .U32(size_field).U16(w).U16(h).Raw(rows);
}

// A glyph definition: number, width, height, bearing, ascent, advance, then
// part 1 with |rows|.
Bytes GlyphDef(std::uint32_t number, int w, int h, int bearing, int ascent, int advance, const Bytes& rows) {
  // The number lies at byte 12, the width at 16, the mask length at 28 and the mask at 32. Rows
  // hold one bit per pixel and are padded to whole bytes. The length is that of the rows given,
  // whether or not it matches width and height.
  return Rec(sp::kGlyphDefinition, sp::kFlagPart1).U16(0).Zeros(8).U32(number).I16(w).I16(h).I16(bearing)
      .I16(ascent).I16(advance).U16(0).U32(static_cast<std::uint32_t>(rows.size())).Raw(rows);
}

// A glyph run at (x, y) of |glyphs|; |extra| adds part 2, |offsets| part 3.
Bytes GlyphRunRecord(int x, int y, std::initializer_list<std::uint16_t> glyphs, const int* extra = nullptr,
                     std::initializer_list<std::array<int, 2>> offsets = {}) {
  // The flags follow from which optional arguments are present, so a part is written exactly when
  // its flag is set. Parts come in the order 1, 2, 3.
  std::uint32_t flags = sp::kFlagPart1;
  if (extra != nullptr) flags |= sp::kFlagPart2;
  if (offsets.size() != 0) flags |= sp::kFlagPart3;
  Rec r(sp::kGlyphRun, flags);
  // The glyph list is measured in bytes, two per glyph, and this length sits at byte 16. Patching
  // that byte to 3 gives the odd length used among the bad records.
  r.U16(0).Zeros(8).I16(x).I16(y).U32(static_cast<std::uint32_t>(2 * glyphs.size()));
  for (std::uint16_t g : glyphs) r.U16(g);
  if (extra != nullptr) r.I32(*extra).Zeros(8);
  if (offsets.size() != 0) {
    // The count is stored as 1 minus the number of offsets: two offsets give -1 and one gives 0.
    r.I32(1 - static_cast<int>(offsets.size()));
    for (const auto& o : offsets) r.I32(o[0]).I32(o[1]);
  }
  return r;
}

// An image: |pixels| are the rows, |coverage| the plane of a masked image.
Bytes ImageRecord(bool masked, std::uint16_t bits, std::array<int, 4> dest, std::uint32_t w, std::uint32_t h,
                  std::uint32_t stride, const Bytes& pixels, const Bytes& coverage = {}, std::uint32_t flags = 0) {
  // The data size counts the 28 bytes of destination, width, height and stride (7 x 4) plus both
  // planes. It sits at byte 4, and a masked image has its coverage size at byte 8; the bad cases
  // patch both places.
  const std::uint32_t data = static_cast<std::uint32_t>(28 + pixels.size() + coverage.size());
  Rec r(masked ? sp::kMaskedImage : sp::kImage, flags);
  r.U16(bits).U32(data);
  if (masked) r.U32(static_cast<std::uint32_t>(coverage.size())).Zeros(8);
  else r.Zeros(4);
  // The conversion state lies in front of the destination and is not part of the data size. It
  // takes 8 bytes, or 16 in a masked image.
  if ((flags & sp::kFlagTransform1) != 0) r.Zeros(masked ? 16 : 8);
  r.I32(dest[0]).I32(dest[1]).I32(dest[2]).I32(dest[3]).U32(w).U32(h).U32(stride).Raw(pixels).Raw(coverage);
  return r;
}

// Consecutive values make a wrong offset or length visible in the hex text. They wrap after 255.
Bytes Seq(std::size_t n, std::uint8_t first = 1) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// ---- The recording raster module ------------------------------------------------------

struct Recorder {
  // One entry per call, in the order the calls arrive.
  Calls calls;
  std::uint16_t failing = 0;  // this ordinal answers an error
  // Zero means success to the painter, anything else failure.
  int Answer(std::uint16_t ordinal) const { return ordinal == failing ? 1 : 0; }
};

// Valid only because FakeRaster::Binding passes the address of its recorder as the device.
Recorder& RecorderOf(void* device) { return *static_cast<Recorder*>(device); }

// The caller works out n from the geometry the painter passed, so a wrong stride or height changes
// the text. The buffer holds two digits and the terminator.
std::string Hex(const std::uint8_t* p, std::uint64_t n) {
  std::string out;
  char buf[4];
  for (std::uint64_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    out += buf;
  }
  return out;
}
// A null rectangle is a legal argument: a clip record without a rectangle is logged as "clip
// null".
std::string Rect(const raster::RectL* r) {
  if (r == nullptr) return "null";
  return "(" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
         std::to_string(r->bottom) + ")";
}
// Each point brings its own leading space, so callers add no separator before the list.
std::string Points(const raster::Point32* p, std::uint32_t n) {
  std::string out;
  for (std::uint32_t i = 0; i < n; ++i) out += " (" + std::to_string(p[i].x) + "," + std::to_string(p[i].y) + ")";
  return out;
}
// Padded to six digits, so 0xFF reads 0000FF. A value with bits above the low 24 would print
// longer and fail the comparison.
std::string Colour(std::uint32_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06X", rgb);
  return buf;
}

// The text is stored before the answer is formed, so a call that is told to fail still appears in
// the log. The failing-entry test depends on that.
int Log(void* device, std::uint16_t ordinal, std::string text) {
  Recorder& r = RecorderOf(device);
  r.calls.push_back(std::move(text));
  return r.Answer(ordinal);
}

int FakeBeginPath(void* d) { return Log(d, ord::kBeginPath, "begin"); }
// Polygons and polylines share this entry. Only the closed argument tells them apart, so it is
// part of the text.
int FakePolyline(void* d, const raster::Point32* p, std::uint32_t n, std::uint32_t closed) {
  return Log(d, ord::kAddPolyline, "polyline closed=" + std::to_string(closed) + Points(p, n));
}
int FakeBeziers(void* d, const raster::Point32* p, std::uint32_t n) {
  return Log(d, ord::kAddBeziers, "beziers" + Points(p, n));
}
int FakeRectangle(void* d, const raster::RectL* r) { return Log(d, ord::kAddRectangle, "rectangle " + Rect(r)); }
int FakeEllipse(void* d, const raster::RectL* r) { return Log(d, ord::kAddEllipse, "ellipse " + Rect(r)); }
int FakeClip(void* d, const raster::RectL* r) { return Log(d, ord::kSetClipRect, "clip " + Rect(r)); }
int FakePen(void* d, const raster::PenState* p) {
  std::string text = "pen " + Colour(p->rgb) + " width=" + std::to_string(p->width) + " style=" + std::to_string(p->style);
  // The dash pointer is read only when there is a count. A solid pen that kept old dashes would
  // show them here and fail the comparison.
  if (p->dash_count != 0) {
    text += " dashes=";
    for (std::uint32_t i = 0; i < p->dash_count; ++i) text += (i ? "," : "") + std::to_string(p->dashes[i]);
  }
  return Log(d, ord::kSetPen, text);
}
int FakeBrush(void* d, const raster::BrushState* b) {
  std::string text = "brush " + Colour(b->rgb) + " on " + Colour(b->background_rgb) + " kind=" + std::to_string(b->kind);
  // The pattern fields are read for this kind only, so other brushes may leave them unset.
  if (b->kind == sp::kBrushPatterned) {
    // Pattern rows are one bit per pixel in whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes,
    // and two rows give 4 bytes of hex.
    text += " " + std::to_string(b->pattern_width) + "x" + std::to_string(b->pattern_height) + " " +
            Hex(b->pattern_rows, std::uint64_t{(b->pattern_width + 7u) / 8u} * b->pattern_height);
  }
  return Log(d, ord::kSetBrush, text);
}
int FakeRop(void* d, std::int32_t rop) { return Log(d, ord::kSetRop2, "rop " + std::to_string(rop)); }
int FakeRule(void* d, std::uint32_t rule) { return Log(d, ord::kSetFillRule, "rule " + std::to_string(rule)); }
// Both values are logged because they are separate arguments: a stroke with the winding rule
// arrives as no_fill=1 and mode=3, a plain fill as no_fill=0 and mode=8.
int FakePaint(void* d, std::uint32_t no_fill, std::uint32_t mode) {
  return Log(d, ord::kPaintPath, "paint no_fill=" + std::to_string(no_fill) + " mode=" + std::to_string(mode));
}
int FakeSave(void* d) { return Log(d, ord::kSaveState, "save"); }
int FakeClipToPath(void* d, std::uint32_t mode) { return Log(d, ord::kClipToPath, "clip-path mode=" + std::to_string(mode)); }
int FakeRestore(void* d) { return Log(d, ord::kRestoreState, "restore"); }
// The position logged is the top left corner of the mask, after bearing and ascent have been
// applied. The stride is widened to 64 bits before it is multiplied.
int FakeGlyph(void* d, const raster::GlyphMask* g) {
  return Log(d, ord::kDrawGlyph,
             "glyph " + std::to_string(g->x) + "," + std::to_string(g->y) + " " + std::to_string(g->width) + "x" +
                 std::to_string(g->height) + "/" + std::to_string(g->stride) + " " +
                 Hex(g->rows, std::uint64_t{g->stride} * g->height));
}
// Whole strides are printed, so row padding is compared as well as the pixels.
std::string ImageText(const raster::ImageBlit* i) {
  return Rect(&i->dest) + " " + std::to_string(i->width) + "x" + std::to_string(i->height) + "/" +
         std::to_string(i->stride) + " bpp=" + std::to_string(i->bits_per_pixel) + " " +
         Hex(i->pixels, std::uint64_t{i->stride} * i->height);
}
int FakeImage(void* d, const raster::ImageBlit* i) {
  // An unmasked image must arrive with a null coverage pointer. Any other pointer adds a marker
  // that no expected text contains.
  return Log(d, ord::kDrawImage, "image " + ImageText(i) + (i->coverage ? " coverage?" : ""));
}
// Coverage has one byte per pixel and rows padded to a multiple of 4, apart from the stride of the
// pixels. A width of 5 gives (5 + 3) & ~3 = 8 bytes for one row.
int FakeMaskedImage(void* d, const raster::ImageBlit* i) {
  return Log(d, ord::kDrawMaskedImage,
             "masked " + ImageText(i) + " cov=" + Hex(i->coverage, ((std::uint64_t{i->width} + 3) & ~std::uint64_t{3}) * i->height));
}

// The fake module's table; |missing| ordinals are left out.
struct FakeRaster {
  explicit FakeRaster(std::initializer_list<std::uint16_t> missing = {}) {
    // Casting to void* drops the signatures, so the compiler can't check them. Each fake must
    // match the type the painter calls its ordinal with.
    const std::pair<std::uint16_t, void*> entries[] = {
        {ord::kBeginPath, reinterpret_cast<void*>(&FakeBeginPath)},
        {ord::kAddPolyline, reinterpret_cast<void*>(&FakePolyline)},
        {ord::kAddBeziers, reinterpret_cast<void*>(&FakeBeziers)},
        {ord::kAddRectangle, reinterpret_cast<void*>(&FakeRectangle)},
        {ord::kAddEllipse, reinterpret_cast<void*>(&FakeEllipse)},
        {ord::kSetClipRect, reinterpret_cast<void*>(&FakeClip)},
        {ord::kSetPen, reinterpret_cast<void*>(&FakePen)},
        {ord::kSetBrush, reinterpret_cast<void*>(&FakeBrush)},
        {ord::kSetRop2, reinterpret_cast<void*>(&FakeRop)},
        {ord::kSetFillRule, reinterpret_cast<void*>(&FakeRule)},
        {ord::kPaintPath, reinterpret_cast<void*>(&FakePaint)},
        {ord::kSaveState, reinterpret_cast<void*>(&FakeSave)},
        {ord::kClipToPath, reinterpret_cast<void*>(&FakeClipToPath)},
        {ord::kRestoreState, reinterpret_cast<void*>(&FakeRestore)},
        {ord::kDrawGlyph, reinterpret_cast<void*>(&FakeGlyph)},
        {ord::kDrawImage, reinterpret_cast<void*>(&FakeImage)},
        {ord::kDrawMaskedImage, reinterpret_cast<void*>(&FakeMaskedImage)},
    };
    // Ordinals are not used as indexes directly; EntryIndex maps each to its slot. A dropped one
    // keeps the null it was initialised with, and that is how the painter sees a missing entry.
    for (const auto& [ordinal, fn] : entries) {
      bool drop = false;
      for (std::uint16_t m : missing) drop = drop || m == ordinal;
      if (!drop) table[static_cast<std::size_t>(raster::EntryIndex(ordinal))] = fn;
    }
  }
  // The binding points into this object, so the object has to outlive it. Two FakeRaster objects
  // keep separate logs, even when one painter draws through both.
  RasterBinding Binding() { return {&recorder, table.data()}; }

  // The braces set every slot to null before the constructor fills in the present ones.
  std::array<void*, raster::kRasterEntryCount> table{};
  Recorder recorder;
};

// A glyph 3 pixels wide and 2 high, bearing 1, ascent 2, advance 5.
const Bytes kGlyphA = GlyphDef(7, 3, 2, 1, 2, 5, {0xA0, 0x40});
// A glyph 9 wide, 1 high (two bytes per row), bearing 0, ascent 1, advance 10.
const Bytes kGlyphB = GlyphDef(8, 9, 1, 0, 1, 10, {0xFF, 0x80});

// A named object because the run builder takes a pointer, with null meaning no part 2. With this
// value the second glyph A of a run at x = 0 lands at 0 + 5 + 2 + 1 = 8: advance, extra and
// bearing.
const int kExtra = 2;

// ---- Good records ------------------------------------------------------------------------

struct Case {
  const char* name;
  // Painted in order by one painter, so earlier records can set the state that later ones use.
  std::vector<Bytes> records;
  // The full log over all the records, not just the last one.
  Calls calls;
};

// In the run at (100, 50), glyph A is drawn at x = 100 + 1 and y = 50 - 2, the pen moves 5 to 105
// for glyph B, then 10 to 115, and A follows at 116. Where offsets are present they replace the
// advances: (-20, 30) from (10, 10) gives x = -20 + 10 + 1 = -9 and y = 30 + 10 - 2 = 38. This
// table must stay below the glyph constants, which are initialised in order of definition.
const Case kGoodCases[] = {
    {"begin path", {Head4(sp::kBeginPath, 0)}, {"begin"}},
    {"begin path with bounds", {Rect16(sp::kBeginPath, sp::kFlagPenGrow, 1, 2, 3, 4)}, {"begin"}},
    {"begin path with wide bounds", {Rect32(sp::kBeginPath, 0, -70000, 2, 70000, 4)}, {"begin"}},
    {"polyline", {Segments(sp::kSegmentPolyline, 3, {1, 2, -3, 4, 5, -32768})},
     {"polyline closed=0 (1,2) (-3,4) (5,-32768)"}},
    {"polygon, wide points", {Segments(sp::kSegmentPolygon, 2, {100000, -2, 3, 4}, true)},
     {"polyline closed=1 (100000,-2) (3,4)"}},
    {"bezier", {Segments(sp::kSegmentBezier, 4, {0, 0, 1, 1, 2, 2, 3, 0})}, {"beziers (0,0) (1,1) (2,2) (3,0)"}},
    {"two beziers", {Segments(sp::kSegmentBezier, 7, {0, 0, 1, 1, 2, 2, 3, 0, 4, 4, 5, 5, 6, 6})},
     {"beziers (0,0) (1,1) (2,2) (3,0) (4,4) (5,5) (6,6)"}},
    {"rectangle", {Segments(sp::kSegmentRectangle, 2, {10, 20, 30, 40})}, {"rectangle (10,20,30,40)"}},
    {"ellipse, wide", {Segments(sp::kSegmentEllipse, 2, {-5, -6, 70000, 8}, true)}, {"ellipse (-5,-6,70000,8)"}},
    {"shape groups",
     {Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(2)
          .I16(4).I16(sp::kShapeRectangle).I32(0).I16(1).I16(2).I16(3).I16(4)
          .I16(8).I16(sp::kShapeEllipse).I32(0).I16(5).I16(6).I16(7).I16(8).I16(9).I16(10).I16(11).I16(12)},
     {"rectangle (1,2,3,4)", "ellipse (5,6,7,8)", "ellipse (9,10,11,12)"}},
    {"poly-polygon",
     {Rec(sp::kPathSegments, 0).U16(sp::kSegmentPolyPolygon).U32(2).U32(2).U32(1).I16(1).I16(2).I16(3).I16(4).I16(5).I16(6)},
     {"polyline closed=1 (1,2) (3,4)", "polyline closed=1 (5,6)"}},
    {"poly-polyline, wide",
     {Rec(sp::kPathSegments, sp::kFlagWide).U16(sp::kSegmentPolyPolyline).U32(2).U32(1).U32(2)
          .I32(1).I32(2).I32(3).I32(4).I32(5).I32(6)},
     {"polyline closed=0 (1,2)", "polyline closed=0 (3,4) (5,6)"}},
    {"fill with the starting state", {EndPath(sp::kModeFill)},
     {"pen 000000 width=0 style=0", "brush 000000 on FFFFFF kind=0", "rop 13", "rule 1", "paint no_fill=0 mode=8"}},
    {"stroke, winding",
     {EndPath(sp::kModeStroke | sp::kModeWinding)},
     {"pen 000000 width=0 style=0", "brush 000000 on FFFFFF kind=0", "rop 13", "rule 2", "paint no_fill=1 mode=3"}},
    {"pen, brush, operation and rule reach the path end",
     {PenRecord(sp::kPenDashed, 3, 0x030201, {4, 2, 1}), BrushRecord(sp::kBrushHollow, 0x0A0B0C, 0x112233),
      Rec(sp::kRasterOp, 0).I16(sp::kRop2XorPen).U32(0), Rec(sp::kFillRule, 0).U16(0).U32(2).Zeros(8),
      EndPath(sp::kModeFill | sp::kModeStroke)},
     {"rop 7", "rule 2", "pen 030201 width=3 style=3 dashes=4,2,1", "brush 0A0B0C on 112233 kind=1", "rop 7",
      "rule 2", "paint no_fill=0 mode=9"}},
    {"pattern brush",
     {PatternBrush(10, 2, {0xFF, 0xC0, 0x55, 0x40}, 8), PenRecord(sp::kPenNull, 0, 0), EndPath(sp::kModeFill)},
     {"pen 000000 width=0 style=5", "brush 0000FF on FF0000 kind=3 10x2 FFC05540", "rop 13", "rule 1",
      "paint no_fill=0 mode=8"}},
    {"a later pen replaces the dashes", {PenRecord(sp::kPenDashed, 1, 0, {1}), PenRecord(sp::kPenSolid, 2, 0xFF), EndPath(0)},
     {"pen 0000FF width=2 style=0", "brush 000000 on FFFFFF kind=0", "rop 13", "rule 1", "paint no_fill=1 mode=0"}},
    {"clip path", {Head4(sp::kBeginPath, sp::kFlagClipPath), Segments(sp::kSegmentRectangle, 2, {0, 0, 5, 5}), EndPath(3)},
     {"begin", "rectangle (0,0,5,5)", "save", "clip-path mode=3"}},
    {"the clip bit lasts one group",
     {Head4(sp::kBeginPath, sp::kFlagClipPath), EndPath(0), Head4(sp::kBeginPath, 0), EndPath(sp::kModeFill)},
     {"begin", "save", "clip-path mode=0", "begin", "pen 000000 width=0 style=0", "brush 000000 on FFFFFF kind=0",
      "rop 13", "rule 1", "paint no_fill=0 mode=8"}},
    {"glyphs by advance", {kGlyphA, kGlyphB, GlyphRunRecord(100, 50, {7, 8, 7})},
     {"brush 000000 on FFFFFF kind=0", "glyph 101,48 3x2/1 A040", "glyph 105,49 9x1/2 FF80",
      "glyph 116,48 3x2/1 A040"}},
    {"glyphs with extra advance", {kGlyphA, BrushRecord(sp::kBrushSolid, 0x0000FF, 0), GlyphRunRecord(0, 10, {7, 7}, &kExtra)},
     {"brush 0000FF on 000000 kind=0", "glyph 1,8 3x2/1 A040", "glyph 8,8 3x2/1 A040"}},
    {"glyphs at offsets", {kGlyphA, kGlyphB, GlyphRunRecord(10, 10, {8, 7}, &kExtra, {{0, 0}, {-20, 30}})},
     {"brush 000000 on FFFFFF kind=0", "glyph 10,9 9x1/2 FF80", "glyph -9,38 3x2/1 A040"}},
    {"a redefined glyph", {kGlyphA, GlyphDef(7, 1, 1, 0, 0, 1, {0x80}), GlyphRunRecord(0, 0, {7})},
     {"brush 000000 on FFFFFF kind=0", "glyph 0,0 1x1/1 80"}},
    {"an empty run draws nothing", {GlyphRunRecord(0, 0, {})}, {}},
    {"image, 24 bits", {ImageRecord(false, 24, {0, 0, 4, 2}, 2, 2, 8, Seq(16))},
     {"image (0,0,4,2) 2x2/8 bpp=24 0102030405060708090A0B0C0D0E0F10"}},
    {"image, 32 bits with conversion state", {ImageRecord(false, 32, {-1, -2, 3, 4}, 1, 1, 4, Seq(4), {}, sp::kFlagTransform1)},
     {"image (-1,-2,3,4) 1x1/4 bpp=32 01020304"}},
    {"masked image", {ImageRecord(true, 24, {0, 0, 5, 1}, 5, 1, 16, Seq(16), Seq(8, 0xA0))},
     {"masked (0,0,5,1) 5x1/16 bpp=24 0102030405060708090A0B0C0D0E0F10 cov=A0A1A2A3A4A5A6A7"}},
    {"clip rectangles pop what they pushed",
     {Rect16(sp::kClipRect, 0, 1, 2, 3, 4), Rect32(sp::kClipRect, 0, 5, 6, 7, 8), Head4(sp::kClipRect, 0)},
     {"save", "clip (1,2,3,4)", "restore", "save", "clip (5,6,7,8)", "restore", "clip null"}},
    {"a clip rectangle pops the clip paths", {Head4(sp::kBeginPath, sp::kFlagClipPath), EndPath(0), Head4(sp::kClipRect, 0)},
     {"begin", "save", "clip-path mode=0", "restore", "clip null"}},
    {"state records alone", {Head4(sp::kColorManaged, 0), PenRecord(sp::kPenSolid, 1, 1), BrushRecord(0, 1, 1)}, {}},
};

// The exact list is compared, so an extra, missing or reordered call fails the case. State records
// alone must leave the log empty.
TEST(ObjectPainter, RecordsBecomeRasterCalls) {
  for (const Case& c : kGoodCases) {
    SCOPED_TRACE(c.name);
    // Sixteen numbers are enough for glyphs 7 and 8 used in the cases.
    GlyphTable glyphs(16);
    ObjectPainter painter(glyphs);
    FakeRaster raster;
    // EXPECT lets the loop go on after a refused record, so the log is still compared and shows
    // how far the case came.
    for (const Bytes& record : c.records) EXPECT_EQ(painter.Paint(raster.Binding(), record), 1);
    EXPECT_EQ(raster.recorder.calls, c.calls);
  }
}

// ---- Bad records ------------------------------------------------------------------------------

Bytes Truncated(Bytes b, std::size_t drop) {
  // The amount must not exceed the size, or the unsigned subtraction wraps to a huge length.
  b.resize(b.size() - drop);
  return b;
}
// Changes one byte, so in a longer field only that byte of the value moves. The index is not
// checked and must lie inside the record.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}

struct BadCase {
  const char* name;
  Bytes record;
};

// Several sizes fit only if the arithmetic wraps at 32 bits. A count of 0x40000001 points of 4
// bytes is 0x100000004, which would wrap to the 4 bytes present; 0x10000 x 0x10000 would wrap to
// 0; and a width of 0xFFFFFFFF rounded up to a multiple of 4 would also become 0. The last glyph
// takes 4096 x 257 = 1,052,672 bytes and supplies them all, so only the 1 MiB limit can refuse it.
const BadCase kBadCases[] = {
    {"empty", {}},
    {"unknown type", Head4(sp::kDrawReset, 0)},
    {"short begin path", Truncated(Head4(sp::kBeginPath, 0), 1)},
    {"begin path, bounds cut", Truncated(Rect16(sp::kBeginPath, 0, 1, 2, 3, 4), 1)},
    {"begin path, wide bounds cut", Truncated(Rect32(sp::kBeginPath, 0, 1, 2, 3, 4), 4)},
    {"segments head cut", Truncated(Segments(sp::kSegmentPolyline, 1, {1, 2}), 5)},
    {"polyline of no points", Segments(sp::kSegmentPolyline, 0, {})},
    {"points cut", Truncated(Segments(sp::kSegmentPolyline, 2, {1, 2, 3, 4}), 1)},
    {"wide points cut", Truncated(Segments(sp::kSegmentPolygon, 2, {1, 2, 3, 4}, true), 1)},
    {"count that overflows 32 bits", Segments(sp::kSegmentPolyline, 0x40000001, {1, 2})},
    {"bezier of 3 points", Segments(sp::kSegmentBezier, 3, {0, 0, 1, 1, 2, 2})},
    {"bezier of 5 points", Segments(sp::kSegmentBezier, 5, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4})},
    {"rectangle of 3 points", Segments(sp::kSegmentRectangle, 3, {0, 0, 1, 1, 2, 2})},
    {"ellipse cut", Segments(sp::kSegmentEllipse, 2, {0, 0, 1})},
    {"unknown kind", Segments(7, 1, {0, 0})},
    {"shape group cut", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(1).I16(4).I16(1).I32(0).I16(1).I16(2).I16(3)},
    {"shape group of 3 values", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(1).I16(3).I16(1).I32(0).I16(1).I16(2).I16(3).I16(0)},
    {"shape group of -4 values", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(1).I16(-4).I16(1).I32(0).Zeros(8)},
    {"unknown shape", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(1).I16(4).I16(3).I32(0).Zeros(8)},
    {"more groups than bytes", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(0xFFFFFFFF).I16(4).I16(1).I32(0).Zeros(8)},
    {"second group missing", Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(2).I16(4).I16(1).I32(0).Zeros(16)},
    {"poly-polygon points cut", Rec(sp::kPathSegments, 0).U16(sp::kSegmentPolyPolygon).U32(2).U32(2).U32(2).Zeros(12)},
    {"poly-polygon with an empty figure", Rec(sp::kPathSegments, 0).U16(sp::kSegmentPolyPolygon).U32(2).U32(2).U32(0).Zeros(8)},
    {"poly-polygon counts cut", Rec(sp::kPathSegments, 0).U16(sp::kSegmentPolyPolyline).U32(3).U32(1).U32(1)},
    {"poly-polygon counts summing past 2^32",
     Rec(sp::kPathSegments, 0).U16(sp::kSegmentPolyPolygon).U32(2).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Zeros(8)},
    {"short path end", Truncated(EndPath(0), 1)},
    {"raster operation 0", Rec(sp::kRasterOp, 0).I16(0).U32(0)},
    {"raster operation 17", Rec(sp::kRasterOp, 0).I16(17).U32(0)},
    {"short raster operation", Rec(sp::kRasterOp, 0).I16(13).U16(0)},
    {"fill rule 3", Rec(sp::kFillRule, 0).U16(0).U32(3).Zeros(8)},
    {"short fill rule", Rec(sp::kFillRule, 0).U16(0).U32(1).Zeros(4)},
    {"image of 16 bits", ImageRecord(false, 16, {0, 0, 1, 1}, 1, 1, 4, Seq(4))},
    {"image width 0", ImageRecord(false, 24, {0, 0, 1, 1}, 0, 1, 4, Seq(4))},
    {"image height 0", ImageRecord(false, 24, {0, 0, 1, 1}, 1, 0, 4, Seq(4))},
    {"image stride under the row", ImageRecord(false, 32, {0, 0, 1, 1}, 2, 1, 7, Seq(8))},
    {"image rows past the data", ImageRecord(false, 24, {0, 0, 1, 1}, 1, 3, 4, Seq(8))},
    {"image data past the record", Truncated(ImageRecord(false, 24, {0, 0, 1, 1}, 1, 1, 4, Seq(4)), 1)},
    {"image data size under its head", With(ImageRecord(false, 24, {0, 0, 1, 1}, 1, 1, 4, Seq(4)), 4, 24)},
    {"image head cut", Rec(sp::kImage, 0).U16(24).U32(0)},
    {"image stride x height past 2^32", ImageRecord(false, 24, {0, 0, 1, 1}, 1, 0x10000, 0x10000, Seq(4))},
    {"coverage plane short", ImageRecord(true, 24, {0, 0, 5, 1}, 5, 1, 16, Seq(16), Seq(7))},
    {"coverage size past the data", With(ImageRecord(true, 24, {0, 0, 5, 1}, 5, 1, 16, Seq(16), Seq(8)), 8, 9)},
    {"a huge width", ImageRecord(true, 24, {0, 0, 1, 1}, 0xFFFFFFFF, 1, 0xFFFFFFFF, Seq(8), Seq(8))},
    {"clip rectangle cut", Truncated(Rect16(sp::kClipRect, 0, 1, 2, 3, 4), 2)},
    {"short clip", Rec(sp::kClipRect, 0).U8(0)},
    {"short pen", Truncated(PenRecord(sp::kPenSolid, 1, 0), 1)},
    {"pen style 1", PenRecord(1, 1, 0)},
    {"dashed pen without dashes", PenRecord(sp::kPenDashed, 1, 0, {})},
    {"dashed pen, count cut", Truncated(PenRecord(sp::kPenDashed, 1, 0, {1}), 8)},
    {"dashed pen, dashes cut", Truncated(PenRecord(sp::kPenDashed, 1, 0, {1, 2}), 1)},
    {"dashed pen of 17 dashes", PenRecord(sp::kPenDashed, 1, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})},
    {"short brush", Truncated(BrushRecord(0, 0, 0), 1)},
    {"brush kind 2", BrushRecord(2, 0, 0)},
    {"pattern size cut", Truncated(PatternBrush(8, 1, {0xFF}, 5), 6)},
    {"pattern size past the record", PatternBrush(8, 1, {0xFF}, 6)},
    {"pattern rows past its size", PatternBrush(9, 2, {1, 2, 3}, 7)},
    {"pattern of width 0", PatternBrush(0, 1, {0}, 5)},
    {"pattern size under its head", PatternBrush(8, 1, {0xFF}, 3)},
    {"short colour mark", Rec(sp::kColorManaged, 0).U8(0)},
    {"glyph run head cut", Truncated(GlyphRunRecord(0, 0, {}), 5)},
    {"glyph run part 1 cut", Truncated(GlyphRunRecord(0, 0, {7, 7}), 1)},
    {"odd glyph bytes", With(GlyphRunRecord(0, 0, {7, 7}), 16, 3)},
    {"undefined glyph", GlyphRunRecord(0, 0, {7, 9})},
    {"glyph number past the table", GlyphRunRecord(0, 0, {0xFFFF})},
    {"part 2 cut", Truncated(GlyphRunRecord(0, 0, {7}, &kExtra), 1)},
    {"fewer offsets than glyphs", GlyphRunRecord(0, 0, {7, 7}, nullptr, {{0, 0}})},
    {"offsets cut", Truncated(GlyphRunRecord(0, 0, {7, 7}, nullptr, {{0, 0}, {1, 1}}), 1)},
    {"positive part 3 count past the record", Rec(sp::kGlyphRun, sp::kFlagPart3).U16(0).Zeros(12).I32(100)},
    {"part 3 count of -2^31", Rec(sp::kGlyphRun, sp::kFlagPart3).U16(0).Zeros(12).I32(-2147483647 - 1)},
    {"pen position past 32 bits",
     GlyphRunRecord(0, 0, {7}, nullptr, {{2147483647, 0}})},
    {"glyph definition head cut", Truncated(kGlyphA, 6)},
    {"glyph definition without mask", With(kGlyphA, 1, 0)},
    {"glyph of width 0", GlyphDef(1, 0, 1, 0, 0, 0, {0})},
    {"glyph of height -1", GlyphDef(1, 1, -1, 0, 0, 0, {0})},
    {"glyph mask short", GlyphDef(1, 9, 2, 0, 0, 0, {1, 2, 3})},
    {"glyph definition past the table", GlyphDef(16, 1, 1, 0, 0, 0, {0})},
    {"glyph mask over 1 MiB", GlyphDef(1, 32767, 257, 0, 0, 0, Bytes(4096 * 257))},
};

// A refused record must leave no trace, even if its first half is good: in the run of glyphs 7 and
// 9 the first is defined, yet nothing may be drawn. The painter therefore has to check a whole
// record before its first call.
TEST(ObjectPainter, BadRecordsFailWithoutACall) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.name);
    GlyphTable glyphs(16);
    ObjectPainter painter(glyphs);
    FakeRaster raster;
    // Defines glyph 7, so that runs using it are refused for the fault in the case and not for an
    // unknown glyph. ASSERT stops here because the later checks would mean nothing without it.
    ASSERT_EQ(painter.Paint(raster.Binding(), kGlyphA), 1);
    EXPECT_EQ(painter.Paint(raster.Binding(), c.record), 0);
    EXPECT_EQ(raster.recorder.calls, Calls{});
    // Still only glyph 7: a refused definition adds no entry.
    EXPECT_EQ(glyphs.size(), 1u);
  }
}

TEST(ObjectPainter, TheConversionStateIsSkipped) {
  // The same image without the flag would read its data 8 bytes early.
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  // The flag adds 8 zero bytes at byte 12, which moves the destination to byte 20.
  Bytes record = ImageRecord(false, 24, {0, 0, 1, 1}, 1, 1, 4, Seq(4), {}, sp::kFlagTransform1);
  EXPECT_EQ(painter.Image(raster.Binding(), record), 1);
  // Clears the flags byte and leaves the 8 bytes in place. Read from byte 12, the width becomes 1,
  // the height 1 and the stride 1, which is less than the 3 bytes a 24-bit pixel needs, so the
  // image is refused.
  record[1] = 0;
  EXPECT_EQ(painter.Image(raster.Binding(), record), 0);
  EXPECT_EQ(raster.recorder.calls.size(), 1u);
}

// Calls the methods directly, past the choice by type that Paint makes, to show that each one
// checks the type byte itself.
TEST(ObjectPainter, RecordsOfAnotherTypeAreRefusedByEachMethod) {
  GlyphTable glyphs(16);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  const RasterBinding b = raster.Binding();
  // 64 bytes in all, so short records such as a path begin can't be refused here for their length.
  const Bytes other = Rec(sp::kAlwaysMarker, 0).Zeros(62);
  // With answers of 1 or 0, the sum is 0 only if every method refused. The operands may be
  // evaluated in any order, which does no harm as none of them should change anything.
  EXPECT_EQ(painter.BeginPath(b, other) + painter.PathSegments(b, other) + painter.EndPath(b, other) +
                painter.GlyphRun(b, other) + painter.GlyphDefinition(b, other) + painter.RasterOp(b, other) +
                painter.FillRule(b, other) + painter.Image(b, other) + painter.MaskedImage(b, other) +
                painter.ClipRect(b, other) + painter.Pen(b, other) + painter.Brush(b, other) +
                painter.ColorManaged(b, other),
            0);
  EXPECT_EQ(raster.recorder.calls, Calls{});
}

TEST(ObjectPainter, ABadStateRecordKeepsTheState) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  ASSERT_EQ(painter.Paint(raster.Binding(), PenRecord(sp::kPenDashed, 4, 0x123456, {3, 1})), 1);
  // Differs from the stored pen in width and colour, so a painter that copied fields before
  // checking the dash count would be caught below.
  ASSERT_EQ(painter.Paint(raster.Binding(), PenRecord(sp::kPenDashed, 1, 0, {})), 0);
  EXPECT_EQ(painter.State().pen.width, 4u);
  EXPECT_EQ(painter.State().pen.dashes, (std::vector<std::uint32_t>{3, 1}));
  ASSERT_EQ(painter.Paint(raster.Binding(), Bytes(Rec(sp::kRasterOp, 0).I16(17).U32(0))), 0);
  // No raster operation has been accepted yet, so the value to keep is the starting one.
  EXPECT_EQ(painter.State().rop2, sp::kRop2CopyPen);
}

// ---- Missing entries and failing calls -----------------------------------------------------------

struct EntryCase {
  const char* name;
  std::vector<Bytes> setup;  // drawn with every entry present
  Bytes record;
  // The entry the record needs. One test leaves it out of the table and the other makes it answer
  // an error.
  std::uint16_t ordinal;
};

// Used by both tests below, so each record must really reach its entry. The ellipse case puts a
// rectangle first: when the ellipse entry is missing, the rectangle must not be drawn either. The
// restore case needs a setup that pushes a state, as otherwise there is nothing to pop.
const EntryCase kEntryCases[] = {
    {"begin path", {}, Head4(sp::kBeginPath, 0), ord::kBeginPath},
    {"polyline", {}, Segments(sp::kSegmentPolyline, 1, {1, 2}), ord::kAddPolyline},
    {"bezier", {}, Segments(sp::kSegmentBezier, 4, {0, 0, 1, 1, 2, 2, 3, 3}), ord::kAddBeziers},
    {"rectangle", {}, Segments(sp::kSegmentRectangle, 2, {0, 0, 1, 1}), ord::kAddRectangle},
    {"ellipse after a rectangle",
     {},
     Rec(sp::kPathSegments, 0).U16(sp::kSegmentShapes).U32(2).I16(4).I16(1).I32(0).Zeros(8).I16(4).I16(2).I32(0).Zeros(8),
     ord::kAddEllipse},
    {"path end: pen", {}, EndPath(sp::kModeFill), ord::kSetPen},
    {"path end: brush", {}, EndPath(sp::kModeFill), ord::kSetBrush},
    {"path end: operation", {}, EndPath(sp::kModeFill), ord::kSetRop2},
    {"path end: rule", {}, EndPath(sp::kModeFill), ord::kSetFillRule},
    {"path end: paint", {}, EndPath(sp::kModeFill), ord::kPaintPath},
    {"clip path: save", {Head4(sp::kBeginPath, sp::kFlagClipPath)}, EndPath(0), ord::kSaveState},
    {"clip path: clip", {Head4(sp::kBeginPath, sp::kFlagClipPath)}, EndPath(0), ord::kClipToPath},
    {"glyph run: brush", {kGlyphA}, GlyphRunRecord(0, 0, {7}), ord::kSetBrush},
    {"glyph run: glyph", {kGlyphA}, GlyphRunRecord(0, 0, {7}), ord::kDrawGlyph},
    {"raster operation", {}, Rec(sp::kRasterOp, 0).I16(13).U32(0), ord::kSetRop2},
    {"fill rule", {}, Rec(sp::kFillRule, 0).U16(0).U32(1).Zeros(8), ord::kSetFillRule},
    {"image", {}, ImageRecord(false, 24, {0, 0, 1, 1}, 1, 1, 4, Seq(4)), ord::kDrawImage},
    {"masked image", {}, ImageRecord(true, 24, {0, 0, 1, 1}, 1, 1, 4, Seq(4), Seq(4)), ord::kDrawMaskedImage},
    {"clip rectangle: save", {}, Rect16(sp::kClipRect, 0, 0, 0, 1, 1), ord::kSaveState},
    {"clip rectangle: clip", {}, Head4(sp::kClipRect, 0), ord::kSetClipRect},
    {"clip rectangle: restore", {Rect16(sp::kClipRect, 0, 0, 0, 1, 1)}, Head4(sp::kClipRect, 0), ord::kRestoreState},
};

// The setup goes through a complete table and the tested record through one that lacks an entry.
// This works because glyphs, the clip bit and saved states belong to the painter, not to the
// binding.
TEST(ObjectPainter, AMissingEntryFailsTheDrawWithoutACall) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.name);
    GlyphTable glyphs(16);
    ObjectPainter painter(glyphs);
    FakeRaster full;
    for (const Bytes& record : c.setup) ASSERT_EQ(painter.Paint(full.Binding(), record), 1);
    FakeRaster lacking({c.ordinal});
    EXPECT_EQ(painter.Paint(lacking.Binding(), c.record), 0);
    // Empty even for records that need several calls, so the entries have to be looked up before
    // the first of them is made.
    EXPECT_EQ(lacking.recorder.calls, Calls{});
  }
}

TEST(ObjectPainter, AFailingEntryFailsTheDraw) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.name);
    GlyphTable glyphs(16);
    ObjectPainter painter(glyphs);
    FakeRaster raster;
    for (const Bytes& record : c.setup) ASSERT_EQ(painter.Paint(raster.Binding(), record), 1);
    // Drops the calls of the setup, so the last check sees only those of the tested record.
    raster.recorder.calls.clear();
    // Set after the setup, which has to succeed in full.
    raster.recorder.failing = c.ordinal;
    EXPECT_EQ(painter.Paint(raster.Binding(), c.record), 0);
    // At least one call was made, which separates an entry that answers an error from one that is
    // missing.
    ASSERT_FALSE(raster.recorder.calls.empty());
  }
}

TEST(ObjectPainter, NoTableMeansNoEntries) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  // A default binding has no table at all, and the painter must notice that before it looks up an
  // entry.
  EXPECT_EQ(painter.Paint(RasterBinding{}, Head4(sp::kBeginPath, 0)), 0);
  // This record only changes the painter's state, so it succeeds without a table.
  EXPECT_EQ(painter.Paint(RasterBinding{}, Head4(sp::kColorManaged, 0)), 1);
}

// ---- Saved states -------------------------------------------------------------------------

TEST(ObjectPainter, ClipsCountTheStatesTheyPushAndPopsUndoThem) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  const RasterBinding b = raster.Binding();
  // Each clip path saves one state and leaves it pushed, so three groups add up to three.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(painter.BeginPath(b, Head4(sp::kBeginPath, sp::kFlagClipPath)), 1);
    ASSERT_EQ(painter.EndPath(b, EndPath(0)), 1);
  }
  EXPECT_EQ(painter.SavedStates(), 3);
  ASSERT_EQ(painter.ClipRect(b, Rect16(sp::kClipRect, 0, 0, 0, 9, 9)), 1);
  // The rectangle first pops the three states, then pushes one of its own: 3 - 3 + 1 = 1.
  EXPECT_EQ(painter.SavedStates(), 1);
  raster.recorder.calls.clear();
  ASSERT_EQ(painter.PopSavedStates(b), 1);
  EXPECT_EQ(painter.SavedStates(), 0);
  EXPECT_EQ(raster.recorder.calls, Calls{"restore"});
  // With the count at 0 this succeeds without a call, so the log keeps its single entry.
  ASSERT_EQ(painter.PopSavedStates(b), 1);
  EXPECT_EQ(raster.recorder.calls.size(), 1u);
}

TEST(ObjectPainter, PopsNeedTheRestoreEntry) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  FakeRaster lacking({ord::kRestoreState});
  EXPECT_EQ(painter.PopSavedStates(lacking.Binding()), 1);  // nothing to pop
  ASSERT_EQ(painter.ClipRect(raster.Binding(), Rect16(sp::kClipRect, 0, 0, 0, 1, 1)), 1);
  // A missing entry is noticed before anything is popped. The count stays at 1, so a later pop
  // through a full table can still undo it.
  EXPECT_EQ(painter.PopSavedStates(lacking.Binding()), 0);
  EXPECT_EQ(painter.SavedStates(), 1);
  raster.recorder.failing = ord::kRestoreState;
  // Here the entry exists and is called but answers an error. The state no longer counts as saved,
  // so the pop is not tried again.
  EXPECT_EQ(painter.PopSavedStates(raster.Binding()), 0);
  EXPECT_EQ(painter.SavedStates(), 0);
}

// A state counts from the moment the save succeeds, not from the end of the whole clip. Counting
// it earlier would cause a restore without a matching save, counting it later would leave a state
// pushed for good.
TEST(ObjectPainter, AFailedSaveCountsNoState) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  raster.recorder.failing = ord::kSaveState;
  EXPECT_EQ(painter.ClipRect(raster.Binding(), Rect16(sp::kClipRect, 0, 0, 0, 1, 1)), 0);
  ASSERT_EQ(painter.BeginPath(raster.Binding(), Head4(sp::kBeginPath, sp::kFlagClipPath)), 1);
  EXPECT_EQ(painter.EndPath(raster.Binding(), EndPath(0)), 0);
  EXPECT_EQ(painter.SavedStates(), 0);
  // Now the save succeeds and the clip after it fails, so the draw is refused while the state
  // remains pushed.
  raster.recorder.failing = ord::kClipToPath;
  ASSERT_EQ(painter.BeginPath(raster.Binding(), Head4(sp::kBeginPath, sp::kFlagClipPath)), 1);
  EXPECT_EQ(painter.EndPath(raster.Binding(), EndPath(0)), 0);
  EXPECT_EQ(painter.SavedStates(), 1);  // pushed, so it must still be popped
}

// ---- Drawing state ------------------------------------------------------------------------------

TEST(ObjectPainter, ResetRestoresTheStartingState) {
  GlyphTable glyphs(0);
  ObjectPainter painter(glyphs);
  FakeRaster raster;
  const RasterBinding b = raster.Binding();
  // These records move pen, brush, raster operation, fill rule, colour mark and clip bit away from
  // their starting values, so the checks after the reset can't pass by chance.
  ASSERT_EQ(painter.Paint(b, PenRecord(sp::kPenDashed, 4, 0x123456, {3, 1})), 1);
  ASSERT_EQ(painter.Paint(b, PatternBrush(8, 1, {0xAA}, 5)), 1);
  ASSERT_EQ(painter.Paint(b, Bytes(Rec(sp::kRasterOp, 0).I16(sp::kRop2Not).U32(0))), 1);
  ASSERT_EQ(painter.Paint(b, Bytes(Rec(sp::kFillRule, 0).U16(0).U32(2).Zeros(8))), 1);
  ASSERT_EQ(painter.Paint(b, Head4(sp::kColorManaged, 0)), 1);
  // No path end follows, because that would use up the clip bit before it can be checked.
  ASSERT_EQ(painter.Paint(b, Head4(sp::kBeginPath, sp::kFlagClipPath)), 1);
  EXPECT_TRUE(painter.State().color_managed);
  EXPECT_TRUE(painter.State().clip_path);
  EXPECT_EQ(painter.State().brush.pattern_rows, Bytes{0xAA});

  painter.Reset();
  const DrawState& s = painter.State();
  EXPECT_EQ(s.text_color, 0xFFFFFFu);
  EXPECT_EQ(s.text_background, 0xFFFFFFu);
  EXPECT_EQ(s.rop2, sp::kRop2CopyPen);
  EXPECT_EQ(s.nominal_pen_width, 10u);
  EXPECT_EQ(s.fill_rule, sp::kFillEvenOdd);
  EXPECT_EQ(s.pen.rgb, 0u);
  EXPECT_EQ(s.pen.width, 0u);
  EXPECT_EQ(s.pen.style, sp::kPenSolid);
  EXPECT_TRUE(s.pen.dashes.empty());
  EXPECT_EQ(s.brush.rgb, 0u);
  EXPECT_EQ(s.brush.kind, sp::kBrushSolid);
  EXPECT_TRUE(s.brush.pattern_rows.empty());
  EXPECT_FALSE(s.color_managed);
  EXPECT_FALSE(s.clip_path);
}

// ---- Glyph table ----------------------------------------------------------------------------------

TEST(GlyphTable, NumbersAtOrAboveTheCapacityAreRefused) {
  struct Bound {
    std::uint32_t capacity, number;
    bool stored;
  };
  // The capacity is an exclusive bound: 500 admits 499 but not 500, and 0 admits nothing. The pair
  // near 2^32 shows that the capacity is a limit and not a number of slots set aside in advance.
  for (const Bound c : {Bound{0, 0, false}, Bound{1, 0, true}, Bound{1, 1, false}, Bound{500, 499, true},
                        Bound{500, 500, false}, Bound{0xFFFFFFFF, 0xFFFFFFFE, true}, Bound{16, 0xFFFFFFFF, false}}) {
    SCOPED_TRACE(std::to_string(c.capacity) + " " + std::to_string(c.number));
    GlyphTable table(c.capacity);
    EXPECT_EQ(table.Store(c.number, GlyphDef(c.number, 1, 1, 0, 0, 1, {0x80})), c.stored);
    EXPECT_EQ(table.Find(c.number) != nullptr, c.stored);
    // A refused number must leave the table empty, not just impossible to find.
    EXPECT_EQ(table.size(), c.stored ? 1u : 0u);
  }
}

TEST(GlyphTable, KeepsAPrivateCopyOfTheMask) {
  GlyphTable table(8);
  // A row of 10 pixels takes 2 bytes, so two rows use 4 of the 6 bytes given.
  Bytes record = GlyphDef(3, 10, 2, -1, 7, 11, {1, 2, 3, 4, 5, 6});  // two spare bytes
  ASSERT_TRUE(table.Store(3, record));
  // Overwrites the record in place. The size is unchanged, so the buffer is kept, and a glyph that
  // still pointed into it would now read 0xEE.
  record.assign(record.size(), 0xEE);
  const Glyph* g = table.Find(3);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->width, 10u);
  EXPECT_EQ(g->height, 2u);
  EXPECT_EQ(g->stride, 2u);
  // Stored as FF FF in the record, so it must be read as a signed 16-bit value.
  EXPECT_EQ(g->bearing, -1);
  EXPECT_EQ(g->ascent, 7);
  EXPECT_EQ(g->advance, 11);
  EXPECT_EQ(g->rows, (Bytes{1, 2, 3, 4}));
  // Counts the 4 bytes kept, not the 6 in the record.
  EXPECT_EQ(table.mask_bytes(), 4u);
  EXPECT_EQ(table.Find(2), nullptr);
}

TEST(GlyphTable, ARefusedStoreKeepsTheOldGlyph) {
  GlyphTable table(8);
  ASSERT_TRUE(table.Store(3, GlyphDef(3, 8, 1, 0, 0, 1, {0x81})));
  // Two rows of 8 pixels need 2 bytes and only 1 is given. The check has to come before the old
  // glyph is dropped.
  EXPECT_FALSE(table.Store(3, GlyphDef(3, 8, 2, 0, 0, 1, {0x81})));
  ASSERT_NE(table.Find(3), nullptr);
  EXPECT_EQ(table.Find(3)->rows, Bytes{0x81});
  ASSERT_TRUE(table.Store(3, GlyphDef(3, 16, 1, 0, 0, 1, {0x12, 0x34})));
  EXPECT_EQ(table.Find(3)->rows, (Bytes{0x12, 0x34}));
  // The new mask is 2 bytes, and the byte of the replaced glyph is no longer counted; otherwise
  // this would be 3.
  EXPECT_EQ(table.mask_bytes(), 2u);
  // Clearing resets the byte count along with the glyphs, or the room they took would stay lost.
  table.Clear();
  EXPECT_EQ(table.Find(3), nullptr);
  EXPECT_EQ(table.mask_bytes(), 0u);
}

TEST(GlyphTable, MasksAreBoundedOneByOneAndTogether) {
  GlyphTable table(100);
  // 8,192 x 1,024 pixels: exactly 1 MiB.
  const Bytes mib(GlyphTable::kMaxGlyphBytes);
  ASSERT_TRUE(table.Store(0, GlyphDef(0, 8192, 1024, 0, 0, 0, mib)));
  // One more row of 1,024 bytes than the limit allows. The mask is supplied in full, so only its
  // size can be the reason for refusal.
  EXPECT_FALSE(table.Store(1, GlyphDef(1, 8192, 1025, 0, 0, 0, Bytes(GlyphTable::kMaxGlyphBytes + 1024))));
  // How many glyphs of the largest size the table holds. It must stay below the capacity of 100,
  // so that the refusals below come from the byte total and not from the number.
  const std::uint32_t fit = static_cast<std::uint32_t>(GlyphTable::kMaxTableBytes / GlyphTable::kMaxGlyphBytes);
  // Starts at 1 because glyph 0 is already stored. Together they fill the table to its last byte.
  for (std::uint32_t n = 1; n < fit; ++n) ASSERT_TRUE(table.Store(n, GlyphDef(n, 8192, 1024, 0, 0, 0, mib)));
  EXPECT_EQ(table.mask_bytes(), GlyphTable::kMaxTableBytes);
  // A single byte too many is refused when the total is at its limit.
  EXPECT_FALSE(table.Store(fit, GlyphDef(fit, 8, 1, 0, 0, 0, {1})));
  // Replacing a glyph counts only the difference.
  EXPECT_TRUE(table.Store(5, GlyphDef(5, 8, 1, 0, 0, 0, {1})));
  // The store refused above now succeeds, because glyph 5 has shrunk from 1 MiB to 1 byte and made
  // room.
  EXPECT_TRUE(table.Store(fit, GlyphDef(fit, 8, 1, 0, 0, 0, {1})));
}

TEST(GlyphTable, TheDefinitionRecordFillsTheTableUnderItsNumber) {
  GlyphTable table(4);
  // The painter works on the caller's table, so definitions it accepts can be looked up in it
  // directly.
  ObjectPainter painter(table);
  FakeRaster raster;
  EXPECT_EQ(painter.GlyphDefinition(raster.Binding(), GlyphDef(2, 1, 1, 0, 0, 1, {0x80})), 1);
  EXPECT_NE(table.Find(2), nullptr);
  // Number 4 is the first one outside a table of capacity 4, and the refused store becomes a
  // failed draw.
  EXPECT_EQ(painter.GlyphDefinition(raster.Binding(), GlyphDef(4, 1, 1, 0, 0, 1, {0x80})), 0);
  // Parts 2 and 3 may follow the mask.
  Bytes with_parts = Rec(sp::kGlyphDefinition, sp::kFlagPart1 | sp::kFlagPart2 | sp::kFlagPart3).U16(0).Zeros(8)
                         .U32(1).I16(8).I16(1).I16(0).I16(0).I16(0).U16(0).U32(1).U8(0x3C).Zeros(20).I32(-1).Zeros(24);
  EXPECT_EQ(painter.GlyphDefinition(raster.Binding(), with_parts), 1);
  // Drops the last byte of part 3. The mask is still complete, so the refusal shows that the
  // lengths of the later parts are checked too.
  EXPECT_EQ(painter.GlyphDefinition(raster.Binding(), Truncated(with_parts, 1)), 0);
  // Definitions only fill the table and make no raster call, whether accepted or refused.
  EXPECT_EQ(raster.recorder.calls, Calls{});
}

}  // namespace
}  // namespace vrx::render::engine
