/*
 * Groups a page's images into units and turns their pixels into histograms and counts. GroupImages
 * merges touching rectangles and, once these are final, lets Finish derive each unit's flag and
 * source height. MeasureImage adds one image to a Measurement kept by the caller, so the members
 * of a unit can be accumulated in turn; its sampling steps must be positive before the call, or
 * the loops would not advance. ToHsv supplies the hue, saturation and value on which the class
 * tests and the reduced map rest.
 */
#include "render/photo/photo_analysis.h"

#include "render/photo/correction_parameters.h"

#include <algorithm>
#include <cmath>

namespace vrx::render::photo {

namespace {

// Shared edges count: spans 0 to 100 and 100 to 200 touch, while 0 to 100 and 101 to 200 do not.
bool Touch(const spool::Bounds& a, const spool::Bounds& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

spool::Bounds Union(const spool::Bounds& a, const spool::Bounds& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The unit's source height at the scale of its largest member.
void Finish(Unit& unit, std::span<const PageImage> images) {
  // Lets the first member set the height even when its area is zero; after that only a strictly
  // larger one replaces it, so a tie keeps the earlier image.
  bool first = true;
  std::uint64_t best_area = 0;
  for (const std::size_t m : unit.members) {
    const PageImage& image = images[m];
    if (image.format == kFormatMasked) unit.flags |= kUnitFormat6;
    const std::int64_t w = std::max<std::int64_t>(0, std::int64_t{image.dest.right} - image.dest.left);
    const std::int64_t h = std::max<std::int64_t>(0, std::int64_t{image.dest.bottom} - image.dest.top);
    const std::uint64_t area = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    if (!first && area <= best_area) continue;
    first = false;
    best_area = area;
    const std::int64_t unit_height = std::int64_t{unit.rect.bottom} - unit.rect.top;
    // A unit 300 high whose largest member covers 200 with 1,000 source rows gets 1,500. A member
    // without height would divide by zero, so its own row count is used.
    unit.source_height = h > 0 ? MulDiv(unit_height, image.height, h) : image.height;
  }
}

// The first rule wins; G over R and B over G when they share the maximum.
struct ColourClass {
  // Each lower bound is included and each upper bound excluded.
  int hue_from, hue_to, s_from, s_to, v_from, v_to;
};
// The rows overlap and a sample counts in each one it meets: black, with saturation and value 0,
// falls into the fifth and the eighth.
constexpr ColourClass kColourClassesMode0[kColourClasses] = {
    {300, 48, 2, 180, 32, 248}, {70, 180, 32, 255, 24, 255}, {180, 240, 1, 192, 36, 255},
    {300, 40, 250, 255, 192, 255}, {0, 360, 0, 64, 0, 255},  {0, 360, 128, 255, 128, 255},
    {0, 360, 0, 64, 192, 255},   {0, 360, 0, 255, 0, 38},
};

bool InColourClass(const ColourClass& c, const Hsv& hsv) {
  bool hue_ok;
  if (hsv.hue < 0) {
    // A grey has no hue to compare, so it passes here and the saturation and value ranges decide.
    hue_ok = hsv.saturation == 0;
  } else if (c.hue_from > c.hue_to) {
    // The range wraps through 0: 300 to 48 takes 310 and 20 but not 48 or 100.
    hue_ok = hsv.hue >= c.hue_from || hsv.hue < c.hue_to;
  } else {
    hue_ok = hsv.hue >= c.hue_from && hsv.hue < c.hue_to;
  }
  return hue_ok && hsv.saturation >= c.s_from && hsv.saturation < c.s_to && hsv.value >= c.v_from &&
         hsv.value < c.v_to;
}

void AddClass(Measurement& m, std::size_t k, int y, int r, int g, int b) {
  ++m.class_counts[k];
  ++m.class_histograms[k][0][static_cast<std::size_t>(y)];
  ++m.class_histograms[k][1][static_cast<std::size_t>(r)];
  ++m.class_histograms[k][2][static_cast<std::size_t>(g)];
  ++m.class_histograms[k][3][static_cast<std::size_t>(b)];
}

}  // namespace

std::vector<Unit> GroupImages(std::span<const PageImage> images, bool one_per_image) {
  std::vector<Unit> units;
  units.reserve(std::max(kInitialUnits, one_per_image ? images.size() : 0));
  for (std::size_t i = 0; i < images.size(); ++i) {
    Unit unit;
    unit.rect = images[i].dest;
    unit.members.push_back(i);
    if (!one_per_image) {
      // Merge every unit the growing rectangle touches, until none does.
      for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t u = 0; u < units.size(); ++u) {
          if (!Touch(units[u].rect, unit.rect)) continue;
          // The larger rectangle may now touch units this scan has passed, and the erase shifts
          // the later ones, so the scan starts over. Each merge removes a unit, which ends the
          // loop.
          unit.rect = Union(unit.rect, units[u].rect);
          unit.members.insert(unit.members.end(), units[u].members.begin(), units[u].members.end());
          units.erase(units.begin() + static_cast<std::ptrdiff_t>(u));
          merged = true;
          break;
        }
      }
      // Puts the earliest image first; the final sort by members[0] relies on it.
      std::sort(unit.members.begin(), unit.members.end());
    }
    units.push_back(std::move(unit));
  }
  // Units in the drawing order of their first member.
  std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.members[0] < b.members[0]; });
  for (Unit& unit : units) Finish(unit, images);
  return units;
}

Hsv ToHsv(int r, int g, int b) {
  Hsv hsv;
  const int v = std::max({r, g, b});
  const int lo = std::min({r, g, b});
  hsv.value = v;
  // Black and greys keep hue -1 and saturation 0; leaving here also keeps both divisors below from
  // being zero.
  if (v == 0 || v == lo) return hsv;
  const int d = v - lo;
  hsv.saturation = d * 255 / v;
  int h = 0;
  // For (200, 100, 50) the spread is 150, the saturation 191 and the hue 60 * 50 / 150 = 20.
  if (r == v) h = 60 * (g - b) / d;
  if (g == v) h = 120 + 60 * (b - r) / d;
  if (b == v) h = 240 + 60 * (r - g) / d;
  // Red with more blue than green comes out negative: (200, 50, 100) gives -20, so 340. The result
  // must stay within 0 to 359 to index a HueHistogram.
  if (h < 0) h += 360;
  if (h >= 360) h -= 360;
  hsv.hue = h;
  return hsv;
}

std::int32_t SamplingStep(std::uint64_t pixels) {
  // 12,000,000 pixels give a root of about 13.5 and a step of 14, which used in both directions
  // leaves some 61,000 samples. The cap keeps the conversion to int32 in range, and an empty unit
  // still gets step 1.
  const double step = std::ceil(std::sqrt(static_cast<double>(pixels) / 65536.0));
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(step, 65536.0)));
}

void MeasureImage(const ImageView& image, const spool::Bounds& dest, const spool::Bounds& unit, Measurement& m) {
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return;
  const PixelLayout l = image.layout;
  const std::int64_t dw = std::int64_t{dest.right} - dest.left, dh = std::int64_t{dest.bottom} - dest.top;
  // At least 1, because the map cells below divide by the unit's size.
  const std::int64_t uw = std::max<std::int64_t>(1, std::int64_t{unit.right} - unit.left);
  const std::int64_t uh = std::max<std::int64_t>(1, std::int64_t{unit.bottom} - unit.top);
  for (std::int32_t sy = 0; sy < image.height; sy += m.step_rows) {
    const std::uint8_t* row = image.pixels + static_cast<std::size_t>(sy) * image.stride;
    // Page position of the sample's centre, relative to the unit.
    const std::int64_t py =
        std::int64_t{dest.top} - unit.top + MulDiv(2 * std::int64_t{sy} + 1, dh, 2 * std::int64_t{image.height});
    // Starts anew on each row, so the end of one row is not compared with the start of the next.
    int previous_y = -1;
    for (std::int32_t sx = 0; sx < image.width; sx += m.step_columns) {
      const std::uint8_t* p = row + static_cast<std::size_t>(sx) * l.bytes;
      const int r = p[l.red], g = p[l.green], b = p[l.blue];
      // The weights add up to 128, so white gives exactly 255 and Y always fits a histogram.
      const int y = Luma(r, g, b);
      ++m.samples;
      // 1. Edges: the change of Y along the row (15 before the first sample).
      const int change = previous_y < 0 ? 15 : std::abs(y - previous_y);
      previous_y = y;
      if (change > 4) ++m.edge[static_cast<std::size_t>(change)];
      // 2. Highlights.
      if (r > 249 && g > 249 && b > 249) ++m.highlights;
      // 3-4. Histograms over all samples and per region.
      const Hsv hsv = ToHsv(r, g, b);
      ++m.y[static_cast<std::size_t>(y)], ++m.r[static_cast<std::size_t>(r)], ++m.g[static_cast<std::size_t>(g)];
      ++m.b[static_cast<std::size_t>(b)];
      ++m.s[static_cast<std::size_t>(hsv.saturation)], ++m.v[static_cast<std::size_t>(hsv.value)];
      if (hsv.hue >= 0) ++m.hue[static_cast<std::size_t>(hsv.hue)];
      // Twice the index plus one over twice the width hits the pixel's middle: column 10 of 100,
      // drawn 200 wide, lands at 21.
      const std::int64_t px =
          std::int64_t{dest.left} - unit.left + MulDiv(2 * std::int64_t{sx} + 1, dw, 2 * std::int64_t{image.width});
      // In a unit 100 wide the centre spans 25 to 74.
      const bool centre = px >= uw / 4 && px < uw - uw / 4 && py >= uh / 4 && py < uh - uh / 4;
      // Each sample enters two regions, centre or border and upper or lower half, so the four
      // regions together hold twice the samples.
      const std::size_t regions[2] = {centre ? 0u : 1u, py < uh / 2 ? 2u : 3u};
      for (const std::size_t k : regions) {
        ++m.region[k][0][static_cast<std::size_t>(y)];
        ++m.region[k][1][static_cast<std::size_t>(r)];
        ++m.region[k][2][static_cast<std::size_t>(g)];
        ++m.region[k][3][static_cast<std::size_t>(b)];
      }
      // 5. Classes A-D and the neutral samples, for 0 < Y < 255.
      if (y > 0 && y < 255) {
        const int h = hsv.hue, s = hsv.saturation;
        // Hue -1 fails the hue tests of all four classes, so greys never enter them.
        if (h >= 60 && h <= 120 && s > 32 && g > 32) AddClass(m, 0, y, r, g, b);
        if (h >= 180 && h <= 240 && s > 32 && b > 128) AddClass(m, 1, y, r, g, b);
        const bool warm = h >= 0 && (h >= 345 || h <= 45);
        // A saturation of exactly 128 belongs to neither this class nor the next.
        if (warm && s < 128 && r > 128) AddClass(m, 2, y, r, g, b);
        if (warm && s > 128 && r > 128) AddClass(m, 3, y, r, g, b);
        const bool neutral_hue = h < 0 ? s == 0 : h > 45 && h < 300;
        if (neutral_hue && s < 50 && y > 64) {
          ++m.neutral_count;
          ++m.neutral_mean[static_cast<std::size_t>((r + g + b) / 3)];
          ++m.neutral_channels[0][static_cast<std::size_t>(r)];
          ++m.neutral_channels[1][static_cast<std::size_t>(g)];
          ++m.neutral_channels[2][static_cast<std::size_t>(b)];
        }
        if (s > 64 && hsv.value > 64) ++m.vivid64;
        if (s > 192 && hsv.value > 192) ++m.vivid192;
      }
      // 6. Colour classes.
      for (std::size_t k = 0; k < kColourClasses; ++k) {
        if (!InColourClass(kColourClassesMode0[k], hsv)) continue;
        ++m.colour_counts[k];
        // Hueless samples are counted above but not here, so a class count can exceed the sum of
        // its hue histogram.
        if (hsv.hue >= 0) ++m.colour_hues[k][static_cast<std::size_t>(hsv.hue)];
      }
      // 7. Reduced map: the last sample of each cell.
      constexpr std::int64_t kCells = kMapSide;
      // In a unit 640 wide, position 100 falls into cell 5. The clamp keeps a position on or
      // beyond the unit's edge inside the map.
      const auto cx = static_cast<std::size_t>(std::clamp<std::int64_t>(MulDiv(px, kCells, uw), 0, kCells - 1));
      const auto cy = static_cast<std::size_t>(std::clamp<std::int64_t>(MulDiv(py, kCells, uh), 0, kCells - 1));
      // Overwrites instead of adding, so where images overlap the one measured last stays; cells
      // no sample reaches keep their earlier content.
      m.map[cy * kMapSide + cx] = hsv;
    }
  }
}

}  // namespace vrx::render::photo
