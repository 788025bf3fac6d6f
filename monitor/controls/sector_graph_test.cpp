/*
 * Checks the gauge arithmetic without a window: a percentage becomes an angle, the angle and a
 * rectangle become points on a half ellipse, and those points with a state kind become the choice
 * of parts to paint. Most expected pixels belong to a 200 x 100 rectangle. The tests share no
 * state, and the tables print the value or kind that failed.
 */
#include "monitor/controls/sector_graph.h"

#include <gtest/gtest.h>

#include <climits>

namespace vrx::controls {
namespace {

TEST(Gauge, Angles) {
  // A percent is worth 3.6 degrees from -180, so 75 gives 270 - 180 = 90. The value 1 departs from
  // this: -175.5, not -176.4. Values outside 0...100 take the angle of the nearer end.
  const struct { int value; double degrees; bool fill; } cases[] = {
      {-5, -180.0, false}, {0, -180.0, false}, {1, -175.5, true}, {2, -172.8, true},
      {50, 0.0, true},     {75, 90.0, true},   {99, 176.4, true}, {100, 180.0, true}, {250, 180.0, true},
  };
  for (const auto& c : cases) {
    const GaugeAngle a = AngleOf(c.value);
    EXPECT_NEAR(a.degrees, c.degrees, 1e-9) << c.value;
    EXPECT_EQ(a.fill_shown, c.fill) << c.value;
  }
}

TEST(Gauge, Geometry) {
  // 200 x 100: centre (100, 88), radii 70 and 80.
  const GaugeGeometry g = GaugeGeometryOf({0, 0, 200, 100}, 50);
  EXPECT_EQ(g.centre, (Point{100, 88}));
  EXPECT_EQ(g.rx, 70);
  EXPECT_EQ(g.ry, 80);
  // Right and bottom lie one past the rim: 100 + 70 + 1 = 171 and 88 + 80 + 1 = 169.
  EXPECT_EQ(g.box, (Rect{30, 8, 171, 169}));
  EXPECT_EQ(g.left_end, (Point{30, 88}));
  EXPECT_EQ(g.right_end, (Point{170, 88}));
  EXPECT_EQ(g.value_point, (Point{100, 8}));   // top of the rim
  EXPECT_EQ(g.needle_tip, (Point{100, 20}));   // 85 %: radii 59 and 68
  EXPECT_EQ(g.icon, (Point{84, 30}));
  EXPECT_TRUE(g.fill_shown);

  const struct { int value; Point rim; } cases[] = {
      {0, {30, 88}},     // left end
      {100, {170, 88}},  // right end
      {1, {30, 85}},     // -87.75 deg on the circle: 100 - 69.95, 88 - 3.14
      {25, {51, 31}},
      {75, {149, 31}},
  };
  for (const auto& c : cases) {
    const GaugeGeometry v = GaugeGeometryOf({0, 0, 200, 100}, c.value);
    EXPECT_EQ(v.value_point, c.rim) << c.value;
  }
}

TEST(Gauge, RimPointsOfEveryValue) {
  // Whole coordinates are rounded, half away from zero, also left of zero.
  const GaugeGeometry g = GaugeGeometryOf({-300, 0, -100, 100}, 50);
  EXPECT_EQ(g.centre, (Point{-200, 88}));
  EXPECT_EQ(g.left_end, (Point{-270, 88}));
  for (int v = 0; v <= 100; ++v) {
    const GaugeGeometry p = GaugeGeometryOf({-300, 0, -100, 100}, v);
    const GaugeGeometry q = GaugeGeometryOf({0, 0, 200, 100}, v);
    // At 25 the rim is at 50.503 and rounds to 51; moved by 300 it is at -249.497 and rounds to
    // -249, which is 51 again. Adding 0.5 and truncating would give -248 there.
    EXPECT_EQ(p.value_point.x + 300, q.value_point.x) << v;
    EXPECT_EQ(p.value_point.y, q.value_point.y) << v;
    EXPECT_GE(q.value_point.x, 30);
    EXPECT_LE(q.value_point.x, 170);
    EXPECT_LE(q.value_point.y, 88);
  }
}

TEST(Gauge, DegenerateRectangles) {
  const GaugeGeometry g = GaugeGeometryOf({10, 10, 0, 0}, 50);
  EXPECT_EQ(g.rx, 0);
  EXPECT_EQ(g.ry, 0);
  // The width of this rectangle does not fit an int; only the sign of the radius is checked.
  const GaugeGeometry huge = GaugeGeometryOf({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 37);
  EXPECT_GE(huge.rx, 0);
}

TEST(Gauge, PaintKinds) {
  // At 40 the geometry allows the fill, so the fill column depends on the kind alone.
  const GaugeGeometry g = GaugeGeometryOf({0, 0, 200, 100}, 40);
  const struct { int kind; Colour face; bool hatch, needle, fill; int icon; bool marker; } cases[] = {
      {0, kGaugeIdleFace, false, true, false, 0, true},
      {1, kGaugeFace, false, false, false, 0, false},
      {2, kGaugeFace, false, true, true, 0, true},
      {3, kGaugeFace, false, true, true, kGaugeIconNear, true},
      {4, kGaugeFace, false, true, true, kGaugeIconOut, true},
      {5, kGaugeFace, false, false, false, kGaugeIconOut, false},
      {6, kGaugeFace, true, false, false, 0, false},
      {7, kGaugeIdleFace, false, true, false, 0, true},
      {-1, kGaugeIdleFace, false, true, false, 0, true},
  };
  for (const auto& c : cases) {
    const GaugePaint p = GaugePaintOf(c.kind, g, true, {5, 5});
    EXPECT_EQ(p.face, c.face) << c.kind;
    EXPECT_EQ(p.hatch, c.hatch) << c.kind;
    EXPECT_EQ(p.needle, c.needle) << c.kind;
    EXPECT_EQ(p.remaining_fill, c.fill) << c.kind;
    EXPECT_EQ(p.icon, c.icon) << c.kind;
    EXPECT_EQ(p.marker, c.marker) << c.kind;
  }
  // No remaining fill without a value; no marker off, or near the corner.
  EXPECT_FALSE(GaugePaintOf(2, GaugeGeometryOf({0, 0, 200, 100}, 0), true, {5, 5}).remaining_fill);
  EXPECT_FALSE(GaugePaintOf(2, g, false, {50, 50}).marker);
  EXPECT_FALSE(GaugePaintOf(2, g, true, {4, 50}).marker);
  EXPECT_FALSE(GaugePaintOf(2, g, true, {50, 4}).marker);
}

}  // namespace
}  // namespace vrx::controls
