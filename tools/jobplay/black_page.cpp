#include "tools/jobplay/black_page.h"

#include <algorithm>
#include <array>

#include "render/layout/page_spool_layout.h"
#include "tools/pagemaker/record_writer.h"

namespace vrx::jobplay {

namespace sp = render::spool;
using pagemaker::kBlack;
using pagemaker::Point;
using pagemaker::Rect;
using pagemaker::RecordWriter;

namespace {

void Fill(RecordWriter& w, const Rect& r) {
  w.BeginPath(r);
  w.RectangleSegment(r);
  w.EndPath(sp::kModeFill);
}

}  // namespace

bool MakeBlackPage(const pagemaker::PageSetup& setup, std::vector<std::uint8_t>& records, std::string& error) {
  const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
  const std::int32_t w = g.width, h = g.height;
  const std::int32_t unit = std::max<std::int32_t>(1, static_cast<std::int32_t>(setup.dpi) / 10);
  const std::int32_t left = 4 * unit, right = w - 4 * unit, top = 4 * unit, bottom = h - 4 * unit;
  RecordWriter writer;
  writer.ClipReset();

  // A frame inside the margins.
  writer.Brush(sp::kBrushHollow, kBlack);
  writer.Pen(sp::kPenSolid, static_cast<std::uint32_t>(std::max(1, unit / 4)), kBlack);
  writer.BeginPath({left, top, right, bottom}, sp::kFlagPenGrow);
  writer.RectangleSegment({left, top, right, bottom});
  writer.EndPath(sp::kModeStroke);

  // A heading bar and lines of "text" as bars of varied length.
  writer.Pen(sp::kPenNull, 0, kBlack);
  writer.Brush(sp::kBrushSolid, kBlack);
  const std::int32_t inner = left + 4 * unit, span = right - left - 8 * unit;
  Fill(writer, {inner, top + 4 * unit, inner + span * 3 / 5, top + 7 * unit});
  static constexpr std::array<int, 12> kLengths = {95, 88, 100, 72, 97, 91, 60, 99, 85, 93, 78, 40};
  std::int32_t y = top + 10 * unit;
  for (std::size_t i = 0; i < kLengths.size(); ++i, y += 2 * unit) {
    Fill(writer, {inner, y, inner + span * kLengths[i] / 100, y + unit});
  }

  // A checkerboard and a ring beside it.
  const std::int32_t cell = 2 * unit, board = 8 * cell, by = y + 2 * unit;
  for (std::int32_t row = 0; row < 8; ++row) {
    for (std::int32_t col = (row % 2); col < 8; col += 2) {
      Fill(writer, {inner + col * cell, by + row * cell, inner + (col + 1) * cell, by + (row + 1) * cell});
    }
  }
  const std::int32_t ring = std::min(board, span - board - 4 * unit);
  if (ring > 2 * unit) {
    const Rect box{inner + board + 4 * unit, by, inner + board + 4 * unit + ring, by + ring};
    writer.Brush(sp::kBrushHollow, kBlack);
    writer.Pen(sp::kPenSolid, static_cast<std::uint32_t>(unit), kBlack);
    writer.BeginPath(box, sp::kFlagPenGrow);
    writer.EllipseSegment(box);
    writer.EndPath(sp::kModeStroke);
  }

  // A diagonal from the board's lower corner to the frame's.
  writer.Pen(sp::kPenSolid, static_cast<std::uint32_t>(std::max(1, unit / 2)), kBlack);
  const std::array<Point, 2> diagonal = {Point{inner, by + board + 2 * unit}, Point{right - 4 * unit, bottom - 4 * unit}};
  writer.BeginPath({inner, by + board + 2 * unit, right - 4 * unit, bottom - 4 * unit}, sp::kFlagPenGrow);
  writer.Polyline(diagonal);
  writer.EndPath(sp::kModeStroke);

  writer.DrawReset();
  writer.Summary();
  if (!writer.ok()) {
    error = writer.error();
    return false;
  }
  records = writer.bytes();
  return true;
}

}  // namespace vrx::jobplay
