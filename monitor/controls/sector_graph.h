// The remaining-ink gauge's portable core: the half ellipse's geometry for a
// client rectangle, the angle and rim point of a value, and what each state
// kind paints (face, needle, remaining fill, hatch, icon, marker). The Win32
// layer draws the pies, lines and icons it is told to.
#pragma once

#include <cstdint>

#include "monitor/controls/ink_meter.h"

namespace vrx::controls {

inline constexpr Colour kGaugeOutline = 0x000000;
inline constexpr Colour kGaugeFace = 0xFFFFFF;
inline constexpr Colour kGaugeRemaining = 0x00FF00;
inline constexpr Colour kGaugeIdleFace = 0x999999;
inline constexpr Colour kGaugeMarker = 0x0066FF;
inline constexpr int kGaugeIconNear = 15110;
inline constexpr int kGaugeIconOut = 15111;
inline constexpr int kNeedleWidth = 4;
inline constexpr int kHubRadius = 7;
inline constexpr int kMarkerRadius = 4;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Angle of a value in degrees (-180 = 0 %, 0 = 50 %, 180 = 100 %) and
// whether the remaining fill is shown.
struct GaugeAngle {
  double degrees = -180.0;
  bool fill_shown = false;
};
[[nodiscard]] GaugeAngle AngleOf(int value);

struct GaugeGeometry {
  int width = 0;
  int height = 0;
  Point centre;
  int rx = 0;
  int ry = 0;
  Rect box;          // the ellipse's bounding box
  Point left_end;    // 0 %
  Point right_end;   // 100 %
  Point value_point; // on the rim at the value's angle
  Point needle_tip;  // the same angle at 85 % of the radii
  bool fill_shown = false;
  Point icon;        // where a 32 x 32 icon goes
};
[[nodiscard]] GaugeGeometry GaugeGeometryOf(const Rect& client, int value);

// Rim point for a drawing angle of |degrees| (the half-angle convention above).
[[nodiscard]] Point RimPoint(Point centre, int rx, int ry, double degrees);

struct GaugePaint {
  Colour face = kGaugeIdleFace;
  bool hatch = false;           // the half ellipse again with the 8 x 8 hatch
  bool needle = false;
  bool remaining_fill = false;  // pie from the value point to the left end
  int icon = 0;                 // 0 = none
  bool marker = false;
};
// What state kind |kind| paints; |marker_on| and |marker| the optional
// marker point.
[[nodiscard]] GaugePaint GaugePaintOf(int kind, const GaugeGeometry& geometry, bool marker_on, Point marker);

}  // namespace vrx::controls
