// Writes the drawing records of a page spool, one function per record type,
// with the lengths, flags and 4-byte alignment that the page objects expect.
// The page maker uses it to make test and demo pages; nothing here touches
// files.
//
// Values that do not fit their field (a coordinate beyond 16 bits where the
// record has no 32-bit form, a glyph wider than 16 bits, ...) leave the
// stream as it was and set a sticky error, so a caller checks ok() once at
// the end instead of after every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/layout/page_spool_layout.h"

namespace vrx::pagemaker {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

// Page pixels; right and bottom exclusive.
struct Rect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct Point {
  std::int32_t x = 0, y = 0;
};

// A 1-bit glyph: rows of ceil(width / 8) bytes, most significant bit first.
struct GlyphBitmap {
  std::uint32_t number = 0;  // entry of the job's object table
  std::int32_t width = 0, height = 0;
  std::int32_t bearing = 0;  // columns from the pen position to the bitmap
  std::int32_t ascent = 0;   // rows above the baseline
  std::int32_t advance = 0;
  std::vector<std::uint8_t> rows;
};

struct GlyphRun {
  std::int32_t x = 0, y = 0;  // pen position of the first glyph, on the baseline
  Rect bounds;
  std::vector<std::uint16_t> glyphs;
  // The glyph numbers are 2 bytes each but the part holding them keeps the
  // record aligned to 4: an odd run gets this glyph appended, so it should
  // be a blank one (a space).
  std::uint16_t pad_glyph = 32;
  bool has_extra_advance = false;  // part 2
  std::int32_t extra_advance = 0;
  // The third part: one position per glyph relative to the pen position; replaces
  // the advance. Empty: no positions.
  std::vector<Point> positions;
  // The third part in its other form: opaque data of this many bytes (used only
  // when there are no positions).
  std::vector<std::uint8_t> part3_data;
};

// 24-bit image, rows top to bottom, B, G, R; rows of 3 x width bytes
// rounded up to 4 (the layout's stride).
struct BgrImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // stride() x height bytes
  [[nodiscard]] std::uint32_t stride() const { return (width * 3 + 3) & ~3u; }
};

// One group of a shapes segment record (rectangle or ellipse).
struct Shape {
  std::int16_t kind = render::spool::kShapeRectangle;
  Rect box;
};

// A brush pattern: 1-bit rows of ceil(width / 8) bytes; set bits take the
// brush colour, clear bits the background.
struct Pattern {
  std::uint16_t width = 0, height = 0;
  std::vector<std::uint8_t> rows;
};

class RecordWriter {
 public:
  // Coordinates go out as 32-bit values in the records that have that form
  // (49, 50, 81) when one does not fit 16 bits, or always with |wide|.
  void set_force_wide(bool wide) { force_wide_ = wide; }

  // Type 34: stores |glyph| under its number. |bounds| decides in which
  // bands the definition is made; runs anywhere on the page need it, so the
  // page rectangle is the usual choice.
  void GlyphDefinition(const GlyphBitmap& glyph, const Rect& bounds);
  // Type 33: glyphs painted with the current brush colour.
  void GlyphRunRecord(const GlyphRun& run);

  // Type 97. Dashes only with kPenDashed (lengths in page pixels, on and
  // off in turn). Width 0 draws one pixel wide.
  void Pen(std::uint8_t style, std::uint32_t width, Rgb color, std::span<const std::uint32_t> dashes = {});
  // Type 98. |pattern| only with kBrushPatterned.
  void Brush(std::uint8_t kind, Rgb color, Rgb background = kWhite, const Pattern* pattern = nullptr);
  void RasterOp(std::int16_t rop2);    // 35
  void FillRule(std::uint32_t rule);   // 36: kFillEvenOdd or kFillWinding

  // 49: opens a path group with its bounding rectangle. |flags|: any of
  // kFlagClipPath and kFlagPenGrow (the rectangle and width bits are the
  // writer's).
  void BeginPath(const Rect& bounds, std::uint8_t flags = 0);
  // 50, one function per segment kind.
  void Polyline(std::span<const Point> points);
  void Polygon(std::span<const Point> points);
  void Beziers(std::span<const Point> points);  // 1 + 3n points
  void RectangleSegment(const Rect& rect);
  void EllipseSegment(const Rect& box);
  void Shapes(std::span<const Shape> shapes);
  void PolyPolygon(std::span<const std::uint32_t> counts, std::span<const Point> points);
  void PolyPolyline(std::span<const std::uint32_t> counts, std::span<const Point> points);
  // 51: |mode| of kModeFill, kModeStroke, kModeWinding.
  void EndPath(std::uint8_t mode);

  // 65, 66. With |transform1| the head carries (zeroed) conversion state.
  void Image(const Rect& dest, const BgrImage& image, bool transform1 = false);
  // |coverage|: one byte per source pixel, rows of width bytes.
  void MaskedImage(const Rect& dest, const BgrImage& image, std::span<const std::uint8_t> coverage,
                   bool transform1 = false);

  void ClipRect(const Rect& rect);  // 81 with a rectangle
  void ClipReset();                 // 81 without
  void DrawReset();                 // 82

  // Type 20, the last record: |flags| plus the black-only bit this writer
  // worked out from the colours it wrote; the complexity count is the
  // number of records before it (at most 255). Later records are refused.
  void Summary(std::uint8_t flags = 0);

  [[nodiscard]] bool ok() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  [[nodiscard]] std::size_t record_count() const { return records_; }
  // Offsets of the records written, in order.
  [[nodiscard]] const std::vector<std::size_t>& offsets() const { return offsets_; }

 private:
  class Record;
  void Fail(const std::string& what);
  [[nodiscard]] bool Usable(const char* what);
  [[nodiscard]] bool Wide(std::span<const Point> points) const;
  [[nodiscard]] bool Wide(const Rect& rect) const;
  void Segments(std::uint16_t kind, std::uint32_t count, std::span<const std::uint32_t> counts,
                std::span<const Point> points);
  void NoteColor(Rgb color);
  void Append(const std::vector<std::uint8_t>& record);

  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> offsets_;
  std::size_t records_ = 0;
  bool force_wide_ = false;
  bool colour_ = false;  // a colour other than black or white was written
  bool finished_ = false;
  std::string error_;
};

// The length of the record at the start of |bytes|, from its type and the
// length fields the layout gives; 0 for an unknown type, a record shorter
// than its fixed head, or one that runs past |bytes|.
[[nodiscard]] std::size_t RecordLength(std::span<const std::uint8_t> bytes);

}  // namespace vrx::pagemaker
