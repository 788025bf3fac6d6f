/*
 * Builds drawing records as byte vectors at the offsets and lengths of the spool layout. Head
 * makes a zeroed record with its type and flag bytes, the builders fill in fields through Put and
 * PutRgb, and Segments does the same for path shapes. A shape goes between BeginPathRecord and
 * EndPathRecord, whose mode says how the path is painted. Nothing here draws or keeps state.
 */
#include "render/marks/mark_records.h"

#include <cstring>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::marks {

namespace sp = spool;

namespace {

// Copies the value in host byte order without a bounds check, so r must already have its full
// length. Callers name T outright because its size decides how many bytes are written.
template <typename T>
void Put(Record& r, std::size_t at, T v) {
  std::memcpy(r.data() + at, &v, sizeof v);
}
// The lowest byte goes first, so 0x0000FF, which is red, is stored as FF 00 00; the top byte of
// rgb is dropped.
void PutRgb(Record& r, std::size_t at, std::uint32_t rgb) {
  r[at] = static_cast<std::uint8_t>(rgb);
  r[at + 1] = static_cast<std::uint8_t>(rgb >> 8);
  r[at + 2] = static_cast<std::uint8_t>(rgb >> 16);
}
Record Head(std::uint8_t type, std::size_t length, std::uint8_t flags = 0) {
  Record r(length, 0);
  r[0] = type;
  r[1] = flags;
  return r;
}
// count is in units of the shape, points or figures, and not the length of values: a rectangle
// passes 2 for its corners along with four values.
Record Segments(std::uint16_t kind, std::uint32_t count, const std::vector<std::int32_t>& values) {
  Record r = Head(sp::kPathSegments, sp::kSegmentsData + 4 * values.size(), sp::kFlagWide);
  Put<std::uint16_t>(r, sp::kSegmentsKind, kind);
  Put<std::uint32_t>(r, sp::kSegmentsCount, count);
  for (std::size_t i = 0; i < values.size(); ++i) Put<std::int32_t>(r, sp::kSegmentsData + 4 * i, values[i]);
  return r;
}

}  // namespace

Record RasterOpRecord(std::int16_t rop2) {
  Record r = Head(sp::kRasterOp, sp::kRasterOpLength);
  Put<std::int16_t>(r, sp::kRasterOpValue, rop2);
  return r;
}

Record FillRuleRecord(std::uint32_t rule) {
  Record r = Head(sp::kFillRule, sp::kFillRuleLength);
  Put<std::uint32_t>(r, sp::kFillRuleValue, rule);
  return r;
}

Record PenRecord(std::uint32_t rgb, std::uint32_t width, std::uint32_t second_rgb) {
  Record r = Head(sp::kPen, sp::kPenLength);
  r[sp::kPenStyle] = sp::kPenSolid;
  Put<std::uint32_t>(r, sp::kPenWidth, width);
  PutRgb(r, sp::kPenColor, rgb);
  PutRgb(r, sp::kPenColor2, second_rgb);
  return r;
}

Record DashedPenRecord(std::uint32_t rgb, std::uint32_t width, std::uint32_t dash) {
  // The extra 12 bytes hold a 4-byte count and two 4-byte lengths, both set to dash.
  Record r = Head(sp::kPen, sp::kPenLength + 4 + 8);
  r[sp::kPenStyle] = sp::kPenDashed;
  Put<std::uint32_t>(r, sp::kPenWidth, width);
  PutRgb(r, sp::kPenColor, rgb);
  Put<std::uint32_t>(r, sp::kPenDashCount, 2);
  Put<std::uint32_t>(r, sp::kPenDashCount + 4, dash);
  Put<std::uint32_t>(r, sp::kPenDashCount + 8, dash);
  return r;
}

Record NullPenRecord() {
  Record r = Head(sp::kPen, sp::kPenLength);
  r[sp::kPenStyle] = sp::kPenNull;
  return r;
}

Record BrushRecord(std::uint32_t rgb) {
  Record r = Head(sp::kBrush, sp::kBrushLength);
  r[sp::kBrushKind] = sp::kBrushSolid;
  PutRgb(r, sp::kBrushColor, rgb);
  PutRgb(r, sp::kBrushColor2, 0xFFFFFF);
  return r;
}

Record HollowBrushRecord() {
  Record r = Head(sp::kBrush, sp::kBrushLength);
  r[sp::kBrushKind] = sp::kBrushHollow;
  return r;
}

Record BeginPathRecord() { return Head(sp::kBeginPath, sp::kPathHeadSize); }

Record RectangleRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return Segments(sp::kSegmentRectangle, 2, {left, top, right, bottom});
}

Record EllipseRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return Segments(sp::kSegmentEllipse, 2, {left, top, right, bottom});
}

Record PolylineRecord(std::initializer_list<Point> points) {
  std::vector<std::int32_t> values;
  for (const Point& p : points) {
    values.push_back(p.first);
    values.push_back(p.second);
  }
  return Segments(sp::kSegmentPolyline, static_cast<std::uint32_t>(points.size()), values);
}

Record PolyPolygonRecord(const std::vector<std::vector<Point>>& figures) {
  std::vector<std::int32_t> values;
  // The counts of all figures come before the first point, hence two passes. Two boxes of four
  // points give 4, 4 and then 16 coordinates: 18 values with a count of 2.
  for (const auto& figure : figures) values.push_back(static_cast<std::int32_t>(figure.size()));
  for (const auto& figure : figures) {
    for (const Point& p : figure) {
      values.push_back(p.first);
      values.push_back(p.second);
    }
  }
  return Segments(sp::kSegmentPolyPolygon, static_cast<std::uint32_t>(figures.size()), values);
}

Record EndPathRecord(std::uint8_t mode) { return Head(sp::kEndPath, sp::kPathHeadSize, mode); }

Record ClipRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  // The last edge ends at byte 20, so kPathHeadSize has to be at least 4 for it to fit.
  Record r = Head(sp::kClipRect, sp::kPathHeadSize + 16, sp::kSyntheticClipFlags);
  Put<std::int32_t>(r, 4, left);
  Put<std::int32_t>(r, 8, top);
  Put<std::int32_t>(r, 12, right);
  Put<std::int32_t>(r, 16, bottom);
  return r;
}

// The bare head, without flags or edges, sets a reset apart from ClipRecord, which has the same
// type.
Record ClipResetRecord() { return Head(sp::kClipRect, sp::kPathHeadSize); }

}  // namespace vrx::render::marks
