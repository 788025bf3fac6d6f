/*
 * Builds the binary records of a page spool in memory and, in the other direction, measures a
 * record from its own header. The drawing methods check their arguments, compose a complete record
 * in a local Record and hand it to Append, so a refused call leaves the stream untouched. The
 * first failure is kept and blocks whatever is written after it. Colours seen on the way are
 * remembered until Summary, which turns them into its black-only bit and closes the stream.
 * RecordLength must agree with the writers on every size, flag and padding rule, so a change to a
 * record's layout has to be made on both sides.
 */
#include "tools/pagemaker/record_writer.h"

#include <algorithm>
#include <limits>

namespace vrx::pagemaker {

namespace sp = render::spool;

namespace {

bool FitsI16(std::int64_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

bool FitsI16(const Rect& r) { return FitsI16(r.left) && FitsI16(r.top) && FitsI16(r.right) && FitsI16(r.bottom); }

// The caller has checked that four bytes are there, since indexing a span does not. The casts come
// before the shifts because a byte would otherwise be promoted to a signed int, and a top byte of
// 128 or more would reach its sign bit. Bytes 1, 2, 0, 0 give 513.
std::uint32_t U32At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16At(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

// Little-endian field writer for one record.
class RecordWriter::Record {
 public:
  // The four header bytes are type, flags and two zeros that some records fill in later through
  // SetU8 or SetU16.
  Record(std::uint8_t type, std::uint8_t flags) { bytes_ = {type, flags, 0, 0}; }
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  // A value beyond 16 bits would lose its upper half silently here, so the methods check with
  // FitsI16 or Wide before they call it.
  void I16(std::int32_t v) { U16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // The outer remainder makes an aligned record gain nothing: 17 bytes get 3 more, 16 get none.
  void PadTo4() { Zeros((4 - bytes_.size() % 4) % 4); }
  // Overwrites a byte that already exists and never grows the record. The methods call it straight
  // after construction, so the offset has to lie within the four header bytes.
  void SetU8(std::size_t at, std::uint8_t v) { bytes_[at] = v; }
  void SetU16(std::size_t at, std::uint16_t v) {
    bytes_[at] = static_cast<std::uint8_t>(v);
    bytes_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void Rect16(const Rect& r) {
    I16(r.left);
    I16(r.top);
    I16(r.right);
    I16(r.bottom);
  }
  void Rect32(const Rect& r) {
    I32(r.left);
    I32(r.top);
    I32(r.right);
    I32(r.bottom);
  }
  void Rgb3(Rgb c) {
    U8(c.r);
    U8(c.g);
    U8(c.b);
  }
  [[nodiscard]] std::size_t size() const { return bytes_.size(); }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Later failures are dropped, so error() names the cause and not its consequences.
void RecordWriter::Fail(const std::string& what) {
  if (error_.empty()) error_ = what;
}

// False after an earlier failure as well as after the summary. A call after the summary also sets
// the error, so ok() turns false although the bytes written up to then stay as they were.
bool RecordWriter::Usable(const char* what) {
  if (finished_) Fail(std::string(what) + " after the summary record");
  return ok();
}

// The offset is taken before the bytes go in, so it points at the record's first byte.
void RecordWriter::Append(const std::vector<std::uint8_t>& record) {
  offsets_.push_back(bytes_.size());
  bytes_.insert(bytes_.end(), record.begin(), record.end());
  ++records_;
}

// Grey counts as a colour here: 128, 128, 128 sets the flag, and nothing clears it again.
void RecordWriter::NoteColor(Rgb color) {
  if (color != kBlack && color != kWhite) colour_ = true;
}

// One point that does not fit makes the whole record wide, because the width flag applies to all
// its coordinates.
bool RecordWriter::Wide(std::span<const Point> points) const {
  return force_wide_ || std::any_of(points.begin(), points.end(),
                                    [](const Point& p) { return !FitsI16(p.x) || !FitsI16(p.y); });
}

bool RecordWriter::Wide(const Rect& r) const {
  return force_wide_ || !FitsI16(r);
}

void RecordWriter::GlyphDefinition(const GlyphBitmap& glyph, const Rect& bounds) {
  if (!Usable("glyph definition")) return;
  // A width of 10 needs (10 + 7) / 8 = 2 bytes a row. The max keeps a negative width from becoming
  // a huge unsigned number before the check below refuses it.
  const std::size_t row_bytes = (static_cast<std::size_t>(std::max(glyph.width, 0)) + 7) / 8;
  if (glyph.width < 0 || glyph.height < 0 || !FitsI16(glyph.width) || !FitsI16(glyph.height) ||
      !FitsI16(glyph.bearing) || !FitsI16(glyph.ascent) || !FitsI16(glyph.advance) ||
      glyph.rows.size() != row_bytes * static_cast<std::size_t>(glyph.height)) {
    return Fail("glyph " + std::to_string(glyph.number) + ": size out of range or rows do not match it");
  }
  if (!FitsI16(bounds)) return Fail("glyph definition bounds beyond 16 bits");
  Record r(sp::kGlyphDefinition, sp::kFlagPart1);
  r.Rect16(bounds);
  r.U32(glyph.number);
  r.I16(glyph.width);
  r.I16(glyph.height);
  r.I16(glyph.bearing);
  r.I16(glyph.ascent);
  r.I16(glyph.advance);
  // Fills the head to 28 bytes, so the length field that follows starts on a multiple of 4.
  r.I16(0);
  // The first part: the rows, padded so that the record stays aligned.
  const std::size_t padded = (glyph.rows.size() + 3) & ~std::size_t{3};
  // The length counts the padding too, since RecordLength steps over the rows by this field alone:
  // 5 bytes of rows are announced as 8.
  r.U32(static_cast<std::uint32_t>(padded));
  r.Bytes(glyph.rows);
  r.PadTo4();
  Append(r.bytes());
}

void RecordWriter::GlyphRunRecord(const GlyphRun& run) {
  if (!Usable("glyph run")) return;
  if (!FitsI16(run.x) || !FitsI16(run.y) || !FitsI16(run.bounds)) {
    return Fail("glyph run position or bounds beyond 16 bits");
  }
  if (run.glyphs.empty()) return Fail("glyph run without glyphs");
  if (!run.positions.empty() && run.positions.size() != run.glyphs.size()) {
    return Fail("glyph run: one position per glyph");
  }
  std::vector<std::uint16_t> glyphs = run.glyphs;
  std::vector<Point> positions = run.positions;
  // An odd run gets one more glyph, so 5 glyphs take 12 bytes and the next part stays aligned. The
  // last position is repeated with it to keep one position per glyph.
  if (glyphs.size() % 2 != 0) {
    glyphs.push_back(run.pad_glyph);
    if (!positions.empty()) positions.push_back(positions.back());
  }
  std::uint8_t flags = sp::kFlagPart1;
  if (run.has_extra_advance) flags |= sp::kFlagPart2;
  if (!positions.empty() || !run.part3_data.empty()) flags |= sp::kFlagPart3;
  Record r(sp::kGlyphRun, flags);
  r.Rect16(run.bounds);
  r.I16(run.x);
  r.I16(run.y);
  r.U32(static_cast<std::uint32_t>(glyphs.size() * 2));
  for (std::uint16_t g : glyphs) r.U16(g);
  if (run.has_extra_advance) {
    r.I32(run.extra_advance);
    // Part 2 has a fixed size in RecordLength, so the rest of it after the advance is filled with
    // zeros.
    r.Zeros(sp::kGlyphRunPart2Size - 4);
  }
  if (!positions.empty()) {
    // The count goes out as 1 - n: 6 positions are stored as -5. After the padding above there are
    // at least two, so the value is always negative and cannot be mistaken for the byte count of
    // the opaque form, which is positive.
    r.I32(1 - static_cast<std::int32_t>(positions.size()));
    for (const Point& p : positions) {
      r.I32(p.x);
      r.I32(p.y);
    }
  } else if (!run.part3_data.empty()) {
    // Counted from the count field: (c + 15) rounded down to 4 bytes.
    const std::size_t c = run.part3_data.size();
    const std::size_t start = r.size();
    r.I32(static_cast<std::int32_t>(c));
    r.Bytes(run.part3_data);
    // For 5 bytes of data the part takes (5 + 15) rounded down, 20 bytes from the count field on.
    // Count and data fill 9 of them and 11 zeros follow.
    r.Zeros(((c + 15) & ~std::size_t{3}) - (r.size() - start));
  }
  Append(r.bytes());
}

void RecordWriter::Pen(std::uint8_t style, std::uint32_t width, Rgb color, std::span<const std::uint32_t> dashes) {
  if (!Usable("pen")) return;
  // The comparison catches both mistakes at once: a dashed pen without dashes and another style
  // with them.
  if ((style == sp::kPenDashed) == dashes.empty()) return Fail("pen: dashes go with the dashed style only");
  Record r(sp::kPen, 0);
  r.SetU8(sp::kPenStyle, style);
  r.U32(width);
  r.Rgb3(color);
  r.U8(0);
  r.Rgb3(color);
  r.U8(0);
  if (style == sp::kPenDashed) {
    r.U32(static_cast<std::uint32_t>(dashes.size()));
    for (std::uint32_t d : dashes) r.U32(d);
  }
  // A null pen leaves the black-only result alone, whatever colour it carries.
  if (style != sp::kPenNull) NoteColor(color);
  Append(r.bytes());
}

void RecordWriter::Brush(std::uint8_t kind, Rgb color, Rgb background, const Pattern* pattern) {
  if (!Usable("brush")) return;
  if ((kind == sp::kBrushPatterned) != (pattern != nullptr)) return Fail("brush: a pattern goes with kind 3 only");
  Record r(sp::kBrush, 0);
  r.SetU8(sp::kBrushKind, kind);
  r.Rgb3(color);
  r.U8(0);
  r.Rgb3(background);
  r.U8(0);
  if (pattern != nullptr) {
    const std::size_t row_bytes = (std::size_t{pattern->width} + 7) / 8;
    if (pattern->width == 0 || pattern->height == 0 || pattern->rows.size() != row_bytes * pattern->height) {
      return Fail("brush pattern: rows do not match its size");
    }
    // The size covers the two 16-bit dimensions, the rows and the padding: a 10 x 3 pattern has 6
    // bytes of rows, and 4 + 6 rounds up to 12.
    const std::size_t size = (4 + pattern->rows.size() + 3) & ~std::size_t{3};
    r.U32(static_cast<std::uint32_t>(size));
    r.U16(pattern->width);
    r.U16(pattern->height);
    r.Bytes(pattern->rows);
    r.PadTo4();
    // The background matters only with a pattern, whose clear bits take it. It is noted after the
    // size check, so a refused brush does not affect the summary.
    NoteColor(background);
  }
  if (kind != sp::kBrushHollow) NoteColor(color);
  Append(r.bytes());
}

void RecordWriter::RasterOp(std::int16_t rop2) {
  if (!Usable("raster operation")) return;
  if (rop2 < 1 || rop2 > 16) return Fail("raster operation outside 1-16");
  Record r(sp::kRasterOp, 0);
  r.SetU16(sp::kRasterOpValue, static_cast<std::uint16_t>(rop2));
  // The value sits in the header, so only filler is added. The fixed length must not be below the
  // 4 bytes already there, or the unsigned difference would wrap.
  r.Zeros(sp::kRasterOpLength - r.size());
  Append(r.bytes());
}

void RecordWriter::FillRule(std::uint32_t rule) {
  if (!Usable("fill rule")) return;
  if (rule != sp::kFillEvenOdd && rule != sp::kFillWinding) return Fail("fill rule must be 1 or 2");
  Record r(sp::kFillRule, 0);
  r.U32(rule);
  r.Zeros(sp::kFillRuleLength - r.size());
  Append(r.bytes());
}

void RecordWriter::BeginPath(const Rect& bounds, std::uint8_t flags) {
  if (!Usable("path begin")) return;
  const bool wide = Wide(bounds);
  // Any other bits the caller passes are masked out. The wide bit has to match the form written
  // below, because RecordLength reads it to choose between 8 and 16 bytes of rectangle.
  Record r(sp::kBeginPath, static_cast<std::uint8_t>((flags & (sp::kFlagClipPath | sp::kFlagPenGrow)) |
                                                     sp::kFlagHasRect | (wide ? sp::kFlagWide : 0)));
  if (wide) {
    r.Rect32(bounds);
  } else {
    r.Rect16(bounds);
  }
  Append(r.bytes());
}

// The meaning of count depends on the kind: points for a plain segment, polygons or polylines for
// the kinds that also pass counts. Those per-part counts go between the count and the points.
// Three narrow points make a record of 8 + 3 x 4 = 20 bytes, three wide ones 32.
void RecordWriter::Segments(std::uint16_t kind, std::uint32_t count, std::span<const std::uint32_t> counts,
                            std::span<const Point> points) {
  if (!Usable("path segments")) return;
  const bool wide = Wide(points);
  Record r(sp::kPathSegments, wide ? sp::kFlagWide : 0);
  r.SetU16(sp::kSegmentsKind, kind);
  r.U32(count);
  for (std::uint32_t c : counts) r.U32(c);
  for (const Point& p : points) {
    if (wide) {
      r.I32(p.x);
      r.I32(p.y);
    } else {
      r.I16(p.x);
      r.I16(p.y);
    }
  }
  Append(r.bytes());
}

void RecordWriter::Polyline(std::span<const Point> points) {
  if (points.size() < 2) return Fail("polyline needs two points");
  Segments(sp::kSegmentPolyline, static_cast<std::uint32_t>(points.size()), {}, points);
}

void RecordWriter::Polygon(std::span<const Point> points) {
  if (points.size() < 3) return Fail("polygon needs three points");
  Segments(sp::kSegmentPolygon, static_cast<std::uint32_t>(points.size()), {}, points);
}

void RecordWriter::Beziers(std::span<const Point> points) {
  // Each curve adds three points to the one start point, so 7 points are two curves and 5 are
  // refused. Testing the size first keeps size() - 1 from wrapping on an empty span.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return Fail("bezier segments need 1 + 3n points");
  Segments(sp::kSegmentBezier, static_cast<std::uint32_t>(points.size()), {}, points);
}

void RecordWriter::RectangleSegment(const Rect& rect) {
  // The rectangle travels as two points, its left-top and right-bottom corners, and so gets the
  // wide form by the same test as other segments.
  const Point corners[] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  Segments(sp::kSegmentRectangle, 2, {}, corners);
}

void RecordWriter::EllipseSegment(const Rect& box) {
  const Point corners[] = {{box.left, box.top}, {box.right, box.bottom}};
  Segments(sp::kSegmentEllipse, 2, {}, corners);
}

void RecordWriter::Shapes(std::span<const Shape> shapes) {
  if (!Usable("shapes")) return;
  if (shapes.empty()) return Fail("shapes segment without shapes");
  Record r(sp::kPathSegments, 0);
  r.SetU16(sp::kSegmentsKind, sp::kSegmentShapes);
  r.U32(static_cast<std::uint32_t>(shapes.size()));
  for (const Shape& s : shapes) {
    // This segment kind is written in 16 bits only, even when wide coordinates are forced.
    // Returning in the middle of the loop drops the local record, including the shapes already put
    // in it.
    if (!FitsI16(s.box)) return Fail("shape beyond 16 bits");
    r.I16(4);  // values: left, top, right, bottom
    r.I16(s.kind);
    r.I32(0);
    r.Rect16(s.box);
  }
  Append(r.bytes());
}

void RecordWriter::PolyPolygon(std::span<const std::uint32_t> counts, std::span<const Point> points) {
  // The 64-bit sum keeps large counts from wrapping round to a total that happens to match. Counts
  // of 3 and 4 need exactly 7 points.
  std::uint64_t total = 0;
  for (std::uint32_t c : counts) total += c;
  if (counts.empty() || total != points.size()) return Fail("poly-polygon: point counts do not add up");
  Segments(sp::kSegmentPolyPolygon, static_cast<std::uint32_t>(counts.size()), counts, points);
}

void RecordWriter::PolyPolyline(std::span<const std::uint32_t> counts, std::span<const Point> points) {
  std::uint64_t total = 0;
  for (std::uint32_t c : counts) total += c;
  if (counts.empty() || total != points.size()) return Fail("poly-polyline: point counts do not add up");
  Segments(sp::kSegmentPolyPolyline, static_cast<std::uint32_t>(counts.size()), counts, points);
}

void RecordWriter::EndPath(std::uint8_t mode) {
  if (!Usable("path end")) return;
  // The mode takes the place of the flags byte, and the record is nothing but its header.
  Append(Record(sp::kEndPath, mode).bytes());
}

void RecordWriter::Image(const Rect& dest, const BgrImage& image, bool transform1) {
  // Empty coverage is what selects the plain image record, so a direct MaskedImage call without
  // coverage writes the same.
  MaskedImage(dest, image, {}, transform1);
}

void RecordWriter::MaskedImage(const Rect& dest, const BgrImage& image, std::span<const std::uint8_t> coverage,
                               bool transform1) {
  if (!Usable("image")) return;
  const bool masked = !coverage.empty();
  const std::uint64_t pixel_bytes = std::uint64_t{image.stride()} * image.height;
  // Mask rows are padded to 4 bytes in the record: a width of 5 takes 8 bytes a row.
  const std::uint64_t mask_row = (std::uint64_t{image.width} + 3) & ~std::uint64_t{3};
  const std::uint64_t mask_bytes = masked ? mask_row * image.height : 0;
  if (image.width == 0 || image.height == 0 || image.pixels.size() != pixel_bytes) {
    return Fail("image: pixels do not match its size");
  }
  if (masked && coverage.size() != std::uint64_t{image.width} * image.height) {
    return Fail("image: coverage does not match its size");
  }
  const std::uint64_t data = sp::kImageDataHeadSize + pixel_bytes + mask_bytes;
  // The limit keeps the rounded size below within its 32-bit field.
  if (data > (std::uint64_t{1} << 31)) return Fail("image too large");
  Record r(masked ? sp::kMaskedImage : sp::kImage, transform1 ? sp::kFlagTransform1 : 0);
  r.SetU16(sp::kImageBitsPerPixel, 24);
  const std::uint32_t data_size = static_cast<std::uint32_t>((data + 3) & ~std::uint64_t{3});
  r.U32(data_size);
  if (masked) {
    r.U32(static_cast<std::uint32_t>(mask_bytes));
    r.Zeros(sp::kMaskedImageHeadSize - r.size());
  } else {
    r.Zeros(sp::kImageHeadSize - r.size());
  }
  // These bytes lie between the head and the data and are not part of data_size. RecordLength adds
  // them separately when it sees the flag.
  if (transform1) r.Zeros(masked ? sp::kMaskedImageTransform1Extra : sp::kImageTransform1Extra);
  r.Rect32(dest);
  r.U32(image.width);
  r.U32(image.height);
  r.U32(image.stride());
  r.Bytes(image.pixels);
  if (masked) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
      // The caller's coverage is tightly packed, so row y starts at y times the width, and the
      // zeros after it make up the padded row.
      r.Bytes(coverage.subspan(std::size_t{y} * image.width, image.width));
      r.Zeros(static_cast<std::size_t>(mask_row - image.width));
    }
  }
  r.PadTo4();
  // The pixels are not examined: even an image that is black throughout makes the page count as
  // colour.
  colour_ = true;
  Append(r.bytes());
}

void RecordWriter::ClipRect(const Rect& rect) {
  if (!Usable("clip rectangle")) return;
  const bool wide = Wide(rect);
  Record r(sp::kClipRect, static_cast<std::uint8_t>(sp::kFlagHasRect | (wide ? sp::kFlagWide : 0)));
  if (wide) {
    r.Rect32(rect);
  } else {
    r.Rect16(rect);
  }
  Append(r.bytes());
}

void RecordWriter::ClipReset() {
  if (!Usable("clip reset")) return;
  // Without the rectangle flag the same record type is only its 4-byte header, which is how a
  // reader tells a reset from a new clip.
  Append(Record(sp::kClipRect, 0).bytes());
}

void RecordWriter::DrawReset() {
  if (!Usable("drawing reset")) return;
  Append(Record(sp::kDrawReset, 0).bytes());
}

void RecordWriter::Summary(std::uint8_t flags) {
  if (!Usable("summary")) return;
  // Both bits are cleared first, so the writer's own finding replaces whatever the caller passed.
  flags = static_cast<std::uint8_t>(flags & ~(sp::kSummaryBlackOnly | sp::kSummaryNotBlackOnly));
  flags |= colour_ ? sp::kSummaryNotBlackOnly : sp::kSummaryBlackOnly;
  Record r(sp::kSummary, flags);
  // Append has not yet counted the summary itself, so this is the number of records before it.
  // With 300 of them the field holds 255.
  r.SetU8(sp::kSummaryComplexity, static_cast<std::uint8_t>(std::min<std::size_t>(records_, 255)));
  Append(r.bytes());
  finished_ = true;
}

// Reads only the header and length fields, checking that the bytes are present before it takes a
// length from them. Record contents are not validated.
std::size_t RecordLength(std::span<const std::uint8_t> b) {
  if (b.size() < 4) return 0;
  std::uint64_t length = 0;
  auto need = [&](std::uint64_t n) { return b.size() >= n; };
  switch (b[0]) {
    case sp::kSettingsBlockA:
    case sp::kSettingsBlockB:
      if (!need(sp::kSettingsLengthB + 2)) return 0;
      length = (std::uint64_t{U16At(b, sp::kSettingsLengthA)} + U16At(b, sp::kSettingsLengthB) +
                sp::kSettingsLengthBias) & ~std::uint64_t{3};
      break;
    case 19:
    case sp::kSummary:
    case 21:
    case 22:
    case sp::kEndPath:
    case sp::kDrawReset:
    case sp::kColorManaged:
    case sp::kAlwaysMarker:
      length = sp::kShortRecordLength;
      break;
    case sp::kGlyphRun:
    case sp::kGlyphDefinition: {
      const bool run = b[0] == sp::kGlyphRun;
      std::uint64_t at = run ? sp::kGlyphRunHeadSize : sp::kGlyphDefinitionHeadSize;
      if (b[1] & sp::kFlagPart1) {
        if (!need(at + 4)) return 0;
        at += 4 + U32At(b, at);
      }
      if (b[1] & sp::kFlagPart2) at += run ? sp::kGlyphRunPart2Size : sp::kGlyphDefinitionPart2Size;
      if (b[1] & sp::kFlagPart3) {
        if (!need(at + 4)) return 0;
        const auto c = static_cast<std::int32_t>(U32At(b, at));
        // Zero or less means 1 - c fixed-size elements: -5 stands for 6 and 0 for 1. The
        // subtraction is done in 64 bits so that the lowest 32-bit value does not overflow.
        if (c <= 0) {
          at += 4 + static_cast<std::uint64_t>(1 - std::int64_t{c}) *
                         (run ? sp::kGlyphRunElementSize : sp::kGlyphDefinitionElementSize);
        } else {
          // A positive count is a number of opaque bytes, measured from the count field: 5 gives
          // 20 bytes in a run and 28 in a definition.
          at += (std::uint64_t(c) + (run ? 15 : 23)) & ~std::uint64_t{3};
        }
      }
      length = at;
      break;
    }
    case sp::kRasterOp:
      length = sp::kRasterOpLength;
      break;
    case sp::kFillRule:
      length = sp::kFillRuleLength;
      break;
    case sp::kBeginPath:
    case sp::kClipRect:
      // The result is 4 bytes without a rectangle, 12 with the narrow one and 20 with the wide
      // one.
      length = 4 + ((b[1] & sp::kFlagHasRect) ? ((b[1] & sp::kFlagWide) ? 16 : 8) : 0);
      break;
    case sp::kPathSegments: {
      if (!need(sp::kSegmentsData)) return 0;
      const std::uint16_t kind = U16At(b, sp::kSegmentsKind);
      const std::uint64_t count = U32At(b, sp::kSegmentsCount);
      const std::uint64_t point = (b[1] & sp::kFlagWide) ? 8 : 4;
      std::uint64_t at = sp::kSegmentsData;
      if (kind == sp::kSegmentShapes) {
        // Shape groups have to be walked, since each starts with its own number of 16-bit values.
        // The 4 values that Shapes writes give 2 x 4 + 8 = 16 bytes.
        for (std::uint64_t i = 0; i < count; ++i) {
          if (!need(at + 2)) return 0;
          at += 2 * std::uint64_t(static_cast<std::int16_t>(U16At(b, at))) + 8;
        }
      } else if (kind == sp::kSegmentPolyPolygon || kind == sp::kSegmentPolyPolyline) {
        // All the counts must be present before they are summed. Counts of 3 and 4 with narrow
        // points add 8 bytes of counts and 28 of points.
        if (count > b.size() || !need(at + 4 * count)) return 0;
        std::uint64_t points = 0;
        for (std::uint64_t i = 0; i < count; ++i) points += U32At(b, at + 4 * i);
        at += 4 * count + point * points;
      } else {
        at += point * count;
      }
      length = at;
      break;
    }
    case sp::kImage:
    case sp::kMaskedImage: {
      if (!need(8)) return 0;
      const bool masked = b[0] == sp::kMaskedImage;
      length = (masked ? sp::kMaskedImageHeadSize : sp::kImageHeadSize) + std::uint64_t{U32At(b, sp::kImageDataSize)};
      if (b[1] & sp::kFlagTransform1) length += masked ? sp::kMaskedImageTransform1Extra : sp::kImageTransform1Extra;
      break;
    }
    case sp::kPen:
      if (!need(sp::kPenLength)) return 0;
      length = sp::kPenLength;
      if (b[sp::kPenStyle] == sp::kPenDashed) {
        // The dash count ends at byte 20, beyond the part an undashed pen has. Two dashes make the
        // record 20 + 8 = 28 bytes long.
        if (!need(20)) return 0;
        length = 20 + 4 * std::uint64_t{U32At(b, sp::kPenDashCount)};
      }
      break;
    case sp::kBrush:
      if (!need(sp::kBrushLength)) return 0;
      length = sp::kBrushLength;
      if (b[sp::kBrushKind] == sp::kBrushPatterned) {
        if (!need(16)) return 0;
        // The stored size already includes the pattern's dimensions and padding, so an 8 x 8
        // pattern gives 16 + 12 = 28.
        length = 16 + std::uint64_t{U32At(b, sp::kBrushPatternSize)};
      }
      break;
    default:
      return 0;
  }
  // A result other than 0 lies within the bytes given and is at least a header long, so a reader
  // that steps by it moves forward. It must stop on 0.
  if (length < 4 || length > b.size()) return 0;
  return static_cast<std::size_t>(length);
}

}  // namespace vrx::pagemaker
