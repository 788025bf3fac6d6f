// What jobrender expects of the raster module (the module named by
// "IMMDModule64" in the driver information file): its ordinals, their
// arguments, the device creation block and the band sink it calls back.
// Portable: the same types serve the DLL binding and the native pipeline.
//
// The raster module draws in raster space: pixel (0, 0) is the top-left of a
// raster of (width + 2 margin) x (height + 2 margin) 32-bit pixels (B, G, R,
// X in memory). Drawing primitives take page coordinates; the module maps
// them through the page transform (ordinal 1400) and the origin (ordinal
// 1401): raster x = m11 x + m21 y + dx + ox, raster y = m12 x + m22 y + dy + oy,
// where (ox, oy) is the sum of the 1401 calls since the page started (each
// call moves the origin by its arguments, already in raster directions).
// Rectangles in page coordinates are (left, top, right, bottom) with right
// and bottom exclusive. Bands are rows of raster space: ordinal 1103 starts
// the next band (the first at row 0) of n units of 64 rows, which the
// module clears to white; when the next band starts, or the page ends, the
// finished band goes to the band sink, one call per 64-row unit (the last
// unit of the page may be shorter). A page started with page kind 3 (no
// banding) gets no 1103 call: the whole raster is one band, handed over at
// the end of the page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::raster {

// Ordinals bound into the engine's table, in order (65 entries).
inline constexpr std::uint16_t kOrdinalRanges[][2] = {
    {1000, 1001}, {1100, 1108}, {1200, 1218}, {1300, 1313}, {1400, 1402},
    {1500, 1504}, {1600, 1602}, {1700, 1704}, {1800, 1804},
};
inline constexpr std::size_t kRasterEntryCount = 65;

// Index of an ordinal in the bound table; -1 for one that is not bound.
[[nodiscard]] constexpr int EntryIndex(std::uint16_t ordinal) {
  int index = 0;
  for (const auto& range : kOrdinalRanges) {
    if (ordinal >= range[0] && ordinal <= range[1]) return index + (ordinal - range[0]);
    index += range[1] - range[0] + 1;
  }
  return -1;
}
static_assert(EntryIndex(1804) == kRasterEntryCount - 1);

struct Point32 {
  std::int32_t x = 0, y = 0;
};
struct RectL {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Band sink: (band command, unit index, pixels of the unit's first row,
// reserved, engine, unit rectangle with right and bottom inclusive) ->
// non-zero on success. Unit index x 64 is the unit's first raster row; the
// rectangle gives its rows and columns in raster space (right = width - 1).
// Rows are 4 x width bytes rounded up to 8 (width with the margins).
using BandSinkFn = int (*)(std::uint32_t command, std::uint32_t band_index, const std::uint8_t* pixels,
                           void* reserved, void* engine, const RectL* band_rect);
inline constexpr std::uint32_t kBandCommandData = 0x2100;
inline constexpr std::uint32_t kBandCommandLast = 0x2200;  // the page's last band

// Ordinal 1000's first argument: 80 bytes, zero-filled by the caller.
struct CreateParams {
  BandSinkFn band_sink = nullptr;
  void* engine = nullptr;
  std::uint32_t bytes_per_pixel = 0;  // 4
  std::uint32_t output_variant = 0;   // 8255 or 9279, with bit 18 set
  std::uint16_t dpi_x = 0;
  std::uint8_t reserved[54] = {};
};
static_assert(sizeof(CreateParams) == 80);

// Ordinal 1000's second argument.
struct RasterSize {
  std::uint32_t width = 0;   // RasterWidth + 2 Margin
  std::uint32_t height = 0;  // RasterHeight + 2 Margin
  std::uint32_t band_unit = 0;  // 64
};

// Pen as the path-end object hands it over (ordinal 1300).
struct PenState {
  std::uint32_t rgb = 0;     // 0x00BBGGRR
  std::uint32_t width = 0;   // page pixels, 0 = one pixel
  std::uint32_t style = 0;   // 0 solid, 3 dashed, 5 null
  std::uint32_t dash_count = 0;
  const std::uint32_t* dashes = nullptr;
};
// Brush (ordinal 1301).
struct BrushState {
  std::uint32_t rgb = 0;
  std::uint32_t background_rgb = 0;
  std::uint32_t kind = 0;  // 0 solid, 1 hollow, 3 pattern
  std::uint16_t pattern_width = 0, pattern_height = 0;
  const std::uint8_t* pattern_rows = nullptr;  // 1-bit rows of ceil(width / 8) bytes
};
// A 1-bit glyph mask (ordinal 1600), drawn with the brush colour.
struct GlyphMask {
  std::int32_t x = 0, y = 0;  // page position of the mask's top-left pixel
  std::uint32_t width = 0, height = 0, stride = 0;
  const std::uint8_t* rows = nullptr;  // most significant bit first
};
// An image (ordinals 1700, 1701), stretched nearest-neighbour onto dest.
struct ImageBlit {
  RectL dest;
  std::uint32_t width = 0, height = 0, stride = 0;
  std::uint32_t bits_per_pixel = 0;  // 24 (B, G, R) or 32 (B, G, R, X)
  const std::uint8_t* pixels = nullptr;
  const std::uint8_t* coverage = nullptr;  // 1701: 8-bit plane, rows of (width + 3) & ~3
  std::uint32_t rop3 = 0;  // 1701: 0 or 0xCC copy, 0x88 source AND destination
};

// Functions of the ordinals this library calls. Every drawing call answers
// 0 on success.
using CreateDeviceFn = void* (*)(const CreateParams* params, const RasterSize* size);  // 1000, null = failure
using DestroyDeviceFn = int (*)(void* device, void* reserved);                          // 1001
using StartPageFn = std::uint32_t (*)(std::uint32_t page_kind, void* device);          // 1100, low 16 bits 0
using EndPageFn = int (*)(void* device);                                                 // 1101
using AbortPageFn = int (*)(void* device, void* reserved);                               // 1102
using StartBandFn = int (*)(std::uint32_t band_units, void* device);                    // 1103
using PrologueFn = int (*)(std::uint32_t zero, void* device);                            // 1104

using BeginPathFn = int (*)(void* device);                                                          // 1200
using AddPolylineFn = int (*)(void* device, const Point32* points, std::uint32_t count, std::uint32_t closed);  // 1201
using AddBeziersFn = int (*)(void* device, const Point32* points, std::uint32_t count);            // 1202, 1 + 3n
using AddRectangleFn = int (*)(void* device, const RectL* rect);                                    // 1203
using AddEllipseFn = int (*)(void* device, const RectL* rect);                                      // 1204
using SetClipRectFn = int (*)(void* device, const RectL* rect);                                     // 1210, null resets

using SetPenFn = int (*)(void* device, const PenState* pen);                                        // 1300
using SetBrushFn = int (*)(void* device, const BrushState* brush);                                  // 1301
using SetRop2Fn = int (*)(void* device, std::int32_t rop2);                                         // 1302
using SetFillRuleFn = int (*)(void* device, std::uint32_t rule);                                    // 1303, 1 even-odd, 2 winding

using SetTransformFn = int (*)(const std::int32_t* matrix, void* device);                           // 1400, six values
using SetOriginFn = int (*)(std::int32_t x, std::int32_t y, void* device);                          // 1401
// 1402: the preview's zoom: scales the linear part of the page transform
// (set with 1400) by |scale| (1/64-64); the origin and the translation stay
// in raster pixels. Pixel centres map exactly as with 1400 alone.
using SetScaleFn = int (*)(double scale, void* device);

// 1500: paints the current path: the fill with the brush unless |no_fill|,
// the outline with the pen when |mode| has kModeStroke; the path is then
// empty. |mode| is the path-end record's mode byte.
using PaintPathFn = int (*)(void* device, std::uint32_t no_fill, std::uint32_t mode);
using SaveStateFn = int (*)(void* device);                                                          // 1501
using ClipToPathFn = int (*)(void* device, std::uint32_t mode);                                     // 1502: intersect, path emptied
using RestoreStateFn = int (*)(void* device);                                                       // 1503

using DrawGlyphFn = int (*)(void* device, const GlyphMask* glyph);                                  // 1600
using DrawImageFn = int (*)(void* device, const ImageBlit* image);                                   // 1700, 1701

namespace ordinal {
inline constexpr std::uint16_t kCreateDevice = 1000, kDestroyDevice = 1001;
inline constexpr std::uint16_t kStartPage = 1100, kEndPage = 1101, kAbortPage = 1102, kStartBand = 1103,
                               kPrologue = 1104;
inline constexpr std::uint16_t kBeginPath = 1200, kAddPolyline = 1201, kAddBeziers = 1202, kAddRectangle = 1203,
                               kAddEllipse = 1204, kSetClipRect = 1210;
inline constexpr std::uint16_t kSetPen = 1300, kSetBrush = 1301, kSetRop2 = 1302, kSetFillRule = 1303;
inline constexpr std::uint16_t kSetTransform = 1400, kSetOrigin = 1401, kSetScale = 1402;
inline constexpr std::uint16_t kPaintPath = 1500, kSaveState = 1501, kClipToPath = 1502, kRestoreState = 1503;
inline constexpr std::uint16_t kDrawGlyph = 1600;
inline constexpr std::uint16_t kDrawImage = 1700, kDrawMaskedImage = 1701;
}  // namespace ordinal

}  // namespace vrx::render::raster
