/*
 * Draws spool records by turning them into calls of the raster module. Paint picks a handler by
 * the record's first byte; the handler checks the record, decodes it and answers 1 on success or
 * 0. Pen and brush records only change state_, which EndPath and GlyphRun hand to the module just
 * before they draw. Glyph definitions go into the glyph table that later runs search, so a
 * definition has to come before its first use. Clips rest on module states saved beforehand;
 * saved_states_ counts them so that ClipRect and PopSavedStates can undo them.
 */
#include "render/engine/object_painter.h"

#include <limits>
#include <optional>

#include "render/spool/image_record.h"

namespace vrx::render::engine {
namespace {

namespace sp = vrx::render::spool;
namespace ord = vrx::render::raster::ordinal;
using raster::Point32;
using raster::RectL;
using Record = std::span<const std::uint8_t>;

// ---- Reading fields -----------------------------------------------------------
// The readers assume the caller checked Fits(); all values are little-endian.

[[nodiscard]] bool Fits(Record record, std::uint64_t offset, std::uint64_t size) {
  // Written as a subtraction because offset + size could wrap around. With a 20-byte record,
  // offset 16 and size 8, the test is 8 <= 4 and fails.
  return offset <= record.size() && size <= record.size() - offset;
}

[[nodiscard]] std::uint16_t U16(Record r, std::size_t at) {
  // The low byte comes first: bytes 34 12 give 0x1234.
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}
// Reinterprets the 16 bits as signed, so FF FF reads as -1.
[[nodiscard]] std::int16_t I16(Record r, std::size_t at) { return static_cast<std::int16_t>(U16(r, at)); }
[[nodiscard]] std::uint32_t U32(Record r, std::size_t at) {
  // Each byte is widened to unsigned before the shift; a byte of 0x80 or more shifted by 24 would
  // not fit a signed int.
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}
[[nodiscard]] std::int32_t I32(Record r, std::size_t at) { return static_cast<std::int32_t>(U32(r, at)); }
// A colour stored as R, G, B bytes, as the raster module's 0x00BBGGRR.
[[nodiscard]] std::uint32_t Rgb(Record r, std::size_t at) {
  // Red ends up in the lowest byte: bytes 10 20 30 become 0x00302010.
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16;
}

[[nodiscard]] bool IsType(Record r, std::uint8_t type, std::size_t min_size) {
  // The separate test for one byte protects r[0] even if |min_size| is 0.
  return r.size() >= min_size && r.size() >= 1 && r[0] == type;
}

// Turns the raster module's convention, where 0 is success, into the painter's, where 1 is
// success.
[[nodiscard]] int Ok(int raster_result) { return raster_result == 0 ? 1 : 0; }

// The optional rectangle of path-begin and clip records: four i16, or four
// i32 with the wide flag, after the 4-byte head. nullopt when the flag says
// one follows but the record is too short for it.
struct OptionalRect {
  // False means the record carries no rectangle, which is valid and differs from the nullopt of a
  // truncated record.
  bool present = false;
  RectL rect;
};
// Reads the flag byte r[1] unchecked, so callers first make sure that the record has its full
// head.
[[nodiscard]] std::optional<OptionalRect> ReadHeadRect(Record r) {
  OptionalRect out;
  if ((r[1] & sp::kFlagHasRect) == 0) return out;
  out.present = true;
  if ((r[1] & sp::kFlagWide) != 0) {
    // Four 32-bit values after the 4-byte head: the record needs at least 20 bytes. The narrow
    // form below needs 12.
    if (!Fits(r, sp::kPathHeadSize, 16)) return std::nullopt;
    out.rect = {I32(r, 4), I32(r, 8), I32(r, 12), I32(r, 16)};
  } else {
    if (!Fits(r, sp::kPathHeadSize, 8)) return std::nullopt;
    out.rect = {I16(r, 4), I16(r, 6), I16(r, 8), I16(r, 10)};
  }
  return out;
}

// ---- Parts of glyph runs and glyph definitions --------------------------------

struct Parts {
  // The parts are views into the record and copy nothing, so they must not outlive it.
  Record part1;  // the bytes after the length
  Record part2;
  Record part3;  // from the count field
  bool has1 = false, has2 = false, has3 = false;
};

// Splits the optional parts after a head of |head| bytes. Part 3 with a
// count c <= 0 is the count and (1 - c) elements; with c > 0 it is
// (c + |bias|) rounded down to 4 bytes from the count field. nullopt when a
// part runs past the record.
[[nodiscard]] std::optional<Parts> SplitParts(Record r, std::size_t head, std::size_t part2_size,
                                              std::size_t element_size, std::uint64_t bias) {
  if (r.size() < head) return std::nullopt;
  Parts parts;
  // Kept in 64 bits, so that adding a 32-bit length from the record cannot wrap before Fits() sees
  // the result.
  std::uint64_t at = head;
  const std::uint8_t flags = r[1];
  if ((flags & sp::kFlagPart1) != 0) {
    if (!Fits(r, at, 4)) return std::nullopt;
    const std::uint64_t length = U32(r, static_cast<std::size_t>(at));
    at += 4;
    // The length comes from the record, so it is tested before the view is cut; subspan does not
    // check it.
    if (!Fits(r, at, length)) return std::nullopt;
    parts.part1 = r.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
    parts.has1 = true;
    at += length;
  }
  // Part 2 has no length field. Its size is fixed by the caller, and its position depends on
  // whether part 1 was there.
  if ((flags & sp::kFlagPart2) != 0) {
    if (!Fits(r, at, part2_size)) return std::nullopt;
    parts.part2 = r.subspan(static_cast<std::size_t>(at), part2_size);
    parts.has2 = true;
    at += part2_size;
  }
  if ((flags & sp::kFlagPart3) != 0) {
    if (!Fits(r, at, 4)) return std::nullopt;
    // Held in 64 bits so that 1 - count is still right for the lowest 32-bit value. With 8-byte
    // elements, a count of -2 means three elements and 4 + 3 * 8 = 28 bytes.
    const std::int64_t count = I32(r, static_cast<std::size_t>(at));
    const std::uint64_t size = count <= 0 ? 4 + static_cast<std::uint64_t>(1 - count) * element_size
                                          : (static_cast<std::uint64_t>(count) + bias) & ~std::uint64_t{3};
    if (!Fits(r, at, size)) return std::nullopt;
    parts.part3 = r.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
    parts.has3 = true;
  }
  return parts;
}

[[nodiscard]] std::optional<Parts> SplitGlyphRun(Record r) {
  // With a bias of 15, a positive count of 10 gives (10 + 15) rounded down to 24 bytes, measured
  // from the count field.
  return SplitParts(r, sp::kGlyphRunHeadSize, sp::kGlyphRunPart2Size, sp::kGlyphRunElementSize, 15);
}
[[nodiscard]] std::optional<Parts> SplitGlyphDefinition(Record r) {
  // The larger bias makes the same count of 10 take (10 + 23) rounded down to 32 bytes.
  return SplitParts(r, sp::kGlyphDefinitionHeadSize, sp::kGlyphDefinitionPart2Size, sp::kGlyphDefinitionElementSize,
                    23);
}

// Positions are added up in 64 bits and tested here before they are narrowed, so a sum out of
// range refuses the run instead of wrapping to a wrong place.
[[nodiscard]] bool FitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// ---- Path segments --------------------------------------------------------------

// Reads |count| points from |at| (i16 or i32 pairs); the caller checked
// that they fit.
void ReadPoints(Record r, std::size_t at, std::size_t count, bool wide, std::vector<Point32>& out) {
  // Appends to |out| and keeps what it already holds.
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    if (wide) {
      // A wide point takes 8 bytes, x then y; a narrow one takes 4 and is sign-extended.
      out.push_back({I32(r, at + 8 * i), I32(r, at + 8 * i + 4)});
    } else {
      out.push_back({I16(r, at + 4 * i), I16(r, at + 4 * i + 2)});
    }
  }
}

// One call the path segments record turns into.
struct Figure {
  std::uint16_t ordinal = 0;  // 1201-1204
  // An index and not a pointer, because the points vector may move its storage while it grows.
  std::size_t first = 0, count = 0;  // points of 1201 and 1202
  std::uint32_t closed = 0;
  RectL rect;  // 1203, 1204
};

// Decodes a path segments record into figures over |points|; false for a
// record that does not hold together.
[[nodiscard]] bool DecodeSegments(Record r, std::vector<Figure>& figures, std::vector<Point32>& points) {
  // The minimum size also keeps the subtraction for |data_size| from going below zero.
  if (!IsType(r, sp::kPathSegments, sp::kSegmentsData)) return false;
  const bool wide = (r[1] & sp::kFlagWide) != 0;
  const std::uint64_t point_size = wide ? 8 : 4;
  const std::uint16_t kind = U16(r, sp::kSegmentsKind);
  // Held in 64 bits, so multiplying the largest 32-bit count by the point size cannot wrap and
  // slip past the size checks.
  const std::uint64_t count = U32(r, sp::kSegmentsCount);
  const std::size_t data = sp::kSegmentsData;
  const std::uint64_t data_size = r.size() - data;

  switch (kind) {
    case sp::kSegmentPolyline:
    case sp::kSegmentPolygon:
    case sp::kSegmentBezier: {
      if (count == 0 || count * point_size > data_size) return false;
      // A chain of curves is a start point and three more points per curve: 4, 7 and 10 are
      // accepted, while 5 leaves (5 - 1) % 3 = 1 and is refused.
      if (kind == sp::kSegmentBezier && (count < 4 || (count - 1) % 3 != 0)) return false;
      ReadPoints(r, data, static_cast<std::size_t>(count), wide, points);
      Figure f;
      f.ordinal = kind == sp::kSegmentBezier ? ord::kAddBeziers : ord::kAddPolyline;
      f.count = static_cast<std::size_t>(count);
      // Polylines and polygons share one ordinal; only this flag tells the module to close the
      // figure.
      f.closed = kind == sp::kSegmentPolygon ? 1 : 0;
      figures.push_back(f);
      return true;
    }
    case sp::kSegmentRectangle:
    case sp::kSegmentEllipse: {
      // The count is in points here: exactly two corners, 16 bytes when wide and 8 when narrow.
      if (count != 2 || 2 * point_size > data_size) return false;
      std::vector<Point32> corners;
      ReadPoints(r, data, 2, wide, corners);
      Figure f;
      f.ordinal = kind == sp::kSegmentRectangle ? ord::kAddRectangle : ord::kAddEllipse;
      // The corners are passed on in the record's order, without sorting them into left-top and
      // right-bottom.
      f.rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
      figures.push_back(f);
      return true;
    }
    case sp::kSegmentShapes: {
      // Every group takes at least 8 bytes: no long walk over a huge count.
      if (count == 0 || count * 8 > data_size) return false;
      std::uint64_t at = data;
      for (std::uint64_t g = 0; g < count; ++g) {
        // The check on entry assumed the smallest possible groups; earlier groups may have used up
        // more, so each head is tested again.
        if (!Fits(r, at, 8)) return false;
        const std::int16_t n = I16(r, static_cast<std::size_t>(at));
        const std::int16_t shape = I16(r, static_cast<std::size_t>(at) + 2);
        // |n| counts 16-bit values, four to a rectangle: n = 8 means two rectangles in 16 bytes.
        // Zero, negative and uneven counts refuse the whole record.
        if (n <= 0 || n % 4 != 0 || (shape != sp::kShapeRectangle && shape != sp::kShapeEllipse)) return false;
        const std::uint64_t values = at + 8;
        if (!Fits(r, values, 2 * static_cast<std::uint64_t>(n))) return false;
        for (std::size_t v = 0; v < static_cast<std::size_t>(n); v += 4) {
          const std::size_t p = static_cast<std::size_t>(values) + 2 * v;
          Figure f;
          f.ordinal = shape == sp::kShapeRectangle ? ord::kAddRectangle : ord::kAddEllipse;
          // The values of this kind are read as 16-bit whatever the wide flag says.
          f.rect = {I16(r, p), I16(r, p + 2), I16(r, p + 4), I16(r, p + 6)};
          figures.push_back(f);
        }
        // The next group follows the 8-byte head and the values: with n = 8 it starts 24 bytes
        // further on.
        at = values + 2 * static_cast<std::uint64_t>(n);
      }
      return true;
    }
    case sp::kSegmentPolyPolygon:
    case sp::kSegmentPolyPolyline: {
      // The list of point counts, 4 bytes each, lies ahead of all the points and has to fit before
      // it is read.
      if (count == 0 || count * 4 > data_size) return false;
      std::uint64_t total = 0;
      for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t n = U32(r, data + static_cast<std::size_t>(4 * i));
        if (n == 0) return false;
        total += n;  // at most 2^32 counts of below 2^32: no overflow
      }
      const std::uint64_t at = data + 4 * count;
      // The points of all the figures follow the counts in one block, so one test covers them.
      if (total * point_size > r.size() - at) return false;
      ReadPoints(r, static_cast<std::size_t>(at), static_cast<std::size_t>(total), wide, points);
      std::size_t first = 0;
      for (std::uint64_t i = 0; i < count; ++i) {
        Figure f;
        f.ordinal = ord::kAddPolyline;
        // Each figure is a slice of the common points: counts of 3 and 5 give slices that start at
        // 0 and 3.
        f.first = first;
        f.count = U32(r, data + static_cast<std::size_t>(4 * i));
        f.closed = kind == sp::kSegmentPolyPolygon ? 1 : 0;
        figures.push_back(f);
        first += f.count;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---- Glyph table --------------------------------------------------------------------

bool GlyphTable::Store(std::uint32_t number, std::span<const std::uint8_t> definition) {
  // All checks come before the first change to the table, so a refused definition leaves an
  // earlier glyph with the same number in place.
  if (number >= capacity_) return false;
  if (!IsType(definition, sp::kGlyphDefinition, sp::kGlyphDefinitionHeadSize)) return false;
  const auto parts = SplitGlyphDefinition(definition);
  // Part 1 holds the mask; a definition without it has nothing to draw.
  if (!parts || !parts->has1) return false;
  const std::int16_t width = I16(definition, sp::kGlyphWidth);
  const std::int16_t height = I16(definition, sp::kGlyphHeight);
  if (width <= 0 || height <= 0) return false;
  // One bit per pixel, each row filled up to whole bytes: width 13 gives (13 + 7) / 8 = 2 bytes,
  // and with height 10 the mask takes 20.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 7) / 8;
  const std::uint64_t bytes = std::uint64_t{stride} * static_cast<std::uint32_t>(height);
  // A part 1 longer than the mask is accepted, and the surplus is not stored.
  if (bytes > kMaxGlyphBytes || parts->part1.size() < bytes) return false;

  const auto old = glyphs_.find(number);
  const std::size_t old_bytes = old != glyphs_.end() ? old->second.rows.size() : 0;
  // The limit applies to the table as it will be after the exchange: with 1000 bytes held,
  // replacing a 200-byte mask by one of 300 is tested as 1100. The old bytes are part of
  // mask_bytes_, so the subtraction cannot go below zero.
  if (mask_bytes_ - old_bytes + bytes > kMaxTableBytes) return false;

  Glyph glyph;
  glyph.width = static_cast<std::uint32_t>(width);
  glyph.height = static_cast<std::uint32_t>(height);
  glyph.stride = stride;
  glyph.bearing = I16(definition, sp::kGlyphBearing);
  glyph.ascent = I16(definition, sp::kGlyphAscent);
  glyph.advance = I16(definition, sp::kGlyphAdvance);
  // The rows are copied, because later runs use them when this record may be gone.
  glyph.rows.assign(parts->part1.begin(), parts->part1.begin() + static_cast<std::ptrdiff_t>(bytes));
  mask_bytes_ = mask_bytes_ - old_bytes + static_cast<std::size_t>(bytes);
  glyphs_[number] = std::move(glyph);
  return true;
}

// The pointer leads into the table and is void after Clear(). Null means the number was not
// defined.
const Glyph* GlyphTable::Find(std::uint32_t number) const {
  const auto it = glyphs_.find(number);
  return it != glyphs_.end() ? &it->second : nullptr;
}

void GlyphTable::Clear() {
  // Both are reset together: Store() relies on mask_bytes_ being the sum of the masks in the
  // table.
  glyphs_.clear();
  mask_bytes_ = 0;
}

// ---- Painter ------------------------------------------------------------------------

namespace {

raster::PenState PenFor(const PenSetting& pen) {
  raster::PenState out;
  out.rgb = pen.rgb;
  out.width = pen.width;
  out.style = pen.style;
  out.dash_count = static_cast<std::uint32_t>(pen.dashes.size());
  // Points into the setting's own vector, so the result may be used only while that setting exists
  // unchanged. An empty list is passed as null.
  out.dashes = pen.dashes.empty() ? nullptr : pen.dashes.data();
  return out;
}

raster::BrushState BrushFor(const BrushSetting& brush) {
  raster::BrushState out;
  out.rgb = brush.rgb;
  out.background_rgb = brush.background_rgb;
  out.kind = brush.kind;
  out.pattern_width = brush.pattern_width;
  out.pattern_height = brush.pattern_height;
  // Borrowed from the setting like the pen's dashes, and null when there is no pattern.
  out.pattern_rows = brush.pattern_rows.empty() ? nullptr : brush.pattern_rows.data();
  return out;
}

}  // namespace

int ObjectPainter::BeginPath(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  // The optional rectangle is read only to refuse a truncated record; its values are not passed
  // on.
  if (!IsType(record, sp::kBeginPath, sp::kPathHeadSize) || !ReadHeadRect(record)) return 0;
  const auto begin = RasterEntry<raster::BeginPathFn>(binding, ord::kBeginPath);
  if (begin == nullptr) return 0;
  // Remembered until EndPath, which decides by it whether the path is painted or becomes a clip. A
  // record refused above leaves the flag as it was.
  state_.clip_path = (record[1] & sp::kFlagClipPath) != 0;
  return Ok(begin(binding.device));
}

int ObjectPainter::PathSegments(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  std::vector<Figure> figures;
  std::vector<Point32> points;
  if (!DecodeSegments(record, figures, points)) return 0;
  // A first pass looks for every needed entry, so a missing one fails the record before part of it
  // has been added to the path.
  for (const Figure& f : figures) {
    if (!HasRasterEntry(binding, f.ordinal)) return 0;
  }
  for (const Figure& f : figures) {
    int result = 0;
    switch (f.ordinal) {
      case ord::kAddPolyline:
        // Addresses into |points| are taken only now that the vector no longer grows.
        result = RasterEntry<raster::AddPolylineFn>(binding, f.ordinal)(
            binding.device, points.data() + f.first, static_cast<std::uint32_t>(f.count), f.closed);
        break;
      case ord::kAddBeziers:
        result = RasterEntry<raster::AddBeziersFn>(binding, f.ordinal)(binding.device, points.data() + f.first,
                                                                       static_cast<std::uint32_t>(f.count));
        break;
      case ord::kAddRectangle:
        result = RasterEntry<raster::AddRectangleFn>(binding, f.ordinal)(binding.device, &f.rect);
        break;
      // DecodeSegments produces just four ordinals, so the remaining one is the ellipse.
      default:
        result = RasterEntry<raster::AddEllipseFn>(binding, f.ordinal)(binding.device, &f.rect);
        break;
    }
    // Stops at the first refusal; figures already added are not taken back.
    if (result != 0) return 0;
  }
  return 1;
}

int ObjectPainter::EndPath(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kEndPath, sp::kPathHeadSize)) return 0;
  const std::uint8_t mode = record[1];
  const bool clip = state_.clip_path;
  state_.clip_path = false;  // the group ends here, drawn or not
  // A clip group paints nothing. The state is saved before the path is intersected, so that
  // restoring it later removes the clip again.
  if (clip) {
    const auto save = RasterEntry<raster::SaveStateFn>(binding, ord::kSaveState);
    const auto clip_to = RasterEntry<raster::ClipToPathFn>(binding, ord::kClipToPath);
    if (save == nullptr || clip_to == nullptr) return 0;
    if (save(binding.device) != 0) return 0;
    // Counted as soon as the save succeeds, even if the clip call then fails, so that saves and
    // restores stay paired.
    ++saved_states_;
    return Ok(clip_to(binding.device, mode));
  }
  const auto set_pen = RasterEntry<raster::SetPenFn>(binding, ord::kSetPen);
  const auto set_brush = RasterEntry<raster::SetBrushFn>(binding, ord::kSetBrush);
  const auto set_rop = RasterEntry<raster::SetRop2Fn>(binding, ord::kSetRop2);
  const auto set_rule = RasterEntry<raster::SetFillRuleFn>(binding, ord::kSetFillRule);
  const auto paint = RasterEntry<raster::PaintPathFn>(binding, ord::kPaintPath);
  // All five entries are checked before the first call, so a missing one leaves the module's pen,
  // brush and rules untouched.
  if (set_pen == nullptr || set_brush == nullptr || set_rop == nullptr || set_rule == nullptr || paint == nullptr) {
    return 0;
  }
  const raster::PenState pen = PenFor(state_.pen);
  const raster::BrushState brush = BrushFor(state_.brush);
  // The winding bit counts for this path alone. Without it the rule of the last fill rule record
  // applies, and state_ is not changed either way.
  const std::uint32_t rule = (mode & sp::kModeWinding) != 0 ? sp::kFillWinding : state_.fill_rule;
  // Pen and brush are sent for each painted path because their records only store the setting. The
  // structs borrow memory from state_, which does not change during these calls.
  if (set_pen(binding.device, &pen) != 0 || set_brush(binding.device, &brush) != 0 ||
      set_rop(binding.device, state_.rop2) != 0 || set_rule(binding.device, rule) != 0) {
    return 0;
  }
  // The module's argument is the reverse of the record's fill bit. The mode byte goes along
  // unchanged, since the module reads the stroke bit from it.
  const std::uint32_t no_fill = (mode & sp::kModeFill) != 0 ? 0 : 1;
  return Ok(paint(binding.device, no_fill, mode));
}

int ObjectPainter::GlyphRun(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kGlyphRun, sp::kGlyphRunHeadSize)) return 0;
  const auto parts = SplitGlyphRun(record);
  // Part 1 is a list of 2-byte glyph numbers, so an odd size is refused.
  if (!parts || parts->part1.size() % 2 != 0) return 0;
  const std::size_t count = parts->part1.size() / 2;
  const std::int64_t extra = parts->has2 ? I32(parts->part2, sp::kGlyphRunExtraAdvance) : 0;
  // Offsets per glyph replace the advance when part 3 lists elements.
  const bool offsets = parts->has3 && I32(parts->part3, 0) <= 0;
  // A count field of -2 stands for three elements, which serves up to three glyphs; a longer run
  // is refused before anything is read past the part.
  if (offsets && static_cast<std::uint64_t>(1 - std::int64_t{I32(parts->part3, 0)}) < count) return 0;

  // All masks are worked out before the first is drawn, so an unknown glyph or a position out of
  // range leaves the page without half a run.
  std::vector<raster::GlyphMask> masks;
  masks.reserve(count);
  const std::int64_t x0 = I16(record, sp::kGlyphRunX);
  const std::int64_t y0 = I16(record, sp::kGlyphRunY);
  std::int64_t pen_x = x0;
  for (std::size_t i = 0; i < count; ++i) {
    const Glyph* glyph = glyphs_ != nullptr ? glyphs_->Find(U16(parts->part1, 2 * i)) : nullptr;
    if (glyph == nullptr) return 0;
    std::int64_t x = pen_x;
    std::int64_t y = y0;
    if (offsets) {
      // Offsets count from the start of the run, not from the glyph before. Elements of 8 bytes
      // follow the 4-byte count, so the glyph at index 2 has its x at byte 20 and its y at byte
      // 24.
      x = x0 + I32(parts->part3, 4 + 8 * i);
      y = y0 + I32(parts->part3, 8 + 8 * i);
    } else {
      // With a start of 100, an advance of 12 and an extra of 2, the second glyph stands at 114.
      // The test after each step keeps the 64-bit sum small, however long the run is.
      pen_x += glyph->advance + extra;
      if (!FitsInt32(pen_x)) return 0;
    }
    raster::GlyphMask mask;
    // The bearing shifts the mask to the right and the ascent lifts it, as y grows downwards: a y
    // of 200 with an ascent of 30 puts the top at 170.
    const std::int64_t left = x + glyph->bearing;
    const std::int64_t top = y - glyph->ascent;
    if (!FitsInt32(left) || !FitsInt32(top)) return 0;
    mask.x = static_cast<std::int32_t>(left);
    mask.y = static_cast<std::int32_t>(top);
    mask.width = glyph->width;
    mask.height = glyph->height;
    mask.stride = glyph->stride;
    // Borrowed from the glyph table, which must not change until the drawing loop below is done.
    mask.rows = glyph->rows.data();
    masks.push_back(mask);
  }
  // A run without glyphs succeeds, even if the module lacks the entries for drawing text.
  if (masks.empty()) return 1;
  const auto set_brush = RasterEntry<raster::SetBrushFn>(binding, ord::kSetBrush);
  const auto draw = RasterEntry<raster::DrawGlyphFn>(binding, ord::kDrawGlyph);
  if (set_brush == nullptr || draw == nullptr) return 0;
  const raster::BrushState brush = BrushFor(state_.brush);
  // Glyph masks take their colour from the brush, so the current one has to be set before the
  // first mask.
  if (set_brush(binding.device, &brush) != 0) return 0;
  for (const raster::GlyphMask& mask : masks) {
    if (draw(binding.device, &mask) != 0) return 0;
  }
  return 1;
}

int ObjectPainter::GlyphDefinition(const RasterBinding&, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kGlyphDefinition, sp::kGlyphDefinitionHeadSize)) return 0;
  // The table looks at the whole record again and takes its own copy; without a table the record
  // fails.
  return glyphs_ != nullptr && glyphs_->Store(U32(record, sp::kGlyphNumber), record) ? 1 : 0;
}

int ObjectPainter::RasterOp(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kRasterOp, sp::kRasterOpLength)) return 0;
  const std::int16_t rop = I16(record, sp::kRasterOpValue);
  // The sixteen binary raster operations are numbered from 1, so 0 is refused as well.
  if (rop < 1 || rop > 16) return 0;
  const auto set_rop = RasterEntry<raster::SetRop2Fn>(binding, ord::kSetRop2);
  if (set_rop == nullptr) return 0;
  // Kept as well as sent, because EndPath sets the operation again for each path it paints.
  state_.rop2 = rop;
  return Ok(set_rop(binding.device, rop));
}

int ObjectPainter::FillRule(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kFillRule, sp::kFillRuleLength)) return 0;
  const std::uint32_t rule = U32(record, sp::kFillRuleValue);
  if (rule != sp::kFillEvenOdd && rule != sp::kFillWinding) return 0;
  const auto set_rule = RasterEntry<raster::SetFillRuleFn>(binding, ord::kSetFillRule);
  if (set_rule == nullptr) return 0;
  // Stored as the default that EndPath uses when a path has no winding bit of its own.
  state_.fill_rule = rule;
  return Ok(set_rule(binding.device, rule));
}

int ObjectPainter::Image(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  return DrawImage(binding, record, false);
}

int ObjectPainter::MaskedImage(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  return DrawImage(binding, record, true);
}

int ObjectPainter::DrawImage(const RasterBinding& binding, std::span<const std::uint8_t> record, bool masked) {
  const std::size_t head = masked ? sp::kMaskedImageHeadSize : sp::kImageHeadSize;
  if (!IsType(record, masked ? sp::kMaskedImage : sp::kImage, head)) return 0;
  // The head size was checked above; the rest of the layout is left to the parser, whose offsets
  // are used below.
  const std::optional<sp::ImageRecord> image = sp::ParseImageRecord(record);
  if (!image) return 0;
  raster::ImageBlit blit;
  blit.dest = {image->left, image->top, image->right, image->bottom};
  blit.width = image->width;
  blit.height = image->height;
  blit.stride = image->stride;
  blit.bits_per_pixel = image->bits_per_pixel;
  // The pixels are not copied, so the record has to stay in memory until the draw call returns.
  blit.pixels = record.data() + image->pixels_at;
  // For a plain image the coverage stays null and the operation 0.
  if (masked) {
    blit.coverage = record.data() + image->coverage_at;
    blit.rop3 = image->blend;
  }
  const auto draw = RasterEntry<raster::DrawImageFn>(binding, masked ? ord::kDrawMaskedImage : ord::kDrawImage);
  if (draw == nullptr) return 0;
  return Ok(draw(binding.device, &blit));
}

int ObjectPainter::ClipRect(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kClipRect, sp::kPathHeadSize)) return 0;
  const auto rect = ReadHeadRect(record);
  if (!rect) return 0;
  const auto set_clip = RasterEntry<raster::SetClipRectFn>(binding, ord::kSetClipRect);
  const auto save = RasterEntry<raster::SaveStateFn>(binding, ord::kSaveState);
  if (set_clip == nullptr || (rect->present && save == nullptr)) return 0;
  // Tested ahead of the pop so that a missing restore entry fails the record before anything has
  // changed.
  if (saved_states_ > 0 && !HasRasterEntry(binding, ord::kRestoreState)) return 0;
  // A new clip record replaces the clips set before it, including those made by clip paths, so all
  // saved states are undone first.
  if (PopSavedStates(binding) == 0) return 0;
  // A record without a rectangle resets the clip. Nothing is saved, as there is nothing to undo
  // later.
  if (!rect->present) return Ok(set_clip(binding.device, nullptr));
  // Saved before the rectangle is set, so the next pop returns to the state without it. The count
  // goes up even when setting the rectangle then fails.
  if (save(binding.device) != 0) return 0;
  ++saved_states_;
  return Ok(set_clip(binding.device, &rect->rect));
}

int ObjectPainter::Pen(const RasterBinding&, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kPen, sp::kPenLength)) return 0;
  // Built in a local and moved into state_ at the end, so a refused record keeps the previous pen.
  PenSetting pen;
  pen.style = record[sp::kPenStyle];
  pen.width = U32(record, sp::kPenWidth);
  pen.rgb = Rgb(record, sp::kPenColor);
  pen.second_rgb = Rgb(record, sp::kPenColor2);
  if (pen.style == sp::kPenDashed) {
    // Only a dashed pen has the count and the dashes after its fixed part, so the longer size is
    // asked for here alone.
    if (!Fits(record, sp::kPenDashCount, 4)) return 0;
    const std::uint32_t count = U32(record, sp::kPenDashCount);
    const std::size_t first = sp::kPenDashCount + 4;
    // The limit holds the list down before the vector grows, and the 64-bit product keeps a huge
    // count from wrapping past Fits().
    if (count == 0 || count > kMaxDashes || !Fits(record, first, 4 * std::uint64_t{count})) return 0;
    for (std::size_t i = 0; i < count; ++i) pen.dashes.push_back(U32(record, first + 4 * i));
  } else if (pen.style != sp::kPenSolid && pen.style != sp::kPenNull) {
    return 0;
  }
  state_.pen = std::move(pen);
  return 1;
}

int ObjectPainter::Brush(const RasterBinding&, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kBrush, sp::kBrushLength)) return 0;
  // As with the pen, the current brush is replaced only once the whole record has been accepted.
  BrushSetting brush;
  brush.kind = record[sp::kBrushKind];
  brush.rgb = Rgb(record, sp::kBrushColor);
  brush.background_rgb = Rgb(record, sp::kBrushColor2);
  if (brush.kind == sp::kBrushPatterned) {
    if (!Fits(record, sp::kBrushPatternSize, 4)) return 0;
    const std::uint64_t size = U32(record, sp::kBrushPatternSize);
    // The size includes the 4 bytes of width and height, so anything below 4 is refused before
    // they are read.
    if (size < 4 || !Fits(record, sp::kBrushPattern, size)) return 0;
    brush.pattern_width = U16(record, sp::kBrushPattern);
    brush.pattern_height = U16(record, sp::kBrushPattern + 2);
    // Rows are filled up to whole bytes: a pattern of 10 x 8 has 2 bytes a row and 16 in all, so
    // the size field must be at least 20.
    const std::uint64_t rows = (std::uint64_t{brush.pattern_width} + 7) / 8 * brush.pattern_height;
    if (brush.pattern_width == 0 || brush.pattern_height == 0 || rows > size - 4) return 0;
    const auto first = record.begin() + static_cast<std::ptrdiff_t>(sp::kBrushPattern + 4);
    // Only the bytes the dimensions call for are copied; the setting then no longer depends on the
    // record.
    brush.pattern_rows.assign(first, first + static_cast<std::ptrdiff_t>(rows));
  } else if (brush.kind != sp::kBrushSolid && brush.kind != sp::kBrushHollow) {
    return 0;
  }
  state_.brush = std::move(brush);
  return 1;
}

int ObjectPainter::ColorManaged(const RasterBinding&, std::span<const std::uint8_t> record) {
  if (!IsType(record, sp::kColorManaged, sp::kShortRecordLength)) return 0;
  // Only notes the setting; the module is not called.
  state_.color_managed = true;
  return 1;
}

int ObjectPainter::Paint(const RasterBinding& binding, std::span<const std::uint8_t> record) {
  if (record.empty()) return 0;
  // The handlers test the type again, so they can also be called directly with a record. An
  // unknown type answers 0.
  switch (record[0]) {
    case sp::kBeginPath: return BeginPath(binding, record);
    case sp::kPathSegments: return PathSegments(binding, record);
    case sp::kEndPath: return EndPath(binding, record);
    case sp::kGlyphRun: return GlyphRun(binding, record);
    case sp::kGlyphDefinition: return GlyphDefinition(binding, record);
    case sp::kRasterOp: return RasterOp(binding, record);
    case sp::kFillRule: return FillRule(binding, record);
    case sp::kImage: return Image(binding, record);
    case sp::kMaskedImage: return MaskedImage(binding, record);
    case sp::kClipRect: return ClipRect(binding, record);
    case sp::kPen: return Pen(binding, record);
    case sp::kBrush: return Brush(binding, record);
    case sp::kColorManaged: return ColorManaged(binding, record);
    default: return 0;
  }
}

int ObjectPainter::PopSavedStates(const RasterBinding& binding) {
  // With nothing saved this succeeds even when the module has no restore entry.
  if (saved_states_ == 0) return 1;
  const auto restore = RasterEntry<raster::RestoreStateFn>(binding, ord::kRestoreState);
  // The count is kept here, since none of the states has been restored.
  if (restore == nullptr) return 0;
  int result = 1;
  // A failed restore does not end the loop: the count reaches zero in any case, and the failure is
  // reported through the result.
  for (; saved_states_ > 0; --saved_states_) {
    if (restore(binding.device) != 0) result = 0;
  }
  return result;
}

}  // namespace vrx::render::engine
