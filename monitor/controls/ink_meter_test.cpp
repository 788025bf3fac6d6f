/*
 * Exercises the portable meter core with no window involved: tests build a record with
 * NewInkMeter, change it through ApplyMeterCommand or by setting fields directly, and compare what
 * the core derives from it. Setup commands store a kind, an index and a module that later commands
 * and queries read, so the order of calls inside a chained test matters. Since an applied command
 * also becomes the record's mode, tests that want a particular drawing set the mode by hand
 * afterwards. The expected numbers are worked out for small client rectangles such as 40 x 100.
 */
#include "monitor/controls/ink_meter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace vrx::controls {
namespace {

// Value-initialised, so whatever a test leaves unset is zero: no module, index 0, both arguments
// 0. The count argument serves as a kind in the setup commands and as a colour in command 26.
InkMeterParam Block(int count = 0) {
  InkMeterParam p{};
  p.count = count;
  return p;
}

// Copies the whole array of twelve words, so one comparison also catches a word that should not
// have changed.
std::vector<int> Values(const InkMeterData& m) { return {std::begin(m.values), std::end(m.values)}; }

// The background starts as the transparency key, and click id -1 is the value the window procedure
// tests for before it reports a click to the parent.
TEST(InkMeter, CreatedRecord) {
  const InkMeterData m = NewInkMeter({0, 0, 40, 100});
  EXPECT_EQ(m.mode, 0);
  EXPECT_EQ(m.enabled, 1);
  EXPECT_EQ(m.percent_caption, 1);
  EXPECT_EQ(m.click_id, -1);
  EXPECT_EQ(m.background, 0x808000u);
  EXPECT_EQ(m.solid_background, 0);
  EXPECT_EQ(m.client_right, 40);
  EXPECT_EQ(m.client_bottom, 100);
  EXPECT_EQ(Values(m), std::vector<int>(12, 0));
}

// One command after a known record: the record's words, the block and the
// expected words, mode and result.
struct CommandCase {
  const char* name;
  int kind;            // record's kind before the command
  int index;           // record's index before the command
  std::array<int, 12> before;
  std::int64_t command;
  // True passes a null pointer, and the block fields below then have no effect.
  bool null_block;
  int block_count;
  int block_index;
  // A shorter initialiser leaves the rest zero: {0, 0, 120} sets word 3 and clears the other
  // eleven.
  std::array<int, 12> block_words;  // value words 1-12 of the block
  int result;
  // New records start in mode 0 and the loop does not change that, so cases for ignored commands
  // expect 0 here.
  int mode;                          // expected mode afterwards
  std::array<int, 12> after;
  int kind_after;
};

// Twelve different values inside 0 to 100, so a word copied to or cleared at the wrong place shows
// up in the comparison.
constexpr std::array<int, 12> kSome = {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100};
// Mixes values in range with some below 0 and above 100: a copied -5 must arrive as 0, and 120,
// 140, 300 and 101 as 100.
constexpr std::array<int, 12> kWild = {-5, 120, 30, 140, 50, -1, 70, 300, 90, 101, 99, 100};
constexpr std::array<int, 12> kZero{};

// Each row reads as record before, command and block, then result and record after. For command 6
// with kind 6 the block's words 2-6 are 120, 30, 140, 50, -1 and arrive as 100, 30, 100, 50, 0,
// while word 7 stays 0 because only kind 7 copies it. In the row for command 13, count 4 becomes
// the kind and index 3 picks the word to clear, so 30 turns into 0.
const CommandCase kCases[] = {
    {"0 sets kind, clears word 1", 4, 0, kSome, 0, false, 7, 0, kZero, kApplied, 0,
     {0, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 7},
    {"1 copies word 1 and clamps", 1, 0, kZero, 1, false, 0, 0, kWild, kApplied, 1,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"1 clamps above 100", 1, 0, kZero, 1, false, 0, 0, {120}, kApplied, 1, {100}, 1},
    {"2 sets word 1 to 5", 1, 0, kSome, 2, true, 0, 0, kZero, kApplied, 2,
     {5, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 1},
    {"3 clears word 1", 1, 0, kSome, 3, true, 0, 0, kZero, kApplied, 3,
     {0, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 1},
    {"4 only changes the mode", 1, 0, kSome, 4, true, 0, 0, kZero, kApplied, 4, kSome, 1},
    {"5 sets kind, clears words 2-7", 1, 0, kSome, 5, false, 6, 0, kZero, kApplied, 5,
     {10, 0, 0, 0, 0, 0, 0, 80, 90, 95, 99, 100}, 6},
    {"6 copies words 2-6 for kind 6", 6, 0, kZero, 6, false, 0, 0, kWild, kApplied, 6,
     {0, 100, 30, 100, 50, 0, 0, 0, 0, 0, 0, 0}, 6},
    {"6 copies words 2-7 for kind 7", 7, 0, kZero, 6, false, 0, 0, kWild, kApplied, 6,
     {0, 100, 30, 100, 50, 0, 70, 0, 0, 0, 0, 0}, 7},
    {"7 copies for kind 2", 2, 0, kZero, 7, false, 0, 0, kSome, kApplied, 7,
     {0, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}, 2},
    {"7 sets 5 for kind 4", 4, 0, kZero, 7, false, 0, 0, kSome, kApplied, 7,
     {0, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0}, 4},
    {"7 sets 5 for kind 4 without a block", 4, 0, kZero, 7, true, 0, 0, kZero, kApplied, 7,
     {0, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0}, 4},
    {"7 for kind 3 needs the block", 3, 0, kSome, 7, true, 0, 0, kZero, kIgnoredNoBlock, 0, kSome, 3},
    {"8 clears words 2-6", 5, 0, kSome, 8, true, 0, 0, kZero, kApplied, 8,
     {10, 0, 0, 0, 0, 0, 70, 80, 90, 95, 99, 100}, 5},
    {"9 sets kind, clears word [kind]", 1, 0, kSome, 9, false, 3, 0, kZero, kApplied, 9,
     {10, 20, 0, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 3},
    {"9 with kind 12", 1, 0, kSome, 9, false, 12, 0, kZero, kApplied, 9,
     {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 0}, 12},
    {"9 with kind 0 is ignored", 1, 0, kSome, 9, false, 0, 0, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"9 with kind 13 is ignored", 1, 0, kSome, 9, false, 13, 0, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"9 with kind 63 is ignored", 1, 0, kSome, 9, false, 63, 0, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"10 copies word [kind]", 4, 0, kZero, 10, false, 0, 0, kWild, kApplied, 10,
     {0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0}, 4},
    {"11 copies word [kind]", 9, 0, kZero, 11, false, 0, 0, kSome, kApplied, 11,
     {0, 0, 0, 0, 0, 0, 0, 0, 90, 0, 0, 0}, 9},
    {"11 with record kind 0 is ignored", 0, 0, kSome, 11, false, 0, 0, kSome, kIgnoredBadIndex, 0, kSome, 0},
    {"12 clears word [kind]", 2, 0, kSome, 12, true, 0, 0, kZero, kApplied, 12,
     {10, 0, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 2},
    {"12 with kind 13 is ignored", 13, 0, kSome, 12, true, 0, 0, kZero, kIgnoredBadIndex, 0, kSome, 13},
    {"13 sets kind and index", 1, 0, kSome, 13, false, 4, 3, kZero, kApplied, 13,
     {10, 20, 0, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 4},
    {"21 with index 0 is ignored", 1, 0, kSome, 21, false, 4, 0, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"21 with index 13 is ignored", 1, 0, kSome, 21, false, 4, 13, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"22 copies the shown word and clamps", 1, 3, kZero, 22, false, 0, 0, {0, 0, 120}, kApplied, 22,
     {0, 0, 100}, 1},
    {"14 without a shown word is ignored", 1, 0, kSome, 14, false, 0, 0, kSome, kIgnoredBadIndex, 0, kSome, 1},
    {"16 clears the shown word", 1, 12, kSome, 16, true, 0, 0, kZero, kApplied, 16,
     {10, 20, 30, 40, 50, 60, 70, 80, 90, 95, 99, 0}, 1},
    {"24 without a block sets the shown word to 1", 1, 2, kSome, 24, true, 0, 0, kZero, kApplied, 24,
     {10, 1, 30, 40, 50, 60, 70, 80, 90, 95, 99, 100}, 1},
    {"24 without a shown word is ignored", 1, 0, kSome, 24, true, 0, 0, kZero, kIgnoredBadIndex, 0, kSome, 1},
    {"19 copies word 1", 1, 0, kZero, 19, false, 0, 0, {-3}, kApplied, 19, {0}, 1},
    {"20 copies words 2-6", 4, 0, kZero, 20, false, 0, 0, kSome, kApplied, 20,
     {0, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0}, 4},
    {"unknown command only sets the mode", 1, 0, kSome, 99, true, 0, 0, kZero, kApplied, 99, kSome, 1},
    {"negative command only sets the mode", 1, 0, kSome, -4, true, 0, 0, kZero, kApplied, -4, kSome, 1},
};

// Every row gets its own record and block, so rows can be added, removed or reordered freely.
TEST(InkMeter, CommandTable) {
  for (const CommandCase& c : kCases) {
    SCOPED_TRACE(c.name);
    InkMeterData m = NewInkMeter({0, 0, 40, 100});
    m.kind = c.kind;
    m.index = c.index;
    // Starting disabled makes the last check meaningful: an applied command has to raise the flag
    // to 1, and an ignored one has to leave it at 0.
    m.enabled = 0;
    std::copy(c.before.begin(), c.before.end(), m.values);
    InkMeterParam block = Block(c.block_count);
    block.index = c.block_index;
    std::copy(c.block_words.begin(), c.block_words.end(), block.values);
    const int result = ApplyMeterCommand(m, c.command, c.null_block ? nullptr : &block);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_EQ(Values(m), std::vector<int>(c.after.begin(), c.after.end()));
    EXPECT_EQ(m.kind, c.kind_after);
    EXPECT_EQ(m.enabled, result == kApplied ? 1 : 0);
  }
}

// Commands 7 and 24 are not listed because they can work without a block: 7 depends on the kind,
// and 24 then sets the shown word to 1.
TEST(InkMeter, CommandsThatNeedTheBlockIgnoreNull) {
  for (int command : {0, 1, 5, 6, 9, 10, 11, 13, 14, 15, 18, 19, 20, 21, 22, 23, 25, 26}) {
    InkMeterData m = NewInkMeter({0, 0, 10, 10});
    // Kind 2 and index 2 both select a valid word, so the missing block is the only ground for
    // refusing the command and kIgnoredBadIndex cannot hide it.
    m.kind = 2;
    m.index = 2;
    // Mode 4 is not among the commands tried, so a command that stored its number before giving up
    // would change the record.
    m.mode = 4;
    const InkMeterData before = m;
    EXPECT_EQ(ApplyMeterCommand(m, command, nullptr), kIgnoredNoBlock) << command;
    // Comparing bytes covers the fields the command table does not look at, such as the caption,
    // click, mark and background settings.
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0) << command;
  }
}

// Command 21 stores the index, and command 22 then finds its word through that stored index, not
// through a new setup.
TEST(InkMeter, TankSetupThenLevelOver100ShowsFull) {
  InkMeterData m = NewInkMeter({0, 0, 60, 80});
  InkMeterParam b = Block(2);
  b.index = 3;
  b.maximum = 100;
  b.argument_a = 1;
  b.argument_b = 1005;
  b.module = 0x400000;
  ASSERT_EQ(ApplyMeterCommand(m, 21, &b), kApplied);
  EXPECT_EQ(m.index, 3);
  EXPECT_EQ(m.bottom_align, 1);
  EXPECT_EQ(m.click_id, 1005);
  EXPECT_EQ(m.module, 0x400000u);
  // The stored index 3 means values[2]; the 120 placed there is clamped to 100 on copying.
  b.values[2] = 120;
  ASSERT_EQ(ApplyMeterCommand(m, 22, &b), kApplied);
  EXPECT_EQ(DrawingOf(m.mode), MeterDrawing::kTank);
  EXPECT_EQ(ShownLevel(m), 100);
  // The colour follows kind 2 from the block's count, while the level follows index 3: the two are
  // independent.
  EXPECT_EQ(FillColour(m), 0xFFFF00u);
  // Command 24 with no block: level 1 with the error mark.
  ASSERT_EQ(ApplyMeterCommand(m, 24, nullptr), kApplied);
  EXPECT_EQ(ShownLevel(m), 1);
  EXPECT_EQ(MarkOf(m), kErrorMark);
}

// One record goes through a chain of commands; each step depends on the kind, index and module
// that command 13 stored.
TEST(InkMeter, MarksAndCaptionArguments) {
  InkMeterData m = NewInkMeter({0, 0, 60, 80});
  InkMeterParam b = Block(1);
  b.index = 1;
  b.module = 0x400000;
  ASSERT_EQ(ApplyMeterCommand(m, 13, &b), kApplied);
  b.values[0] = 40;
  b.argument_a = 0;
  ASSERT_EQ(ApplyMeterCommand(m, 15, &b), kApplied);
  EXPECT_EQ(m.percent_caption, 0);
  EXPECT_FALSE(ShowsCaption(m));
  EXPECT_EQ(MarkOf(m), kWarningMark);
  // With argument_a at 1, argument_b 0 gives the warning mark in command 18 and 7 gives the error
  // mark in command 25; argument_a 0 then removes the mark.
  b.argument_a = 1;
  b.argument_b = 0;
  ASSERT_EQ(ApplyMeterCommand(m, 18, &b), kApplied);
  EXPECT_EQ(MarkOf(m), kWarningMark);
  b.argument_b = 7;
  ASSERT_EQ(ApplyMeterCommand(m, 25, &b), kApplied);
  EXPECT_EQ(MarkOf(m), kErrorMark);
  b.argument_a = 0;
  ASSERT_EQ(ApplyMeterCommand(m, 25, &b), kApplied);
  EXPECT_EQ(MarkOf(m), 0);
  ASSERT_EQ(ApplyMeterCommand(m, 17, nullptr), kApplied);
  // The caption switch from command 15 is still off after commands 18, 25 and 17, so none of them
  // resets it.
  EXPECT_EQ(m.percent_caption, 0);
  // No mark when disabled or without a module.
  ASSERT_EQ(ApplyMeterCommand(m, 16, nullptr), kApplied);
  EXPECT_EQ(MarkOf(m), kErrorMark);
  EnableMeter(m, false);
  EXPECT_EQ(MarkOf(m), 0);
  // Sets the flag directly, because sending a command would also change the mode; the missing
  // module is then the only reason for having no mark.
  m.enabled = 1;
  m.module = 0;
  EXPECT_EQ(MarkOf(m), 0);
}

// A disabled meter needs no WM_ENABLE to come back: the next applied command enables it, with the
// levels that disabling cleared still at 0 unless the command sets them.
TEST(InkMeter, DisableClearsLevelsAndNextCommandEnables) {
  InkMeterData m = NewInkMeter({0, 0, 10, 10});
  std::fill(std::begin(m.values), std::end(m.values), 50);
  EnableMeter(m, false);
  EXPECT_EQ(m.enabled, 0);
  EXPECT_EQ(Values(m), std::vector<int>(12, 0));
  ASSERT_EQ(ApplyMeterCommand(m, 2, nullptr), kApplied);
  EXPECT_EQ(m.enabled, 1);
}

TEST(InkMeter, BackgroundAndGreyBlack) {
  InkMeterData m = NewInkMeter({0, 0, 10, 10});
  // Command 26 reads the count word as a COLORREF, not as a kind.
  InkMeterParam b = Block(static_cast<int>(0xFFFFFF));
  ASSERT_EQ(ApplyMeterCommand(m, 26, &b), kApplied);
  EXPECT_EQ(m.solid_background, 1);
  EXPECT_EQ(m.background, 0xFFFFFFu);
  m.kind = 1;
  m.mode = 18;
  EXPECT_EQ(FillColour(m), 0x000000u);
  ASSERT_EQ(ApplyMeterCommand(m, 27, nullptr), kApplied);
  EXPECT_EQ(m.grey_black, 1);
  // Command 27 has stored itself as the mode, and mode 27 draws an empty bar, so the mode under
  // test has to be put back.
  m.mode = 18;
  EXPECT_EQ(FillColour(m), 0xC0C0C0u);
  // Grey replaces black for kind 1 in mode 18 but not in mode 14, although the switch is still on.
  m.mode = 14;
  EXPECT_EQ(FillColour(m), 0x000000u);
}

// The groups are not plain ranges: 19 belongs with 0-3, 20 with 5-8 and 18 with the partial bars,
// while 26, 27 and negative modes fall through to the empty bar.
TEST(InkMeter, DrawingGroups) {
  const struct { int mode; MeterDrawing drawing; } cases[] = {
      {0, MeterDrawing::kHalfBar},     {3, MeterDrawing::kHalfBar},     {19, MeterDrawing::kHalfBar},
      {4, MeterDrawing::kBackground},  {17, MeterDrawing::kBackground}, {5, MeterDrawing::kSegmented},
      {8, MeterDrawing::kSegmented},   {20, MeterDrawing::kSegmented},  {9, MeterDrawing::kKindBar},
      {12, MeterDrawing::kKindBar},    {13, MeterDrawing::kPartialBar}, {16, MeterDrawing::kPartialBar},
      {18, MeterDrawing::kPartialBar}, {21, MeterDrawing::kTank},       {25, MeterDrawing::kTank},
      {26, MeterDrawing::kEmptyBar},   {27, MeterDrawing::kEmptyBar},   {-1, MeterDrawing::kEmptyBar},
  };
  for (const auto& c : cases) EXPECT_EQ(DrawingOf(c.mode), c.drawing) << c.mode;
}

// A cartridge shows its lowest ink. Words that do not belong to the kind hold a misleading value:
// kind 4 has 50, 60, 20 in words 2-4 and must give 20, not the 1 in word 5.
TEST(InkMeter, SegmentedLevel) {
  const struct { int kind; std::array<int, 12> words; int level; } cases[] = {
      {2, {0, 40, 90, 90, 30, 90}, 30},          // min(word 2, word 5)
      {3, {0, 90, 20, 90, 90, 10}, 10},          // min(word 3, word 6)
      {5, {0, 50, 60, 40, 70, 1}, 40},           // words 2-5
      {8, {0, 50, 60, 70, 80, 1}, 50},           // words 2-5
      {4, {0, 50, 60, 20, 1}, 20},               // words 2-4
      {7, {0, 90, 80, 70, 60, 50, 40, 1}, 40},   // words 2-7
      {1, {0, 50}, 0},                           // no words
  };
  for (const auto& c : cases) {
    InkMeterData m = NewInkMeter({0, 0, 10, 10});
    m.mode = 6;
    m.kind = c.kind;
    std::copy(c.words.begin(), c.words.end(), m.values);
    EXPECT_EQ(ShownLevel(m), c.level) << c.kind;
  }
}

// The array position is the kind; 0 and 13 lie outside the table and give black, as kind 1 does.
TEST(InkMeter, ColoursByKind) {
  const Colour expected[] = {0x000000, 0x000000, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFF80, 0xFF80FF,
                             0x008080, 0x808080, 0x5000FF, 0xFF0050, 0xC0C0C0, 0xC4C4C4, 0x000000};
  for (int kind = 0; kind <= 13; ++kind) EXPECT_EQ(KindColour(kind), expected[kind]) << kind;
  InkMeterData m = NewInkMeter({0, 0, 10, 10});
  m.kind = 2;
  m.mode = 1;  // the half-width bar is always black
  EXPECT_EQ(FillColour(m), 0u);
}

// Segment widths are rounded up and the last segment takes what remains: 100 over three inks gives
// 34, 34 and 32, and over six gives five times 17 and then 15.
TEST(InkMeter, Segments) {
  EXPECT_EQ(SegmentsOf(2, 0, 100), (std::vector<Segment>{{0, 50, 0xFFFF00}, {50, 100, 0xFFFF80}}));
  EXPECT_EQ(SegmentsOf(4, 0, 100),
            (std::vector<Segment>{{0, 34, 0xFFFF00}, {34, 68, 0xFF00FF}, {68, 100, 0x00FFFF}}));
  EXPECT_EQ(SegmentsOf(8, 10, 110),
            (std::vector<Segment>{{10, 35, 0}, {35, 60, 0xFF00FF}, {60, 85, 0xFFFF00}, {85, 110, 0x00FFFF}}));
  const auto six = SegmentsOf(7, 0, 100);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_EQ(six[4], (Segment{68, 85, 0x008080}));
  EXPECT_EQ(six[5], (Segment{85, 100, 0x00FFFF}));
  EXPECT_EQ(SegmentsOf(6, 0, 100).size(), 5u);
  EXPECT_EQ(SegmentsOf(5, 0, 100).size(), 4u);
  EXPECT_TRUE(SegmentsOf(1, 0, 100).empty());
  EXPECT_TRUE(SegmentsOf(9, 0, 100).empty());
  EXPECT_TRUE(SegmentsOf(2, 10, 10).empty());
  // Ticks stand at the left edge of each segment after the first, so six inks have five ticks.
  EXPECT_EQ(SegmentTicks(5, 0, 100), (std::vector<int>{25, 50, 75}));
  EXPECT_EQ(SegmentTicks(7, 0, 100), (std::vector<int>{17, 34, 51, 68, 85}));
}

// Sizes are tried from the largest down. With 25 pixels available, 40 and 30 are too wide and
// index 2 is chosen; with 9 even the smallest fails.
TEST(InkMeter, MarkSizes) {
  EXPECT_EQ(ChooseMarkSize({40, 30, 20, 10}, 45), 0);
  EXPECT_EQ(ChooseMarkSize({40, 30, 20, 10}, 25), 2);
  // A width of 0 would fit numerically, but it stands for a bitmap that did not load, so the
  // choice moves on to 20.
  EXPECT_EQ(ChooseMarkSize({40, 0, 20, 10}, 35), 2);
  EXPECT_EQ(ChooseMarkSize({40, 30, 20, 10}, 9), -1);
}

TEST(InkMeter, BarGeometry) {
  InkMeterData m = NewInkMeter({0, 0, 40, 100});
  m.mode = 9;
  m.kind = 2;
  m.values[1] = 50;
  const BarGeometry g = BarGeometryOf(m, {0, 0, 40, 100});
  EXPECT_EQ(g.depth, 6);         // min(100/10+1, 40/7+1)
  // The 9 rows on top are depth * 3 / 2, the room for the lid; two rows stay free at the bottom,
  // so the bar ends at y 98.
  EXPECT_EQ(g.usable, 100 - 9 - 2);
  EXPECT_EQ(g.top, 9);
  EXPECT_EQ(g.level_y, 9 + 50 * 89 / 100);
  // Quarters of 89 rounded down give offsets 22, 44 and 66; the last entry is the bar's end, 9 +
  // 89.
  EXPECT_EQ(g.scale_y, (std::array<int, 5>{9, 9 + 22, 9 + 44, 9 + 66, 98}));
  EXPECT_EQ(g.body_left, 5);
  EXPECT_EQ(g.body_right, 38);

  // Half width in modes 0-3 and 19.
  m.mode = 1;
  EXPECT_EQ(BarGeometryOf(m, {0, 0, 40, 100}).area, (Rect{10, 0, 30, 100}));

  // Partial height, bottom aligned.
  m.mode = 14;
  m.index = 2;
  m.maximum = 50;
  m.bottom_align = 1;
  const BarGeometry p = BarGeometryOf(m, {0, 0, 40, 100});
  EXPECT_EQ(p.height, 44);
  EXPECT_EQ(p.top, 9 + 89 - 44);
  EXPECT_EQ(p.level_y, p.top + 22);

  // A tiny or inverted client rectangle gives no negative heights.
  const BarGeometry t = BarGeometryOf(m, {0, 0, 3, -4});
  EXPECT_EQ(t.usable, 0);
  EXPECT_GE(t.body_right, t.body_left);
}

TEST(InkMeter, Caption) {
  EXPECT_EQ(CaptionText(0), "0%");
  EXPECT_EQ(CaptionText(100), "100%");
  // Text 5 pixels wide per point and 2 pixels high per point.
  const auto measure = [](int points) { return TextSize{5 * points, 2 * points}; };
  // The heights for 9, 8 and 7 points are 18, 16 and 14, so 7 is the first that fits a 15 pixel
  // strip.
  EXPECT_EQ(FitCaptionPoints(measure, 100), 7);  // height 14 <= 15
  // At 6 points the text is exactly 30 wide: a size equal to the strip counts as fitting.
  EXPECT_EQ(FitCaptionPoints(measure, 30), 6);
  EXPECT_EQ(FitCaptionPoints(measure, 0), 1);    // never below 1
  EXPECT_EQ(FitCaptionPoints(measure, 100, 100), 9);
  // In mode 7 the kind decides: 2 and 3 show the caption, 4 does not. In mode 23 the caption
  // switch can hide it.
  const struct { int mode; int kind; int caption; bool shown; } cases[] = {
      {7, 2, 1, true}, {7, 3, 1, true}, {7, 4, 1, false}, {11, 1, 1, true}, {15, 1, 1, true},
      {23, 1, 1, true}, {23, 1, 0, false}, {14, 1, 1, false}, {22, 1, 1, false},
  };
  for (const auto& c : cases) {
    InkMeterData m = NewInkMeter({0, 0, 10, 10});
    m.mode = c.mode;
    m.kind = c.kind;
    m.percent_caption = c.caption;
    EXPECT_EQ(ShowsCaption(m), c.shown) << c.mode << " " << c.kind;
  }
}

TEST(InkMeter, MarkPlacement) {
  InkMeterData m = NewInkMeter({0, 0, 40, 100});
  m.mode = 11;
  m.kind = 2;
  // The line lies (100 - level) * 89 / 100 below the top: level 84 leaves 14 rows and level 83
  // leaves 15, the least that may take a mark. The body is 33 pixels wide, so a 40 pixel mark goes
  // beside it.
  const struct { int level; int w, h; int placement; } cases[] = {
      {20, 16, 16, kMarkAbove},   // 71 pixels empty above the line
      {90, 16, 16, kMarkBelow},   // 8 above: below the line
      {90, 16, 9, kMarkBelow},
      {84, 16, 14, kMarkBelow},   // 14 above, too little room
      {83, 16, 15, kMarkAbove},   // 15 above and the mark fits
      {50, 40, 16, kMarkBeside},  // wider than the body
      {100, 16, 90, kMarkBeside}, // too tall anywhere
  };
  for (const auto& c : cases) {
    m.values[1] = c.level;
    const BarGeometry g = BarGeometryOf(m, {0, 0, 40, 100});
    const MarkPlace p = PlaceMark(g, c.w, c.h);
    EXPECT_EQ(p.placement, c.placement) << c.level << " " << c.h;
    if (p.placement == kMarkAbove) {
      EXPECT_GE(p.y, g.top);
      EXPECT_LE(p.y + c.h, g.level_y);
    }
    if (p.placement == kMarkBelow) {
      EXPECT_GE(p.y, g.level_y);
      EXPECT_LE(p.y + c.h, g.top + g.height);
    }
    if (p.placement == kMarkBeside) {
      EXPECT_EQ(p.x, 40 - c.w);
    }
  }
}

// A width of 101 leaves 100 pixels to share between the front and depth edges. The front edge is
// four times the rounded depth edge, 4 * 22 = 88, and the box height becomes 155, of which level
// 50 fills 77.
TEST(InkMeter, Tank) {
  const TankGeometry t = TankGeometryOf(101, 201, 50);
  // 100 = D (4 cos 22.5 + sin 60) gives D = 21.9.
  EXPECT_EQ(t.depth_edge, 22);
  EXPECT_EQ(t.front_edge, 88);
  EXPECT_EQ(t.box_height, 200 - 11 - 34);  // H-1 - D/2 - C sin 22.5
  EXPECT_EQ(t.liquid, t.box_height / 2);
  EXPECT_EQ(TankGeometryOf(0, 0, 50).box_height, 0);
  // The tint raises the red byte from 0 to 0x96 and leaves the two full bytes alone; fading moves
  // black up and white down by 50 each.
  EXPECT_EQ(LighterTint(0xFFFF00), 0xFFFF96u);
  EXPECT_EQ(FadedColour(0x000000), 0x323232u);
  EXPECT_EQ(FadedColour(0xFFFFFF), 0xCDCDCDu);
}

}  // namespace
}  // namespace vrx::controls
