/*
 * Checks the chain of table lookups that turns a raw status record into what the monitor shows.
 * Status, error, warnings and ink levels choose a StatusCode row and its number; a kind and that
 * number choose a status info row, whose display type leads to a display entry. The tests are
 * mostly lists of literal inputs with expected results, and where a test covers a whole table it
 * compares against the table's size or walks its rows. They share no state: records start from
 * InitialStatusRecord(), mostly through the Record() helper.
 */
#include "monitor/status/status_tables.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace vrx {
namespace {

// Starts from the initial record and appends through the counters, so it relies on that record
// having both counts at zero. The default of four levels of 50 keeps the ink state out of cases
// that are about something else.
StatusRecord Record(uint8_t status, uint8_t error, std::initializer_list<uint8_t> warnings = {},
                    std::initializer_list<uint8_t> inks = {50, 50, 50, 50}) {
  StatusRecord r = InitialStatusRecord();
  r.Status = status;
  r.Error = error;
  for (const uint8_t w : warnings) r.Warning[r.WarningCount++] = w;
  for (const uint8_t i : inks) r.Ink[r.InkCount++] = i;
  return r;
}

TEST(ChannelKinds, Table) {
  // Matching is by exact value, not by range: 0x10000003 and 0x10000005 are kind 1 while
  // 0x10000004 between them gives 0.
  const struct {
    uint32_t channel;
    int32_t kind;
  } cases[] = {{0x00000004, 1}, {0x10000005, 1}, {0x10010003, 1}, {0x10000003, 1}, {0x02000001, 2},
               {0, 0},          {0x10000004, 0}, {0x02000002, 0}, {0xFFFFFFFF, 0}};
  // Hex output makes a failing channel readable in the form used in the list above.
  for (const auto& c : cases) EXPECT_EQ(ChannelKind(c.channel), c.kind) << std::hex << c.channel;
}

// One record per StatusCode row; together they reach every row.
TEST(StatusCodes, EveryRowIsReached) {
  // The cases also fix the precedence. With status 0, error 0 wins although warning 0x10 is
  // present (row 1), and a warning without an error still lands in row 11. Status 4 reaches rows
  // 14 to 21 through its warning and falls back to row 25 when the warning, such as 0x17, has no
  // row of its own.
  const struct {
    const char* name;
    StatusRecord record;
    int row;
    int32_t real_no;
  } cases[] = {
      {"no error, no warning", Record(0x00, 0xFF), 0, 21},
      {"error 0", Record(0x00, 0x00, {0x10}), 1, 14},
      {"error 1", Record(0x00, 0x01), 2, 18},
      {"error 4", Record(0x00, 0x04), 3, 6},
      {"error 5, slot 1 unreadable", Record(0x00, 0x05, {}, {50, 0xFE, 50, 50}), 4, 57},
      {"error 5, slot 1 not available", Record(0x00, 0x05, {}, {50, 0xFF, 50, 50}), 5, 25},
      {"error 5, slot 1 empty", Record(0x00, 0x05, {}, {50, 0, 50, 50}), 6, 2},
      {"error 5, slot 1 CI", Record(0x00, 0x05, {}, {50, 0xFD, 50, 50}), 7, 57},
      {"error 6", Record(0x00, 0x06), 8, 5},
      {"error 0x10", Record(0x00, 0x10), 9, 31},
      {"error 0x12", Record(0x00, 0x12), 10, 30},
      {"other error", Record(0x00, 0x33), 11, 9},
      {"no error but a warning", Record(0x00, 0xFF, {0x31}), 11, 9},
      {"status 8", Record(0x08, 0xFF), 12, 19},
      {"status 0x0A", Record(0x0A, 0xFF), 13, 58},
      {"warning 0x10", Record(0x04, 0xFF, {0x10}), 14, 20},
      {"warning 0x11", Record(0x04, 0xFF, {0x11}), 15, 20},
      {"warning 0x12", Record(0x04, 0xFF, {0x12}), 16, 20},
      {"warning 0x13", Record(0x04, 0xFF, {0x13}), 17, 20},
      {"warning 0x14", Record(0x04, 0xFF, {0x14}), 18, 20},
      {"warning 0x15", Record(0x04, 0xFF, {0x15}), 19, 20},
      {"warning 0x16", Record(0x04, 0xFF, {0x16}), 20, 20},
      {"warning 0x20", Record(0x04, 0xFF, {0x20}), 21, 32},
      {"status 1", Record(0x01, 0xFF), 22, 17},
      {"status 2", Record(0x02, 0xFF), 23, 11},
      {"status 3", Record(0x03, 0xFF), 24, 11},
      {"status 4", Record(0x04, 0xFF), 25, 1},
      {"status 4, warning 0x17", Record(0x04, 0xFF, {0x17}), 25, 1},
      {"status 7", Record(0x07, 0xFF), 26, 10},
      {"status 5", Record(0x05, 0xFF), 27, 21},
      {"not reported", InitialStatusRecord(), 27, 21},
  };
  // Rows go into a set because several cases may share one: 11, 25 and 27 are each hit more than
  // once.
  std::set<int> reached;
  for (const auto& c : cases) {
    EXPECT_EQ(FindStatusCodeRow(c.record, 4), c.row) << c.name;
    EXPECT_EQ(StatusNoOf(c.record, 4), c.real_no) << c.name;
    reached.insert(c.row);
  }
  // A row added to the table without a case here makes the sizes differ, so the two have to grow
  // together.
  EXPECT_EQ(reached.size(), kStatusCodes.size());
}

TEST(StatusCodes, InkMasksOfErrorFive) {
  // Rows 4 to 7 are tried in order and the first match wins. With levels {0, 0xFE, 50, 50} both
  // the empty and the unreadable row would fit, and the earlier one gives 57 instead of 2.
  const struct {
    const char* name;
    std::vector<uint8_t> inks;
    int slots;
    int32_t real_no;
  } cases[] = {
      {"unreadable beats empty (row 4 first)", {0, 0xFE, 50, 50}, 4, 57},
      {"not available beats empty (row 5 first)", {0, 0xFF, 50, 50}, 4, 25},
      {"write error token", {50, 50, 50, 0xFE}, 4, 57},
      {"all levels: row 7 takes it", {1, 100, 50, 99}, 4, 57},
      {"slot past the model's count not evaluated", {50, 50, 50, 50, 0}, 4, 57},
      {"the same slot counts with five slots", {50, 50, 50, 50, 0}, 5, 2},
      {"fewer entries than slots: empty", {50, 50}, 4, 2},
      {"slot 7 not available", {50, 50, 50, 50, 50, 50, 50, 0xFF}, 8, 25},
      {"slot 8 has no bits", {50, 50, 50, 50, 50, 50, 50, 50, 0}, 9, 57},
      // Bits 0 and 2: bit 2 is slot 0's "not available", so row 5 takes it.
      {"empty slot 9", {50, 50, 50, 50, 50, 50, 50, 50, 50, 0}, 10, 25},
      {"slot 9 not available has no bits", {50, 50, 50, 50, 50, 50, 50, 50, 50, 0xFF}, 10, 57},
  };
  for (const auto& c : cases) {
    // The empty ink list is passed on purpose: the default would put four levels of 50 in front of
    // the case's own.
    StatusRecord r = Record(0x00, 0x05, {}, {});
    for (const uint8_t i : c.inks) r.Ink[r.InkCount++] = i;
    EXPECT_EQ(StatusNoOf(r, c.slots), c.real_no) << c.name;
  }
}

TEST(StatusCodes, InkStateBits) {
  // A slot owns four bits: empty sets the lowest, then 0xFE, 0xFF and 0xFD the next three. So {0,
  // 0xFE, 0xFF, 0xFD} gives 0x1 + 0x20 + 0x400 + 0x8000 = 0x8421. Eight slots fill the 32 bits;
  // slot 8 adds nothing, and slot 9 adds 0x5 when empty.
  const struct {
    const char* name;
    std::vector<uint8_t> inks;
    int slots;
    uint32_t bits;
  } cases[] = {
      {"each state in its nibble", {0, 0xFE, 0xFF, 0xFD}, 4, 0x8421},
      {"levels add nothing", {1, 50, 100, 100}, 4, 0},
      {"slot 7", {9, 9, 9, 9, 9, 9, 9, 0xFD}, 8, 0x80000000},
      {"slot 8 adds nothing", {9, 9, 9, 9, 9, 9, 9, 9, 0}, 9, 0},
      {"empty slot 9", {9, 9, 9, 9, 9, 9, 9, 9, 9, 0}, 10, 0x5},
      {"slot 9 other states", {9, 9, 9, 9, 9, 9, 9, 9, 9, 0xFE}, 10, 0},
      {"no slots evaluated", {0, 0, 0, 0}, 0, 0},
      {"negative count", {0}, -3, 0},
      {"count beyond ten stops at ten", {9, 9, 9, 9, 9, 9, 9, 9, 9, 0}, 99, 0x5},
  };
  for (const auto& c : cases) {
    StatusRecord r = Record(0, 0, {}, {});
    for (const uint8_t i : c.inks) r.Ink[r.InkCount++] = i;
    EXPECT_EQ(InkStateBits(r, c.slots), c.bits) << c.name;
  }
}

TEST(Warnings, Bits) {
  // Codes 0x10 to 0x17 set the lowest bit of nibble n and 0x30 to 0x37 the bit above it, so 0x12
  // gives 0x100 and 0x32 gives 0x200.
  for (uint8_t n = 0; n < 8; ++n) {
    EXPECT_EQ(WarningBits(Record(4, 0xFF, {static_cast<uint8_t>(0x10 + n)})), 1u << (4 * n)) << int{n};
    EXPECT_EQ(WarningBits(Record(4, 0xFF, {static_cast<uint8_t>(0x30 + n)})), 2u << (4 * n)) << int{n};
  }
  // Just two of these count: 0x10 gives 0x1 and 0x31 gives 0x20. 0x18 and 0x38 lie one past their
  // ranges, and the other groups have no bits.
  EXPECT_EQ(WarningBits(Record(4, 0xFF, {0x10, 0x31, 0x20, 0x18, 0x00, 0x38, 0x47})), 0x21u);
  EXPECT_EQ(WarningBits(Record(4, 0xFF)), 0u);
}

TEST(Warnings, DecisiveByGroupPriority) {
  // The high digit is the group, and groups rank 2, 4, 3, 1. Inside a group the first entry wins,
  // so 0x23 is taken before 0x24. If no ranked group is present the first warning decides, as 0x50
  // does before 0x60.
  const struct {
    std::vector<uint8_t> warnings;
    std::optional<uint8_t> decisive;
  } cases[] = {
      {{}, std::nullopt},
      {{0x30, 0x20}, 0x20},
      {{0x10, 0x31, 0x42, 0x23, 0x24}, 0x23},
      {{0x10, 0x31, 0x42}, 0x42},
      {{0x10, 0x31}, 0x31},
      {{0x50, 0x11, 0x12}, 0x11},
      {{0x50, 0x60}, 0x50},
      {{0x05}, 0x05},
  };
  for (const auto& c : cases) {
    StatusRecord r = Record(4, 0xFF);
    for (const uint8_t w : c.warnings) r.Warning[r.WarningCount++] = w;
    EXPECT_EQ(DecisiveWarning(r), c.decisive) << c.warnings.size();
  }
  // Group 2 before group 3: 0x20 decides, rows 14-20 never see 0x30.
  EXPECT_EQ(StatusNoOf(Record(0x04, 0xFF, {0x30, 0x20}), 4), 32);
  // Group 1 is last: 0x41 decides and matches no warning row.
  EXPECT_EQ(StatusNoOf(Record(0x04, 0xFF, {0x12, 0x41}), 4), 1);
  EXPECT_EQ(StatusNoOf(Record(0x04, 0xFF, {0x12}), 4), 20);
}

TEST(StatusInfos, EveryRowIsFoundByItsKindAndNumber) {
  for (size_t i = 0; i < kStatusInfos.size(); ++i) {
    // Finding a row at its own index also proves that its pair of kind and number is unique, since
    // one lookup can't return two indices.
    EXPECT_EQ(FindStatusInfoRow(kStatusInfos[i].Kind, kStatusInfos[i].RealStatusNo), static_cast<int>(i)) << i;
    EXPECT_TRUE(FindDisplayEntry(kStatusInfos[i].DisplayType)) << i;
    EXPECT_EQ(kStatusInfos[i].Reserved, 0) << i;
  }
  EXPECT_EQ(FindStatusInfoRow(1, 1000), -1);
  EXPECT_EQ(FindStatusInfoRow(2, 21), -1);
  // Number 59 exists for kind 1, so the number alone is not enough to find a row.
  EXPECT_EQ(FindStatusInfoRow(0, 59), -1);
  EXPECT_EQ(FindStatusInfoRow(3, -1), -1);
  EXPECT_EQ(FindStatusInfoRow(kKindNone, kStatusNoDefault), 26);
}

TEST(StatusInfos, SomeRowsInFull) {
  const StatusInfo& offline = kStatusInfos[static_cast<size_t>(FindStatusInfoRow(1, 59))];
  EXPECT_EQ(offline.MessageId, 3582);
  EXPECT_EQ(offline.DetailId, 3079);
  EXPECT_EQ(offline.ButtonType, 1600);
  EXPECT_EQ(offline.ButtonType2, 1614);
  const StatusInfo& warning = kStatusInfos[static_cast<size_t>(FindStatusInfoRow(1, 32))];
  EXPECT_EQ(warning.NotifyNo, 501);
  EXPECT_EQ(warning.SoundId, 16011);
  // Read as a signed 16-bit value the parameter is -1, meaning its low 16 bits are all set.
  EXPECT_EQ(static_cast<int16_t>(kStatusInfos[0].TroubleParam), -1);
}

TEST(Display, Rows) {
  for (int32_t type = 1; type <= 10; ++type) {
    const auto row = FindDisplayEntry(type);
    // Stops the test before the dereferences below when a type has no entry.
    ASSERT_TRUE(row) << type;
    EXPECT_EQ(row->DisplayType, type);
    EXPECT_EQ(row->Constant, 1);
  }
  EXPECT_EQ(FindDisplayEntry(3)->BlinkIconId, 770);
  EXPECT_EQ(FindDisplayEntry(10)->BlinkIconId, 771);
  EXPECT_EQ(FindDisplayEntry(1)->PicturePair, 0);
  // 0 and 11 lie just outside the valid types 1 to 10.
  EXPECT_FALSE(FindDisplayEntry(0));
  EXPECT_FALSE(FindDisplayEntry(11));
}

TEST(InkSlots, ClampedToOneToTen) {
  EXPECT_EQ(ClampInkSlots(-5), 1);
  EXPECT_EQ(ClampInkSlots(0), 1);
  EXPECT_EQ(ClampInkSlots(4), 4);
  EXPECT_EQ(ClampInkSlots(10), 10);
  EXPECT_EQ(ClampInkSlots(11), 10);
}

}  // namespace
}  // namespace vrx
