/*
 * Enlarges an image by pulling rows through a chain of stages: a source that unpacks pixels, an
 * optional enlarger by 2 or 3, and an output that stores rows in the caller's layout. A rectangle
 * is set at the output end and passed towards the source, each enlarger widening it by the
 * neighbours its filter needs; after that, rows are fetched strictly downwards. Between stages a
 * row is three bytes per pixel with repeated edge pixels on both sides, and it lives in the
 * producer's buffer until the next fetch. For two threads the rectangle is split between two
 * separate chains.
 */
#include "render/photo/image_stages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/thread/worker.h"
#include "render/photo/edge_classes.h"

namespace vrx::render::photo {

namespace {

// Row pointers handed between stages point this far into their buffer, so reading a few pixels to
// the left or right of the row stays inside it.
constexpr std::size_t kSlackBytes = 3 * kSlack;

std::uint8_t Clamp255(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Division in C++ cuts towards zero, but a position left of zero must go down: -1 over 3 gives -1
// here, not 0. The divisor must be positive.
std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Rounds up by negating twice: 7 over 3 becomes -FloorDiv(-7, 3) = 3.
std::int32_t CeilDiv(std::int32_t a, std::int32_t b) { return -FloorDiv(-a, b); }

std::size_t RowBytes(std::int32_t width) { return (static_cast<std::size_t>(width) + 2 * kSlack) * 3; }

// Repeats the first and last pixel of a row of |width| pixels (which starts
// kSlack pixels into |row|) into the slack.
void FillSlack(std::uint8_t* row, std::int32_t width) {
  // The width must be at least one, otherwise the last pixel would lie before the first. The
  // stages refuse empty rectangles before they get here.
  std::uint8_t* first = row + kSlackBytes;
  std::uint8_t* last = first + 3 * (static_cast<std::size_t>(width) - 1);
  for (int k = 1; k <= kSlack; ++k) {
    std::memcpy(first - 3 * k, first, 3);
    std::memcpy(last + 3 * k, last, 3);
  }
}

}  // namespace

PixelLayout LayoutForCode(int code) {
  // Unknown codes are treated like code 2. Codes 4 and 8 have four bytes per pixel, and
  // OutputStage::Write leaves the one without a colour untouched.
  switch (code) {
    case 1: return {2, 1, 0, 3};
    case 2: return {0, 1, 2, 3};
    case 4: return {3, 2, 1, 4};
    case 8: return {0, 1, 2, 4};
    default: return {0, 1, 2, 3};
  }
}

// ---- Stage ----------------------------------------------------------------------

Rect Stage::Clamp(const Rect& rect) const {
  // A rectangle wholly outside the stage comes out with its ends crossed, so callers have to test
  // Empty() before using a width or height.
  return {std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, width_), std::min(rect.y1, height_)};
}

Rect Stage::MapToSource(const Rect& rect) const {
  const Rect r = Clamp(rect);
  if (factor_ <= 1) return r;
  // The predecessor's size, from this stage's.
  const std::int32_t w = factor_ == 2 ? (width_ + 1) / 2 : width_ / 3;
  const std::int32_t h = factor_ == 2 ? (height_ + 1) / 2 : height_ / 3;
  // The margin of two pixels covers the widest reach of both enlargers. At factor 3, output rows
  // 30 to 32 belong to source row 10 and ask for rows 8 to 12, cut to the image.
  return {std::max(FloorDiv(r.x0, factor_) - 2, 0), std::max(FloorDiv(r.y0, factor_) - 2, 0),
          std::min(CeilDiv(r.x1, factor_) + 2, w), std::min(CeilDiv(r.y1, factor_) + 2, h)};
}

std::optional<Rect> Stage::MapFromSource(const Rect& rect) const {
  const std::int32_t w = factor_ == 2 ? (width_ + 1) / 2 : factor_ == 3 ? width_ / 3 : width_;
  const std::int32_t h = factor_ == 2 ? (height_ + 1) / 2 : factor_ == 3 ? height_ / 3 : height_;
  const Rect r{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, w), std::min(rect.y1, h)};
  if (r.Empty()) return std::nullopt;
  const std::int32_t f = std::max(factor_, 1);
  // At factor 2, ten source columns map to 0 to 20 while the stage is only 19 wide; Clamp removes
  // the extra one. The result covers the pixels' own area, not the neighbours that the filter also
  // lets them affect.
  return Clamp({r.x0 * f, r.y0 * f, r.x1 * f, r.y1 * f});
}

// ---- Source -----------------------------------------------------------------------

SourceStage::SourceStage(const ImageView& image) : Stage(image.width, image.height, 1, 1), image_(image) {}

// Has to succeed before rows are fetched, as it sizes the row buffer for the rectangle's width.
bool SourceStage::SetRect(const Rect& rect) {
  rect_ = Clamp(rect);
  if (rect_.Empty() || image_.pixels == nullptr) return false;
  row_.assign(RowBytes(rect_.x1 - rect_.x0), 0);
  next_ = rect_.y0;
  return true;
}

const std::uint8_t* SourceStage::FirstRow() {
  // Rewinding lets the same rectangle be read again without another SetRect.
  next_ = rect_.y0;
  return Load();
}

const std::uint8_t* SourceStage::NextRow() { return Load(); }

const std::uint8_t* SourceStage::Load() {
  // A null row means that the rectangle is used up.
  if (rect_.Empty() || next_ >= rect_.y1) return nullptr;
  const std::uint8_t* in = image_.pixels + static_cast<std::size_t>(next_) * image_.stride;
  ++next_;
  const PixelLayout l = image_.layout;
  const std::int32_t width = rect_.x1 - rect_.x0;
  std::uint8_t* out = row_.data() + kSlackBytes;
  const std::uint8_t* p = in + static_cast<std::size_t>(rect_.x0) * l.bytes;
  // A separate loop for one layout with fixed offsets; it gives the same bytes as the general loop
  // below.
  if (l.bytes == 3 && l.red == 2 && l.green == 1 && l.blue == 0) {
    for (std::int32_t x = 0; x < width; ++x, p += 3, out += 3) {
      out[0] = p[2], out[1] = p[1], out[2] = p[0];
    }
  } else {
    for (std::int32_t x = 0; x < width; ++x, p += l.bytes, out += 3) {
      out[0] = p[l.red], out[1] = p[l.green], out[2] = p[l.blue];
    }
  }
  // The slack repeats the edge of the requested rectangle, not the image's real neighbours. A
  // stage that needs true pixels beyond its area must ask for them, which is the purpose of the
  // margin in MapToSource.
  FillSlack(row_.data(), width);
  return row_.data() + kSlackBytes;
}

// ---- Weights ----------------------------------------------------------------------

double CubicKernel(double x, double a) {
  // The kernel is symmetric, 1 at distance 0 and 0 at distances 1 and 2, so source pixels pass
  // through unchanged at their own positions. The parameter a sets the depth of the negative
  // lobes: with a = -2, distance 0.5 gives 0.75 and distance 1.5 gives -0.25.
  x = std::fabs(x);
  if (x <= 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
  if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
  return 0;
}

// Weights for a point halfway between two pixels, in units of 1/1024. Two near and two far ones
// must add up to 1024, as 2 x 704 - 2 x 192 does, so that flat areas keep their value. Families
// outside 2, 3 and 4 take the plain mean of the two nearest pixels.
Factor2Weights WeightsFactor2(int kernel_family) {
  switch (kernel_family) {
    case 2: return {704, -192};
    case 3: return {768, -256};
    case 4: return {896, -384};
    default: return {512, 0};
  }
}

Factor3Weights WeightsFactor3(int kernel_family) {
  // The first two sets add up to 1023, but rounding hides the missing unit: a flat 255 gives 255 x
  // 1023 + 512 = 261377, and shifted by 10 that is 255 again. Unlike at factor 2, family 0 gets a
  // cubic kernel here, the same as family 2.
  std::array<int, 4> near_far{834, 417, -152, -76};  // k(1/3), k(2/3), k(4/3), k(5/3)
  if (kernel_family == 3) near_far = {872, 493, -228, -114};
  if (kernel_family == 4) near_far = {910, 569, -303, -152};
  Factor3Weights w;
  // The four weights belong to the pixels at -1, 0, +1 and +2. From a point one third along, these
  // are 4/3, 1/3, 2/3 and 5/3 away; two thirds along is the mirror image.
  w.third = {near_far[2], near_far[0], near_far[1], near_far[3]};
  w.two_thirds = {near_far[3], near_far[1], near_far[0], near_far[2]};
  return w;
}

// Entries are signed because kernel weights can be negative.
std::array<std::int32_t, 256> WeightTable(int weight) {
  std::array<std::int32_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = weight * v;
  return table;
}

// ---- Row window ---------------------------------------------------------------------

RowWindow::RowWindow(Stage& source, int rows) : source_(source), rows_(rows) {}

// Passes the rectangle on to the source and forgets the rows held so far, so it must come before
// any call of Row and again whenever reading restarts.
bool RowWindow::Start(const Rect& source_rect) {
  rect_ = source_rect;
  if (rect_.Empty() || !source_.SetRect(rect_)) return false;
  row_bytes_ = RowBytes(rect_.x1 - rect_.x0);
  buffer_.assign(row_bytes_ * static_cast<std::size_t>(rows_), 0);
  next_ = rect_.y0;
  return true;
}

const std::uint8_t* RowWindow::Row(std::int32_t y) {
  // Rows above or below the rectangle become its first or last row, which repeats the edge
  // vertically as the slack does sideways.
  y = std::clamp(y, rect_.y0, rect_.y1 - 1);
  while (next_ <= y) {
    // The very first fetch goes through FirstRow, which starts the source at the top of its
    // rectangle.
    const std::uint8_t* row = next_ == rect_.y0 ? source_.FirstRow() : source_.NextRow();
    if (row == nullptr) return nullptr;
    // The row is copied with its slack because the source reuses its buffer for the next one. Row
    // y goes to slot y modulo the row count, replacing the oldest.
    std::memcpy(buffer_.data() + row_bytes_ * static_cast<std::size_t>(next_ % rows_), row - kSlackBytes, row_bytes_);
    ++next_;
  }
  if (y < next_ - rows_) return nullptr;  // fell out of the window: callers only move forward
  return buffer_.data() + row_bytes_ * static_cast<std::size_t>(y % rows_) + kSlackBytes;
}

// ---- Factor 2 -------------------------------------------------------------------------

Enlarger2::Enlarger2(std::unique_ptr<Stage> source, int kernel_family)
    : Stage(2 * source->width() - 1, 2 * source->height() - 1, 4, 2),
      source_(std::move(source)),
      rows_(*source_, 4),
      weights_(WeightsFactor2(kernel_family)) {}

bool Enlarger2::SetRect(const Rect& rect) {
  rect_ = Clamp(rect);
  if (rect_.Empty() || !rows_.Start(MapToSource(rect_))) return false;
  next_ = rect_.y0;
  // First and last source column touched: output columns 5 to 7 need source columns 2 and 3.
  const std::int32_t xa = rect_.x0 / 2, xb = (rect_.x1 - 1) / 2;
  // One column to the left and two to the right of the source span are needed for the horizontal
  // pass, hence three more than the span itself.
  sums_.assign(static_cast<std::size_t>(xb - xa + 4) * 3, 0);
  out_.assign(RowBytes(2 * (xb - xa + 1)), 0);
  return true;
}

const std::uint8_t* Enlarger2::FirstRow() {
  // The row window cannot go back, so starting over after rows were produced means setting the
  // rectangle again.
  if (next_ != rect_.y0 && !SetRect(rect_)) return nullptr;
  return Produce();
}

const std::uint8_t* Enlarger2::NextRow() { return Produce(); }

const std::uint8_t* Enlarger2::Produce() {
  if (rect_.Empty() || next_ >= rect_.y1) return nullptr;
  const std::int32_t oy = next_++;
  const std::int32_t y = oy / 2;
  const std::int32_t xa = rect_.x0 / 2, xb = (rect_.x1 - 1) / 2;
  const std::int32_t n = xb - xa + 1;                 // source columns
  const std::int32_t base = xa - rows_.rect().x0;     // their first, in the window's rows
  const std::int32_t nw = weights_.near, fw = weights_.far;
  // Output pixels 2xa ... 2xb + 1 first, at kSlack into out_.
  std::uint8_t* t = out_.data() + kSlackBytes;
  // Even output rows lie exactly on a source row: its pixels are copied, and only the points
  // between them are interpolated.
  if ((oy & 1) == 0) {
    const std::uint8_t* p = rows_.Row(y);
    if (p == nullptr) return nullptr;
    p += 3 * base;
    for (std::int32_t i = 0; i < n; ++i, p += 3, t += 6) {
      for (int c = 0; c < 3; ++c) {
        t[c] = p[c];
        // Adding 512 rounds to nearest. With family 2 and neighbours 0, 0, 255 and 255 the sum is
        // 512 x 255 = 130560, which gives 128.
        const std::int32_t v = fw * (p[c - 3] + p[c + 6]) + nw * (p[c] + p[c + 3]);
        t[3 + c] = Clamp255((v + 512) >> 10);
      }
    }
  } else {
    // The rows are asked for in rising order, since fetching a lower row can push the oldest out
    // of the window. Its four rows are exactly what an odd output row uses.
    const std::uint8_t* a = rows_.Row(y - 1);
    const std::uint8_t* b = rows_.Row(y);
    const std::uint8_t* c2 = rows_.Row(y + 1);
    const std::uint8_t* d = rows_.Row(y + 2);
    if (a == nullptr || b == nullptr || c2 == nullptr || d == nullptr) return nullptr;
    // Unrounded vertical sums of columns xa - 1 ... xb + 2.
    const std::int32_t count = 3 * (n + 3);
    const std::int32_t from = 3 * (base - 1);
    std::int32_t* v = sums_.data();
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t at = from + k;
      // Kept at 1024 times the pixel scale so that the value is rounded only once, after the
      // horizontal pass.
      v[k] = fw * (a[at] + d[at]) + nw * (b[at] + c2[at]);
    }
    const std::int32_t fn = nw, ff = -fw;
    for (std::int32_t i = 0; i < n; ++i, t += 6) {
      const std::int32_t* s = v + 3 * (i + 1);
      for (int c = 0; c < 3; ++c) {
        t[c] = Clamp255((s[c] + 512) >> 10);
        // Two passes make the scale 1024 x 1024, hence the shift by 20 with half a unit added. In
        // the worst case, family 4, the weights' magnitudes add up to 2560 per pass, and 255 x
        // 2560 x 2560 = 1671168000 still fits in 32 bits.
        const std::int32_t centre = (s[c] + s[c + 3]) * fn - (s[c - 3] + s[c + 6]) * ff + (1 << 19);
        t[3 + c] = Clamp255(centre >> 20);
      }
    }
  }
  // The rectangle's columns start at 2xa or 2xa + 1.
  const std::int32_t shift = rect_.x0 - 2 * xa;
  const std::int32_t width = rect_.x1 - rect_.x0;
  std::uint8_t* row = out_.data();
  // Pixels are produced in pairs. If the rectangle starts at column 5, the row begins with column
  // 4 and has to move down by one pixel; the areas overlap, so memmove is required.
  if (shift != 0) std::memmove(row + kSlackBytes, row + kSlackBytes + 3 * shift, 3 * static_cast<std::size_t>(width));
  FillSlack(row, width);
  return row + kSlackBytes;
}

// ---- Factor 3 -------------------------------------------------------------------------

Enlarger3::Enlarger3(std::unique_ptr<Stage> source, int kernel_family, bool cubic_only)
    : Stage(3 * source->width(), 3 * source->height(), 5, 3),
      source_(std::move(source)),
      rows_(*source_, 5),
      weights_(WeightsFactor3(kernel_family)),
      cubic_only_(cubic_only) {}

bool Enlarger3::SetRect(const Rect& rect) {
  rect_ = Clamp(rect);
  if (rect_.Empty() || !rows_.Start(MapToSource(rect_))) return false;
  next_ = rect_.y0;
  // The cached blocks and means belong to the old columns. Resetting their row numbers forces both
  // to be computed again for the new rectangle.
  prepared_row_ = -1;
  const std::int32_t xa = rect_.x0 / 3, xb = (rect_.x1 - 1) / 3;
  const std::size_t n = static_cast<std::size_t>(xb - xa + 1);
  // 27 bytes per source pixel: nine cells for each of three channels, one channel after the other.
  blocks_.assign(n * 27, 0);
  means_.assign((n + 4) * 5, 0);
  means_row_.fill(-1);
  column_min_.assign(n + 4, 0);
  column_max_.assign(n + 4, 0);
  sums_.assign((n + 3) * 3, 0);
  out_.assign(RowBytes(static_cast<std::int32_t>(3 * n)), 0);
  return true;
}

const std::uint8_t* Enlarger3::FirstRow() {
  if (next_ != rect_.y0 && !SetRect(rect_)) return nullptr;
  return Produce();
}

const std::uint8_t* Enlarger3::NextRow() { return Produce(); }

bool Enlarger3::PrepareSourceRow(std::int32_t y) {
  const std::int32_t xa = rect_.x0 / 3, xb = (rect_.x1 - 1) / 3;
  const std::int32_t n = xb - xa + 1;
  const std::int32_t base = xa - rows_.rect().x0;
  const std::size_t span = static_cast<std::size_t>(n + 4);
  const Rect& window = rows_.rect();
  // Rows y - 2 ... y + 2 and their means over columns xa - 2 ... xb + 2; a
  // row's means are computed once, when it first enters the window.
  std::array<const std::uint8_t*, 5> rows{};
  std::array<const std::int32_t*, 5> means{};
  for (std::size_t r = 0; r < 5; ++r) {
    // The clamped number is needed here as well as inside Row, because it also selects the slot of
    // the means. At the top edge several of the five entries therefore share one row.
    const std::int32_t row = std::clamp(y - 2 + static_cast<std::int32_t>(r), window.y0, window.y1 - 1);
    rows[r] = rows_.Row(row);
    if (rows[r] == nullptr) return false;
    std::int32_t* m = means_.data() + span * static_cast<std::size_t>(row % 5);
    means[r] = m;
    if (means_row_[static_cast<std::size_t>(row % 5)] == row) continue;
    means_row_[static_cast<std::size_t>(row % 5)] = row;
    const std::uint8_t* p = rows[r] + 3 * (base - 2);
    for (std::size_t k = 0; k < span; ++k, p += 3) m[k] = (p[0] + p[1] + p[2]) / 3;
  }
  for (std::size_t k = 0; k < span; ++k) {
    std::int32_t lo = means[0][k], hi = lo;
    // Finding the extremes per column first means each pixel below compares five column results
    // instead of 25 means.
    for (std::size_t r = 1; r < 5; ++r) lo = std::min(lo, means[r][k]), hi = std::max(hi, means[r][k]);
    column_min_[k] = lo, column_max_[k] = hi;
  }
  std::array<int, 9> inner{};
  std::array<std::uint8_t, 9> block{};
  for (std::int32_t i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    std::int32_t lo = column_min_[at], hi = column_max_[at];
    for (std::size_t c = 1; c < 5; ++c) lo = std::min(lo, column_min_[at + c]), hi = std::max(hi, column_max_[at + c]);
    std::uint8_t* out = blocks_.data() + 27 * at;
    const std::uint8_t* centre = rows[2] + 3 * (base + i);
    if (lo == hi) {
      // A flat neighbourhood has no class: the block repeats the centre.
      for (int ch = 0; ch < 3; ++ch) std::memset(out + 9 * ch, centre[ch], 9);
      continue;
    }
    const std::int32_t threshold = (lo + hi) >> 1;
    std::uint32_t marks = 0;
    for (std::size_t r = 0; r < 5; ++r) {
      const std::int32_t* m = means[r] + at;
      // The bit order must match MarkBit: row times five plus column, from the top left.
      for (std::size_t c = 0; c < 5; ++c) marks |= (m[c] >= threshold ? 1u : 0u) << (r * 5 + c);
    }
    const int edge_class = EdgeClass(marks);
    if (edge_class == kNoEdgeClass) {
      for (int ch = 0; ch < 3; ++ch) std::memset(out + 9 * ch, centre[ch], 9);
      continue;
    }
    // The class comes from the channel means, so all three channels share one edge shape, but each
    // fills it with means of its own samples.
    for (int ch = 0; ch < 3; ++ch) {
      for (std::size_t r = 0; r < 3; ++r) {
        const std::uint8_t* p = rows[r + 1] + 3 * (base + i - 1) + ch;
        inner[r * 3] = p[0], inner[r * 3 + 1] = p[3], inner[r * 3 + 2] = p[6];
      }
      ClassBlock(edge_class, inner, block);
      std::memcpy(out + 9 * ch, block.data(), 9);
    }
  }
  // Set only at the end, so a row that failed halfway is not taken for prepared.
  prepared_row_ = y;
  return true;
}

const std::uint8_t* Enlarger3::Produce() {
  if (rect_.Empty() || next_ >= rect_.y1) return nullptr;
  const std::int32_t oy = next_++;
  const std::int32_t y = oy / 3, j = oy % 3;
  // The blocks of a source row serve up to three output rows and are built only when y changes:
  // output rows 6, 7 and 8 all use source row 2.
  if (!cubic_only_ && prepared_row_ != y && !PrepareSourceRow(y)) return nullptr;
  const std::int32_t xa = rect_.x0 / 3, xb = (rect_.x1 - 1) / 3;
  const std::int32_t n = xb - xa + 1;
  const std::int32_t base = xa - rows_.rect().x0;
  const auto& h1 = weights_.third;
  const auto& h2 = weights_.two_thirds;
  std::uint8_t* t = out_.data() + kSlackBytes;
  std::int32_t cubic[3][3];  // [i][channel]
  const std::uint8_t* blocks = blocks_.data();
  const auto combine = [&](std::uint8_t* out, std::int32_t i) {
    // Selects row j of the pixel's block; the other channels follow nine bytes apart.
    const std::uint8_t* e = blocks + 27 * static_cast<std::size_t>(i) + 3 * j;
    for (int k = 0; k < 3; ++k) {
      const std::int32_t* c = cubic[k];
      // A sum above 384 means an average above 128. Bright pixels take the larger of the cubic and
      // the block value, dark ones the smaller: 200 against 230 gives 230, and 60 against 40 gives
      // 40. This pushes the two sides of an edge apart.
      const bool bright = c[0] + c[1] + c[2] > 384;
      if (cubic_only_) {
        for (int ch = 0; ch < 3; ++ch) out[3 * k + ch] = static_cast<std::uint8_t>(c[ch]);
        continue;
      }
      for (int ch = 0; ch < 3; ++ch) {
        const std::int32_t edge = e[9 * ch + k];
        out[3 * k + ch] = static_cast<std::uint8_t>(bright ? std::max(c[ch], edge) : std::min(c[ch], edge));
      }
    }
  };
  if (j == 0) {
    const std::uint8_t* p = rows_.Row(y);
    if (p == nullptr) return nullptr;
    p += 3 * base;
    for (std::int32_t i = 0; i < n; ++i, p += 3, t += 9) {
      for (int ch = 0; ch < 3; ++ch) {
        const std::uint8_t* q = p + ch;
        // The first of the three columns lies on the source pixel and takes its value unfiltered.
        cubic[0][ch] = q[0];
        cubic[1][ch] = Clamp255((h1[0] * q[-3] + h1[1] * q[0] + h1[2] * q[3] + h1[3] * q[6] + 512) >> 10);
        cubic[2][ch] = Clamp255((h2[0] * q[-3] + h2[1] * q[0] + h2[2] * q[3] + h2[3] * q[6] + 512) >> 10);
      }
      combine(t, i);
    }
  } else {
    // Output rows one third and two thirds of the way down use the mirrored weight sets. As at
    // factor 2, the vertical sums stay unrounded until the horizontal pass.
    const auto& wv = j == 1 ? h1 : h2;
    const std::uint8_t* a = rows_.Row(y - 1);
    const std::uint8_t* b = rows_.Row(y);
    const std::uint8_t* c2 = rows_.Row(y + 1);
    const std::uint8_t* d = rows_.Row(y + 2);
    if (a == nullptr || b == nullptr || c2 == nullptr || d == nullptr) return nullptr;
    const std::int32_t count = 3 * (n + 3);
    const std::int32_t from = 3 * (base - 1);
    std::int32_t* v = sums_.data();
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t at = from + k;
      v[k] = wv[0] * a[at] + wv[1] * b[at] + wv[2] * c2[at] + wv[3] * d[at];
    }
    for (std::int32_t i = 0; i < n; ++i, t += 9) {
      const std::int32_t* s = v + 3 * (i + 1);
      for (int ch = 0; ch < 3; ++ch) {
        const std::int32_t* q = s + ch;
        cubic[0][ch] = Clamp255((q[0] + 512) >> 10);
        cubic[1][ch] = Clamp255((h1[0] * q[-3] + h1[1] * q[0] + h1[2] * q[3] + h1[3] * q[6] + (1 << 19)) >> 20);
        cubic[2][ch] = Clamp255((h2[0] * q[-3] + h2[1] * q[0] + h2[2] * q[3] + h2[3] * q[6] + (1 << 19)) >> 20);
      }
      combine(t, i);
    }
  }
  // Whole groups of three are produced, so up to two pixels before the rectangle have to be
  // dropped.
  const std::int32_t shift = rect_.x0 - 3 * xa;
  const std::int32_t width = rect_.x1 - rect_.x0;
  std::uint8_t* row = out_.data();
  if (shift != 0) std::memmove(row + kSlackBytes, row + kSlackBytes + 3 * shift, 3 * static_cast<std::size_t>(width));
  FillSlack(row, width);
  return row + kSlackBytes;
}

// ---- Output -------------------------------------------------------------------------------

OutputStage::OutputStage(std::unique_ptr<Stage> source)
    : Stage(source->width(), source->height(), 1, 1), source_(std::move(source)) {}

bool OutputStage::SetRect(const Rect& rect) { return source_->SetRect(rect); }
const std::uint8_t* OutputStage::FirstRow() { return source_->FirstRow(); }
const std::uint8_t* OutputStage::NextRow() { return source_->NextRow(); }
Rect OutputStage::MapToSource(const Rect&) const { return {}; }
std::optional<Rect> OutputStage::MapFromSource(const Rect&) const { return Rect{}; }

bool OutputStage::Write(const Rect& rect, const Destination& dest) {
  const Rect r = Clamp(rect);
  if (r.Empty() || dest.pixels == nullptr || !SetRect(r)) return false;
  const PixelLayout l = dest.layout;
  const std::int32_t width = std::min(r.x1 - r.x0, dest.width);
  for (std::int32_t y = r.y0; y < r.y1; ++y) {
    // Rows outside the destination are still fetched, because the stages deliver them only in
    // sequence.
    const std::uint8_t* row = y == r.y0 ? FirstRow() : NextRow();
    if (row == nullptr) return false;
    const std::int32_t index = y - dest.first_row;
    if (index < 0 || index >= dest.rows) continue;
    const std::int32_t line = dest.bottom_up ? dest.rows - 1 - index : index;
    std::uint8_t* out = dest.pixels + static_cast<std::size_t>(line) * dest.stride;
    if (l.bytes == 3 && l.red == 0 && l.green == 1 && l.blue == 2) {
      std::memcpy(out, row, 3 * static_cast<std::size_t>(width));
      continue;
    }
    for (std::int32_t x = 0; x < width; ++x, row += 3, out += l.bytes) {
      out[l.red] = row[0], out[l.green] = row[1], out[l.blue] = row[2];
    }
  }
  return true;
}

// ---- Chain ----------------------------------------------------------------------------------

std::unique_ptr<OutputStage> BuildChain(const ImageView& image, int factor, int kernel_family) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return nullptr;
  std::unique_ptr<Stage> stage = std::make_unique<SourceStage>(image);
  // Factors other than 2 and 3 add no enlarger, and the picture passes at its own size.
  if (factor == 2) stage = std::make_unique<Enlarger2>(std::move(stage), kernel_family);
  if (factor == 3) stage = std::make_unique<Enlarger3>(std::move(stage), kernel_family);
  // Colour correction and noise smoothing join here, behind the converter.
  return std::make_unique<OutputStage>(std::move(stage));
}

bool ProduceStrips(const ImageView& image, int factor, int kernel_family, const Rect& rect, const Destination& dest,
                   int threads) {
  const std::int32_t rows = rect.y1 - rect.y0;
  // More than two threads are treated as two, and fewer than 16 rows stay on the calling thread.
  if (threads < 2 || rows < 16) {
    auto chain = BuildChain(image, factor, kernel_family);
    return chain != nullptr && chain->Write(rect, dest);
  }
  // Each strip has its own chain and asks the image for its own neighbouring rows, so the rows at
  // the seam equal those of a single pass. The strips share the source, which they only read, and
  // write separate destination lines.
  const std::int32_t middle = rect.y0 + rows / 2;
  // Declared before the worker because the worker's function holds a reference to it.
  bool second_ok = false;
  Worker worker;
  const bool started = worker.Start(L"photo strip", [&](Worker&) {
    auto chain = BuildChain(image, factor, kernel_family);
    second_ok = chain != nullptr && chain->Write({rect.x0, middle, rect.x1, rect.y1}, dest);
  });
  auto chain = BuildChain(image, factor, kernel_family);
  bool ok = chain != nullptr && chain->Write({rect.x0, rect.y0, rect.x1, middle}, dest);
  if (!started) {
    // Without a second thread the same chain does the other half; Write sets a new rectangle,
    // which restarts the stages.
    ok = ok && chain->Write({rect.x0, middle, rect.x1, rect.y1}, dest);
    return ok;
  }
  // Reached even if the first strip failed, because the worker's function uses locals of this
  // call; its result is read only afterwards.
  worker.Stop(true);
  return ok && second_ok;
}

}  // namespace vrx::render::photo
