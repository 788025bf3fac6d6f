/*
 * Checks the meter rules without a real progress interface, mostly through tables of named cases
 * run in a loop. Commands go to a fake port whose recorded writes are compared in order, while the
 * wait flag and record rules are called directly and their results compared. SCOPED_TRACE puts the
 * case name into a failure message, so a failing row can be found. Command codes and information
 * ids are often spelled as plain numbers in the expected values, so a changed constant shows up as
 * a failure.
 */
#include "monitor/progress/meter_rules.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vrx::progress {
namespace {

using Writes = std::vector<std::pair<uint32_t, uint32_t>>;  // info id, value

// Answers each status read with the preset value and logs each write in call order. One port is
// made per case, because the log is never emptied.
class FakePort : public JobCommandPort {
 public:
  std::optional<uint32_t> status;
  bool write_ok = true;
  Writes writes;

  std::optional<uint32_t> ReadJobStatus() override { return status; }
  bool SetJobInfo(uint32_t info_id, uint32_t value) override {
    // Logged before the result is returned, so a write that is made to fail still counts as
    // attempted.
    writes.emplace_back(info_id, value);
    return write_ok;
  }
};

// Job 7 is the followed one throughout, so rows with job 8 or 9 must be dropped without a write.
// The delete and ink-save rows that are sent have no status at all, which shows that those
// commands do not depend on reading it. Status 0x18 sets both the 0x08 and the paused bit and
// proves that 0x08 wins.
TEST(JobCommand, WritesPerCommandAndStatus) {
  struct Case {
    const char* name;
    PendingCommand command;
    std::optional<uint32_t> status;
    int result;
    Writes writes;
  };
  const Case cases[] = {
      {"none", {7, kNoCommand, 0}, 0, 1, {}},
      {"other job", {8, OVM_COMMAND_PAUSE, 0}, 0, 1, {}},
      {"pause", {7, OVM_COMMAND_PAUSE, 0}, 0, 1, {{201, 1}}},
      {"pause, already paused", {7, OVM_COMMAND_PAUSE, 0}, 0x10, 0, {}},
      {"pause, not now", {7, OVM_COMMAND_PAUSE, 0}, 0x08, 1, {}},
      {"pause, not now and paused", {7, OVM_COMMAND_PAUSE, 0}, 0x18, 1, {}},
      {"pause, status unknown", {7, OVM_COMMAND_PAUSE, 0}, std::nullopt, 0, {}},
      {"resume a paused job", {7, OVM_COMMAND_RESUME, 0}, 0x10, 1, {{201, 2}}},
      {"resume a running job", {7, OVM_COMMAND_RESUME, 0}, 0, 0, {}},
      {"resume, not now", {7, OVM_COMMAND_RESUME, 0}, 0x18, 1, {}},
      {"delete", {7, OVM_COMMAND_DELETE, 0x1234}, std::nullopt, 1, {{202, 0x1234}, {201, 3}}},
      {"delete for another job", {9, OVM_COMMAND_DELETE, 1}, 0, 1, {}},
      {"ink save 0", {7, OVM_COMMAND_BKSAVE, 0}, std::nullopt, 1, {{201, 10}}},
      {"ink save 5", {7, OVM_COMMAND_CLCONT_MSGOFF, 0}, std::nullopt, 1, {{201, 15}}},
      {"unknown code", {7, 16, 0}, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePort port;
    port.status = c.status;
    EXPECT_EQ(SendJobCommand(c.command, 7, port), c.result);
    EXPECT_EQ(port.writes, c.writes);
  }
}

// With failing writes the result must be 0 for both the delete and the plain path. The log must
// still hold the reason followed by the delete, so a failed reason does not hold the delete back.
TEST(JobCommand, FailedWriteComesBackSoon) {
  FakePort port;
  port.write_ok = false;
  EXPECT_EQ(SendJobCommand({7, OVM_COMMAND_DELETE, 5}, 7, port), 0);
  EXPECT_EQ(port.writes, (Writes{{202, 5}, {201, 3}}));
  EXPECT_EQ(SendJobCommand({7, OVM_COMMAND_CLSAVE, 0}, 7, port), 0);
}

TEST(JobCommand, InkSaveChoices) {
  for (int choice = 0; choice < kInkSaveChoices; ++choice) {
    // The literal 10 ties the choices to the numeric codes, not just to the constant: choice 5
    // must give 15.
    EXPECT_EQ(InkSaveCommand(choice), 10u + static_cast<uint32_t>(choice));
  }
  EXPECT_EQ(InkSaveCommand(-1), std::nullopt);
  EXPECT_EQ(InkSaveCommand(6), std::nullopt);
  EXPECT_STREQ(CommandName(*InkSaveCommand(0)), "OVM_COMMAND_BKSAVE");
  EXPECT_STREQ(CommandName(*InkSaveCommand(5)), "OVM_COMMAND_CLCONT_MSGOFF");
  EXPECT_STREQ(CommandName(99), "");
}

// Refusal depends on the pending code being a delete and the request being something else. The
// rows cover an empty slot, replacement in both directions and a delete that belongs to another
// job.
TEST(JobCommand, PendingDeleteIsKept) {
  struct Case {
    const char* name;
    PendingCommand pending;
    PendingCommand request;
    bool taken;
  };
  const Case cases[] = {
      {"empty slot", {}, {1, OVM_COMMAND_PAUSE, 0}, true},
      {"pause over resume", {1, OVM_COMMAND_RESUME, 0}, {1, OVM_COMMAND_PAUSE, 0}, true},
      {"delete over ink save", {1, OVM_COMMAND_BKSAVE, 0}, {1, OVM_COMMAND_DELETE, 4}, true},
      {"pause over delete", {1, OVM_COMMAND_DELETE, 4}, {1, OVM_COMMAND_PAUSE, 0}, false},
      {"ink save over delete", {1, OVM_COMMAND_DELETE, 4}, {1, OVM_COMMAND_CLSAVE, 0}, false},
      {"resume over another job's delete", {2, OVM_COMMAND_DELETE, 4}, {1, OVM_COMMAND_RESUME, 0}, false},
      {"delete over delete", {1, OVM_COMMAND_DELETE, 4}, {1, OVM_COMMAND_DELETE, 5}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingCommand pending = c.pending;
    EXPECT_EQ(OfferCommand(pending, c.request), c.taken);
    // A refused request must leave all three fields of the slot as they were, so the old delete
    // reason 4 survives.
    const PendingCommand& expected = c.taken ? c.request : c.pending;
    EXPECT_EQ(pending.window_job, expected.window_job);
    EXPECT_EQ(pending.code, expected.code);
    EXPECT_EQ(pending.param, expected.param);
  }
}

TEST(WaitReason, Priority) {
  const uint32_t order[] = {0x1,  0x4000, 0x8000, 0x40, 0x80, 0x100, 0x20, 0x20000,
                            0x10, 0x200,  0x8,    0x400, 0x2, 0x4,   0x2000};
  // With every listed flag set, clearing them one by one follows the order.
  uint32_t flags = 0;
  for (const uint32_t f : order) flags |= f;
  // Two bits outside the priority list; they must not surface while a listed flag is still set,
  // although 0x800 is lower than 0x4000.
  flags |= 0x40000 | 0x800;
  for (const uint32_t f : order) {
    // Stops at the first mismatch, since each later step relies on the right flag having been
    // cleared before it.
    ASSERT_EQ(GetWaitReason(flags), f);
    ClearWaitReason(flags, f);
  }
  // Unlisted flags: the lowest first.
  EXPECT_EQ(GetWaitReason(flags), 0x800u);
  ClearWaitReason(flags, 0x800);
  EXPECT_EQ(GetWaitReason(flags), 0x40000u);
  ClearWaitReason(flags, 0x40000);
  EXPECT_EQ(GetWaitReason(flags), 0u);
  // Bit 31 is not in the list either, so it comes back through the lowest-bit rule.
  EXPECT_EQ(GetWaitReason(0x80000000), 0x80000000u);
  // The list outranks bit position: 0x4 is the lower bit, but 0x20 stands earlier in the order.
  EXPECT_EQ(GetWaitReason(0x24), 0x20u);
}

// Each row gives flags, mask and the three expected parts. The two window masks differ in bit 0x20
// alone, so 0x24 stays whole for language 0 and is split into 0x20 acknowledged and 0x4 remaining
// otherwise.
TEST(WaitReason, Intake) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint32_t mask;
    WaitIntake intake;
  };
  const uint32_t window = AutoClearMask(kWindowKeepsFlags);
  const uint32_t window0 = AutoClearMask(kWindowKeepsFlagsLanguage0);
  const Case cases[] = {
      {"none", 0, window, {0, 0, 0}},
      {"language 0 keeps 0x4 and 0x20", 0x24, window0, {0, 0, 0x24}},
      {"other language clears 0x20", 0x24, window, {0, 0x20, 0x4}},
      {"high bit alone", 0x80000000, window, {0x80000000, 0, 0}},
      {"high bit without window", 0x80000001, kAutoClearWithoutWindow, {0x80000000, 1, 0}},
      {"window keeps its flags", 0x885 | 0x100, window, {0, 0x100, 0x885}},
      {"no auto clear", 0x80000101, 0, {0x80000000, 0, 0x101}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitIntake got = TakeWaitFlags(c.flags, c.mask);
    EXPECT_EQ(got.acknowledge_high, c.intake.acknowledge_high);
    EXPECT_EQ(got.acknowledge_auto, c.intake.acknowledge_auto);
    EXPECT_EQ(got.remaining, c.intake.remaining);
  }
  // Chains both steps as intake and choice: what the intake leaves over is what the priority is
  // applied to.
  EXPECT_EQ(GetWaitReason(TakeWaitFlags(0x24, window0).remaining), 0x20u);
}

// The two exceptions apply to the whole change, not to single bits: going from 0x24 to 0x4
// acknowledges nothing, but from 0x25 to 0x4 acknowledges 0x21.
TEST(WaitReason, WindowClearsFlags) {
  struct Case {
    const char* name;
    uint32_t waiting;
    uint32_t left;
    uint32_t acknowledge;
    uint32_t remaining;
  };
  const Case cases[] = {
      {"nothing cleared", 0x85, 0x85, 0, 0x85},
      {"one cleared", 0x85, 0x84, 0x1, 0x84},
      {"all cleared", 0x85, 0, 0x85, 0},
      {"exactly 0x20 is not acknowledged", 0x24, 0x4, 0, 0x4},
      {"exactly 0x20000 is not acknowledged", 0x20001, 0x1, 0, 0x1},
      {"0x20 with another is", 0x25, 0x4, 0x21, 0x4},
      {"flags the window did not have", 0x4, 0x7, 0, 0x4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitStep step = AcknowledgeCleared(c.waiting, c.left);
    EXPECT_EQ(step.acknowledge, c.acknowledge);
    EXPECT_EQ(step.remaining, c.remaining);
  }
}

// Starts from a full reading and removes one part per row. Paper source and media type are never
// set, so each row also runs with those two absent.
TEST(JobStatus, TakenOnlyWhenComplete) {
  JobStatusReading full;
  full.document = u"Report.pdf";
  full.property = std::array<uint16_t, 3>{1, 2, 3};
  full.paper_size = u"A4";
  full.status = 0x10;
  full.sheets = std::array<uint32_t, 2>{1, 2};
  full.progress = std::array<uint32_t, 2>{2, 3};
  full.info104 = 9;

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*drop)(JobStatusReading&);
    bool taken;
  };
  const Case cases[] = {
      {"complete", [](JobStatusReading&) {}, true},
      {"no status", [](JobStatusReading& r) { r.status.reset(); }, false},
      {"no sheets", [](JobStatusReading& r) { r.sheets.reset(); }, false},
      {"no progress", [](JobStatusReading& r) { r.progress.reset(); }, false},
      {"no document", [](JobStatusReading& r) { r.document.reset(); }, true},
      {"no info 104", [](JobStatusReading& r) { r.info104.reset(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobStatusReading reading = full;
    c.drop(reading);
    ProgressRecord record;
    // The job id and the parameter are not part of a reading; they are set beforehand to show that
    // taking one keeps them.
    layout::Write<record::JobId>(record.data(), 42);
    layout::Write<record::Param>(record.data(), 5);
    ProgressRecord before = record;
    ASSERT_EQ(TakeJobStatus(record, reading), c.taken);
    if (!c.taken) {
      // Compares the whole record, so a stray write to a field not checked by name would be caught
      // too.
      EXPECT_EQ(record.bytes, before.bytes);
      continue;
    }
    const void* r = record.data();
    EXPECT_EQ(layout::Read<record::JobId>(r), 42u);
    EXPECT_EQ(layout::Read<record::Param>(r), 5u);
    // The record is new in each row, so a document that did not come reads back as empty text.
    EXPECT_EQ(layout::ReadWide<record::Document>(r), reading.document ? u"Report.pdf" : u"");
    EXPECT_EQ(layout::Read<record::Property2>(r), 3u);
    EXPECT_EQ(layout::ReadWide<record::PaperSize>(r), u"A4");
    EXPECT_EQ(layout::Read<record::JobStatus>(r), 0x10u);
    EXPECT_EQ(layout::Read<record::Sheets1>(r), 2u);
    EXPECT_EQ(layout::Read<record::ProgressDone>(r), 2u);
    EXPECT_EQ(layout::Read<record::ProgressTotal>(r), 3u);
    EXPECT_EQ(layout::Read<record::Info104Present>(r), reading.info104 ? 1u : 0u);
    EXPECT_EQ(layout::Read<record::Info104>(r), reading.info104.value_or(0));
  }
}

}  // namespace
}  // namespace vrx::progress
