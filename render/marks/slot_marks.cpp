/*
 * Draws the extra marks of a page slot, such as watermark, outside mask, frame, cut lines and disc
 * mask, as synthetic records sent through the engine's painter. DrawBehind and DrawAfter choose
 * the marks from the job's flags and layout settings; the record builders only return vectors, and
 * Paint runs them from a neutral state. SlotMarks keeps the prepared bitmap, its last image record
 * and the rectangles already drawn, so that later calls reuse or spare earlier work. Builders work
 * in slot coordinates, while the remembered rectangles are in sheet coordinates.
 */
#include "render/marks/slot_marks.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"

namespace vrx::render::marks {

namespace s = job::settings;
namespace ctx = job::ctx;
namespace sp = spool;
using job::Read;
using job::Write;

namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint64_t kMaxStampFile = std::uint64_t{1} << 32;

// Limits to half the 32-bit range so that the difference of two clamped values, such as right -
// left, still fits: 1073741823 - (-1073741824) = 2147483647.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min() / 2,
                                                            std::numeric_limits<std::int32_t>::max() / 2));
}

void AddErrors(void* job, std::uint32_t bits) { Write<ctx::ErrorFlags>(job, Read<ctx::ErrorFlags>(job) | bits); }

// Every synthetic drawing starts from the neutral state and copy-pen.
std::vector<Record> Start() { return {RasterOpRecord(sp::kRop2CopyPen)}; }

// A stroked rectangle of |rect| (right and bottom exclusive).
void StrokeRect(std::vector<Record>& out, const Rect32& rect) {
  out.push_back(HollowBrushRecord());
  out.push_back(BeginPathRecord());
  out.push_back(RectangleRecord(rect.left, rect.top, rect.right, rect.bottom));
  out.push_back(EndPathRecord(sp::kModeStroke));
}

void Line(std::vector<Record>& out, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  out.push_back(BeginPathRecord());
  out.push_back(PolylineRecord({{x1, y1}, {x2, y2}}));
  out.push_back(EndPathRecord(sp::kModeStroke));
}

// Draws the records through the engine's painter from the neutral state;
// the clip is reset afterwards, so the next slot starts unclipped.
// |last| (a large record drawn in place) follows the others.
void Paint(engine::RenderEngine& engine, const std::vector<Record>& records, const Record* last = nullptr) {
  if (engine.device == nullptr) return;
  // The painter also serves the page's own objects, so saved states are popped and the state is
  // reset before the first record; otherwise a mark could inherit their settings.
  const engine::RasterBinding binding = engine.raster();
  (void)engine.painter.PopSavedStates(binding);
  engine.painter.Reset();
  for (const Record& r : records) (void)engine.painter.Paint(binding, r);
  if (last != nullptr) (void)engine.painter.Paint(binding, *last);
  (void)engine.painter.Paint(binding, ClipResetRecord());
  engine.painter.Reset();
}

// Columns of the tile grid. Two tiles go into one column when the page is wider than high, else
// into two; counts without a case of their own, such as 4, use two.
std::int32_t TileColumns(const void* job) {
  switch (Read<ctx::TileCount>(job)) {
    case 2: return Read<s::PageWidth>(job) > Read<s::PageHeight>(job) ? 1 : 2;
    case 9: return 3;
    case 16: return 4;
    default: return 2;
  }
}

}  // namespace

SlotGeometry GeometryOf(const void* job, const PageSlot& slot) {
  SlotGeometry g;
  // Where the slot's origin lies on the sheet. Seen from the slot, the sheet moves the other way:
  // with an offset of 100, no tile offset and a page width of 4960 it runs from -100 to 4860.
  const std::int64_t ox = std::int64_t{slot.offset[0]} - slot.tile_offset[0];
  const std::int64_t oy = std::int64_t{slot.offset[1]} - slot.tile_offset[1];
  const std::int64_t pw = Read<s::PageWidth>(job), ph = Read<s::PageHeight>(job);
  g.sheet = {Clamp32(-ox), Clamp32(-oy), Clamp32(pw - ox), Clamp32(ph - oy)};
  g.page = slot.page_rect;
  g.cell = slot.cell_rect;
  const std::int64_t tx = std::int64_t{slot.tile_offset[0]} - slot.offset[0];
  const std::int64_t ty = std::int64_t{slot.tile_offset[1]} - slot.offset[1];
  g.tile = {Clamp32(tx), Clamp32(ty), Clamp32(tx + pw), Clamp32(ty + ph)};
  return g;
}

std::vector<Record> FrameRecords(const Rect32& cell) {
  std::vector<Record> out = Start();
  out.push_back(PenRecord(kBlack, 1));
  StrokeRect(out, cell);
  return out;
}

// Returns records that whiten what no kept rectangle covers, or nothing when all of the sheet is
// kept. The sheet must not be inverted, since std::clamp needs left <= right and top <= bottom.
std::vector<Record> MaskOutsideRecords(const Rect32& sheet, const std::vector<Rect32>& keep) {
  // The grid of every edge inside the sheet; each grid cell is either in a
  // kept rectangle or whitened, and whitened cells of a row merge into one
  // box.
  std::vector<std::int32_t> xs{sheet.left, sheet.right}, ys{sheet.top, sheet.bottom};
  for (const Rect32& k : keep) {
    for (const std::int32_t x : {k.left, k.right}) xs.push_back(std::clamp(x, sheet.left, sheet.right));
    for (const std::int32_t y : {k.top, k.bottom}) ys.push_back(std::clamp(y, sheet.top, sheet.bottom));
  }
  for (auto* edges : {&xs, &ys}) {
    std::sort(edges->begin(), edges->end());
    edges->erase(std::unique(edges->begin(), edges->end()), edges->end());
  }
  // The edges of kept rectangles are grid lines, so a cell lies wholly inside or wholly outside
  // each of them and comparing its corners is enough.
  auto kept = [&keep](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    return std::any_of(keep.begin(), keep.end(), [&](const Rect32& k) {
      return k.left <= x0 && x1 <= k.right && k.top <= y0 && y1 <= k.bottom;
    });
  };
  std::vector<std::vector<Point>> boxes;
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    const std::int32_t top = ys[j], bottom = ys[j + 1];
    std::size_t run = 0;  // first column of the open run
    bool open = false;
    // Runs one step past the last column: white is false there, which closes a run that reaches
    // the right edge. A 100 x 100 sheet that keeps 20..60 by 20..80 gives four boxes: the full top
    // row, 0..20 and 60..100 in the middle, and the full bottom row.
    for (std::size_t i = 0; i + 1 <= xs.size(); ++i) {
      const bool white = i + 1 < xs.size() && !kept(xs[i], top, xs[i + 1], bottom);
      if (white && !open) {
        run = i;
        open = true;
      } else if (!white && open) {
        boxes.push_back({{xs[run], top}, {xs[i], top}, {xs[i], bottom}, {xs[run], bottom}});
        open = false;
      }
    }
  }
  if (boxes.empty()) return {};
  std::vector<Record> out = Start();
  out.push_back(NullPenRecord());
  out.push_back(BrushRecord(kWhite));
  out.push_back(FillRuleRecord(sp::kFillWinding));
  out.push_back(BeginPathRecord());
  out.push_back(PolyPolygonRecord(boxes));
  out.push_back(EndPathRecord(sp::kModeFill));
  return out;
}

std::vector<Record> CutLineRecords(const void* job, const PageSlot& slot, const Rect32& tile) {
  std::vector<Record> out = Start();
  const std::int32_t w = std::max<std::int32_t>(1, job::ScaleFrom360(3, Read<s::ResolutionX>(job)));
  // Half the pen width, rounded up, moves the line's centre into the tile so that its whole width
  // stays inside: a width of 5 gives 3.
  const std::int32_t inset = (w + 1) / 2;
  out.push_back(PenRecord(kBlack, static_cast<std::uint32_t>(w)));
  const std::int32_t columns = TileColumns(job);
  const std::int32_t tiles = std::max<std::int32_t>(Read<ctx::TileCount>(job), 1);
  // Division rounded up: 9 tiles in 3 columns make 3 rows, 2 tiles in 1 column make 2.
  const std::int32_t rows = std::max<std::int32_t>(1, (tiles + columns - 1) / columns);
  const auto index = static_cast<std::int32_t>(slot.tile_index % static_cast<std::uint32_t>(tiles));
  const bool last_column = index % columns == columns - 1;
  const bool last_row = index / columns == rows - 1;
  // Left and top lines depend on the tile's offset, right and bottom ones on its place in the
  // grid. With 4 tiles, index 1 is in the last column but not in the last row, so it gets a bottom
  // line and no right one.
  if (slot.tile_offset[0] != 0) Line(out, tile.left + inset, tile.top, tile.left + inset, tile.bottom);
  if (slot.tile_offset[1] != 0) Line(out, tile.left, tile.top + inset, tile.right, tile.top + inset);
  if (!last_column) Line(out, tile.right - inset, tile.top, tile.right - inset, tile.bottom);
  if (!last_row) Line(out, tile.left, tile.bottom - inset, tile.right, tile.bottom - inset);
  return out;
}

std::vector<Record> OutlineRecords(const void* job, const Rect32& sheet) {
  std::vector<Record> out = Start();
  const std::uint32_t dpi = Read<s::ResolutionX>(job);
  const std::uint32_t dash = dpi <= 120 ? 20 : dpi <= 180 ? 15 : 12;
  out.push_back(DashedPenRecord(kWhite, 1, dash));
  StrokeRect(out, sheet);
  return out;
}

std::vector<Record> OverlapRecords(const void* job, const Rect32& tile) {
  std::vector<Record> out = Start();
  // Distances are in 1/360 inch and are cut to whole numbers twice. At 600 dpi m is 166 and L(98)
  // is 162, where direct scaling would give 163, so distances that have to meet must all go
  // through L.
  const std::int64_t m = std::int64_t{Read<s::ResolutionX>(job)} * 100 / 360;
  auto L = [m](std::int64_t n) { return static_cast<std::int32_t>(m * n / 100); };
  const std::int32_t g = tile.left, h = tile.top;
  const std::int32_t W = tile.right - tile.left, H = tile.bottom - tile.top;
  // The overlap strips, white: one white pixel stretched over each.
  Bitmap white;
  white.width = white.height = 1;
  white.bgr = {0xFF, 0xFF, 0xFF};
  const std::int32_t s = L(98);
  out.push_back(ImageRecord(white, g, h, g + s, h + H + 1, kCopyBlend));
  out.push_back(ImageRecord(white, g, h, g + W + 1, h + s, kCopyBlend));
  out.push_back(ImageRecord(white, g + W - s + 1, h, g + W + 1, h + H + 1, kCopyBlend));
  out.push_back(ImageRecord(white, g, h + H - s + 1, g + W + 1, h + H + 1, kCopyBlend));
  // The eight marks.
  struct Mark {
    // A cx or cy of 1 starts from the far edge of the tile; ax and ay are offsets from there in
    // 1/360 inch. A mark is 142 long and 84 deep, so the offsets 98 and -240, which is -(98 +
    // 142), place it inside a strip and just clear of the corner.
    int cx, cy, ax, ay;
    bool horizontal;
  };
  static constexpr Mark kMarks[8] = {{0, 0, 98, 0, true},      {1, 0, -240, 0, true},  {0, 1, 98, -84, true},
                                     {1, 1, -240, -84, true},  {0, 0, 0, 98, false},   {0, 1, 0, -240, false},
                                     {1, 0, -84, 98, false},   {1, 1, -84, -240, false}};
  const bool mono = Read<s::ColorMode>(job) == 1;
  for (int k = 0; k < 8; ++k) {
    const Mark& mk = kMarks[k];
    const std::int32_t B = g + mk.cx * W + L(mk.ax);
    const std::int32_t C = h + mk.cy * H + L(mk.ay);
    // Set again for each mark, because the one before may have left a coloured pen.
    out.push_back(PenRecord(kBlack, 1, kWhite));
    if (mk.horizontal) {
      StrokeRect(out, Rect32{B, C, B + L(142), C + L(84)});
      // The diagonals span the square from 58 to 142 and so cross at 100, where the second extra
      // line of marks 1 and 3 runs.
      Line(out, B + L(58), C, B + L(142), C + L(84));
      Line(out, B + L(142), C, B + L(58), C + L(84));
    } else {
      StrokeRect(out, Rect32{B, C, B + L(84), C + L(142)});
      Line(out, B, C + L(58), B + L(84), C + L(142));
      Line(out, B, C + L(142), B + L(84), C + L(58));
    }
    if (k == 1 || k == 3) {
      out.push_back(PenRecord(mono ? kBlack : kRed, 1));
      Line(out, B + L(58), C, B + L(58), C + L(84));
      out.push_back(PenRecord(mono ? kBlack : kBlue, 1));
      Line(out, B + L(100), C, B + L(100), C + L(84));
    } else if (k == 5 || k == 7) {
      out.push_back(PenRecord(mono ? kBlack : kRed, 1));
      Line(out, B, C + L(58), B + L(84), C + L(58));
      out.push_back(PenRecord(mono ? kBlack : kBlue, 1));
      Line(out, B, C + L(100), B + L(84), C + L(100));
    }
  }
  return out;
}

std::vector<Record> DiscMaskRecords(const void* job, const Rect32& sheet) {
  std::int32_t disc[5] = {};
  // Copied out so that the fields can be read as aligned integers; the kDisc constants are byte
  // offsets, hence the division by 4.
  std::memcpy(disc, static_cast<const std::uint8_t*>(job) + ctx::DiscMask::kOffset, sizeof disc);
  const std::int32_t outer = disc[job::kDiscOuter / 4], inner = disc[job::kDiscInner / 4];
  // A zero switch or radius gives an empty result, which DrawAfter takes as nothing to paint.
  if (disc[job::kDiscSwitch / 4] == 0 || outer == 0 || inner == 0) return {};
  const std::uint32_t dpi_x = Read<s::ResolutionX>(job), dpi_y = Read<s::ResolutionY>(job);
  const std::int64_t d = (std::int64_t{disc[job::kDiscCentreX / 4]} - Read<s::OriginX>(job)) * dpi_x / 360;
  const std::int64_t b = (std::int64_t{disc[job::kDiscCentreY / 4]} - Read<s::OriginY>(job)) * dpi_y / 360;
  const bool landscape = Read<s::Orientation>(job) != 1;
  const bool swap = (Read<s::LayoutFlags>(job) & job::kLayoutDiscSwap) != 0;
  std::int64_t cx = d, cy = b;
  if (swap && landscape) {
    cx = b;
    cy = d;
  } else if (swap) {
    cx = std::int64_t{Read<s::PageWidth>(job)} - d;
  } else if (landscape) {
    cx = b;
    cy = std::int64_t{Read<s::PageHeight>(job)} - d;
  }
  const std::int64_t R = std::int64_t{outer} * dpi_x / 360, r = std::int64_t{inner} * dpi_x / 360;
  std::vector<Record> out = Start();
  out.push_back(NullPenRecord());
  out.push_back(BrushRecord(kWhite));
  // Even-odd counts the inside of the outer circle twice, once for the page and once for the
  // ellipse, so it stays unfilled and only the surroundings turn white.
  out.push_back(FillRuleRecord(sp::kFillEvenOdd));
  // The page outside the outer circle, then the hole.
  out.push_back(BeginPathRecord());
  Record page = RectangleRecord(sheet.left, sheet.top, sheet.right, sheet.bottom);
  out.push_back(page);
  out.push_back(EllipseRecord(Clamp32(cx - R), Clamp32(cy - R), Clamp32(cx + R), Clamp32(cy + R)));
  out.push_back(EndPathRecord(sp::kModeFill));
  out.push_back(BeginPathRecord());
  out.push_back(EllipseRecord(Clamp32(cx - r), Clamp32(cy - r), Clamp32(cx + r), Clamp32(cy + r)));
  out.push_back(EndPathRecord(sp::kModeFill));
  return out;
}

// ---- SlotMarks ----------------------------------------------------------------

bool SlotMarks::Prepare(void* job, const WatermarkBlock& block, const MarkSources& sources) {
  const bool grey = (Read<ctx::JobFlags>(job) & job::kJobGreyOutput) != 0;
  // Failures are remembered too: for the same source and grey state usable_ is returned as it
  // stands, so a missing or refused stamp is not opened again for each slot.
  if (have_block_ && block_.SameSource(block) && grey_ == grey) return usable_;
  have_block_ = true;
  block_ = block;
  grey_ = grey;
  usable_ = false;
  bitmap_ = Bitmap{};
  // The image record was made from the old bitmap; emptying it forces DrawWatermark to build a new
  // one.
  record_.clear();
  ++preparations_;
  std::vector<std::uint8_t> data;
  BmpStatus status = BmpStatus::kFormat;
  if (block.flags & kStampResource) {
    if (!sources.stamp || !sources.stamp(block.stamp, data)) return false;  // no module or resource: no watermark
    status = DecodeBmpFile(data, bitmap_);
  } else {
    if (sources.files == nullptr || block.path.empty()) return false;
    std::uint64_t size = 0;
    void* file = sources.files->Open(block.path, size);
    if (file == nullptr) return false;
    // Refused before mapping; below 2^32 the later cast to size_t loses nothing even where size_t
    // has 32 bits. From here on each exit has to close the file.
    if (size >= kMaxStampFile) {
      sources.files->Close(file);
      return false;
    }
    const std::uint8_t* view = sources.files->Map(file);
    if (view == nullptr) {
      sources.files->Close(file);
      return false;
    }
    status = DecodeBmpFile(std::span<const std::uint8_t>(view, static_cast<std::size_t>(size)), bitmap_);
    sources.files->Unmap(file);
    sources.files->Close(file);
  }
  if (status != BmpStatus::kOk) {
    // Only a stamp that was fetched but refused by the decoder raises an error here; one that
    // cannot be opened just leaves the page without a watermark.
    AddErrors(job, status == BmpStatus::kFormat ? job::kErrorSpoolOpen : job::kErrorSpool);
    return false;
  }
  if (grey) MakeGrey(bitmap_);
  TintAndDensity(bitmap_, (block.flags & kWatermarkTint) != 0, block.color, block.density);
  usable_ = true;
  return true;
}

void SlotMarks::DrawWatermark(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                              engine::RenderEngine& engine, const MarkSources& sources) {
  const WatermarkBlock block = ReadWatermarkBlock(header);
  if (!block.Drawn()) return;
  if (!Prepare(job, block, sources)) return;
  const Placement place = PlaceWatermark(Read<s::LogicalWidth>(job), Read<s::LogicalHeight>(job), bitmap_.width,
                                         bitmap_.height, block, Read<s::PrintPath>(job) == 3);
  if (place.width == 0 || place.height == 0) return;
  const std::int64_t rect[4] = {place.left, place.top, place.left + static_cast<std::int64_t>(place.width),
                                place.top + static_cast<std::int64_t>(place.height)};
  // The record is reused while bitmap and rectangle stay the same. The rectangle has to be
  // compared because the placement comes from the current block and page size, not from block_.
  if (record_.empty() || !std::equal(std::begin(rect), std::end(rect), std::begin(record_rect_))) {
    record_ = ImageRecord(bitmap_, Clamp32(rect[0]), Clamp32(rect[1]), Clamp32(rect[2]), Clamp32(rect[3]),
                          kWatermarkBlend);
    std::copy(std::begin(rect), std::end(rect), std::begin(record_rect_));
    if (record_.empty()) {
      AddErrors(job, job::kErrorSpool);
      return;
    }
  }
  // Clipped to the page, with N-up to the union of page and cell.
  Rect32 clip = slot.page_rect;
  if (Read<ctx::JobFlags>(job) & job::kJobNupFlag) {
    clip = {std::min(clip.left, slot.cell_rect.left), std::min(clip.top, slot.cell_rect.top),
            std::max(clip.right, slot.cell_rect.right), std::max(clip.bottom, slot.cell_rect.bottom)};
  }
  std::vector<Record> records = Start();
  records.push_back(ClipRecord(clip.left, clip.top, clip.right, clip.bottom));
  // Passed as the last record, the image is drawn after the clip is set and its data is not copied
  // into the vector.
  Paint(engine, records, &record_);
}

void SlotMarks::DrawBehind(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                           engine::RenderEngine& engine, const MarkSources& sources) {
  const std::uint32_t flags = Read<ctx::JobFlags>(job);
  // Complements the test in DrawAfter, so a slot gets its watermark from one of the two calls and
  // not from both.
  if ((flags & job::kJobWatermark) && (flags & job::kJobWatermarkBehind)) {
    DrawWatermark(job, slot, header, engine, sources);
  }
}

void SlotMarks::DrawAfter(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                          engine::RenderEngine& engine, const MarkSources& sources) {
  std::uint32_t flags = Read<ctx::JobFlags>(job);
  if (header.empty()) {
    // A slot without page data: only the page outline's marks.
    if (!(flags & job::kJobPageMarks)) return;
    // Cleared in the local copy only; the job's own flags keep these bits for the slots that
    // follow.
    flags &= ~(job::kJobWatermark | job::kJobNupFlag | job::kJobPosterCut);
  }
  if ((flags & job::kJobWatermark) && !(flags & job::kJobWatermarkBehind)) {
    DrawWatermark(job, slot, header, engine, sources);
  }
  const SlotGeometry g = GeometryOf(job, slot);
  const std::uint16_t layout = Read<s::LayoutFlags>(job);
  const Rect32 own = (flags & job::kJobNupFlag) ? g.cell : g.page;
  // Slot coordinates are the sheet's moved by the slot's origin.
  const std::int64_t ox = std::int64_t{slot.offset[0]} - slot.tile_offset[0];
  const std::int64_t oy = std::int64_t{slot.offset[1]} - slot.tile_offset[1];
  auto moved = [](const Rect32& r, std::int64_t dx, std::int64_t dy) {
    return Rect32{Clamp32(r.left + dx), Clamp32(r.top + dy), Clamp32(r.right + dx), Clamp32(r.bottom + dy)};
  };
  // The mask follows a watermark drawn on top and precedes the frames and lines, so it whitens
  // what spills over from the watermark but does not cover those marks.
  if ((layout & (job::kLayoutNup | job::kLayoutBookletSwap)) && (layout & job::kLayoutMaskOutside)) {
    std::vector<Rect32> keep{own};
    // Slots drawn earlier are kept as well, or the mask would whiten them. drawn_ holds sheet
    // coordinates, so the origin is taken off here and added at the push below: a left edge of 0
    // in a slot with origin 2480 is stored as 2480.
    for (const Rect32& earlier : drawn_) keep.push_back(moved(earlier, -ox, -oy));
    const std::vector<Record> mask = MaskOutsideRecords(g.sheet, keep);
    if (!mask.empty()) Paint(engine, mask);
  }
  if (!header.empty()) drawn_.push_back(moved(own, ox, oy));
  // At most one of these four is painted, in this order of precedence.
  if (flags & job::kJobNupFlag) {
    Paint(engine, FrameRecords(g.cell));
  } else if (Read<ctx::JobOptions>(job) & job::kOptionWideOverlap) {
    Paint(engine, OverlapRecords(job, g.tile));
  } else if (flags & job::kJobPosterCut) {
    Paint(engine, CutLineRecords(job, slot, g.tile));
  } else if (flags & job::kJobPageMarks) {
    Paint(engine, OutlineRecords(job, g.sheet));
  }
  const std::vector<Record> disc = DiscMaskRecords(job, g.sheet);
  if (!disc.empty()) Paint(engine, disc);
  // One watermark per page header when the layout asks for it: it is drawn
  // in every band, so the switch goes off after the last one.
  const std::uint32_t now = Read<ctx::JobFlags>(job);
  const bool last_band = !(now & job::kJobBanding) || (now & job::kJobLastBand);
  if ((now & job::kJobWatermark) && (layout & job::kLayoutWatermarkOnce) && !header.empty() && last_band) {
    Write<ctx::JobFlags>(job, Read<ctx::JobFlags>(job) & ~job::kJobWatermark);
  }
}

}  // namespace vrx::render::marks
