/*
 * Turns a caller's settings record into the state of a print job and answers questions about that
 * job. The state lives in one raw context block, read and written through typed field accessors.
 * CopySettings fills the block, ApplyStartRules then turns the page and derives flags, options and
 * the tile count, and ApplyPrintableArea shortens the page. The last two change fields they also
 * read, so running either twice on one block can give a different result. ComputeTileGeometry
 * relies on the tile count and options that the start rules leave behind.
 */
#include "render/frame/job_rules.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/text/text.h"
#include "render/contract/driver_ui_contract.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render::job {

namespace s = settings;

// The record must be readable for the whole returned size, since CopySettings copies that many
// bytes. An ExtraSize of 0xFFFF is cut to kJobContextSize, so the copy cannot run past the block.
std::size_t SettingsCopySize(const void* settings) {
  std::uint16_t extra = 0;
  std::memcpy(&extra, static_cast<const std::uint8_t*>(settings) + s::ExtraSize::kOffset, sizeof extra);
  return std::min<std::size_t>(kSettingsFixedSize + extra, kJobContextSize);
}

void CopySettings(void* context, const void* settings) {
  const std::size_t size = SettingsCopySize(settings);
  std::memcpy(context, settings, size);
  // A copy that ends within the head has nothing to wipe, and going on would make the memset
  // length wrap below zero.
  if (size <= kSettingsHeadSize) return;
  // Saved before the memset, which wipes everything copied past the head.
  const std::uint64_t resource_module = Read<ctx::ResourceModule>(context);
  const std::uint32_t job_flags = Read<ctx::JobFlags>(context);
  const std::uint32_t job_options = Read<ctx::JobOptions>(context);
  std::memset(static_cast<std::uint8_t*>(context) + kSettingsHeadSize, 0, size - kSettingsHeadSize);
  // A copy that ends inside one of these fields leaves its tail zero, as the
  // memset above did; copy back only the bytes the caller supplied.
  const auto restore = [&](std::size_t offset, const void* value, std::size_t width) {
    // A field that starts at or after the end of the copy is left alone; without this check size -
    // offset would wrap.
    if (size <= offset) return;
    std::memcpy(static_cast<std::uint8_t*>(context) + offset, value, std::min(width, size - offset));
  };
  restore(ctx::ResourceModule::kOffset, &resource_module, sizeof resource_module);
  restore(ctx::JobFlags::kOffset, &job_flags, sizeof job_flags);
  restore(ctx::JobOptions::kOffset, &job_options, sizeof job_options);
}

std::uint32_t KeepJobStringFor(std::uint32_t jobinfo_flags40) { return 1u - (jobinfo_flags40 & 1u); }

namespace {

// Anything but 1 becomes 1, so two flips restore only 1 and 2; an unset 0 goes to 1 and then 2.
void FlipOrientation(void* context) {
  Write<s::Orientation>(context, Read<s::Orientation>(context) == 1 ? std::int16_t{2} : std::int16_t{1});
}

void SwapPageSize(void* context) {
  const std::uint32_t width = Read<s::PageWidth>(context);
  Write<s::PageWidth>(context, Read<s::PageHeight>(context));
  Write<s::PageHeight>(context, width);
}

bool IsLandscape(const void* context) { return Read<s::Orientation>(context) == 2; }

}  // namespace

// Flags, options and layout are held in locals, while the helpers write orientation and page size
// straight to the block. Later steps that depend on the orientation must therefore read it again.
void ApplyStartRules(void* context, std::uint32_t options_argument, std::uint32_t jobinfo_flags44) {
  std::uint32_t flags = Read<ctx::JobFlags>(context);
  std::uint32_t options = Read<ctx::JobOptions>(context);
  std::uint16_t layout = Read<s::LayoutFlags>(context);
  const std::uint16_t nup_kind = Read<s::NupKind>(context);
  const std::int16_t page_order_mode = Read<s::PageOrderMode>(context);

  // N-up.
  if (layout & kLayoutNup) {
    if (layout & kLayoutNupFlag) flags |= kJobNupFlag;
    // Every kind but 3 counts as two-up, as in PagesPerSheet, and turns the sheet; four-up keeps
    // it.
    if (nup_kind != 3) {
      FlipOrientation(context);
      SwapPageSize(context);
      // For a two-up sheet NupSlot treats order 4 as plain 0, 1; the 0 written for four-up selects
      // 0, 2, 1, 3.
      if (page_order_mode == 2) Write<s::NupOrder>(context, 4);
    } else if (page_order_mode == 2) {
      Write<s::NupOrder>(context, 0);
    }
  }

  // Poster 2x1 turns the page; the layout flag only turns the orientation.
  if (Read<s::PosterKind>(context) == -4) {
    FlipOrientation(context);
    SwapPageSize(context);
  }
  // Together with two-up this undoes the orientation but not the size: portrait 4000 x 6000 stays
  // portrait and becomes 6000 x 4000.
  if (layout & kLayoutFlipOrientation) FlipOrientation(context);

  // Options taken from the argument.
  options |= options_argument & kOptionArgumentLowBits;
  // These bits sit at other positions in the options, so they are mapped one by one instead of
  // being masked through like the low bits.
  if (options_argument & kArgumentBit4) options |= kOptionFromArgumentBit4;
  if (options_argument & kArgumentBit5) options |= kOptionFromArgumentBit5;
  if (options_argument & kArgumentBit6) options |= kOptionFromArgumentBit6;

  // Booklet printing: the page direction follows the fold.
  const std::int16_t print_path = Read<s::PrintPath>(context);
  if (print_path == 3 && (layout & kLayoutBookletSwap) && (options_argument & kArgumentBookletFold)) {
    // The fold is described by a different parameter for two-up than for the other kinds.
    const bool a = nup_kind == 2 ? Read<s::NupParamA>(context) == 3 : Read<s::NupParamB>(context) == 1;
    // This is the orientation after the turns above, not the caller's: a portrait two-up job
    // counts as landscape here.
    const bool b = Read<s::Orientation>(context) == 2;
    if (a != b) {
      // A toggle, so a bit the caller had already set is cleared.
      layout ^= kLayoutAlternate;
      Write<s::LayoutFlags>(context, layout);
    }
  }

  const std::uint32_t feature = Read<s::FeatureFlags>(context);
  const std::uint32_t poster_flags = Read<s::PosterFlags>(context);
  if (feature & kFeaturePoster) flags |= kJobPoster;
  if (poster_flags & kPosterCutAllowance) flags |= kJobPosterCut;
  // ComputeTileGeometry looks for the wide overlap in the job options, not in the poster flags.
  if (poster_flags & kPosterWideOverlap) options |= kOptionWideOverlap;
  if (feature & kFeaturePageMarks) flags |= kJobPageMarks;
  if (page_order_mode == 1) flags |= kJobPageOrder;
  if (layout & kLayoutWatermark) {
    flags |= kJobWatermark;
    if (Read<s::MarkFlags>(context) & kMarkBehindContent) flags |= kJobWatermarkBehind;
  }
  if (print_path == 3) flags |= kJobBooklet;
  // The count follows PosterKind alone, whether or not the poster feature bit is set.
  Write<ctx::TileCount>(context, PosterTileCount(Read<s::PosterKind>(context)));

  // Either condition turns photo correction on; the options also record whether the feature bit
  // was the reason.
  if (Read<s::ImageMode>(context) == 2 || (feature & kFeaturePhotoCorrection)) {
    options |= kOptionPhotoImage;
    if (feature & kFeaturePhotoCorrection) options |= kOptionPhotoFeature;
    flags |= kJobPhotoCorrection;
  }
  if (Read<s::QualityFlags>(context) & kQualityBlackCheck) flags |= kJobBlackCheck;
  if (feature & kFeatureRasterOption) options |= kOptionFromFeature;
  if (jobinfo_flags44 & 0x1u) options |= kOptionFromJobInfoBit0;
  if (jobinfo_flags44 & 0x2u) options |= kOptionFromJobInfoBit1;

  // Bits were only added to what was read at the start, so the caller's pre-set bits survive.
  Write<ctx::JobFlags>(context, flags);
  Write<ctx::JobOptions>(context, options);
}

// Kinds -1 to -3 are square grids of 2, 3 and 4 per side. ComputeTileGeometry derives its columns
// from these counts, so a new count needs a matching case there.
std::int32_t PosterTileCount(std::int16_t poster_kind) {
  switch (poster_kind) {
    case -1: return 4;
    case -2: return 9;
    case -3: return 16;
    case -4: return 2;
    default: return 1;
  }
}

// The order sets the precedence: a poster overrides both disabling bits, and a PMFlag without its
// bit still leaves the decision to the device flags.
bool DecideBanding(bool poster, std::optional<std::uint8_t> pmflag_first_byte, std::uint32_t device_flags) {
  if (poster) return true;
  if (pmflag_first_byte && (*pmflag_first_byte & kPmFlagNoBanding)) return false;
  return (device_flags & kDeviceNoBanding) == 0;
}

bool NeedsPrintableArea(const void* context) {
  const std::uint32_t feature = Read<s::FeatureFlags>(context);
  const bool duplex_margin = (feature & kFeatureDuplexMargin) && (Read<s::LayoutFlags>(context) & kLayoutDuplexMargin) &&
                             !(feature & kFeatureNoDuplexMargin);
  return duplex_margin || (feature & kFeatureRollPaper) || (Read<s::DeviceFlags>(context) & kDeviceUiMargins) ||
         (feature & kFeatureRollPage);
}

// Multiplying first keeps the fraction until the end: 5 at 600 dpi is 3000 / 360 = 8, while
// dividing first would give 0. The clamp comes before the cast so that large values saturate
// instead of wrapping.
std::int32_t ScaleFrom360(std::int64_t value, std::uint32_t dpi) {
  const std::int64_t scaled = value * static_cast<std::int64_t>(dpi) / 360;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

namespace {

// A field that is not wholly inside the data reads as 0, so a short answer means zero margins.
std::int32_t ReadI32(std::span<const std::uint8_t> data, std::size_t offset) {
  std::int32_t value = 0;
  if (offset + sizeof value <= data.size()) std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

}  // namespace

void ApplyPrintableArea(void* context, std::span<const std::uint8_t> ui_data) {
  const std::uint16_t dpi_x = Read<s::ResolutionX>(context);
  const std::uint16_t dpi_y = Read<s::ResolutionY>(context);
  Write<ctx::MarginLeft>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiMarginLeft), dpi_x));
  Write<ctx::MarginTop>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiMarginTop), dpi_x));
  Write<ctx::MarginRight>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiMarginRight), dpi_x));
  Write<ctx::MarginBottom>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiMarginBottom), dpi_x));
  std::uint16_t roll_flag = 0;
  if (drvui::kUiRollFlag + sizeof roll_flag <= ui_data.size()) {
    std::memcpy(&roll_flag, ui_data.data() + drvui::kUiRollFlag, sizeof roll_flag);
  }
  // Without the roll flag the roll lengths keep whatever the block already held.
  if (roll_flag != 0) {
    Write<ctx::RollLengthX>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiRollExtentX), dpi_x));
    Write<ctx::RollLengthY>(context, ScaleFrom360(ReadI32(ui_data, drvui::kUiRollExtentY), dpi_y));
  }

  // The page length runs along the paper feed: the height in portrait, the
  // width in landscape.
  const bool landscape = IsLandscape(context);
  std::uint32_t length = landscape ? Read<s::PageWidth>(context) : Read<s::PageHeight>(context);
  if ((Read<s::FeatureFlags>(context) & kFeatureRollPaper) && roll_flag != 0) {
    // A negative roll length becomes 0; cast directly it would turn into a huge page.
    length = static_cast<std::uint32_t>(std::max(Read<ctx::RollLengthY>(context), 0));
  } else {
    // Done in 64 bits so that a margin larger than the page goes negative and clamps to 0: 100 -
    // 500 gives 0.
    const std::int64_t reduced = static_cast<std::int64_t>(length) - Read<ctx::MarginBottom>(context);
    length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(reduced, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  if (landscape) {
    Write<s::PageWidth>(context, length);
  } else {
    Write<s::PageHeight>(context, length);
  }
}

std::uint32_t PagesPerSheet(std::uint16_t nup_kind) { return nup_kind == 3 ? 4u : 2u; }

// k may be a running page number, as it is reduced to the sheet's own range.
std::uint32_t NupSlot(std::uint16_t nup_kind, std::int16_t nup_order, std::uint32_t k) {
  static constexpr std::uint32_t kFourUp[4][4] = {
      {0, 2, 1, 3},  // order 0
      {2, 0, 3, 1},  // order 1
      {2, 3, 1, 0},  // order 3
      {0, 1, 2, 3},  // any other order
  };
  if (nup_kind == 3) {
    // Order values are not row numbers: order 3 uses row 2, and unknown orders fall back to row 3.
    const int row = nup_order == 0 ? 0 : nup_order == 1 ? 1 : nup_order == 3 ? 2 : 3;
    return kFourUp[row][k % 4];
  }
  return nup_order == 5 ? 1u - k % 2 : k % 2;
}

std::vector<PosterTile> PosterTileRun(std::int32_t tile_count, bool reverse, std::uint32_t tile_mask, bool last_page) {
  std::vector<PosterTile> run;
  // The upper limit keeps the shift below at 31 or less; a negative count gives an empty run.
  const std::int32_t count = std::clamp(tile_count, 0, 32);
  for (std::int32_t step = 0; step < count; ++step) {
    const auto index = static_cast<std::uint32_t>(reverse ? count - 1 - step : step);
    // Mask bits belong to tile indexes, not steps, so reversing changes the order but not the
    // selection.
    if (tile_mask & (1u << index)) run.push_back({index, false});
  }
  // Set after masking: if tile 8 of 9 is masked out, tile 7 carries the mark.
  if (last_page && !run.empty()) run.back().last_page = true;
  return run;
}

std::optional<TileGeometry> ComputeTileGeometry(const void* context, std::uint32_t index) {
  const std::int64_t dpi_x = Read<s::ResolutionX>(context);
  const std::int64_t dpi_y = Read<s::ResolutionY>(context);
  const std::uint32_t poster_flags = Read<s::PosterFlags>(context);
  std::int64_t overlap = 0;
  std::int64_t margin = 0;
  if (poster_flags & kPosterOverlap) {
    if (Read<ctx::JobOptions>(context) & kOptionWideOverlap) {
      overlap = dpi_x * 142 / 360;
      margin = dpi_x * 196 / 360;
    } else {
      overlap = dpi_x * 100 / 360;
    }
  }
  // Applies even when the overlap bit is clear.
  if (poster_flags & kPosterCutAllowance) overlap += dpi_x * 6 / 360;

  // Signed 64-bit values let a page smaller than its overlap go negative and be refused below.
  std::int64_t width = static_cast<std::int64_t>(Read<s::PageWidth>(context)) - margin - overlap;
  std::int64_t height = static_cast<std::int64_t>(Read<s::PageHeight>(context)) - margin - overlap;
  // A custom size replaces the result above, overlap included. In landscape the sides trade places
  // and each keeps its own resolution.
  if (Read<s::FeatureFlags>(context) & kFeatureCustomTileSize) {
    const std::int64_t tile_w = Read<s::TileWidth>(context);
    const std::int64_t tile_h = Read<s::TileHeight>(context);
    if (IsLandscape(context)) {
      width = tile_h * dpi_y / 360;
      height = tile_w * dpi_x / 360;
    } else {
      width = tile_w * dpi_x / 360;
      height = tile_h * dpi_y / 360;
    }
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (width <= 0 || height <= 0 || width > kMax || height > kMax) return std::nullopt;

  const std::int32_t tiles = Read<ctx::TileCount>(context);
  std::int64_t x = 0;
  std::int64_t y = 0;
  if (tiles == 2) {
    // The split runs along the shorter side and goes by page size, not the orientation field; a
    // square page is split side by side.
    if (Read<s::PageWidth>(context) > Read<s::PageHeight>(context)) {
      y = (index % 2) * height;
    } else {
      x = (index % 2) * width;
    }
  } else {
    const std::uint32_t n = tiles == 16 ? 4 : tiles == 9 ? 3 : tiles == 4 ? 2 : 1;
    // In a 3 x 3 grid of 3000 x 4000 tiles, index 5 is column 2, row 1: x = 6000, y = 4000.
    x = (index % n) * width;
    y = (index / n) * height;
  }
  if (x > kMax || y > kMax) return std::nullopt;
  return TileGeometry{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(width),
                      static_cast<std::int32_t>(height)};
}

std::u16string_view ModuleKeyName(ModuleKey key) {
  switch (key) {
    case ModuleKey::kRaster: return u"IMMDModule64";
    case ModuleKey::kOutput: return u"OutputModuleI";
    case ModuleKey::kUi: return u"UIModuleI64";
    case ModuleKey::kStamp: return u"StampResourceModule64";
    case ModuleKey::kPhotoData: return u"KVTRES";
    case ModuleKey::kRegistryAccess: return u"OVAUDF0164";
    case ModuleKey::kNextPageExtension: return u"NXTPGEXT";
  }
  // Reached only by a value cast from outside the enum.
  return {};
}

std::optional<std::u16string> ModulePathFor(ModuleKey key, std::u16string_view driver_info_path,
                                            std::u16string_view configured) {
  if (configured == kNotConfigured) return std::nullopt;
  // Returned before the bare-name check, so this value may hold separators or be empty, but
  // "Error" is still refused above.
  if (key == ModuleKey::kNextPageExtension) return std::u16string(configured);
  if (!IsBareFileName(configured)) return std::nullopt;
  // Only a full path names a directory; a module is never searched for.
  const std::size_t slash = driver_info_path.find_last_of(u'\\');
  if (slash == std::u16string_view::npos) return std::nullopt;
  // The backslash is kept, so the name can be appended directly.
  const std::u16string_view directory = driver_info_path.substr(0, slash + 1);
  // The extra 1 is the terminator: a 244-unit directory takes a name of 15 units, not 16.
  if (directory.size() + configured.size() + 1 > kPathUnits) return std::nullopt;
  std::u16string path(directory);
  path += configured;
  return path;
}

std::u16string PrinterFlagKeyPath(const void* context) {
  std::u16string path = u"SOFTWARE\\ORVEK\\PRINTER\\";
  path += ReadWide<s::PrinterKeyName>(context);
  return path;
}

}  // namespace vrx::render::job
