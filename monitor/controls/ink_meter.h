// The ink meter control's portable core: the parameter block callers send
// with each command, the instance record kept behind the window's extra
// bytes, the commands as a pure function over that record, and the colours,
// segments and geometry the Win32 painter needs. Nothing here draws; the
// window procedure hands in the block's bytes and the client rectangle and
// paints what it gets back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace vrx::controls {

// COLORREF values, 0x00BBGGRR.
using Colour = std::uint32_t;

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  [[nodiscard]] int Width() const { return right - left; }
  [[nodiscard]] int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// ---------------------------------------------------------------------------
// The lParam block of ink meter commands. Callers in other modules build it
// by hand, so its byte layout is fixed and checked below.
inline constexpr int kValueWords = 63;  // value words 1-63 after the count word
inline constexpr int kUsedValueWords = 12;
struct InkMeterParam {
  std::int32_t count;                     // kind, ink count, or a COLORREF (command 26)
  std::int32_t values[kValueWords];       // value word w is values[w - 1]
  std::uint64_t module;                   // module instance the marks come from
  std::int32_t index;                     // value word shown (commands 13, 21)
  std::int32_t maximum;                   // partial bar height in percent
  std::int32_t argument_a;
  std::int32_t argument_b;
};
static_assert(std::is_standard_layout_v<InkMeterParam> && std::is_trivially_copyable_v<InkMeterParam>);
static_assert(offsetof(InkMeterParam, count) == 0);
static_assert(offsetof(InkMeterParam, values) == 4);
static_assert(offsetof(InkMeterParam, module) == 256);
static_assert(offsetof(InkMeterParam, index) == 264);
static_assert(offsetof(InkMeterParam, maximum) == 268);
static_assert(offsetof(InkMeterParam, argument_a) == 272);
static_assert(offsetof(InkMeterParam, argument_b) == 276);
inline constexpr std::size_t kInkMeterParamSize = 280;
static_assert(sizeof(InkMeterParam) == kInkMeterParamSize);

// Both control classes ask for 40 window extra bytes; slot 0 (the first 8)
// holds the pointer to the instance record.
inline constexpr int kWindowExtraBytes = 40;
inline constexpr int kRecordSlot = 0;
static_assert(kRecordSlot + 8 <= kWindowExtraBytes);

inline constexpr Colour kTransparencyKey = 0x808000;
inline constexpr int kFaceNameBytes = 32;

// The ink meter's instance record. Handles are kept as 64-bit values so the
// record is the same in the native build.
struct InkMeterData {
  std::int32_t kind;
  std::int32_t values[kUsedValueWords];  // value word w is values[w - 1], 0...100
  std::int32_t mode;                     // last command received
  std::int32_t enabled;
  std::int32_t reserved;
  std::uint64_t module;
  std::int32_t client_left, client_top, client_right, client_bottom;
  char face_name[kFaceNameBytes];
  std::uint8_t point_size;
  std::uint8_t spare_bytes[7];
  std::uint64_t palette;
  std::int32_t index;
  std::int32_t maximum;
  std::int32_t mark_id, mark_size, mark_x, mark_y, placement, spare_height, level_y;
  std::int32_t percent_caption;
  std::int32_t click_id;
  std::int32_t bottom_align;
  std::int32_t mark_kind, mark_shown;
  Colour background;
  std::int32_t solid_background;
  std::int32_t grey_black;
};
static_assert(std::is_standard_layout_v<InkMeterData> && std::is_trivially_copyable_v<InkMeterData>);
static_assert(offsetof(InkMeterData, values) == 4);
static_assert(offsetof(InkMeterData, mode) == 52);
static_assert(offsetof(InkMeterData, module) == 64);
static_assert(offsetof(InkMeterData, face_name) == 88);
static_assert(offsetof(InkMeterData, palette) == 128);
static_assert(offsetof(InkMeterData, index) == 136);
static_assert(offsetof(InkMeterData, level_y) == 168);
static_assert(offsetof(InkMeterData, click_id) == 176);
static_assert(offsetof(InkMeterData, grey_black) == 200);
static_assert(sizeof(InkMeterData) == 208);

// The record as WM_CREATE leaves it (the client rectangle is the caller's).
[[nodiscard]] InkMeterData NewInkMeter(const Rect& client);

// Results of ApplyMeterCommand.
inline constexpr int kApplied = 0;
inline constexpr int kIgnoredNoBlock = 1;   // the command needs a block and got none
inline constexpr int kIgnoredBadIndex = 2;  // a kind or index outside value words 1-12

// Applies command |command| with the caller's block (null allowed). An
// ignored command leaves the record as it was, mode included; the window
// still repaints.
[[nodiscard]] int ApplyMeterCommand(InkMeterData& meter, std::int64_t command, const InkMeterParam* block);

// WM_ENABLE: enabled = |enable|; disabling also clears value words 1-12.
void EnableMeter(InkMeterData& meter, bool enable);

// The value word the meter's index selects, or null when the index is not 1-12.
[[nodiscard]] const std::int32_t* ShownWord(const InkMeterData& meter);

// 6 for kind 7 (six-ink cartridge), else 5.
[[nodiscard]] int CartridgeInks(int kind);

// ---------------------------------------------------------------------------
// What to draw, as derived from the mode.
enum class MeterDrawing { kHalfBar, kSegmented, kKindBar, kPartialBar, kTank, kBackground, kEmptyBar };
[[nodiscard]] MeterDrawing DrawingOf(int mode);

// The level in percent the drawing shows (0 when the mode shows none).
[[nodiscard]] int ShownLevel(const InkMeterData& meter);

// Fill colour of the kind in the mode (black outside the modes that colour by kind).
[[nodiscard]] Colour FillColour(const InkMeterData& meter);
[[nodiscard]] Colour KindColour(int kind);  // the kind table itself; black for others

struct Segment {
  int left = 0;
  int right = 0;  // exclusive
  Colour colour = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};
// The cartridge bar's segments across [left, right); empty for a kind without a layout.
[[nodiscard]] std::vector<Segment> SegmentsOf(int kind, int left, int right);
// x of the boundary tick marks (one per boundary).
[[nodiscard]] std::vector<int> SegmentTicks(int kind, int left, int right);

// Mark bitmaps: 0 = none, else 15000 (warning) or 15001 (error).
inline constexpr int kWarningMark = 15000;
inline constexpr int kErrorMark = 15001;
inline constexpr int kMarkSizes = 4;  // ids base, base+4, base+8, base+12, largest first
inline constexpr int kMaskOffset = 2;
[[nodiscard]] int MarkOf(const InkMeterData& meter);
// Index 0-3 of the first size whose width fits |available|; -1 when none
// does (a width of 0 is a size that failed to load).
[[nodiscard]] int ChooseMarkSize(const std::array<int, kMarkSizes>& widths, int available);

// Whether the "%d%%" caption is drawn in the meter's mode.
[[nodiscard]] bool ShowsCaption(const InkMeterData& meter);

// Geometry of the flat and segmented bars.
struct BarGeometry {
  Rect area;         // client rectangle, narrowed for the half-width bar
  int depth = 0;     // q
  int usable = 0;    // e
  int height = 0;    // f
  int top = 0;       // y of 100 %
  int level_y = 0;   // y of the level line
  int body_left = 0;
  int body_right = 0;
  std::array<int, 5> scale_y{};  // 0, 25, 50, 75, 100 % from the top
};
[[nodiscard]] BarGeometry BarGeometryOf(const InkMeterData& meter, const Rect& client);

// The caption's text for a level ("%d%%").
[[nodiscard]] std::string CaptionText(int level);
// Point size of the caption: from 9 down one point at a time (not below 1)
// until |measure|(points) fits the strip.
struct TextSize {
  int width = 0;
  int height = 0;
};
inline constexpr int kCaptionStripHeight = 15;
inline constexpr int kCaptionStartPoints = 9;
[[nodiscard]] int FitCaptionPoints(const std::function<TextSize(int points)>& measure, int strip_width,
                                   int strip_height = kCaptionStripHeight);

// Where a mark of |width| x |height| goes in a bar: inside the empty part
// above the level when that part is at least 15 pixels high and the mark fits
// in it, else below the level line when it fits there, else beside the bar
// (the client's bottom-right corner).
inline constexpr int kMarkAbove = 1;
inline constexpr int kMarkBelow = 2;
inline constexpr int kMarkBeside = 3;
inline constexpr int kMarkMinRoom = 15;
struct MarkPlace {
  int placement = 0;
  int x = 0;
  int y = 0;
  int room = 0;  // height of the part the mark went into
};
[[nodiscard]] MarkPlace PlaceMark(const BarGeometry& bar, int width, int height);

// Geometry of the three-dimensional tank.
struct TankGeometry {
  int depth_edge = 0;   // D
  int front_edge = 0;   // C = 4 D
  int box_height = 0;   // I
  int liquid = 0;       // height of the liquid top above the bottom
  std::array<int, 3> scale_y{};  // 1/4, 1/2, 3/4 of the height
  int scale_length = 0;
};
[[nodiscard]] TankGeometry TankGeometryOf(int width, int height, int level);

// Colour helpers for the tank: the gradient's light end and the faded look.
[[nodiscard]] Colour LighterTint(Colour colour);
[[nodiscard]] Colour FadedColour(Colour colour);

}  // namespace vrx::controls
