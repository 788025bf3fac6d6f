/*
 * Paints paths, glyph masks and images into a buffer of 32-bit pixels and passes finished rows to
 * the caller's band sink, kBandUnit rows at a time. StartPage resets the drawing state; on a page
 * of kind 2 each StartBand hands over the band before it and clears the buffer for the next, while
 * kind 3 holds the whole raster until EndPage. Path calls map their points at once and keep two
 * outlines, one to fill and one to stroke, until PaintPath or ClipToPath consumes them. Painting
 * is limited by a clip that EnsureClip caches for the current band, so a change of clip or band
 * must reset clip_valid_.
 */
#include "standins/raster/raster_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "render/layout/page_spool_layout.h"
#include "standins/kxapi/call_log.h"

namespace vrx::standin::raster {
namespace {

using contract::Point32;
using contract::RectL;
using kxsim::LogLine;

constexpr uint32_t kWhite = 0xFFFFFFFF;

// 0x00BBGGRR as the caller gives colours -> the pixel's B, G, R, X in memory.
uint32_t Pixel(uint32_t rgb) {
  // Red and blue change places and the top byte is set: 0x00FF0000 (blue) becomes 0xFF0000FF,
  // which lies in memory as FF 00 00 FF.
  return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

uint32_t Channel(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

// Mixes the three colour channels with alpha from 0 (dst) to 255 (src); adding 127 rounds to the
// nearest value. For src 200, dst 100, alpha 128: (25600 + 12700 + 127) / 255 = 150.
uint32_t Blend(uint32_t src, uint32_t dst, uint32_t alpha) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (Channel(src, shift) * alpha + Channel(dst, shift) * (255 - alpha) + 127) / 255;
    out |= c << shift;
  }
  return out;
}

RectL Normalized(const RectL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Both lists must be sorted and free of overlaps. Each step drops the span that ends first, as
// nothing later in the other list can meet it: {0,10},{20,30} with {5,25} gives {5,10},{20,25}.
// The output is cleared first, so it must not be one of the inputs.
void Intersect(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<Span>& out) {
  out.clear();
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const int32_t x0 = std::max(a[i].x0, b[j].x0), x1 = std::min(a[i].x1, b[j].x1);
    if (x0 < x1) out.push_back({x0, x1});
    if (a[i].x1 < b[j].x1) {
      ++i;
    } else {
      ++j;
    }
  }
}

}  // namespace

// The first failed check decides the reason, and the caller may pass a null reason. The size
// limits are checked here once; later stride and band arithmetic relies on them.
std::unique_ptr<RasterDevice> RasterDevice::Create(const contract::CreateParams* params,
                                                   const contract::RasterSize* size, std::string* reason) {
  const char* why = nullptr;
  if (!params || !size) {
    why = "null parameters";
  } else if (!params->band_sink) {
    why = "no band sink";
  } else if (params->bytes_per_pixel != 4) {
    why = "bytes per pixel is not 4";
  } else if (size->width == 0 || size->height == 0 || size->width > kMaxWidth || size->height > kMaxHeight) {
    why = "raster size out of range";
  } else if (size->band_unit != kBandUnit) {
    why = "band unit is not 64";
  }
  if (why) {
    if (reason) *reason = why;
    return nullptr;
  }
  std::unique_ptr<RasterDevice> device(new (std::nothrow) RasterDevice);
  if (!device) {
    if (reason) *reason = "out of memory";
    return nullptr;
  }
  // The struct is copied, but the sink and the engine pointer inside it are used at each hand-over
  // and must stay valid until then.
  device->params_ = *params;
  device->width_ = size->width;
  device->height_ = size->height;
  // A width of 5 gives 6 pixels (24 bytes) to a row, and a width of 6 stays 6.
  device->stride_px_ = (static_cast<std::size_t>(size->width) + 1) & ~std::size_t{1};  // rows of 8-byte multiples
  return device;
}

// Returns the code it was given, so a failing check can log, keep the reason and return in one
// statement.
int RasterDevice::Refuse(const char* call, int code, const char* why) {
  reason_ = why;
  // The log line class needs its namespace here because the member function LogLine hides its name
  // inside the class.
  LogLine(kxsim::LogLine("Refused").Add("call", call).Add("reason", why).Add("result", code).text());
  return code;
}

void RasterDevice::LogLine(const std::string& line) const {
  if (log_) log_(line);
}

// ---- Pages and bands ------------------------------------------------------

void RasterDevice::ResetPageState() {
  // base_ keeps the caller's matrix without the zoom, and m_ is the same matrix with scale_
  // applied to its first four entries. SetTransform and SetScale keep the two in step.
  m_[0] = 1, m_[1] = 0, m_[2] = 0, m_[3] = 1, m_[4] = 0, m_[5] = 0;
  std::copy(std::begin(m_), std::end(m_), std::begin(base_));
  scale_ = 1;
  origin_x_ = origin_y_ = 0;
  pen_rgb_ = 0, pen_width_ = 0, pen_style_ = spool::kPenSolid;
  pen_dashes_.clear();
  brush_rgb_ = brush_background_ = 0xFFFFFF;
  brush_kind_ = spool::kBrushSolid;
  pattern_.clear();
  rop_ = spool::kRop2CopyPen;
  fill_rule_ = FillRule::kEvenOdd;
  fill_path_.Clear();
  stroke_path_.Clear();
  clip_ = {};
  // Saved clips do not carry over to the next page, so a RestoreState there needs a SaveState on
  // the same page.
  saved_.clear();
  clip_valid_ = false;
  band_top_ = band_rows_ = next_row_ = 0;
}

// The checks come before the reset, so a call refused because a page is open leaves that page and
// its drawing state as they were.
int RasterDevice::StartPage(uint32_t page_kind) {
  int result = kOk;
  const char* why = nullptr;
  if (page_open_) {
    result = kBadState, why = "a page is already open";
  } else if (page_kind != 2 && page_kind != 3) {
    result = kBadArgument, why = "page kind is neither 2 nor 3";
  } else if (page_kind == 3 && stride_px_ * 4 * height_ > kMaxPageBytes) {
    result = kTooLarge, why = "the whole raster does not fit one band";
  }
  if (result == kOk) {
    // Pen, brush, matrix and clip go back to their defaults here, so a caller must set them after
    // StartPage, not before.
    ResetPageState();
    if (page_kind == 3) {
      try {
        buffer_.assign(stride_px_ * height_, kWhite);
      } catch (const std::bad_alloc&) {
        result = kNoMemory, why = "out of memory";
      }
    }
  }
  kxsim::LogLine line("StartPage");
  line.Add("kind", page_kind).Add("result", result);
  // The comma joins both actions under the one condition: the reason is logged and kept only when
  // there is one.
  if (why) line.Add("reason", why), reason_ = why;
  LogLine(line.text());
  if (result != kOk) return result;
  page_open_ = true;
  page_kind_ = page_kind;
  // The whole raster counts as one band that starts at row 0. A page of kind 2 has no rows at this
  // point and gets its first ones from StartBand.
  if (page_kind == 3) band_top_ = 0, band_rows_ = static_cast<int32_t>(height_), next_row_ = band_rows_;
  return kOk;
}

// Sends the rows held in the buffer to the sink and forgets them. With no rows held, as at the
// first StartBand of a page, it sends nothing and reports success.
int RasterDevice::HandOver(bool last_of_page) {
  if (band_rows_ <= 0) return kOk;
  // Rounded up, so a short last unit is sent too: 130 rows with a unit of 64 make 3 units of 64,
  // 64 and 2 rows.
  const int32_t units = (band_rows_ + static_cast<int32_t>(kBandUnit) - 1) / static_cast<int32_t>(kBandUnit);
  int result = kOk;
  for (int32_t k = 0; k < units; ++k) {
    const int32_t top = band_top_ + k * static_cast<int32_t>(kBandUnit);
    const int32_t rows = std::min(static_cast<int32_t>(kBandUnit), band_top_ + band_rows_ - top);
    const uint32_t command =
        last_of_page && k + 1 == units ? contract::kBandCommandLast : contract::kBandCommandData;
    // The rectangle's right and bottom are inclusive, unlike the half-open rectangles used for
    // clipping: 64 rows from row 64 give bottom 127.
    const RectL rect{0, top, static_cast<int32_t>(width_) - 1, top + rows - 1};
    // The pointer leads into the device's own buffer, which the next StartBand overwrites and may
    // reallocate, so the sink must take what it needs before it returns.
    const auto* pixels = reinterpret_cast<const uint8_t*>(Row(top));
    const int answer = params_.band_sink(command, static_cast<uint32_t>(top) / kBandUnit, pixels, nullptr,
                                         params_.engine, &rect);
    LogLine(kxsim::LogLine("Band")
                .Add("unit", top / static_cast<int32_t>(kBandUnit))
                .Add("rows", rows)
                .AddHex32("command", command)
                .Add("result", answer)
                .text());
    // An answer of 0 means the sink failed, and the remaining units of the band are not offered to
    // it.
    if (answer == 0) {
      result = kSinkFailed;
      break;
    }
  }
  // Cleared after a failure too, so the same rows are not sent a second time by a later StartBand
  // or EndPage.
  band_rows_ = 0;
  return result;
}

// Ends the current band and opens the next one below it. The arguments and state are checked
// before the hand-over, so a call refused by those checks leaves the current band in place and
// still drawable.
int RasterDevice::StartBand(uint32_t band_units) {
  int result = kOk;
  const char* why = nullptr;
  const int32_t top = next_row_;
  if (!page_open_) {
    result = kBadState, why = "no page is open";
  } else if (page_kind_ != 2) {
    result = kBadState, why = "the page is not banded";
  } else if (band_units == 0 || band_units > kMaxHeight / kBandUnit) {
    result = kBadArgument, why = "band units out of range";
  } else if (static_cast<uint32_t>(next_row_) >= height_) {
    result = kBadState, why = "the raster has no rows left";
  }
  if (result == kOk && HandOver(false) != kOk) result = kSinkFailed, why = "the band sink refused a band";
  if (result == kOk) {
    // The last band is cut to the rows that are left: with a height of 150 and bands of 2 units,
    // the first has 128 rows, the second 22, and a third call is refused.
    const auto rows = static_cast<int32_t>(std::min<uint32_t>(band_units * kBandUnit, height_ - static_cast<uint32_t>(top)));
    try {
      const std::size_t needed = static_cast<std::size_t>(band_units) * kBandUnit * stride_px_;
      // The buffer only grows, so later bands of the same size need no allocation. If growing
      // fails, next_row_ has not moved yet and the same rows can be asked for again.
      if (buffer_.size() < needed) buffer_.resize(needed);
      std::fill_n(buffer_.begin(), static_cast<std::size_t>(rows) * stride_px_, kWhite);
      band_top_ = top;
      band_rows_ = rows;
      next_row_ = top + rows;
      // The cached clip spans are indexed by row within the band, so they cannot be reused for the
      // new one.
      clip_valid_ = false;
    } catch (const std::bad_alloc&) {
      result = kNoMemory, why = "out of memory";
    }
  }
  kxsim::LogLine line("StartBand");
  line.Add("units", band_units).Add("row", top).Add("result", result);
  if (why) line.Add("reason", why), reason_ = why;
  LogLine(line.text());
  return result;
}

// The page is closed even when the sink fails, so a new StartPage is possible after an error.
int RasterDevice::EndPage() {
  int result = kOk;
  const char* why = nullptr;
  if (!page_open_) {
    result = kBadState, why = "no page is open";
  } else {
    if (HandOver(true) != kOk) result = kSinkFailed, why = "the band sink refused a band";
    page_open_ = false;
    // Swapping with an empty vector gives the memory back, which clear() would not have to do. The
    // smaller band buffer of kind 2 is kept for the next page.
    if (page_kind_ == 3) std::vector<uint32_t>().swap(buffer_);
  }
  kxsim::LogLine line("EndPage");
  line.Add("result", result);
  if (why) line.Add("reason", why), reason_ = why;
  LogLine(line.text());
  return result;
}

// Drops the rows still held without offering them to the sink; bands handed over earlier are not
// taken back.
int RasterDevice::AbortPage() {
  const bool open = page_open_;
  page_open_ = false;
  band_rows_ = 0;
  if (page_kind_ == 3) std::vector<uint32_t>().swap(buffer_);
  kxsim::LogLine line("AbortPage");
  line.Add("result", open ? kOk : kBadState);
  if (!open) line.Add("reason", "no page is open"), reason_ = "no page is open";
  LogLine(line.text());
  return open ? kOk : kBadState;
}

// The value is only logged and changes nothing in the drawing state.
int RasterDevice::Prologue(uint32_t zero) {
  const int result = page_open_ ? kOk : kBadState;
  kxsim::LogLine line("Prologue");
  line.Add("value", zero).Add("result", result);
  if (result != kOk) line.Add("reason", "no page is open"), reason_ = "no page is open";
  LogLine(line.text());
  return result;
}

// ---- Transform --------------------------------------------------------------

int RasterDevice::SetTransform(const int32_t* matrix) {
  if (!matrix) return Refuse("SetTransform", kBadArgument, "null matrix");
  // The first factor of each product is widened, so both are computed in double and cannot
  // overflow 32 bits. Blit divides by the determinant, which is why a zero one is refused.
  const double det = static_cast<double>(matrix[0]) * matrix[3] - static_cast<double>(matrix[1]) * matrix[2];
  if (det == 0) return Refuse("SetTransform", kBadArgument, "the matrix cannot be inverted");
  for (int i = 0; i < 6; ++i) base_[i] = matrix[i];
  // The zoom applies to the linear part only; the translation in entries 4 and 5 is taken as
  // raster pixels and is not scaled.
  for (int i = 0; i < 6; ++i) m_[i] = i < 4 ? base_[i] * scale_ : base_[i];
  return kOk;
}

int RasterDevice::SetScale(double scale) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(scale >= 1.0 / 64 && scale <= 64)) return Refuse("SetScale", kBadArgument, "scale out of range");
  scale_ = scale;
  // Starts from base_, so zooms replace each other instead of multiplying: 2 followed by 3 gives
  // 3, not 6. Points already added to a path keep their old mapping.
  for (int i = 0; i < 4; ++i) m_[i] = base_[i] * scale_;
  return kOk;
}

int RasterDevice::SetOrigin(int32_t x, int32_t y) {
  if (!page_open_) return Refuse("SetOrigin", kBadState, "no page is open");
  // Offsets add up until the next StartPage: (10, 0) and then (5, 0) leave the origin at (15, 0).
  origin_x_ += x;
  origin_y_ += y;
  return kOk;
}

PointF RasterDevice::Map(double x, double y, PointF shift) const {
  // Entries 0 and 1 say where a step in x goes, entries 2 and 3 a step in y. A quarter turn {0, 1,
  // -1, 0, 100, 0} takes (10, 20) to (80, 10) when origin and shift are zero.
  return {m_[0] * x + m_[2] * y + m_[4] + static_cast<double>(origin_x_) + shift.x,
          m_[1] * x + m_[3] * y + m_[5] + static_cast<double>(origin_y_) + shift.y};
}

// Page pixel (x, y) covers [x, x + 1) x [y, y + 1); the matrix maps pixel
// indices, so a page corner lands half a pixel off the mapped index.
PointF RasterDevice::FillShift() const {
  // With the identity the shift comes to kTieBias alone. With x mirrored (entry 0 is -1) it is 1 -
  // kTieBias in x, so page pixel 0 still lands on raster column 0 instead of column -1. The
  // unscaled base_ is used, so a zoom does not change the shift.
  return {0.5 - (0.5 - kTieBias) * (base_[0] + base_[2]), 0.5 - (0.5 - kTieBias) * (base_[1] + base_[3])};
}

// The square root of the area factor gives one average length factor for any matrix: axes
// stretched by 2 and 8 give 4. Pen widths, dashes and the number of arc segments use it.
double RasterDevice::Scale() const { return std::sqrt(std::fabs(m_[0] * m_[3] - m_[1] * m_[2])); }

// The matrix may turn or mirror, so the box is taken over all four mapped corners; at an oblique
// angle it encloses more than the rectangle itself. Right and bottom are exclusive and rounded
// like left and top, so upright rectangles that share an edge neither overlap nor leave a gap.
IRect RasterDevice::MapRectPixels(const RectL& rect) const {
  const PointF shift = FillShift();
  const PointF corners[4] = {Map(rect.left, rect.top, shift), Map(rect.right, rect.top, shift),
                             Map(rect.right, rect.bottom, shift), Map(rect.left, rect.bottom, shift)};
  BoxF box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const PointF& p : corners) {
    box.left = std::min(box.left, p.x), box.right = std::max(box.right, p.x);
    box.top = std::min(box.top, p.y), box.bottom = std::max(box.bottom, p.y);
  }
  return {PixelAtOrAfter(box.left), PixelAtOrAfter(box.top), PixelAtOrAfter(box.right), PixelAtOrAfter(box.bottom)};
}

// ---- Paths ------------------------------------------------------------------

int RasterDevice::BeginPath() {
  if (!page_open_) return Refuse("BeginPath", kBadState, "no page is open");
  fill_path_.Clear();
  stroke_path_.Clear();
  return kOk;
}

// Maps the points now, with the matrix of this moment, so a later SetTransform or SetScale affects
// only points added after it. Each outline gets its own shift: one for covering pixels, one for
// the pen.
int RasterDevice::AddPoints(const char* call, const Point32* points, uint32_t count, bool closed, bool bezier) {
  if (!page_open_) return Refuse(call, kBadState, "no page is open");
  if (!points) return Refuse(call, kBadArgument, "null points");
  if (count == 0 || count > kMaxPathPoints) return Refuse(call, kBadArgument, "point count out of range");
  // One start point and three more for each curve: 7 points make two curves that share point 3,
  // and 5 points are refused.
  if (bezier && (count < 4 || (count - 1) % 3 != 0)) return Refuse(call, kBadArgument, "count is not 1 + 3n");
  try {
    for (Figures* figures : {&fill_path_, &stroke_path_}) {
      const PointF shift = figures == &fill_path_ ? FillShift() : StrokeShift();
      std::vector<PointF> mapped;
      mapped.reserve(count);
      mapped.push_back(Map(points[0].x, points[0].y, shift));
      for (uint32_t i = 1; i < count; i += bezier ? 3 : 1) {
        const PointF p1 = Map(points[i].x, points[i].y, shift);
        if (!bezier) {
          mapped.push_back(p1);
          continue;
        }
        const PointF p2 = Map(points[i + 1].x, points[i + 1].y, shift);
        const PointF p3 = Map(points[i + 2].x, points[i + 2].y, shift);
        // The last mapped point is where the curve before ended, so each curve starts there and
        // the figure stays connected.
        FlattenBezier(mapped.back(), p1, p2, p3, mapped);
      }
      // Counted after curves are flattened, since a few control points can turn into many line
      // points.
      if (figures->points.size() + mapped.size() > 4 * kMaxPathPoints) {
        return Refuse(call, kTooLarge, "the path holds too many points");
      }
      figures->Add(mapped.data(), mapped.size(), closed);
    }
  } catch (const std::bad_alloc&) {
    return Refuse(call, kNoMemory, "out of memory");
  }
  return kOk;
}

int RasterDevice::AddPolyline(const Point32* points, uint32_t count, uint32_t closed) {
  return AddPoints("AddPolyline", points, count, closed != 0, false);
}

int RasterDevice::AddBeziers(const Point32* points, uint32_t count) {
  return AddPoints("AddBeziers", points, count, false, true);
}

// Corners may come in either order. A rectangle without width or height adds no figure and still
// succeeds.
int RasterDevice::AddRectangle(const RectL* rect) {
  if (!page_open_) return Refuse("AddRectangle", kBadState, "no page is open");
  if (!rect) return Refuse("AddRectangle", kBadArgument, "null rectangle");
  const RectL r = Normalized(*rect);
  if (r.left == r.right || r.top == r.bottom) return kOk;
  const auto corners = [&](double l, double t, double rr, double b, PointF shift, Figures& out) {
    const PointF p[4] = {Map(l, t, shift), Map(rr, t, shift), Map(rr, b, shift), Map(l, b, shift)};
    out.Add(p, 4, true);
  };
  try {
    // For a rectangle from 0 to 10 the fill outline runs from 0 to 10 and covers pixels 0 to 9,
    // while the pen outline below runs from 0 to 9.
    corners(r.left, r.top, r.right, r.bottom, FillShift(), fill_path_);
    // A pen follows the rectangle's outer pixels.
    corners(r.left, r.top, r.right - 1.0, r.bottom - 1.0, StrokeShift(), stroke_path_);
  } catch (const std::bad_alloc&) {
    return Refuse("AddRectangle", kNoMemory, "out of memory");
  }
  return kOk;
}

// Approximates the ellipse with a polygon whose number of corners follows the larger radius in
// raster pixels, so a zoomed ellipse stays smooth. Each corner is mapped on its own, which makes
// turned and skewed ellipses come out right.
void RasterDevice::AddEllipseFigure(Figures& out, double l, double t, double r, double b, PointF shift) const {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const int n = ArcSegments(std::max(rx, ry) * Scale());
  std::vector<PointF> ring(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Half-step angles keep the figure mirror-symmetric about both axes.
    const double a = 2 * std::numbers::pi * (i + 0.5) / n;
    ring[static_cast<std::size_t>(i)] = Map(cx + rx * std::cos(a), cy + ry * std::sin(a), shift);
  }
  out.Add(ring.data(), ring.size(), true);
}

int RasterDevice::AddEllipse(const RectL* rect) {
  if (!page_open_) return Refuse("AddEllipse", kBadState, "no page is open");
  if (!rect) return Refuse("AddEllipse", kBadArgument, "null rectangle");
  const RectL r = Normalized(*rect);
  if (r.left == r.right || r.top == r.bottom) return kOk;
  try {
    AddEllipseFigure(fill_path_, r.left, r.top, r.right, r.bottom, FillShift());
    // As with rectangles, the pen outline is one pixel smaller: a box from 0 to 10 is filled with
    // radius 5 around 5 and stroked with radius 4.5 around 4.5.
    AddEllipseFigure(stroke_path_, r.left, r.top, r.right - 1.0, r.bottom - 1.0, StrokeShift());
  } catch (const std::bad_alloc&) {
    return Refuse("AddEllipse", kNoMemory, "out of memory");
  }
  return kOk;
}

// ---- Clipping ---------------------------------------------------------------

int RasterDevice::SetClipRect(const RectL* rect) {
  if (!page_open_) return Refuse("SetClipRect", kBadState, "no page is open");
  if (!rect) {
    // A null rectangle removes the clip paths as well as the rectangle. A new rectangle replaces
    // only the old one, and the clip paths stay in force.
    clip_ = {};
  } else {
    clip_.has_rect = true;
    clip_.rect = MapRectPixels(Normalized(*rect));
  }
  clip_valid_ = false;
  return kOk;
}

int RasterDevice::SaveState() {
  if (!page_open_) return Refuse("SaveState", kBadState, "no page is open");
  if (saved_.size() >= kMaxSavedStates) return Refuse("SaveState", kTooLarge, "too many saved states");
  try {
    // Only the clip is saved, not pen, brush or matrix. The copy shares the clip paths through
    // their pointers, so it does not duplicate their points.
    saved_.push_back(clip_);
  } catch (const std::bad_alloc&) {
    return Refuse("SaveState", kNoMemory, "out of memory");
  }
  return kOk;
}

int RasterDevice::RestoreState() {
  if (!page_open_) return Refuse("RestoreState", kBadState, "no page is open");
  if (saved_.empty()) return Refuse("RestoreState", kBadState, "no saved state");
  // The restored clip is already in raster coordinates, so it does not depend on the matrix set
  // since the save.
  clip_ = std::move(saved_.back());
  saved_.pop_back();
  clip_valid_ = false;
  return kOk;
}

int RasterDevice::ClipToPath(uint32_t mode) {
  if (!page_open_) return Refuse("ClipToPath", kBadState, "no page is open");
  try {
    auto path = std::make_shared<ClipPath>();
    // The fill outline becomes a further clip path; it narrows the clip together with the earlier
    // ones and does not replace them.
    path->figures = std::move(fill_path_);
    // The winding bit in the mode overrides the rule from SetFillRule; without the bit that rule
    // is used and stored with the path, so later changes do not affect it.
    path->rule = (mode & spool::kModeWinding) ? FillRule::kWinding : fill_rule_;
    clip_.paths.push_back(std::move(path));
  } catch (const std::bad_alloc&) {
    return Refuse("ClipToPath", kNoMemory, "out of memory");
  }
  // A moved-from object may hold anything, so it is cleared to make the next path start empty.
  fill_path_.Clear();
  stroke_path_.Clear();
  clip_valid_ = false;
  return kOk;
}

// Works out the clip for the current band on first use and keeps it until clip_valid_ is reset.
// With only a rectangle, clip_bounds_ says everything; with clip paths, clip_rows_ also holds the
// visible spans of each row.
void RasterDevice::EnsureClip() {
  if (clip_valid_) return;
  clip_valid_ = true;
  clip_masked_ = false;
  clip_bounds_ = {0, band_top_, static_cast<int32_t>(width_), band_top_ + band_rows_};
  if (clip_.has_rect) clip_bounds_ = clip_bounds_.Intersect(clip_.rect);
  if (clip_.paths.empty() || clip_bounds_.Empty()) return;
  // Spans of every clip path over the band's rows, intersected row by row.
  clip_masked_ = true;
  const auto rows = static_cast<std::size_t>(band_rows_);
  clip_rows_.resize(rows);
  for (auto& row : clip_rows_) row.clear();
  for (int32_t y = clip_bounds_.top; y < clip_bounds_.bottom; ++y) {
    // Each row inside the bounds starts as one full-width span, which the paths then cut down.
    // Rows are indexed from the top of the band: raster row 70 of a band that starts at 64 is
    // entry 6.
    clip_rows_[static_cast<std::size_t>(y - band_top_)].push_back({clip_bounds_.left, clip_bounds_.right});
  }
  std::vector<std::vector<Span>> path_rows(rows);
  for (const auto& path : clip_.paths) {
    // Emptied for each path, so that rows the scan does not report count as uncovered instead of
    // keeping the spans of the path before.
    for (auto& row : path_rows) row.clear();
    ScanConverter scan(clip_bounds_.top, clip_bounds_.bottom);
    scan.AddFigures(path->figures);
    scan.Scan(clip_bounds_.left, clip_bounds_.right, path->rule, [&](int32_t y, const Span* spans, std::size_t n) {
      path_rows[static_cast<std::size_t>(y - band_top_)].assign(spans, spans + n);
    });
    for (std::size_t i = 0; i < rows; ++i) {
      Intersect(clip_rows_[i], path_rows[i], scratch_);
      // Swapping keeps the old row's memory as scratch space for the next intersection.
      clip_rows_[i].swap(scratch_);
    }
  }
}

// Calls f(a, b) for each visible piece of [x0, x1) on row y; EnsureClip must have run for the
// current band. With visible spans {0,10} and {20,30}, a request for 5 to 25 gives f(5, 10) and
// f(20, 25).
template <typename F>
void RasterDevice::ForClippedSpans(int32_t y, int32_t x0, int32_t x1, F&& f) {
  // The bounds lie inside the band, so this check also keeps the row index below within
  // clip_rows_.
  if (y < clip_bounds_.top || y >= clip_bounds_.bottom) return;
  if (!clip_masked_) {
    x0 = std::max(x0, clip_bounds_.left);
    x1 = std::min(x1, clip_bounds_.right);
    if (x0 < x1) f(x0, x1);
    return;
  }
  for (const Span& s : clip_rows_[static_cast<std::size_t>(y - band_top_)]) {
    // The spans are sorted, so none after this one can reach back into the requested range.
    if (s.x0 >= x1) break;
    const int32_t a = std::max(x0, s.x0), b = std::min(x1, s.x1);
    if (a < b) f(a, b);
  }
}

// ---- Drawing state ------------------------------------------------------------

int RasterDevice::SetPen(const contract::PenState* pen) {
  // The members are assigned only after the checks, so a refused call leaves the previous pen in
  // force.
  if (!pen) return Refuse("SetPen", kBadArgument, "null pen");
  if (pen->width > kMaxPenWidth) return Refuse("SetPen", kBadArgument, "pen width out of range");
  std::vector<double> dashes;
  if (pen->style == spool::kPenDashed) {
    if (pen->dash_count > kMaxDashes) return Refuse("SetPen", kBadArgument, "too many dashes");
    if (pen->dash_count > 0 && !pen->dashes) return Refuse("SetPen", kBadArgument, "null dashes");
    // The dashes are copied, so the caller's array need not outlive the call. They stay in page
    // units; PaintPath scales them.
    dashes.assign(pen->dashes, pen->dashes + pen->dash_count);
    if (dashes.size() % 2 != 0) dashes.insert(dashes.end(), dashes.begin(), dashes.end());  // on/off pairs
  }
  pen_rgb_ = pen->rgb & 0xFFFFFF;
  pen_width_ = pen->width;
  pen_style_ = pen->style;
  pen_dashes_ = std::move(dashes);
  return kOk;
}

int RasterDevice::SetBrush(const contract::BrushState* brush) {
  if (!brush) return Refuse("SetBrush", kBadArgument, "null brush");
  if (brush->kind != spool::kBrushSolid && brush->kind != spool::kBrushHollow &&
      brush->kind != spool::kBrushPatterned) {
    return Refuse("SetBrush", kBadArgument, "unknown brush kind");
  }
  std::vector<uint8_t> pattern;
  uint32_t stride = 0;
  if (brush->kind == spool::kBrushPatterned) {
    if (!brush->pattern_rows) return Refuse("SetBrush", kBadArgument, "null pattern");
    // A zero size must be refused because PaintSpan takes coordinates modulo the pattern's width
    // and height.
    if (brush->pattern_width == 0 || brush->pattern_height == 0 || brush->pattern_width > kMaxPatternSide ||
        brush->pattern_height > kMaxPatternSide) {
      return Refuse("SetBrush", kBadArgument, "pattern size out of range");
    }
    // One bit per pixel, with each row padded to a whole byte: 10 pixels take 2 bytes.
    stride = (brush->pattern_width + 7u) / 8u;
    pattern.assign(brush->pattern_rows, brush->pattern_rows + static_cast<std::size_t>(stride) * brush->pattern_height);
  }
  brush_rgb_ = brush->rgb & 0xFFFFFF;
  brush_background_ = brush->background_rgb & 0xFFFFFF;
  brush_kind_ = brush->kind;
  pattern_width_ = brush->pattern_width;
  pattern_height_ = brush->pattern_height;
  pattern_stride_ = stride;
  pattern_ = std::move(pattern);
  return kOk;
}

int RasterDevice::SetRop2(int32_t rop2) {
  // MakeInk subtracts 1 and reads the result as a four-bit table, so exactly 16 values are
  // possible.
  if (rop2 < 1 || rop2 > 16) return Refuse("SetRop2", kBadArgument, "raster operation out of range");
  rop_ = rop2;
  return kOk;
}

int RasterDevice::SetFillRule(uint32_t rule) {
  if (rule != spool::kFillEvenOdd && rule != spool::kFillWinding) {
    return Refuse("SetFillRule", kBadArgument, "unknown fill rule");
  }
  fill_rule_ = rule == spool::kFillWinding ? FillRule::kWinding : FillRule::kEvenOdd;
  return kOk;
}

// ---- Painting ---------------------------------------------------------------

RasterDevice::Ink RasterDevice::MakeInk(uint32_t rgb, bool with_pattern) const {
  Ink ink;
  ink.color = Pixel(rgb);
  ink.rop = rop_;
  // A binary raster operation is a truth table over (pen, destination):
  // bit (2 pen + destination) of rop - 1.
  const auto code = static_cast<uint32_t>(rop_ - 1);
  // Each table bit is widened to a full mask, so one expression handles 32 bits at once. Operation
  // 13 gives code 12 (binary 1100) and sets m2 and m3, which yields the pen; operation 7 gives
  // code 6 (0110) and sets m1 and m2, which yields pen XOR destination.
  ink.m0 = (code & 1) ? ~0u : 0, ink.m1 = (code & 2) ? ~0u : 0;
  ink.m2 = (code & 4) ? ~0u : 0, ink.m3 = (code & 8) ? ~0u : 0;
  if (with_pattern && brush_kind_ == spool::kBrushPatterned) {
    ink.background = Pixel(brush_background_);
    // The ink refers to the device's pattern instead of copying it, so it is made afresh for each
    // paint call and not kept across a SetBrush.
    ink.pattern = &pattern_;
    ink.pattern_width = pattern_width_;
    ink.pattern_height = pattern_height_;
    ink.pattern_stride = pattern_stride_;
    ink.pattern_scale = scale_;
  }
  return ink;
}

// Does no clipping of its own: the range must be non-empty and lie within the row, as
// ForClippedSpans delivers it.
void RasterDevice::PaintSpan(uint32_t* row, int32_t y, int32_t x0, int32_t x1, const Ink& ink) const {
  uint32_t* p = row + x0;
  const auto n = static_cast<std::size_t>(x1 - x0);
  // For each bit, exactly one of the four terms can apply, chosen by source s and destination d.
  // The top byte is set again afterwards, because operations such as XOR would clear it.
  const auto apply = [&ink](uint32_t d, uint32_t s) {
    return ((~s & ~d & ink.m0) | (~s & d & ink.m1) | (s & ~d & ink.m2) | (s & d & ink.m3)) | 0xFF000000u;
  };
  if (!ink.pattern) {
    switch (ink.rop) {
      case spool::kRop2Nop:
        return;
      case spool::kRop2CopyPen:
        std::fill_n(p, n, ink.color);
        return;
      case spool::kRop2Black:
        std::fill_n(p, n, 0xFF000000u);
        return;
      case spool::kRop2White:
        std::fill_n(p, n, kWhite);
        return;
      default:
        for (std::size_t i = 0; i < n; ++i) p[i] = apply(p[i], ink.color);
        return;
    }
  }
  // Patterns repeat from raster (0, 0), so bands and slots line up; under a
  // zoom a pattern pixel covers the raster pixels whose centres fall in it.
  if (ink.pattern_scale != 1) {
    // At a scale of 2, raster columns 2 and 3 give floor(1.25) and floor(1.75), so both show
    // pattern column 1. The second modulo keeps the result in range for negative input.
    const auto cell = [&ink](int32_t v, uint32_t size) {
      const auto t = static_cast<int64_t>(std::floor((v + 0.5) / ink.pattern_scale));
      return static_cast<uint32_t>(((t % size) + size) % size);
    };
    const uint8_t* scaled_bits = ink.pattern->data() + static_cast<std::size_t>(cell(y, ink.pattern_height)) * ink.pattern_stride;
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t sx = cell(x0 + static_cast<int32_t>(i), ink.pattern_width);
      // The leftmost pixel is the highest bit of a byte: column 10 is bit 5 of byte 1. Clear bits
      // are painted with the background colour, not left transparent.
      const bool set = (scaled_bits[sx >> 3] >> (7 - (sx & 7))) & 1;
      p[i] = apply(p[i], set ? ink.color : ink.background);
    }
    return;
  }
  const uint8_t* bits = ink.pattern->data() +
                        static_cast<std::size_t>(static_cast<uint32_t>(y) % ink.pattern_height) * ink.pattern_stride;
  // The row above and this column come from raster coordinates, not from the band or the span. Row
  // 64 of a pattern 10 high uses pattern row 4, even when a band starts there.
  auto px = static_cast<uint32_t>(x0) % ink.pattern_width;
  for (std::size_t i = 0; i < n; ++i) {
    const bool set = (bits[px >> 3] >> (7 - (px & 7))) & 1;
    p[i] = apply(p[i], set ? ink.color : ink.background);
    if (++px == ink.pattern_width) px = 0;
  }
}

// EnsureClip must have run, and the scan must have been built for the rows of clip_bounds_. The
// scan is limited to the bounds; the finer cut along clip paths happens for each span.
void RasterDevice::FillScanned(ScanConverter& scan, FillRule rule, const Ink& ink) {
  scan.Scan(clip_bounds_.left, clip_bounds_.right, rule, [&](int32_t y, const Span* spans, std::size_t n) {
    uint32_t* row = Row(y);
    for (std::size_t i = 0; i < n; ++i) {
      ForClippedSpans(y, spans[i].x0, spans[i].x1, [&](int32_t a, int32_t b) { PaintSpan(row, y, a, b, ink); });
    }
  });
}

int RasterDevice::PaintPath(uint32_t no_fill, uint32_t mode) {
  if (!page_open_) return Refuse("PaintPath", kBadState, "no page is open");
  // Both outlines are taken out first, so the path is used up even when nothing is visible in this
  // band. To draw it again in the next band, the caller has to build it again.
  Figures fill = std::move(fill_path_), stroke = std::move(stroke_path_);
  fill_path_.Clear();
  stroke_path_.Clear();
  if (!Drawable() || fill.Empty()) return kOk;
  EnsureClip();
  if (clip_bounds_.Empty()) return kOk;
  const BoxF visible{static_cast<double>(clip_bounds_.left), static_cast<double>(clip_bounds_.top),
                     static_cast<double>(clip_bounds_.right), static_cast<double>(clip_bounds_.bottom)};
  try {
    // The bounds test spares the scan for a figure that lies wholly outside the visible area.
    if (!no_fill && brush_kind_ != spool::kBrushHollow && fill.Bounds().Intersects(visible)) {
      ScanConverter scan(clip_bounds_.top, clip_bounds_.bottom);
      scan.AddFigures(fill);
      FillScanned(scan, (mode & spool::kModeWinding) ? FillRule::kWinding : fill_rule_, MakeInk(brush_rgb_, true));
    }
    if ((mode & spool::kModeStroke) && pen_style_ != spool::kPenNull) {
      const double scale = Scale();
      std::vector<double> dashes(pen_dashes_);
      for (double& d : dashes) d *= scale;
      StrokeStyle style;
      // A pen of width 0, or one that the zoom makes thinner, is still drawn one pixel wide.
      style.width = std::max(1.0, pen_width_ * scale);
      style.dashes = dashes.data();
      style.dash_count = dashes.size();
      const BoxF bounds = stroke.Bounds();
      // A stroke reaches beyond its path, so the box is widened by half the pen width plus one
      // pixel: a width of 6 adds 4 on each side.
      const double grow = style.width / 2 + 1;
      if (BoxF{bounds.left - grow, bounds.top - grow, bounds.right + grow, bounds.bottom + grow}.Intersects(visible)) {
        ScanConverter scan(clip_bounds_.top, clip_bounds_.bottom);
        StrokeFigures(stroke, style, visible, scan);
        // The fill is already painted, so the pen lies on top of it. Winding is used whatever the
        // caller's rule, because even-odd would leave a hole where the stroke covers a spot twice.
        FillScanned(scan, FillRule::kWinding, MakeInk(pen_rgb_, false));
      }
    }
  } catch (const std::bad_alloc&) {
    return Refuse("PaintPath", kNoMemory, "out of memory");
  }
  return kOk;
}

// ---- Masks and images -----------------------------------------------------------

// Runs op(pixel, sx, sy) for each raster pixel of the band and clip whose
// centre maps into |dest|, with (sx, sy) the source pixel nearest to it.
template <typename Op>
void RasterDevice::Blit(const RectL& dest, uint32_t src_width, uint32_t src_height, Op&& op) {
  EnsureClip();
  // This is the box around the mapped destination. Under an oblique matrix some of its pixels lie
  // outside the destination, and index() below sorts them out.
  const IRect area = MapRectPixels(dest).Intersect(clip_bounds_);
  if (area.Empty()) return;
  // Page position of a raster pixel's centre: inverse(pixel - offset) + 0.5
  // (half a page pixel shrunk by the scale); source position u = (page x - left) * width / dest width, likewise v.
  const double det = m_[0] * m_[3] - m_[1] * m_[2];
  // The determinant is not zero, because SetTransform refuses such a matrix and SetScale keeps the
  // zoom at 1/64 or more.
  const double i11 = m_[3] / det, i12 = -m_[2] / det, i21 = -m_[1] / det, i22 = m_[0] / det;
  const double ox = m_[4] + static_cast<double>(origin_x_), oy = m_[5] + static_cast<double>(origin_y_);
  // Source pixels per page pixel. The destination must not be empty, or this would divide by zero;
  // DrawGlyph and DrawImage return before that.
  const double su = static_cast<double>(src_width) / (static_cast<double>(dest.right) - dest.left);
  const double sv = static_cast<double>(src_height) / (static_cast<double>(dest.bottom) - dest.top);
  const double ux = i11 * su, uy = i12 * su, vx = i21 * sv, vy = i22 * sv;
  const double half = 0.5 / scale_;
  // Under the identity, a source 2 wide drawn into 0 to 4 gives su = 0.5 and uc = 0.25, so columns
  // 0 to 3 land on 0.25, 0.75, 1.25 and 1.75, that is on source columns 0, 0, 1, 1.
  const double uc = (-(i11 * ox + i12 * oy) + half - dest.left) * su;
  const double vc = (-(i21 * ox + i22 * oy) + half - dest.top) * sv;
  const auto index = [](double t, uint32_t limit) -> int32_t {
    const double f = std::floor(t);
    // The range is tested before the conversion to an integer; -1 marks a pixel that lies outside
    // the source and is skipped.
    return f >= 0 && f < limit ? static_cast<int32_t>(f) : -1;
  };
  // Axis-aligned matrices: one source coordinate follows the column, the
  // other the row; the column's is tabled once.
  const bool straight = uy == 0 && vx == 0, turned = ux == 0 && vy == 0;
  if (straight || turned) {
    // Entry 0 belongs to column area.left. The entries are source columns for an upright matrix
    // and source rows for a quarter turn.
    table_.resize(static_cast<std::size_t>(area.right - area.left));
    for (int32_t x = area.left; x < area.right; ++x) {
      table_[static_cast<std::size_t>(x - area.left)] =
          straight ? index(uc + ux * x, src_width) : index(vc + vx * x, src_height);
    }
  }
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* row = Row(y);
    if (straight || turned) {
      const int32_t fixed = straight ? index(vc + vy * y, src_height) : index(uc + uy * y, src_width);
      // The whole raster row falls outside the source, so nothing in it can be painted.
      if (fixed < 0) continue;
      ForClippedSpans(y, area.left, area.right, [&](int32_t a, int32_t b) {
        for (int32_t x = a; x < b; ++x) {
          const int32_t t = table_[static_cast<std::size_t>(x - area.left)];
          if (t < 0) continue;
          if (straight) {
            op(row + x, t, fixed);
          } else {
            op(row + x, fixed, t);
          }
        }
      });
      continue;
    }
    ForClippedSpans(y, area.left, area.right, [&](int32_t a, int32_t b) {
      for (int32_t x = a; x < b; ++x) {
        // A skewed or obliquely turned matrix makes both source coordinates depend on both x and
        // y, so they are worked out for each pixel.
        const int32_t sx = index(uc + ux * x + uy * y, src_width), sy = index(vc + vx * x + vy * y, src_height);
        if (sx >= 0 && sy >= 0) op(row + x, sx, sy);
      }
    });
  }
}

int RasterDevice::DrawGlyph(const contract::GlyphMask* glyph) {
  if (!page_open_) return Refuse("DrawGlyph", kBadState, "no page is open");
  if (!glyph) return Refuse("DrawGlyph", kBadArgument, "null glyph");
  if (glyph->width > kMaxImageSide || glyph->height > kMaxImageSide) {
    return Refuse("DrawGlyph", kBadArgument, "glyph size out of range");
  }
  // An empty glyph, such as a blank, succeeds before the rows are looked at, so its rows pointer
  // may be null.
  if (glyph->width == 0 || glyph->height == 0) return kOk;
  if (!glyph->rows) return Refuse("DrawGlyph", kBadArgument, "null glyph rows");
  if (glyph->stride < (glyph->width + 7) / 8) return Refuse("DrawGlyph", kBadArgument, "stride shorter than a row");
  if (!Drawable()) return kOk;
  const RectL dest{glyph->x, glyph->y, static_cast<int32_t>(glyph->x + static_cast<int64_t>(glyph->width)),
                   static_cast<int32_t>(glyph->y + static_cast<int64_t>(glyph->height))};
  // The sums above are made in 64 bits and cut to 32. One that runs past the largest coordinate
  // wraps to a negative number, which shows here as an edge before its start.
  if (dest.right < dest.left || dest.bottom < dest.top) return Refuse("DrawGlyph", kBadArgument, "glyph off the coordinate range");
  // Set mask bits take the brush's plain colour, even when the brush is patterned, and clear bits
  // leave the raster as it was.
  const Ink ink = MakeInk(brush_rgb_, false);
  if (ink.rop == spool::kRop2Nop) return kOk;
  const uint8_t* rows = glyph->rows;
  const std::size_t stride = glyph->stride;
  // m_ includes the zoom, so a scaled glyph takes the general route through Blit.
  if (m_[0] == 1 && m_[1] == 0 && m_[2] == 0 && m_[3] == 1) {
    // Upright pages, the common case: mask bits straight onto the rows.
    EnsureClip();
    const double left = glyph->x + m_[4] + static_cast<double>(origin_x_);
    const double top = glyph->y + m_[5] + static_cast<double>(origin_y_);
    const IRect area = IRect{ClampToPixel(left), ClampToPixel(top), ClampToPixel(left + glyph->width),
                             ClampToPixel(top + glyph->height)}
                           .Intersect(clip_bounds_);
    const bool copy = ink.rop == spool::kRop2CopyPen;
    for (int32_t y = area.top; y < area.bottom; ++y) {
      uint32_t* row = Row(y);
      // Counts from the glyph's own top, not from the band: a glyph at row 60 in a band that
      // starts at row 64 begins there with mask row 4.
      const uint8_t* bits = rows + static_cast<std::size_t>(y - static_cast<int64_t>(top)) * stride;
      ForClippedSpans(y, area.left, area.right, [&](int32_t a, int32_t b) {
        for (int32_t x = a; x < b; ++x) {
          const auto sx = static_cast<std::size_t>(x - static_cast<int64_t>(left));
          if (!((bits[sx >> 3] >> (7 - (sx & 7))) & 1)) continue;
          const uint32_t d = row[x], s = ink.color;
          row[x] = copy ? s : ((~s & ~d & ink.m0) | (~s & d & ink.m1) | (s & ~d & ink.m2) | (s & d & ink.m3)) | 0xFF000000u;
        }
      });
    }
    return kOk;
  }
  Blit(dest, glyph->width, glyph->height, [&](uint32_t* p, int32_t sx, int32_t sy) {
    const uint8_t byte = rows[static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx >> 3)];
    if ((byte >> (7 - (sx & 7))) & 1) {
      const uint32_t d = *p, s = ink.color;
      *p = ((~s & ~d & ink.m0) | (~s & d & ink.m1) | (s & ~d & ink.m2) | (s & d & ink.m3)) | 0xFF000000u;
    }
  });
  return kOk;
}

// Images overwrite or blend by their own rules; the operation from SetRop2 is not applied to them.
// Only a call with coverage requires the coverage pointer.
int RasterDevice::DrawImage(const contract::ImageBlit* image, bool with_coverage) {
  const char* call = with_coverage ? "DrawMaskedImage" : "DrawImage";
  if (!page_open_) return Refuse(call, kBadState, "no page is open");
  if (!image) return Refuse(call, kBadArgument, "null image");
  if (image->bits_per_pixel != 24 && image->bits_per_pixel != 32) {
    return Refuse(call, kBadArgument, "bits per pixel is neither 24 nor 32");
  }
  if (image->width == 0 || image->height == 0 || image->width > kMaxImageSide || image->height > kMaxImageSide) {
    return Refuse(call, kBadArgument, "image size out of range");
  }
  const uint32_t bytes = image->bits_per_pixel / 8;
  if (image->stride < image->width * bytes) return Refuse(call, kBadArgument, "stride shorter than a row");
  if (!image->pixels) return Refuse(call, kBadArgument, "null pixels");
  if (with_coverage && !image->coverage) return Refuse(call, kBadArgument, "null coverage");
  const RectL& d = image->dest;
  if (d.right < d.left || d.bottom < d.top) return Refuse(call, kBadArgument, "destination is inverted");
  // An empty destination has nothing to paint and would make Blit divide by zero.
  if (d.right == d.left || d.bottom == d.top || !Drawable()) return kOk;
  const uint8_t* pixels = image->pixels;
  const std::size_t stride = image->stride;
  // Reads blue, green and red in that byte order. The fourth byte of a 32-bit pixel is ignored and
  // the top byte is set, so it does not act as transparency.
  const auto source = [&](int32_t sx, int32_t sy) {
    const uint8_t* s = pixels + static_cast<std::size_t>(sy) * stride + static_cast<std::size_t>(sx) * bytes;
    return 0xFF000000u | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
  };
  if (!with_coverage) {
    Blit(d, image->width, image->height, [&](uint32_t* p, int32_t sx, int32_t sy) { *p = source(sx, sy); });
    return kOk;
  }
  const uint8_t* coverage = image->coverage;
  // Coverage has one byte per pixel and its own row length, rounded up to a multiple of 4 whatever
  // the image's stride: a width of 5 gives 8 bytes.
  const std::size_t coverage_stride = (static_cast<std::size_t>(image->width) + 3) & ~std::size_t{3};
  const bool and_source = image->rop3 == spool::kBlendAnd;
  Blit(d, image->width, image->height, [&](uint32_t* p, int32_t sx, int32_t sy) {
    // Coverage 0 leaves the pixel alone, 255 replaces it and values between are blended.
    const uint32_t alpha = coverage[static_cast<std::size_t>(sy) * coverage_stride + static_cast<std::size_t>(sx)];
    if (and_source) {
      // Here coverage only switches a pixel on or off, without grades. A white source leaves the
      // raster unchanged and a black one turns it black.
      if (alpha != 0) *p &= source(sx, sy);
    } else if (alpha == 255) {
      *p = source(sx, sy);
    } else if (alpha != 0) {
      *p = Blend(source(sx, sy), *p, alpha);
    }
  });
  return kOk;
}

}  // namespace vrx::standin::raster
