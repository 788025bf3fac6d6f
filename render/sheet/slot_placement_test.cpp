#include "render/sheet/slot_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/sheet/sheet_rules.h"

namespace vrx::render {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;

class SlotPlacement : public ::testing::Test {
 protected:
  void* job() { return block_.data(); }
  std::vector<std::uint8_t> block_ = std::vector<std::uint8_t>(job::kJobContextSize, 0);
};

TEST_F(SlotPlacement, PlacementKindFollowsTheNupKindAndOrder) {
  struct Case {
    std::uint16_t nup_kind;
    std::int16_t order;
    std::uint32_t kind;
  } const cases[] = {
      {3, 6, 2}, {3, 0, 2}, {2, 6, 6}, {2, 5, 4}, {0, 0, 4},
  };
  for (const Case& c : cases) {
    job::Write<s::NupKind>(job(), c.nup_kind);
    job::Write<s::NupOrder>(job(), c.order);
    EXPECT_EQ(PlacementKind(job()), c.kind) << c.nup_kind << "/" << c.order;
  }
}

TEST_F(SlotPlacement, RotationFromOrientationRotateModeAndAlternateLayout) {
  struct Case {
    std::int16_t orientation;
    std::uint16_t rotate_mode, layout;
    std::uint32_t job_flags, rotation;
  } const cases[] = {
      {1, 0, 0, 0, 1},
      {1, 0, job::kLayoutAlternate, 0, 2},
      {2, 0, 0, 0, 4},
      {2, 0, job::kLayoutAlternate, 0, 3},
      {1, 1, 0, 0, 3},
      {1, 1, job::kLayoutAlternate, 0, 4},
      {2, 1, 0, 0, 1},
      {2, 1, job::kLayoutAlternate, 0, 2},
      {2, 1, job::kLayoutAlternate, job::kJobPreview, 1},  // a preview is never turned
  };
  for (const Case& c : cases) {
    job::Write<s::Orientation>(job(), c.orientation);
    job::Write<s::RotateMode>(job(), c.rotate_mode);
    job::Write<s::LayoutFlags>(job(), c.layout);
    job::Write<ctx::JobFlags>(job(), c.job_flags);
    EXPECT_EQ(RotationOf(job()), c.rotation) << c.orientation << "/" << c.rotate_mode << "/" << c.layout << "/"
                                             << c.job_flags;
  }
}

TEST_F(SlotPlacement, NupCellsAndCentring) {
  job::Write<s::PageWidth>(job(), 1000);
  job::Write<s::PageHeight>(job(), 1400);
  job::Write<s::LogicalWidth>(job(), 500);
  job::Write<s::LogicalHeight>(job(), 700);
  job::Write<s::LayoutFlags>(job(), job::kLayoutNup);
  struct Case {
    std::uint16_t nup_kind;
    std::uint32_t kind, index;
    std::int32_t x, y;
  } cases[] = {
      {2, 4, 0, 0, 0},   {2, 4, 1, 500, 0}, {2, 6, 1, 0, 700}, {2, 5, 0, 500, 0}, {2, 5, 1, 0, 0},
      {3, 2, 0, 0, 0},   {3, 2, 1, 0, 700}, {3, 2, 2, 500, 0}, {3, 2, 3, 500, 700},
      {3, 1, 0, 500, 0}, {3, 3, 2, 0, 0},   {3, 9, 1, 500, 0},
  };
  for (const Case& c : cases) {
    job::Write<s::NupKind>(job(), c.nup_kind);
    PageSlot slot;
    PlaceSlot(job(), slot, c.index, c.kind);
    EXPECT_EQ(slot.offset[0], c.x) << c.nup_kind << "/" << c.kind << "/" << c.index;
    EXPECT_EQ(slot.offset[1], c.y) << c.nup_kind << "/" << c.kind << "/" << c.index;
    EXPECT_EQ(slot.cell_rect.right, 500);
    EXPECT_EQ(slot.cell_rect.bottom, 700);
    EXPECT_TRUE(slot.slot_flags & kSlotPlaced);
  }

  // A single page centred along the axis with more room.
  job::Write<s::LayoutFlags>(job(), job::kLayoutCentre | job::kLayoutCentreToo);
  PageSlot centred;
  PlaceSlot(job(), centred, 0, 4);
  EXPECT_EQ(centred.offset[0], 0);
  EXPECT_EQ(centred.offset[1], 350);
  EXPECT_EQ(centred.page_rect.right, 500);

  // The wide-overlap poster shift, 98/360 inch on both axes, moves only
  // pages on the print path: a plain page is at most centred.
  job::Write<s::LayoutFlags>(job(), 0);
  job::Write<s::ResolutionX>(job(), 720);
  job::Write<s::ResolutionY>(job(), 360);
  job::Write<s::PosterFlags>(job(), job::kPosterWideOverlap);
  for (const std::int16_t path : {std::int16_t{0}, std::int16_t{3}}) {
    job::Write<s::PrintPath>(job(), path);
    PageSlot shifted;
    PlaceSlot(job(), shifted, 0, 4);
    EXPECT_EQ(shifted.offset[0], path == 3 ? 196 : 0) << path;
    EXPECT_EQ(shifted.offset[1], path == 3 ? 98 : 0) << path;
    EXPECT_TRUE(shifted.slot_flags & kSlotPlaced);
  }
}

// A poster tile without N-up and off the print path ends its placement with
// the centring of a plain page; on the print path the assembled poster is
// centred on the logical page, and the feed offset and wide-overlap shift
// follow.
TEST_F(SlotPlacement, PosterPlacementEndsEarlyOffThePrintPath) {
  // 2x2 poster without overlap: the assembled size is twice the tile.
  job::Write<s::PageWidth>(job(), 1000);
  job::Write<s::PageHeight>(job(), 1400);
  job::Write<s::LogicalWidth>(job(), 1800);
  job::Write<s::LogicalHeight>(job(), 2700);
  job::Write<s::ResolutionX>(job(), 360);
  job::Write<s::ResolutionY>(job(), 360);
  job::Write<s::FeatureFlags>(job(), job::kFeaturePoster);
  job::Write<s::PosterKind>(job(), -1);
  job::Write<s::DeviceFlags>(job(), 1u << 14);
  job::Write<s::Orientation>(job(), 1);
  struct Case {
    const char* name;
    std::int16_t path;
    std::uint16_t layout;
    std::uint32_t poster_flags, options;
    std::int32_t feed, x, y;
  } const cases[] = {
      // Differences 200 (x) and 100 (y): half of the larger goes to x.
      {"print path: poster centred", 3, 0, 0, 0, 0, 100, 0},
      {"print path: feed offset and wide overlap", 3, 0, job::kPosterWideOverlap, kOptionFeedOffset, 30, 198, 128},
      {"plain: nothing moves it", 0, 0, 0, 0, 0, 0, 0},
      {"plain: no feed offset, no wide overlap", 0, 0, job::kPosterWideOverlap, kOptionFeedOffset, 30, 0, 0},
      // Centred as a page: |1000 - 1800| = 800 against |1370 - 2700| = 1330.
      {"plain centred", 0, job::kLayoutCentre | job::kLayoutCentreToo, job::kPosterWideOverlap, kOptionFeedOffset, 30,
       0, 665},
  };
  for (const Case& c : cases) {
    job::Write<s::PrintPath>(job(), c.path);
    job::Write<s::LayoutFlags>(job(), c.layout);
    job::Write<s::PosterFlags>(job(), c.poster_flags);
    job::Write<ctx::JobOptions>(job(), c.options);
    job::Write<s::FeedOffset>(job(), c.feed);
    PageSlot slot;
    PlaceSlot(job(), slot, 0, 4);
    EXPECT_EQ(slot.offset[0], c.x) << c.name;
    EXPECT_EQ(slot.offset[1], c.y) << c.name;
    EXPECT_TRUE(slot.slot_flags & kSlotPlaced) << c.name;
  }
}

TEST_F(SlotPlacement, PrintPath3Placement) {
  job::Write<s::PageWidth>(job(), 1000);
  job::Write<s::PageHeight>(job(), 1400);
  job::Write<s::LogicalWidth>(job(), 500);
  job::Write<s::LogicalHeight>(job(), 700);
  job::Write<s::ResolutionX>(job(), 720);
  job::Write<s::ResolutionY>(job(), 720);
  job::Write<s::PrintPath>(job(), 3);

  // Four-up: every cell moves in by the inset (34, 34) and shrinks by twice it.
  job::Write<s::LayoutFlags>(job(), job::kLayoutNup);
  job::Write<s::NupKind>(job(), 3);
  PageSlot cell;
  PlaceSlot(job(), cell, 3, 2);
  EXPECT_EQ(cell.offset[0], 534);
  EXPECT_EQ(cell.offset[1], 734);
  EXPECT_EQ(cell.cell_rect.right, 432);
  EXPECT_EQ(cell.cell_rect.bottom, 632);

  // Booklet with the header's binding shift along x (NupParamB != 1).
  job::Write<s::LayoutFlags>(job(), job::kLayoutNup | job::kLayoutBookletSwap);
  job::Write<s::FeatureFlags>(job(), kFeatureBindingShift);
  PageSlot shifted;
  PlaceSlot(job(), shifted, 0, 2, 40);
  EXPECT_EQ(shifted.offset[0], 34 + 40);
  EXPECT_EQ(shifted.offset[1], 34);

  // One page, binding margin off the page rectangle; feed offset added.
  job::Write<s::LayoutFlags>(job(), 0x2);
  job::Write<s::FeatureFlags>(job(), 0);
  job::Write<s::NupParamB>(job(), 1);
  job::Write<s::NupParamC>(job(), 800);
  job::Write<s::DeviceFlags>(job(), 1u << 14);
  job::Write<s::FeedOffset>(job(), 30);
  job::Write<s::Orientation>(job(), 1);
  job::Write<ctx::JobOptions>(job(), kOptionFeedOffset);
  PageSlot single;
  PlaceSlot(job(), single, 0, 4);
  EXPECT_EQ(single.page_rect.right, 500);
  EXPECT_EQ(single.page_rect.bottom, 1370 - 800);  // printable height less the feed, less the margin
  EXPECT_EQ(single.offset[1], 30);
  job::Write<ctx::JobOptions>(job(), kOptionFeedOffset | kOptionNoFeedOffset);
  PlaceSlot(job(), single, 0, 4);
  EXPECT_EQ(single.offset[1], 0);
}

}  // namespace
}  // namespace vrx::render
