#include "standins/raster/rasterizer.h"

#include <numbers>

namespace vrx::standin::raster {
namespace {

constexpr double kTolerance = 0.25;  // pixels between a curve and its polygon
constexpr double kEndShift = 1.0 / 1024;

PointF Lerp(PointF a, PointF b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

double SignedArea(const PointF* p, std::size_t n) {
  double area = 0;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) area += (p[j].x - p[i].x) * (p[j].y + p[i].y);
  return area;
}

// A ring in the orientation every stroke piece shares, so that the winding
// rule gives their union.
void AddOriented(ScanConverter& out, PointF* p, std::size_t n) {
  if (SignedArea(p, n) < 0) std::reverse(p, p + n);
  out.AddRing(p, n);
}

void AddDisc(ScanConverter& out, PointF c, double r) {
  PointF ring[256];
  const int n = std::min(ArcSegments(r), 256);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * (i + 0.5) / n;
    ring[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  AddOriented(out, ring, static_cast<std::size_t>(n));
}

void AddQuad(ScanConverter& out, PointF a, PointF b, double half) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (!(length > 0)) return;
  // Pulled back a hair along its direction, so that a segment holds the
  // pixel of its start point and not that of its end point whichever way
  // the page is turned.
  const double ex = dx / length * kEndShift, ey = dy / length * kEndShift;
  a = {a.x - ex, a.y - ey};
  b = {b.x - ex, b.y - ey};
  const double nx = -dy / length * half, ny = dx / length * half;
  PointF quad[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
  AddOriented(out, quad, 4);
}

// Parameter range [t0, t1] of a -> b inside |box| (Liang-Barsky); false when
// the segment misses it.
bool ClipSegment(PointF a, PointF b, const BoxF& box, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double d[2] = {b.x - a.x, b.y - a.y};
  const double lo[2] = {box.left - a.x, box.top - a.y};
  const double hi[2] = {box.right - a.x, box.bottom - a.y};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (lo[k] > 0 || hi[k] < 0) return false;
      continue;
    }
    double ta = lo[k] / d[k], tb = hi[k] / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

bool Inside(PointF p, const BoxF& box) {
  return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
}

}  // namespace

void Figures::Add(const PointF* p, std::size_t n, bool closed) {
  if (n == 0) return;
  figures.push_back({static_cast<uint32_t>(points.size()), static_cast<uint32_t>(n), closed});
  points.insert(points.end(), p, p + n);
}

BoxF Figures::Bounds() const {
  if (points.empty()) return {};
  BoxF box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const auto& p : points) {
    box.left = std::min(box.left, p.x);
    box.right = std::max(box.right, p.x);
    box.top = std::min(box.top, p.y);
    box.bottom = std::max(box.bottom, p.y);
  }
  return box;
}

void FlattenBezier(PointF p0, PointF p1, PointF p2, PointF p3, std::vector<PointF>& out) {
  // The second differences bound how far the chords stray from the curve.
  const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  const double dd = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  const double wanted = std::ceil(std::sqrt(0.75 * dd / kTolerance));
  const int n = wanted < 1 ? 1 : wanted > 1024 ? 1024 : static_cast<int>(wanted);
  for (int i = 1; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    const PointF a = Lerp(p0, p1, t), b = Lerp(p1, p2, t), c = Lerp(p2, p3, t);
    out.push_back(Lerp(Lerp(a, b, t), Lerp(b, c, t), t));
  }
  out.push_back(p3);
}

int ArcSegments(double r) {
  if (!(r > kTolerance)) return 8;
  const double step = 2 * std::acos(1 - kTolerance / r);
  const double n = std::ceil(2 * std::numbers::pi / step);
  if (!(n < 4096)) return 4096;
  return std::max(8, (static_cast<int>(n) + 3) & ~3);  // a multiple of 4 keeps both axes symmetric
}

void ScanConverter::AddEdge(PointF a, PointF b) {
  int32_t dir = 1;
  if (a.y > b.y) {
    std::swap(a, b);
    dir = -1;
  }
  if (!(a.y < b.y)) return;  // horizontal edges cross no row centre
  const int32_t first = std::max(PixelAtOrAfter(a.y), row0_);
  const int32_t last = std::min(PixelAtOrAfter(b.y) - 1, row1_ - 1);
  if (first > last) return;
  const double dxdy = (b.x - a.x) / (b.y - a.y);
  edges_.push_back({a.x + (first + 0.5 - a.y) * dxdy, dxdy, first, last, dir});
}

void ScanConverter::AddRing(const PointF* p, std::size_t n) {
  if (n < 2) return;
  for (std::size_t i = 0; i + 1 < n; ++i) AddEdge(p[i], p[i + 1]);
  AddEdge(p[n - 1], p[0]);
}

void ScanConverter::AddFigures(const Figures& figures) {
  for (const auto& f : figures.figures) AddRing(&figures.points[f.first], f.count);
}

void StrokeFigures(const Figures& figures, const StrokeStyle& style, const BoxF& visible, ScanConverter& out) {
  const double half = std::max(style.width, 1.0) / 2;
  const bool round = half >= 1;  // thinner pens need no joins or caps
  const BoxF near{visible.left - half - 1, visible.top - half - 1, visible.right + half + 1,
                  visible.bottom + half + 1};
  double period = 0;
  for (std::size_t i = 0; i < style.dash_count; ++i) period += style.dashes[i];
  const bool dashed = style.dash_count > 0 && period >= 1;
  const bool joins = round && !dashed;  // dashes end square
  for (const auto& f : figures.figures) {
    const PointF* p = &figures.points[f.first];
    const std::size_t n = f.count;
    const std::size_t segments = f.closed ? n : n - 1;
    if (n == 1 || segments == 0) {
      if (round && Inside(p[0], near)) AddDisc(out, p[0], half);
      continue;
    }
    // Dash state: index of the current element and the length left of it.
    std::size_t dash = 0;
    double left = 0;
    double travelled = 0;  // along the figure, for skipping hidden parts
    for (std::size_t s = 0; s < segments; ++s) {
      const PointF a = p[s], b = p[(s + 1) % n];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      double t0 = 0, t1 = 0;
      const bool shown = ClipSegment(a, b, near, t0, t1);
      if (!dashed) {
        if (shown) AddQuad(out, Lerp(a, b, t0), Lerp(a, b, t1), half);
      } else if (shown && length > 0) {
        // Skip whole periods before the visible part, then walk the dashes.
        double pos = t0 * length;
        double phase = std::fmod(travelled + pos, period);
        dash = 0;
        for (std::size_t guard = 0; guard < style.dash_count && phase >= style.dashes[dash]; ++guard) {
          phase -= style.dashes[dash];
          dash = (dash + 1) % style.dash_count;
        }
        left = style.dashes[dash] - phase;
        const double end = t1 * length;
        while (pos < end) {
          const double step = std::min(left, end - pos);
          if (dash % 2 == 0 && step > 0) {
            AddQuad(out, Lerp(a, b, pos / length), Lerp(a, b, (pos + step) / length), half);
          }
          pos += step;
          left -= step;
          if (left <= 0) {
            dash = (dash + 1) % style.dash_count;
            left = style.dashes[dash];
          }
        }
      }
      travelled += length;
      if (joins && (f.closed || s + 1 < segments) && Inside(b, near)) AddDisc(out, b, half);
    }
    if (joins && !f.closed) {
      if (Inside(p[0], near)) AddDisc(out, p[0], half);
      if (Inside(p[n - 1], near)) AddDisc(out, p[n - 1], half);
    }
  }
}

}  // namespace vrx::standin::raster
