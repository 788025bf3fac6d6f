// Byte layout of a page spool: the page file header, the record stream and
// the drawing records that the driver's graphics front end writes and the
// raster module draws. The lengths, flags and colours are the front end's;
// the field layouts beyond them are the ones this driver family settled on
// (the page maker in tools/ writes them, the page objects read them).
//
// All values are little-endian. Records are 4-byte aligned; every record
// starts with its type byte and, in most types, a flag byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::spool {

// ---- Page file ------------------------------------------------------------

inline constexpr std::size_t kHeaderSize = 748;
// UTF-16 name of the next file of the chain (bare file name, in the
// directory of the first file); an empty name ends the chain.
inline constexpr std::size_t kHeaderNextFile = 32;
inline constexpr std::size_t kHeaderNextFileUnits = 32;
inline constexpr std::size_t kHeaderTileMask = 96;            // u32
inline constexpr std::size_t kHeaderWatermarkSwitch = 100;    // u32: 1 on, 0 off
inline constexpr std::size_t kHeaderWatermarkStyle = 104;     // i16
inline constexpr std::size_t kHeaderWatermarkParam = 106;     // i16
inline constexpr std::size_t kHeaderWatermarkFlags = 108;     // i16
inline constexpr std::size_t kHeaderWatermarkText = 112;      // UTF-16[260]
inline constexpr std::size_t kHeaderWatermarkImageOn = 646;   // i16, non-zero: draw the image
inline constexpr std::size_t kHeaderJobFileName = 652;        // UTF-16[32]
inline constexpr std::size_t kHeaderPhysicalPage = 716;       // u32
inline constexpr std::size_t kHeaderPhotoWordSelect = 720;    // u32
inline constexpr std::size_t kHeaderPhotoWord = 724;          // i16
inline constexpr std::size_t kHeaderPhotoWordAlt = 730;       // i16
inline constexpr std::size_t kHeaderBindingShift = 740;       // i32, device pixels
// u32: bytes of the job's driver data in the job file named at
// kHeaderJobFileName (they start at the job file's kJobFileDriverData).
inline constexpr std::size_t kHeaderJobDataSize = 744;
static_assert(kHeaderJobDataSize + 4 <= kHeaderSize);
static_assert(kHeaderNextFile + 2 * kHeaderNextFileUnits <= kHeaderTileMask);

// ---- Record types ---------------------------------------------------------

enum RecordType : std::uint8_t {
  kSettingsBlockA = 17,
  kSettingsBlockB = 18,
  kSummary = 20,  // also the first marker type: 19-22 are 4-byte markers
  kGlyphRun = 33,
  kGlyphDefinition = 34,
  kRasterOp = 35,
  kFillRule = 36,
  kBeginPath = 49,
  kPathSegments = 50,
  kEndPath = 51,
  kImage = 65,
  kMaskedImage = 66,
  kClipRect = 81,
  kDrawReset = 82,
  kPen = 97,
  kBrush = 98,
  kColorManaged = 99,
  kAlwaysMarker = 100,
};

// Flag byte (byte 1) bits shared by several types.
inline constexpr std::uint8_t kFlagTransform3 = 0x01;    // 97, 98, 65, 66: Transform3 instead of Transform2
inline constexpr std::uint8_t kFlagConverted = 0x80;     // 97, 98, 65, 66: colours already converted
inline constexpr std::uint8_t kFlagHasRect = 0x01;       // 49, 81: a rectangle follows the head
inline constexpr std::uint8_t kFlagWide = 0x80;          // 49, 50, 81: 32-bit coordinates
inline constexpr std::uint8_t kFlagPenGrow = 0x04;       // 49: bounds grow by the pen half-width
inline constexpr std::uint8_t kFlagClipPath = 0x40;      // 49: the path is a clip
inline constexpr std::uint8_t kFlagPart1 = 0x01;         // 33, 34: optional parts present
inline constexpr std::uint8_t kFlagPart2 = 0x02;
inline constexpr std::uint8_t kFlagPart3 = 0x04;
inline constexpr std::uint8_t kFlagTransform1 = 0x02;    // 65, 66: the head carries Transform1 state

// Page summary: the last 4 bytes of the record stream.
inline constexpr std::size_t kSummarySize = 4;
inline constexpr std::size_t kSummaryFlags = 1;
inline constexpr std::size_t kSummaryComplexity = 2;
inline constexpr std::uint8_t kSummaryBlackOnly = 0x02;
inline constexpr std::uint8_t kSummaryNotBlackOnly = 0x04;
inline constexpr std::uint8_t kSummaryTooComplex = 0x10;
inline constexpr std::uint8_t kSummaryBit5 = 0x20;
inline constexpr std::uint8_t kSummaryBit6 = 0x40;

// ---- Types 17, 18: embedded settings block -----------------------------------
// Length: (u16 at 2 + u16 at 1228 + 1231) rounded down to a multiple of 4.
inline constexpr std::size_t kSettingsLengthA = 2;
inline constexpr std::size_t kSettingsLengthB = 1228;
inline constexpr std::size_t kSettingsLengthBias = 1231;

// ---- Types 33, 34: drawing records with bounds and up to three parts ---------
// Head: type, flags, i16 pad, bounds as four i16 (left, top, right, bottom;
// right and bottom exclusive) at 4..11, then the type's own fields. Parts
// follow the head in order, each present when its flag bit is set:
//   part 1: u32 length n, then n bytes;
//   part 2: 12 bytes (33) or 20 bytes (34);
//   part 3: i32 count c; c <= 0: (1 - c) elements of 8 (33) or 12 (34) bytes;
//           c > 0: (c + 15) or (c + 23) rounded down to 4 bytes, counted from
//           the count field.
inline constexpr std::size_t kBoundsOffset = 4;
inline constexpr std::size_t kGlyphRunHeadSize = 16;
inline constexpr std::size_t kGlyphDefinitionHeadSize = 28;
inline constexpr std::size_t kGlyphRunPart2Size = 12;
inline constexpr std::size_t kGlyphDefinitionPart2Size = 20;
inline constexpr std::size_t kGlyphRunElementSize = 8;
inline constexpr std::size_t kGlyphDefinitionElementSize = 12;

// Type 33, glyph run, painted with the current brush colour:
//   12 i16 pen x, 14 i16 baseline y (page pixels) of the first glyph;
//   part 1: u16 glyph numbers (entries of the job's object table);
//   part 2: i32 extra advance after every glyph, 8 bytes reserved;
//   part 3 (c <= 0): one element per glyph, i32 dx, i32 dy: the position of
//           the glyph relative to the pen position (replaces the advance).
inline constexpr std::size_t kGlyphRunX = 12;
inline constexpr std::size_t kGlyphRunY = 14;
inline constexpr std::size_t kGlyphRunExtraAdvance = 0;  // in part 2

// Type 34, glyph definition: stores a glyph in the job's object table so
// that runs on this and later pages can use it.
//   12 u32 glyph number (object table entry), 16 i16 width, 18 i16 height,
//   20 i16 left bearing, 22 i16 ascent (rows above the baseline),
//   24 i16 advance, 26 reserved;
//   part 1: 1-bit rows, most significant bit first, rows of
//           ceil(width / 8) bytes, at least that times height bytes.
inline constexpr std::size_t kGlyphNumber = 12;
inline constexpr std::size_t kGlyphWidth = 16;
inline constexpr std::size_t kGlyphHeight = 18;
inline constexpr std::size_t kGlyphBearing = 20;
inline constexpr std::size_t kGlyphAscent = 22;
inline constexpr std::size_t kGlyphAdvance = 24;

// ---- Types 35, 36: state values ----------------------------------------------
inline constexpr std::size_t kRasterOpLength = 8;   // i16 at 2: binary raster operation 1-16
inline constexpr std::size_t kRasterOpValue = 2;
inline constexpr std::size_t kFillRuleLength = 16;  // u32 at 4: 1 even-odd, 2 non-zero winding
inline constexpr std::size_t kFillRuleValue = 4;
inline constexpr std::uint32_t kFillEvenOdd = 1;
inline constexpr std::uint32_t kFillWinding = 2;

// Binary raster operations (the values of the classic ROP2 codes).
inline constexpr std::int16_t kRop2Black = 1;
inline constexpr std::int16_t kRop2MaskPen = 9;   // destination AND pen
inline constexpr std::int16_t kRop2Nop = 11;
inline constexpr std::int16_t kRop2CopyPen = 13;
inline constexpr std::int16_t kRop2MergePen = 15; // destination OR pen
inline constexpr std::int16_t kRop2White = 16;
inline constexpr std::int16_t kRop2Not = 6;       // invert the destination
inline constexpr std::int16_t kRop2XorPen = 7;

// ---- Types 49, 51: path groups -----------------------------------------------
// 49: 4 bytes; with kFlagHasRect a bounding rectangle follows (four i16, or
// four i32 with kFlagWide), right and bottom exclusive.
// 51: byte 1 is the drawing mode.
inline constexpr std::size_t kPathHeadSize = 4;
inline constexpr std::uint8_t kModeStroke = 0x01;
inline constexpr std::uint8_t kModeWinding = 0x02;  // else the current fill rule
inline constexpr std::uint8_t kModeFill = 0x08;

// ---- Type 50: path segments --------------------------------------------------
// u16 kind at 2, u32 count at 4, data from 8. Points are two i32 with
// kFlagWide, else two i16.
inline constexpr std::size_t kSegmentsKind = 2;
inline constexpr std::size_t kSegmentsCount = 4;
inline constexpr std::size_t kSegmentsData = 8;
enum SegmentKind : std::uint16_t {
  kSegmentPolyline = 1,        // count points, an open figure
  kSegmentPolygon = 2,         // count points, a closed figure
  kSegmentBezier = 3,          // count = 1 + 3n points: start, then n cubic curves
  kSegmentRectangle = 4,       // 2 points: left-top, right-bottom (exclusive)
  kSegmentShapes = 5,          // count groups: i16 n, i16 shape, i32 0, n i16 values
  kSegmentEllipse = 6,         // 2 points: the bounding box
  kSegmentPolyPolygon = 0x4014,   // count u32 point counts, then the points; closed
  kSegmentPolyPolyline = 0x4016,  // the same, open
};
// Shapes of a kSegmentShapes group (values: left, top, right, bottom).
inline constexpr std::int16_t kShapeRectangle = 1;
inline constexpr std::int16_t kShapeEllipse = 2;

// ---- Types 65, 66: images ----------------------------------------------------
// Head (65: 12 bytes, 66: 20 bytes): type, flags, u16 bits per pixel (24 or
// 32, BGR or BGRX), u32 image data size D at 4. Type 66 adds u32 mask data
// size at 8 (part of D) and 8 reserved bytes. With kFlagTransform1 the head
// is followed by 8 (65) or 16 (66) bytes of conversion state. Then D bytes of
// image data: i32 destination left, top, right, bottom (page pixels, right
// and bottom exclusive), u32 source width, u32 source height, u32 row stride,
// rows top to bottom; type 66 then an 8-bit coverage plane of the source
// size with rows of (width + 3) & ~3 bytes. D is a multiple of 4.
inline constexpr std::size_t kImageHeadSize = 12;
inline constexpr std::size_t kMaskedImageHeadSize = 20;
inline constexpr std::size_t kImageTransform1Extra = 8;
inline constexpr std::size_t kMaskedImageTransform1Extra = 16;
inline constexpr std::size_t kImageBitsPerPixel = 2;
inline constexpr std::size_t kImageDataSize = 4;
inline constexpr std::size_t kMaskedImageMaskSize = 8;
inline constexpr std::size_t kImageDataHeadSize = 28;  // rectangle, width, height, stride
// Type 66: u16 blend code at 12, the raster operation of the image in both
// bytes (0xCCCC or 0: copy; 0x8888: source AND destination, the watermark's).
inline constexpr std::size_t kMaskedImageBlend = 12;
inline constexpr std::uint8_t kBlendCopy = 0xCC;
inline constexpr std::uint8_t kBlendAnd = 0x88;

// ---- Type 81: clip rectangle ---------------------------------------------------
// 4 bytes; with kFlagHasRect a rectangle as in type 49. With a rectangle the
// clip is set and the drawing gate opens; without, the clip is reset.
inline constexpr std::uint8_t kSyntheticClipFlags = kFlagHasRect | kFlagWide;  // 129

// ---- Type 97: pen ----------------------------------------------------------------
// 16 bytes: type, flags, style at 2 (0 solid, 5 null, 3 dashed), u8 0,
// u32 width in page pixels at 4, colour R, G, B at 8-10, second colour at
// 12-14. Style 3: 20 + 4 x (u32 at 16) bytes, u32 dash lengths from 20.
inline constexpr std::size_t kPenLength = 16;
inline constexpr std::size_t kPenStyle = 2;
inline constexpr std::size_t kPenWidth = 4;
inline constexpr std::size_t kPenColor = 8;
inline constexpr std::size_t kPenColor2 = 12;
inline constexpr std::size_t kPenDashCount = 16;
inline constexpr std::uint8_t kPenSolid = 0;
inline constexpr std::uint8_t kPenDashed = 3;
inline constexpr std::uint8_t kPenNull = 5;

// ---- Type 98: brush ----------------------------------------------------------------
// 12 bytes: type, flags, kind at 2 (0 solid, 1 hollow, 3 pattern), u8 0,
// colour R, G, B at 4-6, background colour at 8-10. Kind 3: 16 + (u32 at 12)
// bytes; the pattern is u16 width, u16 height and 1-bit rows of
// ceil(width / 8) bytes (set bits take the colour, clear bits the background).
inline constexpr std::size_t kBrushLength = 12;
inline constexpr std::size_t kBrushKind = 2;
inline constexpr std::size_t kBrushColor = 4;
inline constexpr std::size_t kBrushColor2 = 8;
inline constexpr std::size_t kBrushPatternSize = 12;
inline constexpr std::size_t kBrushPattern = 16;
inline constexpr std::uint8_t kBrushSolid = 0;
inline constexpr std::uint8_t kBrushHollow = 1;
inline constexpr std::uint8_t kBrushPatterned = 3;

// ---- Types 19-22, 82, 99, 100: 4-byte records ----------------------------------
inline constexpr std::size_t kShortRecordLength = 4;

}  // namespace vrx::render::spool
