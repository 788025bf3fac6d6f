// Geometry of the raster stand-in: figures in raster space (doubles), their
// flattening (Béziers, ellipses), strokes turned into outlines, and the
// scanline converter that turns outlines into pixel spans row by row.
//
// Coverage rule: a pixel is inside when its centre (x + 0.5, y + 0.5) is;
// a centre exactly on a left or top edge is inside, on a right or bottom edge
// outside. So a rectangle with integer corners covers exactly its pixels,
// right and bottom exclusive. Only the rows the converter was made for are
// ever looked at: edges that end above them or start below are dropped when
// added.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrx::standin::raster {

struct PointF {
  double x = 0, y = 0;
};

struct BoxF {
  double left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] bool Intersects(const BoxF& other) const {
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
  }
};

// Integer pixel rectangle, right and bottom exclusive.
struct IRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  [[nodiscard]] bool Empty() const { return left >= right || top >= bottom; }
  [[nodiscard]] IRect Intersect(const IRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
};

enum class FillRule { kEvenOdd, kWinding };

// Pixels [x0, x1) of one row.
struct Span {
  int32_t x0 = 0, x1 = 0;
};

// Figures of a path, each a run of points; open or closed.
struct Figures {
  struct Figure {
    uint32_t first = 0, count = 0;
    bool closed = false;
  };
  std::vector<PointF> points;
  std::vector<Figure> figures;

  void Clear() {
    points.clear();
    figures.clear();
  }
  [[nodiscard]] bool Empty() const { return figures.empty(); }
  void Add(const PointF* p, std::size_t n, bool closed);
  [[nodiscard]] BoxF Bounds() const;
};

// Doubles to pixel indices without overflow: far-away coordinates are
// clamped to a range no raster reaches.
[[nodiscard]] inline int32_t ClampToPixel(double v) {
  constexpr double kLimit = 1 << 30;
  if (!(v > -kLimit)) return -(1 << 30);
  if (v > kLimit) return 1 << 30;
  return static_cast<int32_t>(v);
}
// First pixel whose centre is at or right of |edge|.
[[nodiscard]] inline int32_t PixelAtOrAfter(double edge) { return ClampToPixel(std::ceil(edge - 0.5)); }

// Points of a cubic Bézier after its start point, at most 0.25 pixel from
// the curve (start point excluded, end point exact).
void FlattenBezier(PointF p0, PointF p1, PointF p2, PointF p3, std::vector<PointF>& out);

// Segments needed for a circle or ellipse of radius |r| pixels.
[[nodiscard]] int ArcSegments(double r);

class ScanConverter {
 public:
  // Only rows [row0, row1) are ever produced.
  ScanConverter(int32_t row0, int32_t row1) : row0_(row0), row1_(row1) {}

  void AddEdge(PointF a, PointF b);
  // A closed ring (the last point joins the first).
  void AddRing(const PointF* p, std::size_t n);
  // Every figure closed, as a fill sees them.
  void AddFigures(const Figures& figures);
  [[nodiscard]] bool Empty() const { return edges_.empty(); }

  // Calls sink(row, const Span* spans, size_t count) for each row with spans,
  // top to bottom; spans are sorted, disjoint and clamped to [xmin, xmax).
  template <typename Sink>
  void Scan(int32_t xmin, int32_t xmax, FillRule rule, Sink&& sink);

 private:
  struct Edge {
    double x = 0;     // x at the centre of row |first|
    double dxdy = 0;
    int32_t first = 0, last = 0;
    int32_t dir = 0;
  };
  int32_t row0_, row1_;
  std::vector<Edge> edges_;
  std::vector<Edge> active_;
  std::vector<double> xs_;
  std::vector<Span> spans_;
};

// A pen's outline as rings of positive orientation, to be scanned with the
// winding rule (their union is the stroke).
struct StrokeStyle {
  double width = 1;                 // raster pixels
  const double* dashes = nullptr;   // on, off, on, ... in raster pixels
  std::size_t dash_count = 0;
};
// Only the parts near |visible| are produced; dashes keep their phase.
void StrokeFigures(const Figures& figures, const StrokeStyle& style, const BoxF& visible, ScanConverter& out);

// ---- Scan ---------------------------------------------------------------------

template <typename Sink>
void ScanConverter::Scan(int32_t xmin, int32_t xmax, FillRule rule, Sink&& sink) {
  if (edges_.empty() || xmin >= xmax) return;
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.first < b.first; });
  active_.clear();
  std::size_t next = 0;
  int32_t row = std::max(row0_, edges_.front().first);
  while (row < row1_) {
    while (next < edges_.size() && edges_[next].first <= row) {
      Edge e = edges_[next++];
      if (e.last < row) continue;
      e.x += (row - e.first) * e.dxdy;
      e.first = row;
      active_.push_back(e);
    }
    if (active_.empty()) {
      if (next >= edges_.size()) break;
      row = edges_[next].first;
      continue;
    }
    // x at this row's centre; the list stays nearly sorted between rows, so
    // insertion sort is cheap.
    for (auto& e : active_) e.x = e.x + (row - e.first) * e.dxdy, e.first = row;
    for (std::size_t i = 1; i < active_.size(); ++i) {
      const Edge e = active_[i];
      std::size_t j = i;
      while (j > 0 && active_[j - 1].x > e.x) {
        active_[j] = active_[j - 1];
        --j;
      }
      active_[j] = e;
    }
    spans_.clear();
    int32_t winding = 0;
    double start = 0;
    for (const auto& e : active_) {
      const bool inside_before = rule == FillRule::kEvenOdd ? (winding & 1) != 0 : winding != 0;
      winding += e.dir;
      const bool inside_after = rule == FillRule::kEvenOdd ? (winding & 1) != 0 : winding != 0;
      if (!inside_before && inside_after) {
        start = e.x;
      } else if (inside_before && !inside_after) {
        const int32_t x0 = std::max(xmin, PixelAtOrAfter(start));
        const int32_t x1 = std::min(xmax, PixelAtOrAfter(e.x));
        if (x0 < x1) {
          if (!spans_.empty() && x0 <= spans_.back().x1) {
            spans_.back().x1 = std::max(spans_.back().x1, x1);
          } else {
            spans_.push_back({x0, x1});
          }
        }
      }
    }
    if (!spans_.empty()) sink(row, static_cast<const Span*>(spans_.data()), spans_.size());
    active_.erase(std::remove_if(active_.begin(), active_.end(), [row](const Edge& e) { return e.last <= row; }),
                  active_.end());
    ++row;
  }
  edges_.clear();
}

}  // namespace vrx::standin::raster
