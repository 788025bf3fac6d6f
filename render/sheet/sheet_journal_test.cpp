/*
 * Compares the journal line character by character for a sheet with one empty and one filled slot,
 * and checks the lengths written when text needs two packets. The job block is built by hand and
 * holds the address of a local PageSlot.
 */
#include "render/sheet/sheet_journal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "render/frame/page_slot.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render {
namespace {

TEST(SheetJournal, DescribesFilledSlotsOnly) {
  std::array<std::uint8_t, job::kJobContextSize> block{};
  job::Write<job::ctx::PageCount>(block.data(), 3);
  PageSlot page;
  const char16_t path[] = u"C:\\spool\\page|1.spl";
  // The size includes the terminating zero, which ends the name.
  std::memcpy(page.page_file, path, sizeof path);
  page.data_size = 42;
  page.slot_flags = kSlotLastPage;
  page.tile_offset[0] = 7;
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&page));
  std::memcpy(block.data() + job::ctx::SlotOffset(1), &value, sizeof value);
  // Slot 0 holds a null address, so it is counted in slots=2 but not described.
  EXPECT_EQ(DescribeSheet(block.data(), 2, -1),
            "sheet pages=3 slots=2 tile=-1 | slot=1 page=page?1.spl bytes=42 last=1 tile_offset=7,0\r\n");
}

TEST(SheetJournal, FramesLongTextInPacketsOfAtMost32767Bytes) {
  const std::string text(40000, 'x');
  const auto framed = FramePackets(text);
  ASSERT_EQ(framed.size(), text.size() + 4);
  EXPECT_EQ(framed[0] | (framed[1] << 8), 0x7FFF);
  // The second length follows 2 + 32767 bytes and must read 7233.
  EXPECT_EQ(framed[2 + 0x7FFF] | (framed[3 + 0x7FFF] << 8), 40000 - 0x7FFF);
  EXPECT_TRUE(FramePackets("").empty());
}

}  // namespace
}  // namespace vrx::render
