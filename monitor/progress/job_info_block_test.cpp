/*
 * Checks the block parser with blocks built in memory, some of them patched at known header or
 * entry offsets. Good blocks must yield the expected items, numbers and flags; bad ones must give
 * one exact error and leave nothing usable behind. Both tables also run IsPrintingPortFile on the
 * same bytes, so it is held to agree with the parse. The number reader has a table of its own for
 * cases that need no block around them.
 */
#include "monitor/progress/job_info_block.h"
#include "monitor/progress/job_info_block_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vrx::progress {
namespace {

using test::Bytes;
using test::Item;
using test::MakeBlock;
using test::PutU32;
using test::Wide;

// The base block for most tests, 171 bytes long: 24 of header, 48 of item table, 96 of item data
// and 3 flags. The tests below patch copies of it, so changing its items or flags shifts their
// offsets and expected values.
const Bytes kPrintToFile = MakeBlock({{10, u"1234"}, {11, u"5"}, {42, u"x"}}, {1, 7, 8});

TEST(JobInfoBlock, GoodBlocks) {
  struct Case {
    const char* name;
    Bytes block;
    size_t items;
    std::optional<uint32_t> job_id;
    std::optional<uint32_t> option;
    bool to_file;
    bool no_dialog_change;
  };
  Bytes trailing = kPrintToFile;
  trailing.insert(trailing.end(), {0xEE, 0xEE, 0xEE, 0xEE});  // bytes past the total are not looked at
  Bytes no_data = MakeBlock({{10, u"", 0}}, {7});
  // Offset 24 is the first field of the first entry, directly after the header.
  PutU32(no_data, 24, 0);  // data offset 0: no data
  // Built without flags because they are read from the end of the area, and shortening the area
  // would move that place.
  Bytes beyond_area = MakeBlock({{10, u"77"}, {11, u"9"}}, {});
  PutU32(beyond_area, 8, 16);  // the area ends after the first entry: the second is not used
  Bytes count_short = MakeBlock({{10, u"77"}, {11, u"9"}}, {7});
  // Offset 16 is the item count. The area stays as it was, so the flag is still found and the row
  // expects to_file to be true.
  PutU32(count_short, 16, 1);
  // "12345678" in 16 bytes leaves no room for a terminator, so the data size alone must stop the
  // reader. "42" in 5 bytes checks that the odd byte is ignored. Of two items with type 10, the
  // first holding "abc" is skipped for the number but still counted as an item.
  const Case cases[] = {
      {"print to file", kPrintToFile, 3, 1234, 5, true, true},
      {"trailing bytes", trailing, 3, 1234, 5, true, true},
      {"no items, no flags", MakeBlock({}, {}), 0, std::nullopt, std::nullopt, false, false},
      {"job without file flag", MakeBlock({{10, u"8"}}, {8}), 1, 8, std::nullopt, false, true},
      {"file flag without job", MakeBlock({{11, u"8"}}, {7}), 1, std::nullopt, 8, false, false},
      {"item without data", no_data, 1, std::nullopt, std::nullopt, true, false},
      {"entry beyond the area", beyond_area, 1, 77, std::nullopt, false, false},
      {"entry beyond the count", count_short, 1, 77, std::nullopt, true, false},
      {"longer header", MakeBlock({{10, u"3"}}, {7}, 40), 1, 3, std::nullopt, true, false},
      {"number fills its data", MakeBlock({{10, u"12345678", 16}}, {7}), 1, 12345678, std::nullopt, true, false},
      {"odd data size", MakeBlock({{10, u"42", 5}}, {7}), 1, 42, std::nullopt, true, false},
      {"blanks and sign", MakeBlock({{10, u" +17"}, {11, u"-1"}}, {}), 2, 17, 0xFFFFFFFF, false, false},
      {"digits then text", MakeBlock({{10, u"99abc"}}, {}), 1, 99, std::nullopt, false, false},
      {"overflow wraps", MakeBlock({{10, u"4294967297"}}, {}), 1, 1, std::nullopt, false, false},
      {"not a number", MakeBlock({{10, u"abc"}, {10, u"6"}}, {}), 2, 6, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobInfoBlock block;
    ASSERT_EQ(ParseJobInfoBlock(c.block, block), JobInfoError::kOk);
    EXPECT_EQ(block.items.size(), c.items);
    EXPECT_EQ(block.NumberOf(kJobInfoItemJobId), c.job_id);
    EXPECT_EQ(block.NumberOf(kJobInfoItemOption), c.option);
    EXPECT_EQ(block.HasFlag(kJobInfoFlagNoDialogChange), c.no_dialog_change);
    // Starts with a value no row expects, so the check below also proves that the function writes
    // the id when it returns false.
    uint32_t job = 0xDEAD;
    EXPECT_EQ(IsPrintingPortFile(c.block, job), c.to_file);
    EXPECT_EQ(job, c.to_file ? c.job_id.value_or(0) : 0u);
  }
}

TEST(JobInfoBlock, ItemFields) {
  JobInfoBlock block;
  ASSERT_EQ(ParseJobInfoBlock(kPrintToFile, block), JobInfoError::kOk);
  EXPECT_EQ(block.total, kPrintToFile.size());
  EXPECT_EQ(block.header_length, 24u);
  // Three entries of 16 bytes and three data buffers of 32: the area covers the table and the data
  // behind it.
  EXPECT_EQ(block.area_length, 48u + 96u);
  EXPECT_EQ(block.flag_count, 3u);
  ASSERT_EQ(block.items.size(), 3u);
  // Header, table and the first item's 32 bytes of data come before it, which makes 104.
  EXPECT_EQ(block.items[1].data_offset, 24u + 48u + 32u);
  EXPECT_EQ(block.items[1].data_size, 32u);
  EXPECT_EQ(block.items[1].type, 11u);
  // The item exists although its text "x" has no digit; only its number is absent.
  EXPECT_FALSE(block.items[2].number.has_value());
  EXPECT_EQ(block.flags, (Bytes{1, 7, 8}));
}

TEST(JobInfoBlock, BadBlocks) {
  struct Case {
    const char* name;
    Bytes block;
    JobInfoError error;
  };
  // Takes the block by value, so each patch works on a copy and calls can be nested to change two
  // fields.
  auto with = [](Bytes b, size_t at, uint32_t v) {
    PutU32(b, at, v);
    return b;
  };
  const Bytes good = kPrintToFile;
  const uint32_t total = static_cast<uint32_t>(good.size());
  Bytes cut = good;
  // One byte fewer than the total claims, the smallest shortage that must be refused.
  cut.pop_back();
  // Several rows aim at 32-bit wrapping. A table at 0xFFFFFFF0 plus one entry of 16 would come to
  // 0, and an area of 0xFFFFFFF0 behind a 24-byte header would come to 8. Offsets 24 and 28 patch
  // the data offset and data size of the first entry; a flag count of 4 is one more than the block
  // has room for.
  const Case cases[] = {
      {"empty", {}, JobInfoError::kShorterThanHeader},
      {"23 bytes", Bytes(23, 0), JobInfoError::kShorterThanHeader},
      {"total 0", with(good, 0, 0), JobInfoError::kTotalTooSmall},
      {"total 23", with(good, 0, 23), JobInfoError::kTotalTooSmall},
      {"total past the bytes", cut, JobInfoError::kTotalTooLarge},
      {"total 0xFFFFFFFF", with(good, 0, 0xFFFFFFFF), JobInfoError::kTotalTooLarge},
      {"table inside the header", with(good, 4, 8), JobInfoError::kTableInsideHeader},
      {"table past the total", with(good, 4, total), JobInfoError::kItemOutsideBlock},
      {"table at 0xFFFFFFF0", with(good, 4, 0xFFFFFFF0), JobInfoError::kItemOutsideBlock},
      {"entry cut by the total", with(with(MakeBlock({}, {}), 8, 16), 16, 1), JobInfoError::kItemOutsideBlock},
      {"data past the total", with(good, 24, total - 4), JobInfoError::kItemDataOutsideBlock},
      {"data size past the total", with(good, 28, total), JobInfoError::kItemDataOutsideBlock},
      {"data offset + size wraps", with(with(good, 24, 0xFFFFFFF0), 28, 0x20), JobInfoError::kItemDataOutsideBlock},
      {"flags past the total", with(good, 20, 4), JobInfoError::kFlagsOutsideBlock},
      {"flags after a huge area", with(with(good, 8, 0xFFFFFFF0), 16, 3), JobInfoError::kFlagsOutsideBlock},
      {"flag count 0xFFFFFFFF", with(good, 20, 0xFFFFFFFF), JobInfoError::kFlagsOutsideBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobInfoBlock block;
    EXPECT_EQ(ParseJobInfoBlock(c.block, block), c.error);
    // Flag errors are found after all items have been read, so this also checks that finished
    // items are not handed out on a late failure.
    EXPECT_TRUE(block.items.empty());
    EXPECT_TRUE(block.flags.empty());
    // Catches an error code that shares its text with success.
    EXPECT_STRNE(JobInfoErrorText(c.error), "ok");
    uint32_t job = 0xDEAD;
    EXPECT_FALSE(IsPrintingPortFile(c.block, job));
    EXPECT_EQ(job, 0u);
  }
}

TEST(JobInfoBlock, UnalignedCopy) {
  // The block may start at any address (WM_COPYDATA hands out what it got).
  Bytes shifted(kPrintToFile.size() + 3);
  // Starting 3 bytes in puts the block's 32-bit fields off their natural alignment, which would
  // show up a reader that casts pointers instead of joining bytes.
  std::memcpy(shifted.data() + 3, kPrintToFile.data(), kPrintToFile.size());
  uint32_t job = 0;
  EXPECT_TRUE(IsPrintingPortFile(std::span<const uint8_t>(shifted).subspan(3), job));
  EXPECT_EQ(job, 1234u);
}

TEST(WideNumber, Table) {
  struct Case {
    std::u16string text;
    // The size of the data in bytes, two for each unit, and not the length of the text.
    size_t size;
    std::optional<uint32_t> value;
  };
  // "4294967295" is the largest value that fits and "4294967296" the first that wraps, to 0. A
  // sign or blank with no digit after it gives no number, and a blank between digits ends the
  // number.
  const Case cases[] = {
      {u"0", 4, 0u},
      {u"4294967295", 20, 0xFFFFFFFFu},
      {u"4294967296", 20, 0u},
      {u"123", 4, 12u},  // the data ends after two units
      {u"", 8, std::nullopt},
      {u"-", 8, std::nullopt},
      {u" ", 8, std::nullopt},
      {u"\t5", 8, 5u},
      {u"1 2", 8, 1u},
      {u"\uFF11", 4, std::nullopt},  // a full-width digit is not a digit here
  };
  for (const auto& c : cases) {
    // The narrowed text only labels a failure; units outside ASCII lose their upper byte there,
    // which does not touch the comparison.
    EXPECT_EQ(ParseWideNumber(Wide(c.text, c.size)), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace vrx::progress
