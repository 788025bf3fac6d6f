/*
 * Checks the mark records and the watermark preparation without painting anything. The record
 * tests fill a zeroed job context, call a record function and read the returned bytes back at
 * their layout offsets. The watermark test instead keeps one SlotMarks, one job and one page
 * header through a chain of draws, edits the header in place and compares running counters, so its
 * steps depend on their order.
 */
#include "render/marks/slot_marks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"
#include "tools/resgen/stamp_files.h"

namespace vrx::render::marks {
namespace {

namespace job = render::job;
namespace s = job::settings;
namespace ctx = job::ctx;

// Starts from an all-zero context, so flags, tile count and disc settings that a test does not
// write read as 0. One dpi value serves both axes.
std::vector<std::uint8_t> Job(std::uint16_t dpi, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> j(job::kJobContextSize, 0);
  job::Write<s::ResolutionX>(j.data(), dpi);
  job::Write<s::ResolutionY>(j.data(), dpi);
  job::Write<s::PageWidth>(j.data(), w);
  job::Write<s::PageHeight>(j.data(), h);
  job::Write<s::Orientation>(j.data(), std::int16_t{1});
  return j;
}

std::size_t Count(const std::vector<Record>& records, std::uint8_t type) {
  std::size_t n = 0;
  // The empty test comes first so that r[0] is not read from an empty record.
  for (const Record& r : records) n += !r.empty() && r[0] == type;
  return n;
}

TEST(SlotMarks, EveryDrawingStartsWithCopyPen) {
  std::vector<std::uint8_t> j = Job(360, 1000, 1400);
  const Rect32 r{0, 0, 100, 100};
  // The kept rectangle covers only part of the sheet; if it left nothing, MaskOutsideRecords would
  // return no records and the ASSERT would fail.
  for (const auto& records : {FrameRecords(r), MaskOutsideRecords(r, {Rect32{10, 10, 20, 20}}), OutlineRecords(j.data(), r),
                              OverlapRecords(j.data(), r)}) {
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0], RasterOpRecord(spool::kRop2CopyPen));
  }
}

TEST(SlotMarks, CutLinesOnInnerEdgesOnly) {
  std::vector<std::uint8_t> j = Job(600, 1000, 1400);
  // Three columns by three rows. The offsets step by 900 and 1300, 100 less than the page size,
  // and only tile 4 has neighbours on all four sides.
  job::Write<ctx::TileCount>(j.data(), 9);
  struct Case {
    std::uint32_t index;
    std::int32_t tx, ty;
    std::size_t lines;
  } const cases[] = {
      {0, 0, 0, 2},     // right and bottom
      {4, 900, 1300, 4},
      {8, 1800, 2600, 2},  // left and top
      {2, 1800, 0, 2},     // left and bottom
      {6, 0, 2600, 2},     // top and right
  };
  for (const Case& c : cases) {
    PageSlot slot;
    slot.tile_index = c.index;
    slot.tile_offset[0] = c.tx;
    slot.tile_offset[1] = c.ty;
    const auto records = CutLineRecords(j.data(), slot, GeometryOf(j.data(), slot).tile);
    EXPECT_EQ(Count(records, spool::kPathSegments), c.lines) << c.index;
  }
  // The pen: 3/360 inch.
  PageSlot slot;
  const auto records = CutLineRecords(j.data(), slot, GeometryOf(j.data(), slot).tile);
  std::uint32_t width = 0;
  // records[0] is the raster operation, so the pen is records[1]: 3 * 600 / 360 = 5 pixels.
  std::memcpy(&width, records[1].data() + spool::kPenWidth, 4);
  EXPECT_EQ(width, 5u);
}

TEST(SlotMarks, OverlapStripsAndEightMarks) {
  std::vector<std::uint8_t> j = Job(360, 3000, 4000);
  const auto records = OverlapRecords(j.data(), Rect32{100, 200, 3100, 4200});
  EXPECT_EQ(Count(records, spool::kMaskedImage), 4u);
  // Eight frames, sixteen crossing lines, eight colour lines.
  EXPECT_EQ(Count(records, spool::kPathSegments), 8u + 16u + 8u);
  // The left strip is 98/360 inch wide at 360 dpi.
  std::int32_t rect[4] = {};
  // The rectangle follows the fixed head of the record. At 360 dpi the strip runs from 100 to 100
  // + 98 = 198.
  std::memcpy(rect, records[1].data() + spool::kMaskedImageHeadSize, sizeof rect);
  EXPECT_EQ(rect[0], 100);
  EXPECT_EQ(rect[2], 198);
  EXPECT_EQ(records[1][spool::kMaskedImageBlend], spool::kBlendCopy);
}

TEST(SlotMarks, DiscMaskNeedsSwitchAndBothRadii) {
  std::vector<std::uint8_t> j = Job(360, 1000, 1000);
  const Rect32 sheet{0, 0, 1000, 1000};
  EXPECT_TRUE(DiscMaskRecords(j.data(), sheet).empty());
  std::int32_t disc[5] = {400, 80, 500, 500, 1};
  std::memcpy(j.data() + ctx::DiscMask::kOffset, disc, sizeof disc);
  auto records = DiscMaskRecords(j.data(), sheet);
  EXPECT_EQ(Count(records, spool::kEndPath), 2u);
  // The hole: centred, radius 80.
  std::int32_t box[4] = {};
  // The hole's box is in the record before the last: 500 - 80 = 420 and 500 + 80 = 580.
  std::memcpy(box, records[records.size() - 2].data() + spool::kSegmentsData, sizeof box);
  EXPECT_EQ(box[0], 420);
  EXPECT_EQ(box[2], 580);
  // Elements 0 and 1 are the radii and 4 is the switch; a zero in one of them alone must suppress
  // the mask.
  for (const int zero : {0, 1, 4}) {
    std::int32_t off[5] = {400, 80, 500, 500, 1};
    off[zero] = 0;
    std::memcpy(j.data() + ctx::DiscMask::kOffset, off, sizeof off);
    EXPECT_TRUE(DiscMaskRecords(j.data(), sheet).empty()) << zero;
  }
}

// The stamp is read, decoded, tinted and sized once for all bands and slots;
// again only when a page header asks for another one.
TEST(SlotMarks, WatermarkIsPreparedOncePerJob) {
  std::vector<std::uint8_t> j = Job(300, 2480, 3508);
  job::Write<s::LogicalWidth>(j.data(), 2480u);
  job::Write<s::LogicalHeight>(j.data(), 3508u);
  job::Write<ctx::JobFlags>(j.data(), job::kJobWatermark);
  std::vector<std::uint8_t> header(spool::kHeaderSize, 0);
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(header.data() + at, &v, 2); };
  put16(kWatermarkFlags, kStampResource);
  put16(kWatermarkPath, 106);
  put16(kWatermarkDensity, 100);
  put16(kWatermarkSize, 50);
  int reads = 0;
  MarkSources sources;
  sources.stamp = [&](std::uint16_t number, std::vector<std::uint8_t>& data) {
    ++reads;
    for (const resgen::StampFormat& f : resgen::StampFormats()) {
      if (f.number == number) {
        data = resgen::EncodeStamp(f);
        return true;
      }
    }
    return false;
  };
  engine::RenderEngine engine;  // no raster device: nothing is painted
  SlotMarks marks;
  PageSlot slot;
  for (int band = 0; band < 6; ++band) marks.DrawAfter(j.data(), slot, header, engine, sources);
  EXPECT_EQ(marks.preparations(), 1);
  EXPECT_EQ(reads, 1);
  put16(kWatermarkAnchor, 4);  // placement only: the prepared bitmap stays
  marks.DrawAfter(j.data(), slot, header, engine, sources);
  EXPECT_EQ(marks.preparations(), 1);
  // Density is worked into the prepared bitmap, so this change costs a second preparation, unlike
  // the anchor.
  put16(kWatermarkDensity, 60);
  marks.DrawAfter(j.data(), slot, header, engine, sources);
  EXPECT_EQ(marks.preparations(), 2);
  EXPECT_EQ(job::Read<ctx::ErrorFlags>(j.data()), 0u);
  // The broken stamp: the format bit, once; a missing one: nothing at all.
  put16(kWatermarkPath, resgen::kBrokenStamp);
  marks.DrawAfter(j.data(), slot, header, engine, sources);
  marks.DrawAfter(j.data(), slot, header, engine, sources);
  // Two draws raise the count only from 2 to 3: a failed preparation is remembered and not tried
  // again for the next band.
  EXPECT_EQ(marks.preparations(), 3);
  EXPECT_EQ(job::Read<ctx::ErrorFlags>(j.data()), job::kErrorSpoolOpen);
  // Cleared so that the next check sees only what the missing stamp does.
  job::Write<ctx::ErrorFlags>(j.data(), 0u);
  put16(kWatermarkPath, 4242);
  marks.DrawAfter(j.data(), slot, header, engine, sources);
  EXPECT_EQ(job::Read<ctx::ErrorFlags>(j.data()), 0u);
  // Behind the content only with job flag 0x400, and then not again after it.
  put16(kWatermarkPath, 106);
  const int before = reads;
  // The last draw named stamp 4242, so preparing 106 here would have to call the source; an
  // unchanged count shows that DrawBehind did not get that far.
  marks.DrawBehind(j.data(), slot, header, engine, sources);
  EXPECT_EQ(reads, before);
}

}  // namespace
}  // namespace vrx::render::marks
