/*
 * Keeps the state of an ink level meter and works out what a painter needs from it, without
 * drawing anything. Numbered commands go through ApplyMeterCommand, which checks them, changes the
 * record and stores the command as the mode. The other functions read that mode to choose the
 * drawing, level, colours, warning mark and caption, so a new command number has to be added to
 * the switches here that should know it. Geometry helpers then turn the level into pixel
 * positions. Commands that set a kind or index must come before those that address a value word
 * through it.
 */
#include "monitor/controls/ink_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vrx::controls {
namespace {

// Colours have red in the low byte and blue in the high one, so cyan, which is green plus blue, is
// 0xFFFF00.
constexpr Colour kBlack = 0x000000;
constexpr Colour kCyan = 0xFFFF00;
constexpr Colour kMagenta = 0xFF00FF;
constexpr Colour kYellow = 0x00FFFF;
constexpr Colour kLightCyan = 0xFFFF80;
constexpr Colour kLightMagenta = 0xFF80FF;
constexpr Colour kDarkYellow = 0x008080;
constexpr Colour kGrey = 0x808080;
constexpr Colour kLightGrey = 0xC0C0C0;

bool IsValueWord(std::int64_t word) { return word >= 1 && word <= kUsedValueWords; }

// Words are numbered from 1 and are not range-checked here. Word 0 would read before the array, so
// a number that comes from the record or a block has to pass IsValueWord first.
std::int32_t& Word(InkMeterData& meter, int word) { return meter.values[word - 1]; }
std::int32_t Word(const InkMeterData& meter, int word) { return meter.values[word - 1]; }
std::int32_t BlockWord(const InkMeterParam& block, int word) { return block.values[word - 1]; }

void Clamp(InkMeterData& meter) {
  for (std::int32_t& v : meter.values) v = std::clamp(v, 0, 100);
}

// Commands that read nothing from the block (24 in particular may come with a null one).
bool NeedsBlock(std::int64_t command, int kind) {
  switch (command) {
    case 0: case 1: case 5: case 6: case 9: case 10: case 11: case 13: case 14: case 15:
    case 18: case 19: case 20: case 21: case 22: case 23: case 25: case 26:
      return true;
    case 7:
      return kind == 2 || kind == 3;  // the other kinds set every word to 5
    default:
      return false;
  }
}

// The value word a command addresses through the record's or the block's
// kind or index; 0 for commands that address none through either.
std::int64_t AddressedWord(std::int64_t command, const InkMeterData& meter, const InkMeterParam* block) {
  switch (command) {
    case 9:
      return block->count;
    case 10: case 11: case 12:
      return meter.kind;
    case 13: case 21:
      return block->index;
    case 14: case 15: case 16: case 18: case 22: case 23: case 24: case 25:
      return meter.index;
    default:
      return 0;
  }
}

// Tells a bad address from no address, since AddressedWord gives 0 for both. Command 10 on a
// record of kind 0 must be refused, while command 19 also yields 0 but works on word 1 directly.
bool AddressesWord(std::int64_t command) {
  return (command >= 9 && command <= 16) || command == 18 || (command >= 21 && command <= 25);
}

struct SegmentLayout {
  int count;
  int share;            // percent of the width each
  // Set where the rounded-up shares exceed the whole: 3 x 34 and 6 x 17 both make 102 percent, so
  // the last segment ends at the bar's edge instead.
  bool last_to_edge;
  std::array<Colour, 6> colours;
};

const SegmentLayout* LayoutOf(int kind) {
  static constexpr SegmentLayout kLayouts[] = {
      {2, 50, false, {kCyan, kLightCyan}},
      {2, 50, false, {kMagenta, kLightMagenta}},
      {3, 34, true, {kCyan, kMagenta, kYellow}},
      {4, 25, false, {kCyan, kYellow, kBlack, kMagenta}},
      {5, 20, false, {kCyan, kLightCyan, kMagenta, kLightMagenta, kYellow}},
      {6, 17, true, {kCyan, kLightCyan, kMagenta, kLightMagenta, kDarkYellow, kYellow}},
      {4, 25, false, {kBlack, kMagenta, kCyan, kYellow}},
  };
  // The rows stand for kinds 2 to 8 in order, so a new row also needs this range widened. Other
  // kinds, which a command can store unchecked, get null. The table is static, so the pointer
  // stays valid.
  if (kind < 2 || kind > 8) return nullptr;
  return &kLayouts[kind - 2];
}

int Share(int width, int percent, int i) {
  // Multiplying in 64 bits before dividing avoids overflow, and measuring from the left edge each
  // time keeps rounding from adding up: 25 percent steps of 101 pixels fall at 25, 50, 75 and 101.
  return static_cast<int>(static_cast<std::int64_t>(width) * percent * i / 100);
}

}  // namespace

InkMeterData NewInkMeter(const Rect& client) {
  InkMeterData meter{};
  meter.enabled = 1;
  meter.percent_caption = 1;
  meter.click_id = -1;
  meter.background = kTransparencyKey;
  meter.client_left = client.left;
  meter.client_top = client.top;
  meter.client_right = client.right;
  meter.client_bottom = client.bottom;
  // Six bytes take in the terminating zero.
  std::memcpy(meter.face_name, "Arial", 6);
  meter.point_size = 9;
  return meter;
}

// The inks lie in words 2 to this count plus 1, so kind 7 uses words 2 to 7 and other kinds words
// 2 to 6.
int CartridgeInks(int kind) { return kind == 7 ? 6 : 5; }

int ApplyMeterCommand(InkMeterData& meter, std::int64_t command, const InkMeterParam* block) {
  // Both refusals come before the first write, so a refused command leaves the record as it was.
  if (block == nullptr && NeedsBlock(command, meter.kind)) return kIgnoredNoBlock;
  const std::int64_t word = AddressedWord(command, meter, block);
  if (AddressesWord(command) && !IsValueWord(word)) return kIgnoredBadIndex;
  const int w = static_cast<int>(word);
  const int n = CartridgeInks(meter.kind);

  // A plain cast could turn a huge command into a known mode: 2^32 + 1 would become 1. Clamping
  // keeps it unknown, and DrawingOf then gives the empty bar. Unknown commands still replace the
  // mode and enable the meter.
  meter.mode = static_cast<std::int32_t>(std::clamp<std::int64_t>(command, INT32_MIN, INT32_MAX));
  meter.enabled = 1;
  bool clamp = true;
  switch (command) {
    case 0:
      meter.kind = block->count;
      Word(meter, 1) = 0;
      meter.module = block->module;
      break;
    case 1:
      Word(meter, 1) = BlockWord(*block, 1);
      break;
    case 2:
      Word(meter, 1) = 5;
      break;
    case 3:
      Word(meter, 1) = 0;
      break;
    case 5:
      meter.kind = block->count;
      meter.module = block->module;
      // Clears all six words whatever the new kind is, because n was computed from the old one.
      for (int i = 2; i <= 7; ++i) Word(meter, i) = 0;
      break;
    case 6:
      for (int i = 2; i <= n + 1; ++i) Word(meter, i) = BlockWord(*block, i);
      break;
    case 7:
      // Only kinds 2 and 3 take their levels from the block; for the rest a fixed 5 is stored even
      // if a block was given.
      for (int i = 2; i <= n + 1; ++i) Word(meter, i) = block != nullptr && (meter.kind == 2 || meter.kind == 3) ? BlockWord(*block, i) : 5;
      break;
    case 8:
      for (int i = 2; i <= n + 1; ++i) Word(meter, i) = 0;
      clamp = false;
      break;
    case 9:
      // The new kind is also the word just cleared, so commands 10 to 12 that follow reach the
      // same word through the record.
      meter.kind = block->count;
      meter.module = block->module;
      Word(meter, w) = 0;
      break;
    case 10: case 11:
      Word(meter, w) = BlockWord(*block, w);
      break;
    case 12:
      Word(meter, w) = 0;
      break;
    case 13: case 21:
      meter.kind = block->count;
      Word(meter, w) = 0;
      meter.module = block->module;
      // Storing the index lets later commands such as 14 to 16 or 22 to 24 find this word again.
      meter.index = block->index;
      meter.maximum = block->maximum;
      meter.bottom_align = block->argument_a;
      meter.click_id = block->argument_b;
      break;
    case 14: case 22:
      Word(meter, w) = BlockWord(*block, w);
      break;
    case 15: case 23:
      Word(meter, w) = BlockWord(*block, w);
      meter.percent_caption = block->argument_a;
      break;
    case 16:
      Word(meter, w) = 0;
      clamp = false;
      break;
    case 17:
      meter.percent_caption = 0;
      clamp = false;
      break;
    case 18: case 25:
      Word(meter, w) = BlockWord(*block, w);
      meter.mark_shown = block->argument_a;
      meter.mark_kind = block->argument_b;
      break;
    case 19:
      Word(meter, 1) = BlockWord(*block, 1);
      meter.mark_shown = block->argument_a;
      meter.mark_kind = block->argument_b;
      break;
    case 20:
      for (int i = 2; i <= n + 1; ++i) Word(meter, i) = BlockWord(*block, i);
      meter.mark_shown = block->argument_a;
      meter.mark_kind = block->argument_b;
      break;
    case 24:
      Word(meter, w) = 1;
      clamp = false;
      break;
    case 26:
      meter.solid_background = 1;
      // For this command the count field carries a colour.
      meter.background = static_cast<Colour>(block->count);
      clamp = false;
      break;
    case 27:
      meter.grey_black = 1;
      clamp = false;
      break;
    default:
      clamp = false;
      break;
  }
  // Block values were copied raw, so 140 becomes 100 and -3 becomes 0 here, in every word and not
  // just the one addressed.
  if (clamp) Clamp(meter);
  return kApplied;
}

void EnableMeter(InkMeterData& meter, bool enable) {
  meter.enabled = enable ? 1 : 0;
  // The levels are lost for good: enabling again shows zeros until a command brings new ones. The
  // mode is kept.
  if (!enable) std::fill(std::begin(meter.values), std::end(meter.values), 0);
}

const std::int32_t* ShownWord(const InkMeterData& meter) {
  // The pointer leads into the record itself and is valid only as long as that lives.
  return IsValueWord(meter.index) ? &meter.values[meter.index - 1] : nullptr;
}

MeterDrawing DrawingOf(int mode) {
  if ((mode >= 0 && mode <= 3) || mode == 19) return MeterDrawing::kHalfBar;
  if ((mode >= 5 && mode <= 8) || mode == 20) return MeterDrawing::kSegmented;
  if (mode >= 9 && mode <= 12) return MeterDrawing::kKindBar;
  if ((mode >= 13 && mode <= 16) || mode == 18) return MeterDrawing::kPartialBar;
  if (mode >= 21 && mode <= 25) return MeterDrawing::kTank;
  if (mode == 4 || mode == 17) return MeterDrawing::kBackground;
  // Modes 26 and 27 end up here too, because setting a background or the grey option also stores
  // its command as the mode.
  return MeterDrawing::kEmptyBar;
}

int ShownLevel(const InkMeterData& meter) {
  switch (DrawingOf(meter.mode)) {
    case MeterDrawing::kHalfBar:
      return Word(meter, 1);
    case MeterDrawing::kSegmented: {
      const int kind = meter.kind;
      // Kind 2 compares words 2 and 5, kind 3 words 3 and 6: the full ink and its light version,
      // as in their segment colours.
      if (kind == 2 || kind == 3) return std::min(Word(meter, kind), Word(meter, kind + 3));
      // Other kinds show their emptiest ink. Kind 4 with 80, 35 and 60 in words 2 to 4 shows 35.
      // Kinds 5 and 8 both stop at word 5, and kinds below 2 have no word to compare and give 0.
      const int last = (kind == 5 || kind == 8) ? 5 : std::min(kind, kUsedValueWords);
      if (last < 2) return 0;
      int level = 100;
      for (int i = 2; i <= last; ++i) level = std::min(level, static_cast<int>(Word(meter, i)));
      return level;
    }
    case MeterDrawing::kKindBar:
      return IsValueWord(meter.kind) ? Word(meter, meter.kind) : 0;
    case MeterDrawing::kPartialBar:
    case MeterDrawing::kTank: {
      const std::int32_t* shown = ShownWord(meter);
      return shown != nullptr ? *shown : 0;
    }
    default:
      return 0;
  }
}

Colour KindColour(int kind) {
  static constexpr Colour kColours[] = {kBlack, kCyan, kMagenta, kYellow, kLightCyan, kLightMagenta,
                                        kDarkYellow, kGrey, 0x5000FF, 0xFF0050, kLightGrey, 0xC4C4C4};
  return kind >= 1 && kind <= 12 ? kColours[kind - 1] : kBlack;
}

Colour FillColour(const InkMeterData& meter) {
  const int mode = meter.mode;
  const bool by_kind = (mode >= 9 && mode <= 16) || mode == 18 || (mode >= 21 && mode <= 25);
  if (!by_kind) return kBlack;
  // The grey option affects only mode 18 with kind 1; elsewhere that kind stays black.
  if (mode == 18 && meter.kind == 1 && meter.grey_black != 0) return kLightGrey;
  return KindColour(meter.kind);
}

std::vector<Segment> SegmentsOf(int kind, int left, int right) {
  std::vector<Segment> segments;
  const SegmentLayout* layout = LayoutOf(kind);
  if (layout == nullptr || right <= left) return segments;
  const int width = right - left;
  for (int i = 0; i < layout->count; ++i) {
    Segment s;
    s.left = left + Share(width, layout->share, i);
    // For kind 4 on a bar from 0 to 100 the segments are 0 to 34, 34 to 68 and 68 to 100, the last
    // one cut at the edge.
    s.right = (i + 1 == layout->count && layout->last_to_edge) ? right
                                                                : left + Share(width, layout->share, i + 1);
    s.right = std::min(s.right, right);
    s.colour = layout->colours[static_cast<std::size_t>(i)];
    segments.push_back(s);
  }
  return segments;
}

std::vector<int> SegmentTicks(int kind, int left, int right) {
  std::vector<int> ticks;
  const SegmentLayout* layout = LayoutOf(kind);
  if (layout == nullptr || right <= left) return ticks;
  // Starts at 1 because the bar's left edge needs no tick. The same Share call as in SegmentsOf
  // puts each tick exactly on a segment border.
  for (int i = 1; i < layout->count; ++i) ticks.push_back(left + Share(right - left, layout->share, i));
  return ticks;
}

int MarkOf(const InkMeterData& meter) {
  // No mark is shown without a module, whatever the mode says.
  if (meter.enabled == 0 || meter.module == 0) return 0;
  switch (meter.mode) {
    case 2: case 7: case 11: case 15: case 23:
      return kWarningMark;
    case 3: case 8: case 12: case 16: case 24:
      return kErrorMark;
    case 18: case 19: case 20: case 25:
      // These modes carry their own mark settings from the block; the groups above decide by the
      // command alone, not by the level.
      if (meter.mark_shown == 0) return 0;
      return meter.mark_kind == 0 ? kWarningMark : kErrorMark;
    default:
      return 0;
  }
}

int ChooseMarkSize(const std::array<int, kMarkSizes>& widths, int available) {
  // The first width that fits wins, so the order of the array is the order of preference. With
  // widths starting 48, 32 and 40 pixels available the result is 1. Widths of 0 or less are
  // skipped.
  for (int i = 0; i < kMarkSizes; ++i) {
    const int w = widths[static_cast<std::size_t>(i)];
    if (w > 0 && w <= available) return i;
  }
  return -1;
}

bool ShowsCaption(const InkMeterData& meter) {
  if (meter.percent_caption == 0) return false;
  switch (meter.mode) {
    case 7:
      // For other kinds command 7 stored a fixed 5, not a level from the block.
      return meter.kind == 2 || meter.kind == 3;
    case 11: case 15: case 23:
      return true;
    default:
      return false;
  }
}

BarGeometry BarGeometryOf(const InkMeterData& meter, const Rect& client) {
  BarGeometry g;
  g.area = client;
  if (client.right < client.left) g.area.right = client.left;
  if (client.bottom < client.top) g.area.bottom = client.top;
  const int mode = meter.mode;
  if (DrawingOf(mode) == MeterDrawing::kHalfBar) {
    const int quarter = g.area.Width() / 4;
    g.area.left += quarter;
    g.area.right -= quarter;
  }
  const int w = g.area.Width();
  const int h = g.area.Height();
  // Take a half bar in a client of 100 x 200: a quarter goes from each side, leaving 50. The depth
  // is min(21, 8) = 8, the lid 12, the usable height 186 and the top 12. Level 50 then lies at 12
  // + 93 = 105.
  g.depth = std::min(h / 10 + 1, w / 7 + 1);
  const int lid = g.depth * 3 / 2;
  g.usable = std::max(0, h - lid - 2);
  g.height = g.usable;
  g.top = g.area.top + lid;
  if (DrawingOf(mode) == MeterDrawing::kPartialBar) {
    const int maximum = std::clamp(meter.maximum, 0, 100);
    g.height = g.usable * maximum / 100;
    // Moving the top down by the height that was cut keeps the foot of the bar in place. It has to
    // happen before the level and scale lines below are derived from top and height.
    if (meter.bottom_align != 0) g.top += g.usable - g.height;
  }
  const int level = std::clamp(ShownLevel(meter), 0, 100);
  g.level_y = g.top + (100 - level) * g.height / 100;
  for (int k = 0; k < 5; ++k) g.scale_y[static_cast<std::size_t>(k)] = g.top + k * g.height / 4;
  g.body_left = g.area.left + 5;
  g.body_right = std::max(g.body_left, g.area.right - 2);
  return g;
}

std::string CaptionText(int level) { return std::to_string(level) + "%"; }

int FitCaptionPoints(const std::function<TextSize(int points)>& measure, int strip_width, int strip_height) {
  // Goes down one point at a time and stops at 1 without measuring that size, so the text may
  // still be too large for a tiny strip.
  int points = kCaptionStartPoints;
  for (; points > 1; --points) {
    const TextSize size = measure(points);
    if (size.width <= strip_width && size.height <= strip_height) break;
  }
  return points;
}

MarkPlace PlaceMark(const BarGeometry& bar, int width, int height) {
  MarkPlace place;
  const int body = bar.body_right - bar.body_left;
  const int centred_x = bar.body_left + (body - width) / 2;
  const int above = bar.level_y - bar.top;
  const int below = bar.top + bar.height - bar.level_y;
  // Tries the empty part above the level first, then the filled part, then the lower right corner
  // of the area. The corner is the fallback and is not checked for fit. With top 12 and level_y
  // 105 the room above is 93, so a mark 32 high starts at 12 + 30 = 42, provided 93 reaches
  // kMarkMinRoom.
  if (width <= body && above >= kMarkMinRoom && height <= above) {
    place = {kMarkAbove, centred_x, bar.top + (above - height) / 2, above};
  } else if (width <= body && height <= below) {
    place = {kMarkBelow, centred_x, bar.level_y + (below - height) / 2, below};
  } else {
    place = {kMarkBeside, bar.area.right - width, bar.area.bottom - height, bar.area.Height()};
  }
  return place;
}

TankGeometry TankGeometryOf(int width, int height, int level) {
  TankGeometry t;
  const double pi = std::numbers::pi;
  const double w = std::max(0, width - 1);
  const double h = std::max(0, height - 1);
  // The front edge is 4d long and slopes by 22.5 degrees, the depth edge is d long and slopes by
  // 30, and together they span the width. For 101 x 201 pixels d is about 21.9, so the edges are
  // 22 and 88, the box height is 155 and level 50 gives a liquid height of 77.
  const double d = w / (4 * std::cos(pi / 8) + std::sin(pi / 3));
  t.depth_edge = static_cast<int>(std::lround(d));
  t.front_edge = static_cast<int>(std::lround(4 * d));
  t.box_height = std::max(0, static_cast<int>(std::lround(h - d * std::cos(pi / 3) - 4 * d * std::sin(pi / 8))));
  t.liquid = t.box_height * std::clamp(level, 0, 100) / 100;
  for (int k = 1; k <= 3; ++k) t.scale_y[static_cast<std::size_t>(k - 1)] = t.box_height * k / 4;
  t.scale_length = t.front_edge / 5;
  return t;
}

Colour LighterTint(Colour colour) {
  Colour out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const Colour c = (colour >> shift) & 0xFF;
    // Stopping at 255 keeps a bright channel from carrying into the next: 104 becomes 254, while
    // 105 and above become 255.
    out |= (c < 105 ? c + 150 : 255u) << shift;
  }
  return out;
}

Colour FadedColour(Colour colour) {
  Colour out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const Colour c = (colour >> shift) & 0xFF;
    // Squeezes 0 to 255 into 50 to 205, so black turns dark grey, white turns light grey and no
    // channel can overflow.
    out |= (c * 155 / 255 + 50) << shift;
  }
  return out;
}

}  // namespace vrx::controls
