/*
 * Computes where a half-ellipse gauge and its parts lie and which parts a state shows, without
 * drawing. AngleOf turns a percentage into degrees, RimPoint turns degrees into a pixel, and
 * GaugeGeometryOf combines both with sizes taken from the client rectangle. GaugePaintOf then
 * needs that geometry to decide on the fill. No state is kept between calls.
 */
#include "monitor/controls/sector_graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace vrx::controls {
namespace {

// Clamped first because converting an out-of-range double to int is undefined.
int ToInt(double v) { return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))); }

}  // namespace

GaugeAngle AngleOf(int value) {
  GaugeAngle a;
  a.fill_shown = value >= 1;
  if (value >= 100) {
    a.degrees = 180.0;
  } else if (value <= 0) {
    a.degrees = -180.0;
  } else if (value == 1) {
    // The formula below would give -176.4; this lifts the lowest shown value slightly further off
    // the left end.
    a.degrees = -175.5;
  } else {
    // 50 gives 50 * 3.6 - 180 = 0, the top of the arc.
    a.degrees = value * 3.6 - 180.0;
  }
  return a;
}

Point RimPoint(Point centre, int rx, int ry, double degrees) {
  // The drawing angle is half the degree value, so -180...180 sweeps the
  // upper half of the ellipse from its left end over the top to its right end.
  const double t = degrees * std::numbers::pi / 360.0;
  // std::round rounds halves away from zero.
  return {ToInt(std::round(centre.x + std::sin(t) * rx)), ToInt(std::round(centre.y - std::cos(t) * ry))};
}

GaugeGeometry GaugeGeometryOf(const Rect& client, int value) {
  GaugeGeometry g;
  const std::int64_t w = std::max<std::int64_t>(0, static_cast<std::int64_t>(client.right) - client.left);
  const std::int64_t h = std::max<std::int64_t>(0, static_cast<std::int64_t>(client.bottom) - client.top);
  g.width = static_cast<int>(std::min<std::int64_t>(w, INT_MAX));
  g.height = static_cast<int>(std::min<std::int64_t>(h, INT_MAX));
  g.centre = {static_cast<int>((static_cast<std::int64_t>(client.left) + client.right) / 2),
              static_cast<int>(std::max<std::int64_t>(INT_MIN, client.bottom - h / 8))};
  // For a 200 x 160 client at the origin: centre (100, 140), rx 70, ry 128, and the needle on
  // radii 59 and 108.
  g.rx = static_cast<int>(w * 35 / 100);
  g.ry = static_cast<int>(h * 80 / 100);
  const auto clip = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
  // The box spans the whole ellipse, so its lower half can reach below the client; + 1 makes right
  // and bottom exclusive.
  g.box = {clip(static_cast<std::int64_t>(g.centre.x) - g.rx), clip(static_cast<std::int64_t>(g.centre.y) - g.ry),
           clip(static_cast<std::int64_t>(g.centre.x) + g.rx + 1), clip(static_cast<std::int64_t>(g.centre.y) + g.ry + 1)};
  g.left_end = {clip(static_cast<std::int64_t>(g.centre.x) - g.rx), g.centre.y};
  g.right_end = {clip(static_cast<std::int64_t>(g.centre.x) + g.rx), g.centre.y};
  const GaugeAngle angle = AngleOf(value);
  g.fill_shown = angle.fill_shown;
  g.value_point = RimPoint(g.centre, g.rx, g.ry, angle.degrees);
  g.needle_tip = RimPoint(g.centre, static_cast<int>(static_cast<std::int64_t>(g.rx) * 85 / 100),
                          static_cast<int>(static_cast<std::int64_t>(g.ry) * 85 / 100), angle.degrees);
  g.icon = {static_cast<int>(w / 2 - 16), static_cast<int>((h / 2 - 16) * 90 / 100)};
  return g;
}

GaugePaint GaugePaintOf(int kind, const GaugeGeometry& geometry, bool marker_on, Point marker) {
  GaugePaint p;
  p.face = kind >= 1 && kind <= 6 ? kGaugeFace : kGaugeIdleFace;
  p.needle = kind != 1 && kind != 5 && kind != 6;
  p.hatch = kind == 6;
  if (kind == 3) p.icon = kGaugeIconNear;
  if (kind == 4 || kind == 5) p.icon = kGaugeIconOut;
  // Equal end points would make a GDI pie the complete ellipse. A flat gauge can get there: at
  // value 1 with rx 70 and ry 10 the rise is 0.39 pixels, which rounds onto the left end.
  p.remaining_fill = (kind == 2 || kind == 3 || kind == 4) && geometry.fill_shown &&
                     !(geometry.value_point == geometry.left_end);
  p.marker = marker_on && kind != 1 && kind != 5 && kind != 6 && marker.x >= 5 && marker.y >= 5;
  return p;
}

}  // namespace vrx::controls
