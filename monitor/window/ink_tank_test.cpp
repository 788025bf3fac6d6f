/*
 * Checks the ink tank model by recording each command it sends and comparing command, order and
 * block contents with tables. Most tests initialise a model, clear the recorded set-up commands
 * and apply a record built with the default ink codes, so that what remains comes from the status
 * alone. Expected values name meters from 0, while the case names and comments count them from 1.
 */
#include "monitor/window/ink_tank.h"

#include <gtest/gtest.h>

#include <string>

namespace vrx::window {
namespace {

// Records what each meter receives: the command and the block's words that
// matter to it at that moment.
struct Received {
  int meter;
  int command;
  bool with_block;
  int32_t count = 0;
  int32_t level = 0;  // the meter's own value word
  int32_t a = 0;
  int32_t b = 0;
  friend bool operator==(const Received&, const Received&) = default;
};

// Copies the words out of the block during the call, because the model sends the same block again
// with other contents. Keeping the pointer would make each entry show the final state.
class RecordingSink : public MeterSink {
 public:
  std::vector<Received> sent;
  std::vector<int> enabled;
  void Send(int meter, int command, const controls::InkMeterParam* block) override {
    // For a command without a block the four remaining words stay 0, which is why {0, 24, false}
    // is enough in the tables.
    Received r{meter, command, block != nullptr};
    if (block != nullptr) {
      r.count = block->count;
      r.level = block->values[meter];
      r.a = block->argument_a;
      r.b = block->argument_b;
    }
    sent.push_back(r);
  }
  void Enable(int meter) override { enabled.push_back(meter); }
  // Just the command numbers sent to |meter|.
  std::vector<int> CommandsOf(int meter) const {
    std::vector<int> out;
    for (const auto& r : sent)
      if (r.meter == meter) out.push_back(r.command);
    return out;
  }
};

// Builds a four-ink record with the codes the model already has after Initialize. ApplyStatus
// therefore skips the set-up commands, and a test sees levels and conditions only.
StatusRecord Record(std::array<uint8_t, 4> levels, uint32_t warning = 0, uint32_t error = 0) {
  StatusRecord r = InitialStatusRecord();
  r.InkCount = 4;
  for (size_t i = 0; i < 4; ++i) {
    r.Ink[i] = levels[i];
    r.InkCode[i] = kDefaultInkCodes[i];
  }
  r.Condition.Warning = warning;
  r.Condition.Error = error;
  return r;
}

// Each slot accepts a single code, so code 1 is refused in slot 0 although slot 3 takes it. Slots
// 4 and -1 cover both sides of the range check.
TEST(InkTankTest, MeterKindsAndLabels) {
  EXPECT_EQ(MeterKind(3), 2);
  EXPECT_EQ(MeterKind(4), 3);
  EXPECT_EQ(MeterKind(5), 4);
  EXPECT_EQ(MeterKind(1), 1);
  EXPECT_EQ(MeterKind(2), 0);
  EXPECT_EQ(MeterKind(0xFFFF), 0);
  EXPECT_EQ(LabelCartridge(3, 0), 2);
  EXPECT_EQ(LabelCartridge(4, 1), 3);
  EXPECT_EQ(LabelCartridge(5, 2), 4);
  EXPECT_EQ(LabelCartridge(1, 3), 0);
  EXPECT_EQ(LabelCartridge(1, 0), std::nullopt);
  EXPECT_EQ(LabelCartridge(3, 3), std::nullopt);
  EXPECT_EQ(LabelCartridge(3, 4), std::nullopt);
  EXPECT_EQ(LabelCartridge(3, -1), std::nullopt);
}

// Expects twelve sends: a background and an init command for each meter at 2 * m and 2 * m + 1,
// then the four level commands from index 8.
TEST(InkTankTest, InitializeSetsKindsThenEmptiesAllMeters) {
  RecordingSink sink;
  InkTankModel tank(sink, 4);
  tank.Initialize(0x1234);
  ASSERT_EQ(sink.sent.size(), 12U);
  const int kinds[] = {2, 3, 4, 1};
  for (int m = 0; m < 4; ++m) {
    // The last word is 0 here but -1 in the init command, because the background colour is sent in
    // a separate, zeroed block.
    EXPECT_EQ(sink.sent[static_cast<size_t>(2 * m)], (Received{m, 26, true, 0xFFFFFF, 0, 0, 0}));
    EXPECT_EQ(sink.sent[static_cast<size_t>(2 * m + 1)], (Received{m, 21, true, kinds[m], 0, 0, -1}));
    EXPECT_EQ(sink.sent[static_cast<size_t>(8 + m)].command, 22);
    EXPECT_EQ(sink.sent[static_cast<size_t>(8 + m)].count, 0);
  }
  EXPECT_EQ(tank.block().module, 0x1234U);
  EXPECT_EQ(tank.block().maximum, 100);
}

// Each condition row's command sequence per meter.
TEST(InkTankTest, ConditionRowsInOrder) {
  struct Case {
    const char* name;
    uint32_t warning, error;
    std::vector<Received> after_levels;  // what follows the four level updates
  };
  // In "rows before meters", warning 0x0013 sets bits 0, 1 and 4. The row for bit 1 comes first
  // and finds meter 0; the row for bit 0 then finds meters 0 and 1. Error 0x0006 adds the rows for
  // bits 1 and 2 on meter 0, so the order follows the rows and not the meters.
  const Case cases[] = {
      {"none", 0, 0, {}},
      {"warning bit 1 of meter 2", 0x0020, 0, {{1, 23, true, 4, 0, 0, 0}}},
      {"warning bit 0 of meter 1", 0x0001, 0, {{0, 23, true, 4, 30, 0, 0}}},
      {"error bit 1 of meter 3", 0, 0x0200, {{2, 25, true, 4, 100, 1, 1}}},
      {"error bit 2 of meter 4", 0, 0x4000, {{3, 25, true, 4, 100, 1, 1}}},
      {"error bit 0 without block", 0, 0x0001, {{0, 24, false}}},
      {"error bit 3: faded without mark", 0, 0x0008, {{0, 25, true, 4, 30, 0, 1}}},
      {"warning then error on meter 1", 0x0001, 0x0001, {{0, 23, true, 4, 30, 0, 0}, {0, 24, false}}},
      {"rows before meters",
       0x0013,
       0x0006,
       {{0, 23, true, 4, 30, 0, 0},
        {0, 23, true, 4, 30, 0, 0},
        {1, 23, true, 4, 0, 0, 0},
        {0, 25, true, 4, 30, 1, 1},
        {0, 25, true, 4, 30, 1, 1}}},
      {"all rows order",
       0x0003,
       0x000F,
       {{0, 23, true, 4, 30, 0, 0},
        {0, 23, true, 4, 30, 0, 0},
        {0, 25, true, 4, 30, 1, 1},
        {0, 25, true, 4, 30, 1, 1},
        {0, 24, false},
        {0, 25, true, 4, 30, 0, 1}}},
      {"bits above meter 4 ignored", 0xFFFF0000, 0xFFFF0000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    InkTankModel tank(sink, 4);
    tank.Initialize(0);
    sink.sent.clear();
    const StatusRecord record = Record({30, 0, 100, 255}, c.warning, c.error);
    const auto result = tank.ApplyStatus(&record, true);
    EXPECT_TRUE(result.shown);
    EXPECT_FALSE(result.codes_changed);
    // Levels: meters 1-3 updated, meter 4 (255) keeps its drawing.
    ASSERT_GE(sink.sent.size(), 3U);
    EXPECT_EQ(sink.sent[0], (Received{0, 22, true, 4, 30, 0, -1}));
    EXPECT_EQ(sink.sent[1], (Received{1, 22, true, 4, 0, 0, -1}));
    EXPECT_EQ(sink.sent[2], (Received{2, 22, true, 4, 100, 0, -1}));
    EXPECT_EQ(tank.block().values[3], 100);
    // The condition commands start at index 3, since the level 255 of the last meter produced no
    // send.
    EXPECT_EQ(std::vector<Received>(sink.sent.begin() + 3, sink.sent.end()), c.after_levels);
    // Enabling does not depend on a level being sent, so the meter that reported 255 is in the
    // list too.
    EXPECT_EQ(sink.enabled, (std::vector<int>{0, 1, 2, 3}));
  }
}

// Walks the borders of the level rule: up to 100 the value is kept, 101 to 252 are cut to 100, and
// from 253 the stored word is 100 but no level command goes out.
TEST(InkTankTest, LevelsClampAndNoReport) {
  struct Case {
    uint8_t level;
    bool updated;
    int32_t word;
  };
  const Case cases[] = {{0, true, 0},       {1, true, 1},       {100, true, 100},   {101, true, 100},
                        {150, true, 100},   {252, true, 100},   {253, false, 100},  {254, false, 100},
                        {255, false, 100}};
  for (const auto& c : cases) {
    RecordingSink sink;
    InkTankModel tank(sink, 4);
    tank.Initialize(0);
    sink.sent.clear();
    const StatusRecord record = Record({c.level, 10, 10, 10});
    (void)tank.ApplyStatus(&record, true);
    EXPECT_EQ(sink.CommandsOf(0), c.updated ? std::vector<int>{22} : std::vector<int>{}) << int{c.level};
    EXPECT_EQ(tank.block().values[0], c.word) << int{c.level};
  }
}

// A good status comes first, so that stored levels of 40 and an active display exist and their
// reset can be seen. The second record also carries a warning and an error bit; the four expected
// commands show that neither is looked at when the ink count differs.
TEST(InkTankTest, NoDataShowsFadedEmptyTanks) {
  struct Case {
    const char* name;
    bool with_record;
    uint8_t ink_count;
  };
  const Case cases[] = {{"no block", false, 4}, {"other ink count", true, 6}, {"no inks", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    InkTankModel tank(sink, 4);
    tank.Initialize(7);
    StatusRecord good = Record({40, 40, 40, 40});
    (void)tank.ApplyStatus(&good, true);
    ASSERT_TRUE(tank.display_active());
    sink.sent.clear();
    StatusRecord record = Record({50, 50, 50, 50}, 0x1, 0x1);
    record.InkCount = c.ink_count;
    const auto result = tank.ApplyStatus(c.with_record ? &record : nullptr, true);
    EXPECT_FALSE(result.shown);
    EXPECT_FALSE(tank.display_active());
    ASSERT_EQ(sink.sent.size(), 4U);
    for (int m = 0; m < 4; ++m)
      EXPECT_EQ(sink.sent[static_cast<size_t>(m)], (Received{m, 25, true, 4, 0, 0, 0}));
    EXPECT_EQ(tank.block().module, 7U);
  }
}

// The levels are stored before the enabled flag is tested, so FadeAll can still send them
// afterwards: the word for meter 1 is 40 both before and after it.
TEST(InkTankTest, DisabledViewSendsNothingButKeepsLevels) {
  RecordingSink sink;
  InkTankModel tank(sink, 4);
  tank.Initialize(0);
  sink.sent.clear();
  const StatusRecord record = Record({30, 40, 50, 60}, 0x1, 0x1);
  EXPECT_TRUE(tank.ApplyStatus(&record, false).shown);
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_EQ(tank.block().values[1], 40);
  tank.FadeAll();
  ASSERT_EQ(sink.sent.size(), 4U);
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(sink.sent[static_cast<size_t>(m)].command, 25);
    EXPECT_EQ(sink.sent[static_cast<size_t>(m)].a, 0);
  }
  EXPECT_EQ(tank.block().values[1], 40);
}

// Swaps the codes of the first and last slot, which makes ApplyStatus repeat the eight set-up
// commands before the levels.
TEST(InkTankTest, ChangedInkCodesReinitialiseMeters) {
  RecordingSink sink;
  InkTankModel tank(sink, 4);
  tank.Initialize(0);
  sink.sent.clear();
  StatusRecord record = Record({10, 20, 30, 40});
  record.InkCode[0] = 1;
  record.InkCode[3] = 3;
  const auto result = tank.ApplyStatus(&record, true);
  EXPECT_TRUE(result.codes_changed);
  EXPECT_EQ(tank.codes(), (std::array<uint16_t, 4>{1, 4, 5, 3}));
  // Meter 1 becomes black, meter 4 cyan; then the levels.
  EXPECT_EQ(sink.sent[1], (Received{0, 21, true, 1, 0, 0, -1}));
  // Index 7 is the init command of meter 3, 2 * 3 + 1, and index 8 is the first level after the
  // set-up.
  EXPECT_EQ(sink.sent[7], (Received{3, 21, true, 2, 0, 0, -1}));
  EXPECT_EQ(sink.sent[8].command, 22);
  // Labels 1 and 4 lose their names; the same codes again change nothing.
  EXPECT_EQ(LabelCartridge(tank.codes()[0], 0), std::nullopt);
  EXPECT_EQ(LabelCartridge(tank.codes()[3], 3), std::nullopt);
  EXPECT_FALSE(tank.ApplyStatus(&record, true).codes_changed);
}

TEST(InkTankTest, CsicRemainNote) {
  struct Case {
    std::array<uint8_t, 4> levels;
    int32_t black, color;
    std::optional<TankNote> want;
  };
  // One level of 50 or less is needed for a note, so {60, 70, 80, 90} gives none while a 50 in the
  // second place does. Black 100 with colour 100 is a tie and goes to black; 120 with 110 goes to
  // colour. An amount of -5 is not the "not reported" value -1, so it counts as empty.
  const Case cases[] = {
      {{60, 70, 80, 90}, 40, 60, std::nullopt},
      {{60, 50, 80, 90}, 40, 60, TankNote{30651, 40}},
      {{60, 50, 80, 90}, 100, 30, TankNote{30654, 30}},
      {{60, 50, 80, 90}, -1, 20, std::nullopt},
      {{60, 50, 80, 90}, 20, -1, std::nullopt},
      {{0, 50, 80, 90}, 100, 100, TankNote{30650, std::nullopt}},
      {{0, 50, 80, 90}, 0, 10, TankNote{30652, std::nullopt}},
      {{0, 50, 80, 90}, 120, 110, TankNote{30653, std::nullopt}},
      {{0, 50, 80, 90}, 30, -5, TankNote{30655, std::nullopt}},
      {{255, 255, 255, 255}, 30, 40, std::nullopt},  // unreported levels count as 100
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    InkTankModel tank(sink, 4);
    tank.Initialize(0);
    const StatusRecord record = Record(c.levels);
    (void)tank.ApplyStatus(&record, true);
    EXPECT_EQ(tank.CsicNote(c.black, c.color), c.want) << c.black << "," << c.color;
  }
}

}  // namespace
}  // namespace vrx::window
