// Synthetic drawing records for the page marks: the same records the
// driver's front end writes (layout in render/layout/page_spool_layout.h),
// built here so that the marks draw through the page objects' own painter.
// Portable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vrx::render::marks {

using Record = std::vector<std::uint8_t>;
using Point = std::pair<std::int32_t, std::int32_t>;

[[nodiscard]] Record RasterOpRecord(std::int16_t rop2);
[[nodiscard]] Record FillRuleRecord(std::uint32_t rule);
// Solid pen (0x00BBGGRR colours); width in page pixels.
[[nodiscard]] Record PenRecord(std::uint32_t rgb, std::uint32_t width, std::uint32_t second_rgb = 0xFFFFFF);
[[nodiscard]] Record DashedPenRecord(std::uint32_t rgb, std::uint32_t width, std::uint32_t dash);
[[nodiscard]] Record NullPenRecord();
[[nodiscard]] Record BrushRecord(std::uint32_t rgb);
[[nodiscard]] Record HollowBrushRecord();
[[nodiscard]] Record BeginPathRecord();
// Path segments with 32-bit points.
[[nodiscard]] Record RectangleRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
[[nodiscard]] Record EllipseRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
[[nodiscard]] Record PolylineRecord(std::initializer_list<Point> points);
// Closed figures: one point count per figure, then the points.
[[nodiscard]] Record PolyPolygonRecord(const std::vector<std::vector<Point>>& figures);
[[nodiscard]] Record EndPathRecord(std::uint8_t mode);
// Clip to a rectangle (32-bit), or reset the clip.
[[nodiscard]] Record ClipRecord(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
[[nodiscard]] Record ClipResetRecord();

}  // namespace vrx::render::marks
