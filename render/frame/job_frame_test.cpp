/*
 * Runs SendPage and FlushPendingSheet on an in-memory context block, with a renderer that records
 * its sheets. The fixture writes layout settings straight into the block, sends pages through a
 * small helper and then compares the recorded sheets. The fake services track the slots handed
 * out, so tests can also check that none is still held after success or failure.
 */
#include "render/frame/job_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "render/frame/job_rules.h"
#include "render/frame/recording_sheet_renderer.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render::job {
namespace {

namespace s = settings;

// Released slots leave the live set but stay in the owned list. Their memory is therefore not
// reused for a later slot, and a second release of the same address is caught because erase finds
// nothing.
class FakeServices : public JobServices {
 public:
  PageSlot* AllocateSlot(void*) override {
    // Counts down, so only the next fail_allocations requests fail and later ones succeed.
    if (fail_allocations > 0) {
      --fail_allocations;
      return nullptr;
    }
    auto slot = std::make_unique<PageSlot>();
    PageSlot* raw = slot.get();
    live.insert(raw);
    owned.push_back(std::move(slot));
    return raw;
  }
  void ReleaseSlot(void*, PageSlot* slot) override {
    EXPECT_EQ(live.erase(slot), 1u) << "released a slot twice or one it never gave";
  }
  std::uint32_t PageFileSize(const std::u16string& path) override { return static_cast<std::uint32_t>(path.size()); }
  SheetRenderer& Renderer() override { return renderer; }

  RecordingSheetRenderer renderer;
  std::set<PageSlot*> live;
  std::vector<std::unique_ptr<PageSlot>> owned;
  int fail_allocations = 0;
};

class JobFrameTest : public ::testing::Test {
 protected:
  void* job() { return block_.data(); }

  void NupJob(std::uint16_t kind, std::int16_t order) {
    Write<s::LayoutFlags>(job(), kLayoutNup);
    Write<s::NupKind>(job(), kind);
    Write<s::NupOrder>(job(), order);
  }
  // Settings go in before ApplyStartRules, which has to derive the poster job flag and tile count
  // from them, as no test writes those itself. LayoutFlags is written only for a reversed run, so
  // the block should be zeroed before a job of another kind.
  void PosterJob(std::int16_t kind, bool reverse) {
    Write<s::FeatureFlags>(job(), 1u);
    Write<s::PosterKind>(job(), kind);
    Write<s::ResolutionX>(job(), 360);
    Write<s::ResolutionY>(job(), 360);
    Write<s::Orientation>(job(), 1);
    Write<s::PageWidth>(job(), 1000);
    Write<s::PageHeight>(job(), 2000);
    if (reverse) Write<s::LayoutFlags>(job(), kLayoutPosterReverse);
    ApplyStartRules(job(), 0, 0);
  }
  // Leaves the data pointer null, so the page takes the file path branch of PlacePage.
  int Send(const char16_t* file, bool last = false, std::uint32_t mask = 0) {
    PageInput page;
    page.page_file = file;
    page.last_page = last;
    page.tile_mask = mask;
    return SendPage(job(), services_, page);
  }
  const std::vector<RecordedSheet>& sheets() { return services_.renderer.sheets; }

  std::array<std::uint8_t, kJobContextSize> block_{};
  FakeServices services_;
};

// With this order the first page goes to slot 1 and the second to slot 0, so reading the slots in
// index order gives p2 before p1.
TEST_F(JobFrameTest, TwoUpOrderFiveFillsSlotsOneThenZeroAndTheDocumentEndFlushesTheRest) {
  NupJob(2, 5);
  EXPECT_EQ(Send(u"p1"), 1);
  EXPECT_TRUE(sheets().empty());
  EXPECT_EQ(Read<ctx::CurrentSlot>(job()), 1u);
  EXPECT_EQ(Send(u"p2"), 1);
  ASSERT_EQ(sheets().size(), 1u);
  EXPECT_EQ(sheets()[0].slot_count, 2u);
  EXPECT_EQ(sheets()[0].SlotIndexes(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(sheets()[0].PageFiles(), (std::vector<std::u16string>{u"p2", u"p1"}));
  // Marking a page as the last does not render its half-full sheet; that waits for the flush.
  EXPECT_EQ(Send(u"p3", true), 1);
  EXPECT_EQ(sheets().size(), 1u);

  EXPECT_EQ(FlushPendingSheet(job(), services_), 1);
  ASSERT_EQ(sheets().size(), 2u);
  // The slots of the first sheet were released after rendering, so only p3 is left on this one.
  ASSERT_EQ(sheets()[1].slots.size(), 1u);
  EXPECT_EQ(sheets()[1].slots[0].slot, 1u);
  EXPECT_EQ(sheets()[1].slots[0].page_file, u"p3");
  EXPECT_TRUE(sheets()[1].slots[0].last_page);
  EXPECT_TRUE(services_.live.empty());
}

TEST_F(JobFrameTest, FourUpOrderOnePlacesPagesInSlotsTwoZeroThreeOne) {
  NupJob(3, 1);
  for (const char16_t* page : {u"k0", u"k1", u"k2", u"k3"}) EXPECT_EQ(Send(page), 1);
  ASSERT_EQ(sheets().size(), 1u);
  EXPECT_EQ(sheets()[0].slot_count, 4u);
  // Slot order 0..3 holds k1, k3, k0, k2.
  EXPECT_EQ(sheets()[0].PageFiles(), (std::vector<std::u16string>{u"k1", u"k3", u"k0", u"k2"}));
  EXPECT_EQ(FlushPendingSheet(job(), services_), 1);  // a full last sheet leaves nothing pending
  EXPECT_EQ(sheets().size(), 1u);
}

TEST_F(JobFrameTest, EmptyDocumentRendersNothing) {
  NupJob(3, 0);
  EXPECT_EQ(FlushPendingSheet(job(), services_), 1);
  EXPECT_TRUE(sheets().empty());
}

// The lone page reports success because nothing has been rendered yet; the renderer's 0 surfaces
// only at the flush, which still releases the slot.
TEST_F(JobFrameTest, FlushReturnsTheResultOfTheIncompleteSheet) {
  NupJob(3, 0);
  services_.renderer.next_result = [](std::size_t) { return 0; };
  EXPECT_EQ(Send(u"a"), 1);
  EXPECT_EQ(FlushPendingSheet(job(), services_), 0);
  EXPECT_TRUE(services_.live.empty());
}

// Mask bit n selects tile n: 0x1FF selects all nine tiles and 0x101 only tiles 0 and 8. The mark
// follows printing order, so a reversed run marks tile 0.
TEST_F(JobFrameTest, PosterPrintsTheMaskedTilesAndMarksTheLastOneOnly) {
  struct Case {
    bool reverse;
    std::uint32_t mask;
    std::vector<std::int32_t> tiles;
    std::int32_t marked;
  };
  const Case cases[] = {
      {false, 0x1FF, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {true, 0x1FF, {8, 7, 6, 5, 4, 3, 2, 1, 0}, 0},
      {false, 0x101, {0, 8}, 8},
  };
  for (const Case& c : cases) {
    // Clears the page count and the reverse flag left by the previous case.
    block_ = {};
    services_.renderer.sheets.clear();
    PosterJob(-2, c.reverse);
    EXPECT_EQ(Send(u"poster", true, c.mask), 1);
    std::vector<std::int32_t> tiles;
    for (const RecordedSheet& sheet : sheets()) {
      tiles.push_back(sheet.tile_index);
      ASSERT_EQ(sheet.slots.size(), 1u);
      EXPECT_EQ(sheet.slots[0].last_page, sheet.tile_index == c.marked) << "tile " << sheet.tile_index;
      // Tiles are numbered row by row, three to a row, in steps of 1000 by 2000: tile 5 is column
      // 2 of row 1, at offset 2000, 2000.
      EXPECT_EQ(sheet.slots[0].tile_offset[0], (sheet.tile_index % 3) * 1000);
      EXPECT_EQ(sheet.slots[0].tile_offset[1], (sheet.tile_index / 3) * 2000);
    }
    EXPECT_EQ(tiles, c.tiles);
    EXPECT_TRUE(services_.live.empty());
  }
}

// The mask has four bits set, yet only two sheets are recorded: the failing tile ends the loop and
// its result becomes that of the page.
TEST_F(JobFrameTest, PosterStopsAtTheFirstFailingTile) {
  PosterJob(-1, false);
  services_.renderer.next_result = [](std::size_t n) { return n == 2 ? 0 : 1; };
  EXPECT_EQ(Send(u"poster", false, 0xF), 0);
  EXPECT_EQ(sheets().size(), 2u);
  EXPECT_TRUE(services_.live.empty());
}

TEST_F(JobFrameTest, PosterWithoutATileSizeFailsThePage) {
  PosterJob(-1, false);
  Write<s::PosterFlags>(job(), 0x2);
  // Changed after the start rules have run; it still takes effect because tile geometry is
  // computed from the context when the page is sent.
  Write<s::PageWidth>(job(), 50);  // the overlap is wider than the page
  EXPECT_EQ(Send(u"poster", false, 0xF), 0);
  // Geometry is checked before the renderer is called, so the failure leaves an error flag but no
  // sheet.
  EXPECT_TRUE(sheets().empty());
  EXPECT_EQ(Read<ctx::ErrorFlags>(job()) & kErrorJobFailed, kErrorJobFailed);
  EXPECT_TRUE(services_.live.empty());
}

TEST_F(JobFrameTest, PlainPageIsRenderedAtOnceWithOneSlot) {
  std::vector<std::uint8_t> page(1000, 0);
  PageInput input;
  input.data = page.data();
  input.size = 1000;
  input.last_page = true;
  EXPECT_EQ(SendPage(job(), services_, input), 1);
  ASSERT_EQ(sheets().size(), 1u);
  EXPECT_EQ(sheets()[0].slot_count, 1u);
  // The tile index is -1 for any sheet that is not a poster tile.
  EXPECT_EQ(sheets()[0].tile_index, -1);
  ASSERT_EQ(sheets()[0].slots.size(), 1u);
  EXPECT_EQ(sheets()[0].slots[0].memory_data, page.data());
  // The 748 header bytes are not counted as record data, which leaves 252.
  EXPECT_EQ(sheets()[0].slots[0].data_size, 1000u - 748u);
  EXPECT_TRUE(sheets()[0].slots[0].last_page);
  EXPECT_EQ(Read<ctx::PageCount>(job()), 1u);

  input.size = 100;  // smaller than its header: no record data
  EXPECT_EQ(SendPage(job(), services_, input), 1);
  EXPECT_EQ(sheets()[1].slots[0].data_size, 0u);
}

// A lost page still uses up its position: the next page has k = 1, goes to slot 1 and completes
// the sheet, which is rendered with slot 0 empty. Neither Send reports the failed allocation.
TEST_F(JobFrameTest, SlotThatCannotBeAllocatedLeavesItsPlaceEmpty) {
  NupJob(2, 0);
  services_.fail_allocations = 1;
  EXPECT_EQ(Send(u"lost"), 1);
  EXPECT_EQ(Send(u"kept"), 1);
  ASSERT_EQ(sheets().size(), 1u);
  EXPECT_EQ(sheets()[0].SlotIndexes(), (std::vector<std::uint32_t>{1}));
}

// The terminator must lie within the 260 units scanned: 259 characters put it at index 259, the
// last one read, while 260 characters push it just outside.
TEST(PageFilePath, LongerThanItsFieldReadsAsEmpty) {
  std::u16string fits(259, u'a');
  EXPECT_EQ(ReadPageFilePath(fits.c_str()), fits);
  std::u16string too_long(260, u'a');
  EXPECT_EQ(ReadPageFilePath(too_long.c_str()), u"");
  EXPECT_EQ(ReadPageFilePath(nullptr), u"");
}

}  // namespace
}  // namespace vrx::render::job
