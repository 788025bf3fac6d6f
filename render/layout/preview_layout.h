// Byte layouts of the preview: the index file that lists the analysed pages,
// the job file that the page headers name, the page data record and the
// watermark record handed to the preview user interface, and the bitmap it
// renders into. Callers of the JCP exports include this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::preview {

// ---- Index file -------------------------------------------------------------
// A 32-byte signature ("ORVEKPrintDriver" in UTF-16, no terminator), then one
// 72-byte record per tile of every analysed page.
inline constexpr char16_t kIndexSignature[] = u"ORVEKPrintDriver";
inline constexpr std::size_t kIndexSignatureSize = 32;
inline constexpr std::size_t kIndexRecordSize = 72;
inline constexpr std::size_t kIndexPageId = 0;     // u32: physical page number + tile index
inline constexpr std::size_t kIndexBlank = 4;      // u32: 1 blank page, else 0
inline constexpr std::size_t kIndexName = 8;       // UTF-16, page file name and extension
inline constexpr std::size_t kIndexNameUnits = 32;  // a full field has no terminator
static_assert(kIndexName + 2 * kIndexNameUnits == kIndexRecordSize);
// Prefix of the index file's temporary name.
inline constexpr char16_t kIndexPrefix[] = u"JCP";

// ---- Job file ---------------------------------------------------------------
// Named (UTF-16) by every page header at kHeaderJobFileName, in the
// directory of the page files. The first 32 bytes are the writer's own;
// then the settings that become the head of the preview job, then the job's
// driver data, whose length the page header gives (kHeaderJobDataSize).
inline constexpr std::size_t kJobFileSettings = 32;
inline constexpr std::size_t kJobFileSettingsSize = 2396;
inline constexpr std::size_t kJobFileDriverData = 2428;
static_assert(kJobFileSettings + kJobFileSettingsSize == kJobFileDriverData);
// The most driver data a preview copies (a larger length is refused).
inline constexpr std::size_t kMaxJobData = 1u << 20;

// ---- Page data record (44 i32) -----------------------------------------------
inline constexpr std::size_t kPageDataCount = 44;
inline constexpr std::size_t kPageDataWidth = 0, kPageDataHeight = 1;
inline constexpr std::size_t kPageDataMargins = 2;      // left, top, right, bottom
inline constexpr std::size_t kPageDataSlotRects = 6;    // four rectangles
inline constexpr std::size_t kPageDataClipRects = 22;   // four rectangles
inline constexpr std::size_t kPageDataPrint = 38;
inline constexpr std::size_t kPageDataOverlapA = 41, kPageDataOverlapB = 42;
inline constexpr std::size_t kPageDataDisplay = 43;
// Display flag bits (index 43).
inline constexpr std::int32_t kDisplayLandscape = 1;
inline constexpr std::int32_t kDisplayTurned = 2;    // by 180 degrees
inline constexpr std::int32_t kDisplayMirrored = 4;

// ---- Watermark record ----------------------------------------------------------
// The caller's record: natural alignment of i16 style, i16 param, i16 flags,
// UTF-16 name[260], i16, i16, i32 colour, i16 density, i16, i16 anchor,
// i16 size, i32 offsets. Each field is copied to and from the page header's
// watermark block (header offsets 104-651).
inline constexpr std::size_t kWatermarkRecordSize = 548;
inline constexpr std::size_t kWatermarkNameUnits = 260;
struct WatermarkField {
  std::size_t record, header, bytes;
};
inline constexpr WatermarkField kWatermarkFields[] = {
    {0, 104, 2},   {2, 106, 2},   {4, 108, 2},   {6, 112, 520}, {526, 632, 2}, {528, 634, 2},
    {532, 636, 4}, {536, 640, 2}, {538, 642, 2}, {540, 644, 2}, {542, 646, 2}, {544, 648, 4},
};
inline constexpr std::size_t kWatermarkRecordStyle = 0;
inline constexpr std::size_t kWatermarkRecordName = 6;
inline constexpr std::int16_t kNoWatermark = -1;

// ---- The caller's bitmap -------------------------------------------------------
// A packed 32-bit bitmap: a 52-byte header (a 40-byte bitmap information
// header and three colour masks), then the pixels, B, G, R, X per pixel,
// rows of 4 x width bytes from the top row down. The library reads the
// width, the height (its magnitude) and the byte size of the pixels, and
// writes no pixel byte at or past that size.
inline constexpr std::size_t kBitmapHeaderSize = 52;
inline constexpr std::size_t kBitmapWidth = 4;       // i32
inline constexpr std::size_t kBitmapHeight = 8;      // i32, its magnitude
inline constexpr std::size_t kBitmapBitCount = 14;   // u16, 32
inline constexpr std::size_t kBitmapImageSize = 20;  // u32, bytes of pixels after the header

// ---- Render progress -------------------------------------------------------------
struct RenderProgress {
  std::int32_t done = 0;
  std::int32_t total = 0;
};

// HandleFlags bits.
inline constexpr std::uint32_t kHandleDuplicate = 0x1;
inline constexpr std::uint32_t kHandlePageInfo = 0x2;

}  // namespace vrx::render::preview
