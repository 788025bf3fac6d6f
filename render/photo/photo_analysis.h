// The analysis of a page's photographs: images whose rectangles touch are
// grouped into correction units, and every unit is measured once
// (histograms, colour classes, a reduced map) for the correction decisions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/photo/image_stages.h"
#include "render/spool/page_objects.h"

namespace vrx::render::photo {

// Unit flags.
inline constexpr std::uint32_t kUnitFormat6 = 1u << 0;
// Image format codes of the page records: 24-bit rows code 1 (B, G, R),
// 32-bit rows code 8's four bytes; an image with a coverage plane (type 66)
// counts as format code 6.
inline constexpr int kFormatMasked = 6;

// One image of the page as the grouping sees it.
struct PageImage {
  std::size_t object = 0;  // index into the slot's object list
  spool::Bounds dest;      // page rectangle
  std::int32_t width = 0, height = 0;  // source pixels
  int format = 1;
};

struct Unit {
  spool::Bounds rect;                 // union of the members' rectangles
  std::vector<std::size_t> members;   // indices into the page's images, in drawing order
  std::uint32_t flags = 0;
  std::int64_t source_height = 0;     // pixels, at the scale of its largest member
  int factor = 1;
};

// The units of |images| (drawing order). With |one_per_image| every image is
// its own unit; otherwise images whose rectangles overlap or share an edge
// are merged, so that a photograph split into several records is one unit.
// The table starts with room for 1,024 units and grows beyond.
[[nodiscard]] std::vector<Unit> GroupImages(std::span<const PageImage> images, bool one_per_image);
inline constexpr std::size_t kInitialUnits = 1024;

// Hue, saturation, value of one sample (hue -1 when it has none).
struct Hsv {
  int hue = -1, saturation = 0, value = 0;
};
[[nodiscard]] Hsv ToHsv(int r, int g, int b);
// Y = (76 G + 38 R + 14 B) >> 7.
[[nodiscard]] constexpr int Luma(int r, int g, int b) { return (76 * g + 38 * r + 14 * b) >> 7; }

using Histogram = std::array<std::uint32_t, 256>;
using HueHistogram = std::array<std::uint32_t, 360>;

// Regions of a unit: its centre (the middle half across and down), the
// border around it, its upper half and its lower half.
inline constexpr std::size_t kRegions = 4;
inline constexpr std::size_t kMapSide = 32;  // reduced map cells across and down
inline constexpr std::size_t kColourClasses = 8;

struct Measurement {
  std::uint32_t samples = 0;
  std::uint32_t highlights = 0;  // R, G and B all above 249
  Histogram edge{}, y{}, r{}, g{}, b{}, s{}, v{};
  HueHistogram hue{};
  std::array<std::array<Histogram, 4>, kRegions> region{};  // Y, R, G, B per region
  // Classes A-D (analysis mode 0): Y, R, G, B histograms and counts.
  std::array<std::array<Histogram, 4>, 4> class_histograms{};
  std::array<std::uint32_t, 4> class_counts{};
  Histogram neutral_mean{};
  std::array<Histogram, 3> neutral_channels{};
  std::uint32_t neutral_count = 0;
  std::uint32_t vivid64 = 0, vivid192 = 0;  // S and V above 64, above 192
  std::array<std::uint32_t, kColourClasses> colour_counts{};
  std::array<HueHistogram, kColourClasses> colour_hues{};
  std::array<Hsv, kMapSide * kMapSide> map{};
  std::int32_t step_rows = 1, step_columns = 1;
};

// Sampling steps of a unit of |pixels| source pixels: about 65,536 samples.
[[nodiscard]] std::int32_t SamplingStep(std::uint64_t pixels);

// Adds the samples of one member image (rows every |step_rows|-th, pixels
// every |step_columns|-th) placed at |dest| in a unit covering |unit|.
void MeasureImage(const ImageView& image, const spool::Bounds& dest, const spool::Bounds& unit, Measurement& m);

}  // namespace vrx::render::photo
