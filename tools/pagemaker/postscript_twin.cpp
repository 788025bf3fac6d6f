/*
 * Translates a stream of page records into a one-page PostScript program, built up as text in one
 * string. PostScriptTwin writes the header, the prolog and the coordinate setup, then cuts the
 * stream into records with RecordLength and hands each to a single Twin. Twin remembers the pen,
 * brush, fill rule, clip and glyph metrics between records, so order matters: a setting or glyph
 * affects just the records after it. Path records build a PostScript path, which the end record
 * paints or makes the clip. The first record that fails ends the run.
 */
#include "tools/pagemaker/postscript_twin.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "render/layout/page_spool_layout.h"
#include "tools/pagemaker/record_writer.h"

namespace vrx::pagemaker {

namespace sp = render::spool;

namespace {

using Bytes = std::span<const std::uint8_t>;

// These readers take little-endian values at any alignment. They do not test the offset, so the
// caller must know that the bytes lie within the record.
std::uint16_t U16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }
// The cast to 16 bits brings the sign back: 0xFFFE reads as -2.
std::int32_t I16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }
std::uint32_t U32(Bytes b, std::size_t at) { return U16(b, at) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16; }
std::int32_t I32(Bytes b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", v);
  // Four significant digits would lose the fraction from 1000 up and turn 12345 into 1.234e+04, so
  // larger values get two fixed decimals instead.
  if (std::fabs(v) >= 1000) std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Drawing procedures shared by every page.
constexpr const char* kProlog = R"(/c { 3 { 255 div 3 1 roll } repeat setrgbcolor } bind def
/m /moveto load def
/l /lineto load def
/cv /curveto load def
/cp /closepath load def
/re { 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath } bind def
/el { matrix currentmatrix 5 1 roll 4 2 roll translate scale 1 0 moveto 0 0 1 0 360 arc closepath setmatrix } bind def
)";

// What Glyphs needs to place a glyph and move on. The bitmap itself is not kept, as it goes into
// the output as a procedure when the glyph is defined.
struct GlyphInfo {
  std::int32_t width = 0, height = 0, bearing = 0, ascent = 0, advance = 0;
};

// Holds the state that carries over from record to record. It appends to the caller's string by
// reference, so that string must outlive it.
class Twin {
 public:
  explicit Twin(std::string& out) : out_(out) {}

  bool Record(Bytes r, std::string& error);
  // Closes the gsave of a clip still in force at the end of the page. A second call adds nothing.
  void Finish() {
    if (clip_active_) out_ += "grestore\n";
    clip_active_ = false;
  }

 private:
  // Writes two digits a byte and breaks the line after per_line bytes, 80 digits by default.
  // Callers that want a string without breaks pass a huge per_line.
  void Hex(Bytes bytes, std::size_t per_line = 40) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out_ += kDigits[bytes[i] >> 4];
      out_ += kDigits[bytes[i] & 15];
      if (i % per_line == per_line - 1) out_ += '\n';
    }
  }
  void Color(const std::uint8_t* rgb) {
    out_ += std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]) + " c\n";
  }
  void Point(std::int32_t x, std::int32_t y, const char* op) {
    out_ += std::to_string(x) + " " + std::to_string(y) + " " + op + "\n";
  }
  bool Segments(Bytes r, std::string& error);
  void Paint(std::uint8_t mode);
  bool Glyphs(Bytes r, std::string& error);
  bool Picture(Bytes r, std::string& error);
  // A PostScript clip can only shrink, so a clip is lifted by restoring the state saved before it.
  // That also brings back the old colour and line settings, which does no harm because Paint and
  // Glyphs write theirs again each time.
  void ResetClip() {
    if (clip_active_) out_ += "grestore\n";
    clip_active_ = false;
  }

  std::string& out_;
  // Pen.
  std::uint8_t pen_style_ = sp::kPenSolid;
  // In device pixels; 0 is drawn as a line of width 1.
  std::uint32_t pen_width_ = 0;
  std::uint8_t pen_rgb_[3] = {0, 0, 0};
  // Empty for pens that are not dashed, which gives a solid line.
  std::vector<std::uint32_t> dashes_;
  // Brush.
  std::uint8_t brush_kind_ = sp::kBrushSolid;
  std::uint8_t brush_rgb_[3] = {0, 0, 0};
  // Set once the output defines "pat". Until then a patterned brush fills nothing, since
  // setpattern would name something undefined.
  bool pattern_defined_ = false;
  std::uint32_t fill_rule_ = sp::kFillEvenOdd;
  // True between the begin and end records of a clip path, so the end record knows to clip instead
  // of paint.
  bool clip_group_ = false;
  // True while the output has an open gsave that belongs to a clip; it keeps gsave and grestore in
  // pairs.
  bool clip_active_ = false;
  // Holds a number once its /G procedure is in the output, so a glyph found here can be called by
  // name.
  std::map<std::uint32_t, GlyphInfo> glyphs_;
};

// Expects one whole record, with its type in the first byte and its flags or mode in the second.
// False comes with a message in error, to which the caller adds the offset.
bool Twin::Record(Bytes r, std::string& error) {
  switch (r[0]) {
    case sp::kGlyphDefinition: {
      if (!(r[1] & sp::kFlagPart1)) return true;  // nothing to store
      GlyphInfo g{I16(r, sp::kGlyphWidth), I16(r, sp::kGlyphHeight), I16(r, sp::kGlyphBearing),
                  I16(r, sp::kGlyphAscent), I16(r, sp::kGlyphAdvance)};
      // Bitmap rows are one bit a pixel, filled up to whole bytes: a width of 10 takes 2 bytes.
      // Negative sizes count as 0 here, so the casts cannot yield huge numbers before the test
      // below refuses them.
      const std::size_t row_bytes = (static_cast<std::size_t>(std::max(g.width, 0)) + 7) / 8;
      const std::size_t need = row_bytes * static_cast<std::size_t>(std::max(g.height, 0));
      const std::uint32_t n = U32(r, sp::kGlyphDefinitionHeadSize);
      // Both the size stated in the record and the record's real length must cover the bitmap;
      // surplus bytes are ignored.
      if (g.width <= 0 || g.height <= 0 || n < need || r.size() < sp::kGlyphDefinitionHeadSize + 4 + need) {
        error = "glyph definition with a bad size";
        return false;
      }
      const std::uint32_t number = U32(r, sp::kGlyphNumber);
      glyphs_[number] = g;
      // The procedure paints the set bits one unit to a pixel from the current origin, so Glyphs
      // has to translate to the top-left corner before calling it. Defining a number again
      // replaces both the procedure and the metrics.
      out_ += "/G" + std::to_string(number) + " { " + std::to_string(g.width) + " " + std::to_string(g.height) +
              " true [1 0 0 1 0 0] <";
      Hex(r.subspan(sp::kGlyphDefinitionHeadSize + 4, need), 1u << 30);
      out_ += "> imagemask } bind def\n";
      return true;
    }
    case sp::kGlyphRun:
      return Glyphs(r, error);
    case sp::kRasterOp:
      // Written as a PostScript comment, so it leaves a trace in the output without changing what
      // is drawn.
      out_ += "% raster operation " + std::to_string(I16(r, sp::kRasterOpValue)) + "\n";
      return true;
    case sp::kFillRule:
      fill_rule_ = U32(r, sp::kFillRuleValue);
      return true;
    case sp::kBeginPath:
      clip_group_ = (r[1] & sp::kFlagClipPath) != 0;
      if (clip_group_) {
        // A clip path replaces the clip before it.
        ResetClip();
        // Saved before the path starts, so that ResetClip can return to the unclipped page.
        out_ += "gsave\n";
        clip_active_ = true;
      }
      out_ += "newpath\n";
      return true;
    case sp::kPathSegments:
      return Segments(r, error);
    case sp::kEndPath:
      if (clip_group_) {
        // Either the record's own mode or the last fill rule record can ask for the winding rule;
        // otherwise it is even-odd.
        const bool winding = (r[1] & sp::kModeWinding) || fill_rule_ == sp::kFillWinding;
        // Clipping leaves the path in place, so newpath has to drop it.
        out_ += winding ? "clip newpath\n" : "eoclip newpath\n";
        clip_group_ = false;
      } else {
        Paint(r[1]);
      }
      return true;
    case sp::kImage:
    case sp::kMaskedImage:
      return Picture(r, error);
    case sp::kClipRect:
      // The old clip goes first in either case, so a record without a rectangle simply removes
      // clipping.
      ResetClip();
      if (r[1] & sp::kFlagHasRect) {
        const bool wide = r[1] & sp::kFlagWide;
        // Wide records hold four 32-bit values from offset 4, the others four 16-bit values.
        const std::int32_t v[4] = {wide ? I32(r, 4) : I16(r, 4), wide ? I32(r, 8) : I16(r, 6),
                                   wide ? I32(r, 12) : I16(r, 8), wide ? I32(r, 16) : I16(r, 10)};
        // Corners become an origin and a size: 10, 20, 110, 70 is written as 10 20 100 50.
        out_ += "gsave " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2] - v[0]) +
                " " + std::to_string(v[3] - v[1]) + " rectclip\n";
        clip_active_ = true;
      }
      return true;
    case sp::kPen:
      pen_style_ = r[sp::kPenStyle];
      pen_width_ = U32(r, sp::kPenWidth);
      for (int i = 0; i < 3; ++i) pen_rgb_[i] = r[sp::kPenColor + static_cast<std::size_t>(i)];
      // Cleared for each pen, or a solid pen would inherit the dashes of the one before.
      dashes_.clear();
      if (pen_style_ == sp::kPenDashed) {
        const std::uint32_t count = U32(r, sp::kPenDashCount);
        for (std::uint32_t i = 0; i < count; ++i) dashes_.push_back(U32(r, 20 + 4 * std::size_t{i}));
      }
      return true;
    case sp::kBrush: {
      brush_kind_ = r[sp::kBrushKind];
      for (int i = 0; i < 3; ++i) brush_rgb_[i] = r[sp::kBrushColor + static_cast<std::size_t>(i)];
      if (brush_kind_ != sp::kBrushPatterned) return true;
      const std::uint32_t size = U32(r, sp::kBrushPatternSize);
      // The size counts the two 16-bit sides, so it must be at least 4 before they are read.
      if (size < 4) {
        error = "brush pattern without its size";
        return false;
      }
      const std::uint32_t w = U16(r, sp::kBrushPattern), h = U16(r, sp::kBrushPattern + 2);
      const std::size_t row_bytes = (std::size_t{w} + 7) / 8;
      // An 8 x 8 pattern needs 4 + 1 * 8 = 12 bytes.
      if (w == 0 || h == 0 || 4 + row_bytes * h > size) {
        error = "brush pattern with a bad size";
        return false;
      }
      // One pattern cell per pattern pixel, anchored at the page's top-left
      // pixel: set bits in the colour, the rest in the background.
      const std::string ws = std::to_string(w), hs = std::to_string(h);
      out_ += "/pat << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + ws + " " + hs + "] /XStep " + ws +
              " /YStep " + hs + " /PaintProc { pop ";
      // The background rectangle comes first because imagemask paints the set bits and leaves the
      // others alone.
      Color(&r[sp::kBrushColor2]);
      out_ += "0 0 " + ws + " " + hs + " rectfill ";
      Color(&r[sp::kBrushColor]);
      out_ += ws + " " + hs + " true [1 0 0 1 0 0] <";
      Hex(r.subspan(sp::kBrushPattern + 4, row_bytes * h), 1u << 30);
      out_ += "> imagemask } >> matrix makepattern def\n";
      pattern_defined_ = true;
      return true;
    }
    default:
      return true;  // markers, the summary and settings draw nothing
  }
}

// Adds one record's shapes to the current path and paints nothing; the end record does that.
// Several such records may build up one path.
bool Twin::Segments(Bytes r, std::string& error) {
  const std::uint16_t kind = U16(r, sp::kSegmentsKind);
  const std::uint32_t count = U32(r, sp::kSegmentsCount);
  const bool wide = r[1] & sp::kFlagWide;
  const std::size_t point_size = wide ? 8 : 4;
  if (kind == sp::kSegmentShapes) {
    std::size_t at = sp::kSegmentsData;
    for (std::uint32_t i = 0; i < count; ++i) {
      // An entry is an 8-byte head and n 16-bit values, the first four being the corners. An entry
      // with n = 4 takes 16 bytes; one with fewer is stepped over.
      const std::int32_t n = I16(r, at);
      if (n >= 4 && at + 8 + 8 <= r.size()) {
        const std::int32_t left = I16(r, at + 8), top = I16(r, at + 10), right = I16(r, at + 12),
                           bottom = I16(r, at + 14);
        if (I16(r, at + 2) == sp::kShapeEllipse) {
          // A flat ellipse is left out, since el scales by both radii and a zero would make its
          // matrix singular.
          if (right > left && bottom > top) {
            out_ += Num((left + right) / 2.0) + " " + Num((top + bottom) / 2.0) + " " + Num((right - left) / 2.0) +
                    " " + Num((bottom - top) / 2.0) + " el\n";
          }
        } else {
          out_ += std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right - left) + " " +
                  std::to_string(bottom - top) + " re\n";
        }
      }
      at += 2 * static_cast<std::size_t>(std::max(n, 0)) + 8;
    }
    return true;
  }
  // Number of points in each figure. Records with several figures list these counts before the
  // points; the others form a single figure.
  std::vector<std::uint32_t> figures;
  std::size_t at = sp::kSegmentsData;
  if (kind == sp::kSegmentPolyPolygon || kind == sp::kSegmentPolyPolyline) {
    // Moving the offset along with the counter leaves it at the first point once the counts are
    // read.
    for (std::uint32_t i = 0; i < count; ++i, at += 4) figures.push_back(U32(r, at));
  } else {
    figures.push_back(count);
  }
  std::uint64_t total = 0;
  for (std::uint32_t f : figures) total += f;
  // Checked before a point is read, with a 64-bit total so that large counts cannot wrap round.
  if (at + total * point_size > r.size()) {
    error = "path segments run past their record";
    return false;
  }
  // The index runs over all points of the record, whichever figure they belong to.
  auto point = [&](std::size_t i, std::int32_t& x, std::int32_t& y) {
    const std::size_t p = at + i * point_size;
    x = wide ? I32(r, p) : I16(r, p);
    y = wide ? I32(r, p + 4) : I16(r, p + 2);
  };
  std::int32_t x = 0, y = 0, x2 = 0, y2 = 0;
  switch (kind) {
    case sp::kSegmentRectangle:
    case sp::kSegmentEllipse:
      if (count < 2) return true;
      point(0, x, y);
      point(1, x2, y2);
      if (kind == sp::kSegmentRectangle) {
        out_ += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x2 - x) + " " +
                std::to_string(y2 - y) + " re\n";
      } else if (x2 > x && y2 > y) {
        out_ += Num((x + x2) / 2.0) + " " + Num((y + y2) / 2.0) + " " + Num((x2 - x) / 2.0) + " " +
                Num((y2 - y) / 2.0) + " el\n";
      }
      return true;
    case sp::kSegmentBezier:
      if (count < 4) return true;
      point(0, x, y);
      Point(x, y, "m");
      // After the start point each curve takes three points, two controls and an end: 7 points
      // make two curves, at i = 1 and i = 4. Leftover points are ignored.
      for (std::size_t i = 1; i + 2 < count; i += 3) {
        std::int32_t xs[3], ys[3];
        for (std::size_t k = 0; k < 3; ++k) point(i + k, xs[k], ys[k]);
        out_ += std::to_string(xs[0]) + " " + std::to_string(ys[0]) + " " + std::to_string(xs[1]) + " " +
                std::to_string(ys[1]) + " " + std::to_string(xs[2]) + " " + std::to_string(ys[2]) + " cv\n";
      }
      return true;
    default: {
      const bool closed = kind == sp::kSegmentPolygon || kind == sp::kSegmentPolyPolygon;
      // Not reset between figures: with counts 3 and 4 the second figure starts at point 3.
      std::size_t index = 0;
      for (std::uint32_t f : figures) {
        for (std::uint32_t i = 0; i < f; ++i, ++index) {
          point(index, x, y);
          Point(x, y, i == 0 ? "m" : "l");
        }
        if (closed && f > 0) out_ += "cp\n";
      }
      return true;
    }
  }
}

// Fills and strokes the current path as the mode, brush and pen allow, then clears it. The fill
// goes first so that the line lies on top.
void Twin::Paint(std::uint8_t mode) {
  const bool fill = (mode & sp::kModeFill) && brush_kind_ != sp::kBrushHollow &&
                    (brush_kind_ != sp::kBrushPatterned || pattern_defined_);
  const bool stroke = (mode & sp::kModeStroke) && pen_style_ != sp::kPenNull;
  const bool winding = (mode & sp::kModeWinding) || fill_rule_ == sp::kFillWinding;
  std::string fill_ops;
  if (fill) {
    if (brush_kind_ == sp::kBrushPatterned) {
      fill_ops = "pat setpattern ";
    } else {
      fill_ops = std::to_string(brush_rgb_[0]) + " " + std::to_string(brush_rgb_[1]) + " " +
                 std::to_string(brush_rgb_[2]) + " c ";
    }
    fill_ops += winding ? "fill" : "eofill";
  }
  if (fill && stroke) {
    // Filling uses up the path, so it is done inside gsave and grestore to leave the path for the
    // stroke.
    out_ += "gsave " + fill_ops + " grestore\n";
  } else if (fill) {
    out_ += fill_ops + "\n";
  }
  if (stroke) {
    Color(pen_rgb_);
    out_ += std::to_string(pen_width_ == 0 ? 1 : pen_width_) + " setlinewidth [";
    // Dashes of 6 and 3 give "[ 6 3 ] 0 setdash"; with none the array is empty, which PostScript
    // takes as a solid line.
    for (std::uint32_t d : dashes_) out_ += " " + std::to_string(d);
    out_ += " ] 0 setdash stroke\n";
  }
  // Needed when neither fill nor stroke was wanted, as the path would otherwise join the next one.
  out_ += "newpath\n";
}

bool Twin::Glyphs(Bytes r, std::string& error) {
  if (!(r[1] & sp::kFlagPart1)) return true;
  std::size_t at = sp::kGlyphRunHeadSize;
  // A length in bytes; each glyph number takes two, so n / 2 glyphs follow.
  const std::uint32_t n = U32(r, at);
  at += 4;
  const std::size_t glyph_at = at;
  at += n;
  std::int32_t extra = 0;
  if (r[1] & sp::kFlagPart2) {
    extra = I32(r, at);
    at += sp::kGlyphRunPart2Size;
  }
  std::size_t positions_at = 0;
  std::size_t position_count = 0;
  if (r[1] & sp::kFlagPart3) {
    const std::int32_t c = I32(r, at);
    if (c <= 0) {
      positions_at = at + 4;
      // The count is stored as one minus itself: 0 means one position and -4 means five. The
      // 64-bit subtraction holds even for the lowest 32-bit value.
      position_count = static_cast<std::size_t>(1 - std::int64_t{c});
    }
  }
  if (glyph_at + n > r.size() || positions_at + position_count * 8 > r.size()) {
    error = "glyph run parts run past their record";
    return false;
  }
  // Text takes the brush colour, not the pen's, even when the brush is patterned.
  Color(brush_rgb_);
  const std::int32_t x0 = I16(r, sp::kGlyphRunX), y0 = I16(r, sp::kGlyphRunY);
  std::int32_t pen = x0;
  for (std::size_t i = 0; i < n / 2; ++i) {
    const std::uint16_t number = U16(r, glyph_at + 2 * i);
    const auto found = glyphs_.find(number);
    if (found == glyphs_.end()) {
      out_ += "% glyph " + std::to_string(number) + " was never defined\n";
      // An unknown glyph leaves the pen where it is, but still uses up its entry in the position
      // list.
      continue;
    }
    const GlyphInfo& g = found->second;
    std::int32_t x = pen, y = y0;
    if (i < position_count) {
      // Listed positions are offsets from the start of the run, not from the glyph before.
      x = x0 + I32(r, positions_at + 8 * i);
      y = y0 + I32(r, positions_at + 8 * i + 4);
    }
    // The pen also moves on for glyphs with listed positions, so glyphs past the end of a short
    // list follow the summed advances. From 100, with advances of 10 and an extra of 2, it stands
    // at 100, 112, 124.
    pen += g.advance + extra;
    // The ascent is subtracted because y grows downwards: this turns the baseline position into
    // the bitmap's top edge.
    out_ += "gsave " + std::to_string(x + g.bearing) + " " + std::to_string(y - g.ascent) + " translate G" +
            std::to_string(number) + " grestore\n";
  }
  return true;
}

bool Twin::Picture(Bytes r, std::string& error) {
  const bool masked = r[0] == sp::kMaskedImage;
  std::size_t at = masked ? sp::kMaskedImageHeadSize : sp::kImageHeadSize;
  if (r[1] & sp::kFlagTransform1) at += masked ? sp::kMaskedImageTransform1Extra : sp::kImageTransform1Extra;
  const std::uint16_t bpp = U16(r, sp::kImageBitsPerPixel);
  if ((bpp != 24 && bpp != 32) || at + sp::kImageDataHeadSize > r.size()) {
    error = "image record with a bad head";
    return false;
  }
  const std::int32_t left = I32(r, at), top = I32(r, at + 4), right = I32(r, at + 8), bottom = I32(r, at + 12);
  const std::uint32_t w = U32(r, at + 16), h = U32(r, at + 20), stride = U32(r, at + 24);
  const std::size_t pixels = at + sp::kImageDataHeadSize;
  // Mask rows have one byte a pixel, filled up to a multiple of 4: a width of 5 takes 8 bytes.
  const std::uint64_t mask_row = (std::uint64_t{w} + 3) & ~std::uint64_t{3};
  const std::uint64_t end = pixels + std::uint64_t{stride} * h + (masked ? mask_row * h : 0);
  // A stride shorter than a row of pixels is refused as well, because the rows would then overlap.
  if (w == 0 || h == 0 || std::uint64_t{stride} < std::uint64_t{w} * (bpp / 8) || end > r.size()) {
    error = "image data runs past its record";
    return false;
  }
  // An empty or reversed rectangle draws nothing and is not an error; it would give a zero or
  // negative scale.
  if (right <= left || bottom <= top) return true;
  const std::size_t step = bpp / 8;
  // The destination rectangle is the unit square; image space spans the
  // source pixels, rows from the top.
  out_ += "gsave " + std::to_string(left) + " " + std::to_string(top) + " translate " +
          std::to_string(right - left) + " " + std::to_string(bottom - top) + " scale\n";
  const std::string ws = std::to_string(w), hs = std::to_string(h);
  // Draws a block of source pixels in its place within the whole picture. The matrix maps the unit
  // square to source pixels, then shifts by the block's corner: in a 100 x 50 picture with the
  // block at 10, 5, the point (0.1, 0.1) becomes its pixel (0, 0).
  auto strip = [&](std::uint32_t y0, std::uint32_t x0, std::uint32_t width, std::uint32_t rows) {
    out_ += std::to_string(width) + " " + std::to_string(rows) + " 8 [" + ws + " 0 0 " + hs + " -" +
            std::to_string(x0) + " -" + std::to_string(y0) +
            "] currentfile /ASCIIHexDecode filter false 3 colorimage\n";
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t{width} * 3);
    for (std::uint32_t y = y0; y < y0 + rows; ++y) {
      rgb.clear();
      for (std::uint32_t x = x0; x < x0 + width; ++x) {
        const std::size_t p = pixels + std::size_t{y} * stride + std::size_t{x} * step;
        // Source pixels are stored blue first, so they are read backwards; the fourth byte of a
        // 32-bit pixel is not used.
        rgb.push_back(r[p + 2]);
        rgb.push_back(r[p + 1]);
        rgb.push_back(r[p]);
      }
      Hex(rgb);
      out_ += '\n';
    }
    // The > marks the end of the data for the ASCIIHexDecode filter.
    out_ += ">\n";
  };
  if (!masked) {
    strip(0, 0, w, h);
  } else {
    // Level 2 has no soft masks: the covered runs of each row (coverage of
    // half or more) are drawn as images of their own.
    const std::size_t mask = pixels + std::size_t{stride} * h;
    // Coverage of 0, 255, 255, 10, 200 gives two strips: two pixels from x = 1 and one from x = 4.
    for (std::uint32_t y = 0; y < h; ++y) {
      std::uint32_t x = 0;
      while (x < w) {
        while (x < w && r[mask + y * mask_row + x] < 128) ++x;
        const std::uint32_t start = x;
        while (x < w && r[mask + y * mask_row + x] >= 128) ++x;
        // Equal when the row ended without another covered pixel, so there is nothing to draw.
        if (x > start) strip(y, start, x - start, 1);
      }
    }
  }
  out_ += "grestore\n";
  return true;
}

}  // namespace

// Replaces what ps held. On a failure in the records it keeps the text written so far, which is no
// complete program.
bool PostScriptTwin(std::span<const std::uint8_t> records, const PageGeometry& page, std::string& ps,
                    std::string& error) {
  if (page.width <= 0 || page.height <= 0 || page.dpi == 0) {
    error = "page geometry out of range";
    return false;
  }
  // Points per device pixel: at 600 dpi a page 5100 pixels wide is 612 points.
  const double scale = 72.0 / page.dpi;
  const double wpt = page.width * scale, hpt = page.height * scale;
  ps = "%!PS-Adobe-3.0\n%%Creator: vrx pagemaker\n%%LanguageLevel: 2\n";
  // This comment line takes whole numbers, so the size is rounded up to enclose the page; the next
  // one carries the fractions.
  ps += "%%BoundingBox: 0 0 " + std::to_string(static_cast<long>(std::ceil(wpt))) + " " +
        std::to_string(static_cast<long>(std::ceil(hpt))) + "\n";
  ps += "%%HiResBoundingBox: 0 0 " + Num(wpt) + " " + Num(hpt) + "\n%%Pages: 1\n%%EndComments\n";
  ps += "%%BeginProlog\n";
  // The short operators Twin writes are defined here. c takes colours of 0 to 255, re takes a
  // corner and a size, and el takes a centre and two radii and puts the matrix back afterwards, so
  // that a later stroke is not stretched.
  ps += kProlog;
  ps += "%%EndProlog\n%%BeginSetup\n<< /PageSize [" + Num(wpt) + " " + Num(hpt) + "] >> setpagedevice\n%%EndSetup\n";
  ps += "%%Page: 1 1\n";
  // Device pixels, y down from the top-left corner, as the records have it.
  ps += "0 " + Num(hpt) + " translate 72 " + std::to_string(page.dpi) + " div dup neg scale\n";
  ps += "0 setlinecap 0 setlinejoin 10 setmiterlimit\n";
  Twin twin(ps);
  std::size_t at = 0;
  while (at < records.size()) {
    const Bytes rest = records.subspan(at);
    const std::size_t length = RecordLength(rest);
    // A length of 0 means the record could not be measured; going on would also leave the loop at
    // the same offset for ever.
    if (length == 0) {
      error = "record at offset " + std::to_string(at) + " (type " + std::to_string(rest[0]) + ") cannot be read";
      return false;
    }
    if (!twin.Record(rest.first(length), error)) {
      error = "record at offset " + std::to_string(at) + ": " + error;
      return false;
    }
    at += length;
  }
  // Must come before showpage, so that the last clip is closed within the page.
  twin.Finish();
  ps += "showpage\n%%EOF\n";
  return true;
}

}  // namespace vrx::pagemaker
