/*
 * Checks the job rules by writing settings fields into a zeroed context block, running one rule
 * and reading the resulting fields back. Most tests walk a table and build a fresh block for each
 * row, so rows cannot influence one another. The poster geometry tests get their block from a
 * helper that has already run the start rules, because the tile count must be in place first. Many
 * flag bits are written as plain numbers, which ties the tests to the bit positions and not just
 * to the constant names.
 */
#include "render/frame/job_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "render/contract/driver_ui_contract.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render::job {
namespace {

namespace s = settings;
using Block = std::array<std::uint8_t, kJobContextSize>;

// The whole record is filled with 0xAB, so a job field that was copied but not wiped would show up
// as nonzero. The three fields that may be pre-set get recognisable values instead.
TEST(SettingsCopy, IsClampedToTheBlockAndKeepsOnlyThePresettableOwnFields) {
  std::vector<std::uint8_t> caller(4096, 0xAB);
  Write<s::ExtraSize>(caller.data(), 0xFFFF);  // claims far more than the block holds
  Write<ctx::JobFlags>(caller.data(), 0x4000);
  Write<ctx::JobOptions>(caller.data(), 0x1);
  Write<ctx::ResourceModule>(caller.data(), 0x1234);
  // The claimed 0xFFFF extra bytes exceed the block, so the size must come out as exactly the
  // block size.
  EXPECT_EQ(SettingsCopySize(caller.data()), kJobContextSize);

  Block block{};
  CopySettings(block.data(), caller.data());
  EXPECT_EQ(block[0], 0xAB);
  // The last byte of the head must survive, which fixes where the wipe begins.
  EXPECT_EQ(block[kSettingsHeadSize - 1], 0xAB);
  EXPECT_EQ(Read<ctx::JobFlags>(block.data()), 0x4000u);
  EXPECT_EQ(Read<ctx::JobOptions>(block.data()), 0x1u);
  EXPECT_EQ(Read<ctx::ResourceModule>(block.data()), 0x1234u);
  // Everything else of the job's own state starts zeroed.
  EXPECT_EQ(Read<ctx::OutputChannel>(block.data()), 0u);
  EXPECT_EQ(Read<ctx::PageCount>(block.data()), 0u);
  EXPECT_EQ(Read<ctx::Slot0>(block.data()), 0u);
  EXPECT_EQ(Read<ctx::ErrorFlags>(block.data()), 0u);
  EXPECT_EQ(Read<ctx::Transform1>(block.data()), 0u);
  // The copy filled the whole block, so a zero here shows that the wipe reaches the last byte.
  EXPECT_EQ(block[kJobContextSize - 1], 0);
}

TEST(SettingsCopy, ShortCopyLeavesTheHeadTailZero) {
  std::vector<std::uint8_t> caller(kJobContextSize, 0xCD);
  // The copy ends 20 bytes after the fixed part, still inside the head, so nothing is wiped or
  // restored. The last copied byte is at offset 19 of the extra part, and the next one keeps the
  // block's initial zero.
  Write<s::ExtraSize>(caller.data(), 20);
  Block block{};
  CopySettings(block.data(), caller.data());
  EXPECT_EQ(block[kSettingsFixedSize + 19], 0xCD);
  EXPECT_EQ(block[kSettingsFixedSize + 20], 0);
  EXPECT_EQ(Read<ctx::JobFlags>(block.data()), 0u);
}

TEST(SettingsCopy, CopyEndingInsideJobFlagsTakesOnlyTheSuppliedBytes) {
  std::vector<std::uint8_t> caller(kJobContextSize, 0);
  // Chosen so that the copy stops two bytes into JobFlags. In little-endian order those bytes are
  // the low half, so 0x12345678 arrives as 0x5678 and the upper half stays zero.
  Write<s::ExtraSize>(caller.data(), static_cast<std::uint16_t>(ctx::JobFlags::kOffset + 2 - kSettingsFixedSize));
  Write<ctx::JobFlags>(caller.data(), 0x12345678);
  Block block{};
  CopySettings(block.data(), caller.data());
  EXPECT_EQ(Read<ctx::JobFlags>(block.data()), 0x5678u);
}

// One row of the flag table: set prepares a zeroed block, and flags and options are the complete
// words expected afterwards. They are compared for equality, so an unexpected extra bit fails as
// well as a missing one.
struct FlagCase {
  const char* name;
  std::function<void(void*)> set;
  std::uint32_t options_argument;
  std::uint32_t jobinfo44;
  std::uint32_t flags;
  std::uint32_t options;
};

// Several rows come in pairs, one with a bit and its enabling bit and one with the bit alone, to
// show that the dependent bit has no effect by itself. The argument value 0x7F covers the low four
// bits, which pass straight through, and the three that move to other positions.
TEST(StartRules, JobFlagsAndOptions) {
  const std::vector<FlagCase> cases = {
      {"nothing", [](void*) {}, 0, 0, 0, 0},
      {"argument bits", [](void*) {}, 0x7F, 0, 0, 0xF | 0x1000 | 0x10000 | 0x80000},
      {"nup flag", [](void* c) { Write<s::LayoutFlags>(c, kLayoutNup | kLayoutNupFlag); }, 0, 0, kJobNupFlag, 0},
      {"nup flag needs nup", [](void* c) { Write<s::LayoutFlags>(c, kLayoutNupFlag); }, 0, 0, 0, 0},
      {"watermark", [](void* c) { Write<s::LayoutFlags>(c, kLayoutWatermark); }, 0, 0, kJobWatermark, 0},
      {"watermark behind",
       [](void* c) {
         // The mark flag counts only because the watermark layout bit is set too; a later row
         // leaves that bit out and expects no flags.
         Write<s::LayoutFlags>(c, kLayoutWatermark);
         Write<s::MarkFlags>(c, 1);
       },
       0, 0, kJobWatermark | kJobWatermarkBehind, 0},
      {"behind needs watermark", [](void* c) { Write<s::MarkFlags>(c, 1); }, 0, 0, 0, 0},
      {"page order 1", [](void* c) { Write<s::PageOrderMode>(c, 1); }, 0, 0, kJobPageOrder, 0},
      {"image mode 2", [](void* c) { Write<s::ImageMode>(c, 2); }, 0, 0, kJobPhotoCorrection, 0x10},
      {"feature bit 9", [](void* c) { Write<s::FeatureFlags>(c, 1u << 9); }, 0, 0, kJobPhotoCorrection, 0x30},
      {"quality bit 3", [](void* c) { Write<s::QualityFlags>(c, 0x8); }, 0, 0, kJobBlackCheck, 0},
      {"quality bit 1 alone", [](void* c) { Write<s::QualityFlags>(c, 0x2); }, 0, 0, 0, 0},
      {"print path 3", [](void* c) { Write<s::PrintPath>(c, 3); }, 0, 0, kJobBooklet, 0},
      {"poster", [](void* c) { Write<s::FeatureFlags>(c, 1u); }, 0, 0, kJobPoster, 0},
      {"page marks", [](void* c) { Write<s::FeatureFlags>(c, 1u << 3); }, 0, 0, kJobPageMarks, 0},
      {"feature bit 21", [](void* c) { Write<s::FeatureFlags>(c, 1u << 21); }, 0, 0, 0, 0x2000},
      {"poster cut", [](void* c) { Write<s::PosterFlags>(c, 1u); }, 0, 0, kJobPosterCut, 0},
      {"wide overlap", [](void* c) { Write<s::PosterFlags>(c, 4u); }, 0, 0, 0, 0x40},
      {"job info bits", [](void*) {}, 0, 0x3, 0, 0x100000 | 0x400000},
      {"pre-set bits stay",
       [](void* c) {
         // The bits set here are not derived from the other inputs of this row, so they can only
         // remain if the rules add to the stored words. The argument's low bit then joins 0x800 to
         // make 0x801.
         Write<ctx::JobFlags>(c, kJobBlankSuppression | kJobPreview);
         Write<ctx::JobOptions>(c, 0x800);
       },
       0x1, 0, kJobBlankSuppression | kJobPreview, 0x801},
  };
  for (const FlagCase& c : cases) {
    Block block{};
    c.set(block.data());
    ApplyStartRules(block.data(), c.options_argument, c.jobinfo44);
    EXPECT_EQ(Read<ctx::JobFlags>(block.data()), c.flags) << c.name;
    EXPECT_EQ(Read<ctx::JobOptions>(block.data()), c.options) << c.name;
  }
}

// One row of the orientation table. swapped tells whether the 4000 x 6000 page comes out as 6000 x
// 4000, and a nup_order_out of 7 means that the order was left untouched.
struct GeometryCase {
  const char* name;
  std::uint16_t layout;
  std::uint16_t nup_kind;
  std::int16_t page_order_mode;
  std::int16_t poster_kind;
  std::int16_t orientation_in;
  std::int16_t orientation_out;
  bool swapped;
  std::int16_t nup_order_out;
};

// Orientation and size are checked separately because they do not always change together. The flip
// flag turns only the orientation, and combined with two-up it brings the orientation back to 1
// while the size stays swapped.
TEST(StartRules, OrientationAndSizeSwaps) {
  const std::vector<GeometryCase> cases = {
      {"plain", 0, 0, 0, 0, 1, 1, false, 7},
      {"two-up", kLayoutNup, 2, 0, 0, 1, 2, true, 7},
      {"two-up landscape", kLayoutNup, 2, 0, 0, 2, 1, true, 7},
      {"two-up page order 2", kLayoutNup, 2, 2, 0, 1, 2, true, 4},
      {"four-up", kLayoutNup, 3, 0, 0, 1, 1, false, 7},
      {"four-up page order 2", kLayoutNup, 3, 2, 0, 1, 1, false, 0},
      {"nup kind without nup", 0, 2, 2, 0, 1, 1, false, 7},
      {"poster 2x1", 0, 0, 0, -4, 1, 2, true, 7},
      {"poster 2x2", 0, 0, 0, -1, 1, 1, false, 7},
      {"flip flag", kLayoutFlipOrientation, 0, 0, 0, 1, 2, false, 7},
      {"two-up and flip flag", kLayoutNup | kLayoutFlipOrientation, 2, 0, 0, 1, 1, true, 7},
  };
  for (const GeometryCase& c : cases) {
    Block block{};
    Write<s::LayoutFlags>(block.data(), c.layout);
    Write<s::NupKind>(block.data(), c.nup_kind);
    // The rules write only 4 or 0 here, so a remaining 7 proves that the order was not touched.
    Write<s::NupOrder>(block.data(), 7);
    Write<s::PageOrderMode>(block.data(), c.page_order_mode);
    Write<s::PosterKind>(block.data(), c.poster_kind);
    Write<s::Orientation>(block.data(), c.orientation_in);
    // The sides must differ, or a swap could not be seen.
    Write<s::PageWidth>(block.data(), 4000);
    Write<s::PageHeight>(block.data(), 6000);
    ApplyStartRules(block.data(), 0, 0);
    EXPECT_EQ(Read<s::Orientation>(block.data()), c.orientation_out) << c.name;
    EXPECT_EQ(Read<s::PageWidth>(block.data()), c.swapped ? 6000u : 4000u) << c.name;
    EXPECT_EQ(Read<s::PageHeight>(block.data()), c.swapped ? 4000u : 6000u) << c.name;
    EXPECT_EQ(Read<s::NupOrder>(block.data()), c.nup_order_out) << c.name;
  }
}

// The toggle depends on two truth values: a, the fold taken from the N-up parameters, and b,
// whether the page is landscape after the N-up turn. The direction changes only when they differ
// and the argument's fold bit is set.
TEST(StartRules, BookletTogglesThePageDirectionWhenFoldAndOrientationDisagree) {
  struct Case {
    std::uint16_t nup_kind;
    std::int16_t param_a, param_b, orientation;
    std::uint32_t options;
    bool toggled;
  };
  // In the fourth row four-up leaves the given landscape alone, so a and b are both true and
  // nothing changes. The last row would toggle like the third if its option bit were set.
  const Case cases[] = {
      {2, 3, 0, 1, 1, false},  // two-up turns portrait into landscape: a = b = true
      {2, 0, 0, 1, 1, true},   // a false, b true
      {3, 0, 1, 1, 1, true},   // a true, b false
      {3, 0, 1, 2, 1, false},
      {3, 0, 1, 1, 0, false},  // option bit 0 missing
  };
  for (const Case& c : cases) {
    Block block{};
    Write<s::PrintPath>(block.data(), 3);
    // The N-up bit matters here: it makes the two-up rows turn from portrait to landscape before
    // the booklet check reads the orientation. The alternate bit starts clear, so finding it set
    // means that it was toggled.
    Write<s::LayoutFlags>(block.data(), kLayoutBookletSwap | kLayoutNup);
    Write<s::NupKind>(block.data(), c.nup_kind);
    Write<s::NupParamA>(block.data(), c.param_a);
    Write<s::NupParamB>(block.data(), c.param_b);
    Write<s::Orientation>(block.data(), c.orientation);
    ApplyStartRules(block.data(), c.options, 0);
    EXPECT_EQ((Read<s::LayoutFlags>(block.data()) & kLayoutAlternate) != 0, c.toggled)
        << c.nup_kind << " " << c.param_a << " " << c.param_b << " " << c.orientation;
  }
}

TEST(StartRules, TileCountByPosterKind) {
  // The values 0, -5 and 3 lie outside the known kinds and must count as a single tile.
  const std::pair<std::int16_t, std::int32_t> cases[] = {{-1, 4}, {-2, 9}, {-3, 16}, {-4, 2}, {0, 1}, {-5, 1}, {3, 1}};
  for (const auto& [kind, count] : cases) {
    Block block{};
    Write<s::PosterKind>(block.data(), kind);
    ApplyStartRules(block.data(), 0, 0);
    EXPECT_EQ(Read<ctx::TileCount>(block.data()), count) << kind;
  }
}

TEST(Banding, PosterAlwaysBandsPmFlagBit2AndDeviceBit9Disable) {
  // Both disabling bits are present here, and the poster still wins.
  EXPECT_TRUE(DecideBanding(true, std::uint8_t{0x4}, 1u << 9));
  EXPECT_FALSE(DecideBanding(false, std::uint8_t{0x4}, 0));
  // 0x3 sets bits other than the disabling one, so banding stays on.
  EXPECT_TRUE(DecideBanding(false, std::uint8_t{0x3}, 0));
  EXPECT_TRUE(DecideBanding(false, std::nullopt, 0));
  EXPECT_FALSE(DecideBanding(false, std::nullopt, 1u << 9));
  // A PMFlag value without its bit does not override the device's own refusal.
  EXPECT_FALSE(DecideBanding(false, std::uint8_t{0x0}, 1u << 9));
}

// Builds an answer of the driver UI module with each value at its contract offset. Lengths are in
// 1/360 inch, and bytes not written here stay zero.
std::array<std::uint8_t, drvui::kUiDataSize> UiData(std::int32_t left, std::int32_t top, std::int32_t right,
                                                     std::int32_t bottom, std::uint16_t roll, std::int32_t ex,
                                                     std::int32_t ey) {
  std::array<std::uint8_t, drvui::kUiDataSize> data{};
  std::memcpy(&data[drvui::kUiMarginLeft], &left, 4);
  std::memcpy(&data[drvui::kUiMarginTop], &top, 4);
  std::memcpy(&data[drvui::kUiMarginRight], &right, 4);
  std::memcpy(&data[drvui::kUiMarginBottom], &bottom, 4);
  std::memcpy(&data[drvui::kUiRollFlag], &roll, 2);
  std::memcpy(&data[drvui::kUiRollExtentX], &ex, 4);
  std::memcpy(&data[drvui::kUiRollExtentY], &ey, 4);
  return data;
}

// The roll paper, roll page and device bits each suffice alone. The duplex margin needs its
// feature bit and its layout bit together, so the last row, with only the feature bit, expects no
// request.
TEST(PrintableArea, WhenAsked) {
  const std::pair<std::function<void(void*)>, bool> cases[] = {
      {[](void*) {}, false},
      {[](void* c) { Write<s::FeatureFlags>(c, 1u << 22); }, true},
      {[](void* c) { Write<s::FeatureFlags>(c, 1u << 25); }, true},
      {[](void* c) { Write<s::DeviceFlags>(c, 1u); }, true},
      {[](void* c) {
         Write<s::FeatureFlags>(c, 1u << 17);
         Write<s::LayoutFlags>(c, kLayoutDuplexMargin);
       },
       true},
      {[](void* c) {
         // Bit 16 cancels the duplex margin even though both of its conditions hold.
         Write<s::FeatureFlags>(c, (1u << 17) | (1u << 16));
         Write<s::LayoutFlags>(c, kLayoutDuplexMargin);
       },
       false},
      {[](void* c) { Write<s::FeatureFlags>(c, 1u << 17); }, false},
  };
  int i = 0;
  for (const auto& [set, expected] : cases) {
    Block block{};
    set(block.data());
    EXPECT_EQ(NeedsPrintableArea(block.data()), expected) << i++;
  }
}

// The two resolutions differ so that each result shows which one was used: horizontal values
// double at 720 dpi, while vertical ones stay as they are at 360. The bottom margin of 40 becomes
// 80, which is what the page height loses.
TEST(PrintableArea, MarginsAndRollExtentsAreConvertedAndThePageShortened) {
  Block block{};
  Write<s::ResolutionX>(block.data(), 720);
  Write<s::ResolutionY>(block.data(), 360);
  Write<s::Orientation>(block.data(), 1);
  Write<s::PageWidth>(block.data(), 5000);
  Write<s::PageHeight>(block.data(), 7000);
  // The roll flag is set but the roll paper feature is not. The extents are therefore converted
  // and stored, while the page length still follows the margin path.
  const auto data = UiData(10, 20, 30, 40, 1, 100, 200);
  ApplyPrintableArea(block.data(), data);
  EXPECT_EQ(Read<ctx::MarginLeft>(block.data()), 20);
  EXPECT_EQ(Read<ctx::MarginTop>(block.data()), 40);  // margins use the horizontal resolution
  EXPECT_EQ(Read<ctx::MarginRight>(block.data()), 60);
  EXPECT_EQ(Read<ctx::MarginBottom>(block.data()), 80);
  EXPECT_EQ(Read<ctx::RollLengthX>(block.data()), 200);
  EXPECT_EQ(Read<ctx::RollLengthY>(block.data()), 200);
  EXPECT_EQ(Read<s::PageHeight>(block.data()), 7000u - 80u);
  EXPECT_EQ(Read<s::PageWidth>(block.data()), 5000u);
}

TEST(PrintableArea, RollPaperReplacesThePageLengthAlongTheFeed) {
  Block block{};
  Write<s::ResolutionX>(block.data(), 360);
  Write<s::ResolutionY>(block.data(), 720);
  Write<s::Orientation>(block.data(), 2);
  Write<s::FeatureFlags>(block.data(), 1u << 22);
  Write<s::PageWidth>(block.data(), 5000);
  Write<s::PageHeight>(block.data(), 7000);
  // The extent 9000 at 720 dpi gives 9000 * 720 / 360 = 18000, which replaces the old width
  // instead of being subtracted from it.
  ApplyPrintableArea(block.data(), UiData(0, 0, 0, 0, 1, 0, 9000));
  EXPECT_EQ(Read<s::PageWidth>(block.data()), 18000u);  // landscape: the width runs along the feed
  EXPECT_EQ(Read<s::PageHeight>(block.data()), 7000u);

  // The feature bit alone is not enough: with a roll flag of 0 the length falls back to page minus
  // margin, here 100 - 500. The orientation is left at 0, which counts as not landscape, so the
  // height is the side that changes.
  Block no_roll{};
  Write<s::ResolutionX>(no_roll.data(), 360);
  Write<s::FeatureFlags>(no_roll.data(), 1u << 22);
  Write<s::PageHeight>(no_roll.data(), 100);
  ApplyPrintableArea(no_roll.data(), UiData(0, 0, 0, 500, 0, 0, 9000));
  EXPECT_EQ(Read<ctx::RollLengthY>(no_roll.data()), 0);  // extents only with the roll flag
  EXPECT_EQ(Read<s::PageHeight>(no_roll.data()), 0u);    // never below zero
}

// Kind 1 stands for any kind other than 3 and must behave as two-up. Order 5 reverses two-up
// sheets only; for four-up it is one of the orders that fall back to 0, 1, 2, 3.
TEST(Nup, SlotTables) {
  struct Case {
    std::uint16_t kind;
    std::int16_t order;
    std::vector<std::uint32_t> slots;
  };
  const Case cases[] = {
      {3, 0, {0, 2, 1, 3}}, {3, 1, {2, 0, 3, 1}}, {3, 3, {2, 3, 1, 0}}, {3, 2, {0, 1, 2, 3}},
      {3, 5, {0, 1, 2, 3}}, {2, 5, {1, 0}},       {2, 0, {0, 1}},       {1, 5, {1, 0}},
  };
  for (const Case& c : cases) {
    // Ensures that the expected list covers exactly one sheet before its slots are compared.
    ASSERT_EQ(PagesPerSheet(c.kind), c.slots.size());
    for (std::uint32_t k = 0; k < c.slots.size(); ++k) {
      EXPECT_EQ(NupSlot(c.kind, c.order, k), c.slots[k]) << c.kind << "/" << c.order << " k=" << k;
    }
  }
}

// order lists the tile indexes in printing order, and marked is the one index that must carry the
// last-page mark.
TEST(Poster, TileOrderMasksAndTheLastPageMark) {
  struct Case {
    std::int32_t tiles;
    bool reverse;
    std::uint32_t mask;
    std::vector<std::uint32_t> order;
    std::uint32_t marked;
  };
  // The mask 0x101 selects tiles 0 and 8 in either direction, so reversing moves the mark from 8
  // to 0. With all 32 mask bits set, the bits beyond the tile count must have no effect.
  const Case cases[] = {
      {9, false, 0x1FF, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {9, true, 0x1FF, {8, 7, 6, 5, 4, 3, 2, 1, 0}, 0},
      {9, false, 0x101, {0, 8}, 8},
      {9, true, 0x101, {8, 0}, 0},
      {9, false, 0x0FF, {0, 1, 2, 3, 4, 5, 6, 7}, 7},  // the last tile printed carries the mark
      {4, false, 0xFFFFFFFF, {0, 1, 2, 3}, 3},
      {2, true, 0x2, {1}, 1},
  };
  for (const Case& c : cases) {
    const auto run = PosterTileRun(c.tiles, c.reverse, c.mask, true);
    std::vector<std::uint32_t> order;
    for (const PosterTile& tile : run) {
      order.push_back(tile.index);
      EXPECT_EQ(tile.last_page, tile.index == c.marked) << "tile " << tile.index;
    }
    EXPECT_EQ(order, c.order);
    // The same run without the last page must not mark a tile at all.
    for (const PosterTile& tile : PosterTileRun(c.tiles, c.reverse, c.mask, false)) EXPECT_FALSE(tile.last_page);
  }
  // With nothing selected there is no last element to mark, so the run must come back empty
  // without touching one.
  EXPECT_TRUE(PosterTileRun(9, false, 0, true).empty());
}

// Prepares a poster block. At 360 dpi across, one unit of 1/360 inch is one pixel, while the 720
// dpi down the page reveals where the vertical resolution is used.
Block PosterBlock(std::int16_t kind, std::uint32_t width, std::uint32_t height) {
  Block block{};
  Write<s::PosterKind>(block.data(), kind);
  Write<s::FeatureFlags>(block.data(), 1u);
  Write<s::ResolutionX>(block.data(), 360);
  Write<s::ResolutionY>(block.data(), 720);
  Write<s::Orientation>(block.data(), 1);
  Write<s::PageWidth>(block.data(), width);
  Write<s::PageHeight>(block.data(), height);
  // Must come after the fields are set, since it derives the tile count from the kind. For kind -4
  // it also swaps the sides, so callers pass the size before the turn.
  ApplyStartRules(block.data(), 0, 0);
  return block;
}

TEST(Poster, TileGeometry) {
  Block grid = PosterBlock(-2, 3000, 4000);
  // Index 4 is the centre of the 3 x 3 grid: 4 % 3 = 1 and 4 / 3 = 1, one tile across and one
  // down.
  const auto t4 = ComputeTileGeometry(grid.data(), 4);
  ASSERT_TRUE(t4);
  EXPECT_EQ(t4->width, 3000);
  EXPECT_EQ(t4->height, 4000);
  EXPECT_EQ(t4->x, 3000);
  EXPECT_EQ(t4->y, 4000);
  const auto t5 = ComputeTileGeometry(grid.data(), 5);
  EXPECT_EQ(t5->x, 6000);
  EXPECT_EQ(t5->y, 4000);

  // Overlap and cut allowance at 360 dpi: f = 100 + 6, wide overlap f = 142 + 6, g = 196.
  Write<s::PosterFlags>(grid.data(), 0x3);
  EXPECT_EQ(ComputeTileGeometry(grid.data(), 0)->width, 3000 - 106);
  // Sets the wide-overlap option directly, since the start rules ran before the poster flags were
  // written. The height then loses 148 + 196 = 344, computed with the horizontal resolution
  // although the vertical one is 720.
  Write<ctx::JobOptions>(grid.data(), 0x40);
  EXPECT_EQ(ComputeTileGeometry(grid.data(), 0)->height, 4000 - 148 - 196);

  // Two tiles: stacked on a wide page, side by side on a tall one (2x1 turns
  // the page first).
  Block wide = PosterBlock(-4, 3000, 4000);
  EXPECT_EQ(ComputeTileGeometry(wide.data(), 1)->y, 3000);
  EXPECT_EQ(ComputeTileGeometry(wide.data(), 1)->x, 0);
  Block tall = PosterBlock(-4, 4000, 3000);
  EXPECT_EQ(ComputeTileGeometry(tall.data(), 1)->x, 3000);
  EXPECT_EQ(ComputeTileGeometry(tall.data(), 1)->y, 0);

  // Custom tile size, with the roles exchanged in landscape.
  Block custom = PosterBlock(-1, 3000, 4000);
  // Bit 12 switches to the custom size, after which the page's 3000 x 4000 no longer affects the
  // tile size.
  Write<s::FeatureFlags>(custom.data(), 1u | (1u << 12));
  Write<s::TileWidth>(custom.data(), 360);
  Write<s::TileHeight>(custom.data(), 720);
  EXPECT_EQ(ComputeTileGeometry(custom.data(), 3)->x, 360);
  // Tile 3 of the 2 x 2 grid is in row 1, and one tile is 720 * 720 / 360 = 1440 pixels high.
  EXPECT_EQ(ComputeTileGeometry(custom.data(), 3)->y, 1440);
  // Only the orientation changes, so the exchanged sides come from that field and not from the
  // page size.
  Write<s::Orientation>(custom.data(), 2);
  EXPECT_EQ(ComputeTileGeometry(custom.data(), 3)->width, 1440);
  EXPECT_EQ(ComputeTileGeometry(custom.data(), 3)->height, 360);
}

// Covers both ways to a zero size: an overlap that uses up the page width, and a custom tile with
// no width although its height is valid.
TEST(Poster, TileSizesThatComeOutZeroOrNegativeFail) {
  Block small = PosterBlock(-2, 100, 4000);
  Write<s::PosterFlags>(small.data(), 0x2);  // overlap 100 eats the whole width
  EXPECT_FALSE(ComputeTileGeometry(small.data(), 0));
  Block custom = PosterBlock(-2, 3000, 4000);
  Write<s::FeatureFlags>(custom.data(), 1u | (1u << 12));
  Write<s::TileWidth>(custom.data(), 0);
  Write<s::TileHeight>(custom.data(), 100);
  EXPECT_FALSE(ComputeTileGeometry(custom.data(), 0));
}

// Uses the driver information file's own path as the source of the directory, so an accepted name
// always lands next to that file.
TEST(ModulePaths, JoinedWithTheDriverInfoDirectoryAndRefusedWhenUnsafe) {
  const std::u16string info = u"C:\\drivers\\x64\\3\\VRX7DRV.INI";
  EXPECT_EQ(ModulePathFor(ModuleKey::kUi, info, u"VRX7UI64.DLL"), u"C:\\drivers\\x64\\3\\VRX7UI64.DLL");
  // The same kind of value is refused for other keys; this key answers it unchanged.
  EXPECT_EQ(ModulePathFor(ModuleKey::kNextPageExtension, info, u"..\\x"), u"..\\x");
  // Covers the not-configured answer, an empty name, the two dot names, both kinds of separator, a
  // drive prefix and a network path.
  const std::u16string_view refused[] = {u"Error", u"", u"..", u".", u"..\\evil.dll", u"sub\\a.dll",
                                         u"C:evil.dll", u"a/b.dll", u"\\\\server\\x.dll"};
  for (const auto name : refused) {
    EXPECT_FALSE(ModulePathFor(ModuleKey::kRegistryAccess, info, name)) << std::string(name.begin(), name.end());
  }
  EXPECT_FALSE(ModulePathFor(ModuleKey::kUi, u"VRX7DRV.INI", u"VRX7UI64.DLL"));  // no directory to join
  // The directory part is 3 + 240 + 1 = 244 units, so a 15-unit name plus the terminator fills the
  // 260 exactly and one more unit must fail.
  const std::u16string long_dir = u"C:\\" + std::u16string(240, u'd') + u"\\X.INI";
  EXPECT_TRUE(ModulePathFor(ModuleKey::kUi, long_dir, std::u16string(15, u'm')));
  EXPECT_FALSE(ModulePathFor(ModuleKey::kUi, long_dir, std::u16string(16, u'm')));  // 260 units with terminator
  EXPECT_EQ(ModuleKeyName(ModuleKey::kRegistryAccess), u"OVAUDF0164");
}

TEST(ModulePaths, PrinterFlagKeyReadsABoundedName) {
  Block block{};
  const char16_t name[] = u"VRX7";
  // The terminator is copied as well, so this name ends before the field does.
  std::memcpy(block.data() + s::PrinterKeyName::kOffset, name, sizeof name);
  EXPECT_EQ(PrinterFlagKeyPath(block.data()), u"SOFTWARE\\ORVEK\\PRINTER\\VRX7");
  // Writes 40 units, running past the end of the field, so reading on to a terminator would return
  // too many characters.
  for (std::size_t i = 0; i < 40; ++i) {  // unterminated: stops at the field's 32 units
    block[s::PrinterKeyName::kOffset + 2 * i] = 'A';
    block[s::PrinterKeyName::kOffset + 2 * i + 1] = 0;
  }
  // The fixed prefix is 23 units long.
  EXPECT_EQ(PrinterFlagKeyPath(block.data()).size(), 23u + 32u);
}

}  // namespace
}  // namespace vrx::render::job
