/*
 * Checks the rules behind the status window by passing plain values in and comparing what comes
 * back. Most tests are tables of facts with the expected result, and the name or input of a
 * failing case is printed with it. The sound gate and the progress check keep state between calls,
 * so their tests are sequences: each step depends on the ones before it and cannot be moved. The
 * window request test builds its blocks in memory, two of them with a wrong size.
 */
#include "monitor/detail/detail_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/progress/job_info_block_test_support.h"

namespace vrx::detail {
namespace {

namespace rec = progress::record;

// Each row of the table, reached by the facts that should pick it, and the
// near misses that must fall through to a later row.
TEST(ConditionTable, EveryRowIsReachedAndItsFlagsHold) {
  struct Case {
    const char* name;
    ConditionFacts facts;
    int row;
    int new_type;
  };
  // Facts left out are false. The arguments follow the order of ConditionFacts, so f(4, true,
  // false, true) means type 4 with an error, not printing, jobs waiting.
  auto f = [](int type, bool error, bool printing, bool waiting, bool auto_close = false, bool info = false,
              bool same = false) {
    return ConditionFacts{type, error, printing, waiting, auto_close, info, same};
  };
  // Neighbouring cases often differ in a single fact. Type 4 with an error and waiting jobs gives
  // row 3 and stays at 4 while the status number is the same as before, but row 4 and a change to
  // 1 when the number is new. The expected rows are indexes, so a row inserted into the table
  // shifts the numbers after it here too.
  const Case cases[] = {
      {"detail, jobs wait, auto", f(2, false, false, true, true), 0, 4},
      {"progress, jobs wait, auto", f(3, false, false, true, true), 1, 4},
      {"hidden, jobs wait", f(4, false, false, true), 2, 4},
      {"hidden, error while waiting, same number", f(4, true, false, true, false, false, true), 3, 4},
      {"hidden, error while waiting, new number", f(4, true, false, true), 4, 1},
      {"popup, error while waiting", f(1, true, false, true), 5, 1},
      {"ready, auto, cartridge dialog open", f(1, false, false, false, true, true), 6, 4},
      {"ready, auto: closes", f(1, false, false, false, true), 7, 0},
      {"ready, no auto", f(1, false, false, false), 8, 2},
      {"error, no job", f(4, true, false, false), 9, 2},
      {"printing normally", f(2, false, true, false), 10, 3},
      {"printing with an error", f(3, true, true, true), 11, 1},
      {"detail, jobs wait, no auto", f(2, false, false, true), 12, 2},
      {"popup, jobs wait, normal", f(1, false, false, true, true), 12, 2},
      {"detail, error while waiting", f(2, true, false, true, false, false, true), 13, 2},
      {"printing wins over waiting", f(4, false, true, true), 10, 3},
      {"info without auto does nothing", f(2, false, false, false, false, true), 8, 2},
  };
  for (const Case& c : cases) {
    const ConditionMatch match = MatchCondition(c.facts);
    EXPECT_EQ(match.row, c.row) << c.name;
    EXPECT_EQ(match.new_type, c.new_type) << c.name;
  }
}

TEST(ConditionTable, EveryTypeAndCodeFindsARow) {
  for (int type = 0; type <= 5; ++type) {
    // Six bits cover the six boolean facts, which makes 6 x 64 = 384 combinations. Types 0 and 5
    // lie just outside the types 1 to 4 used above and must still find a row, because the window
    // uses the row as an array index.
    for (int bits = 0; bits < 64; ++bits) {
      const ConditionFacts facts{type, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0,
                                 (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
      EXPECT_GE(MatchCondition(facts).row, 0) << type << "/" << bits;
    }
  }
}

TEST(Substitutes, CommunicationErrorsAndChannelFailures) {
  struct Case {
    const char* name;
    int result;
    SubstituteFacts facts;
    int32_t expected;
  };
  // The facts are, in order: offline in the spooler, the setting that asks for errors, and whether
  // a status was received or the start delay is over. Result -1 shows the priority: with {false,
  // 0, false} it becomes 1000, with {false, 2, false} it becomes 22, so a setting that asks for
  // errors beats the delay. Results -2, -3 and -4 have numbers of their own.
  const Case cases[] = {
      {"port busy", -2, {}, 16},
      {"reported by the driver", -3, {}, 22},
      {"offline by the driver", -4, {}, 59},
      {"other failure, quiet", -1, {}, 21},
      {"other failure, errors asked for", -1, {false, 1, true}, 22},
      {"other failure, offline in the spooler", -7, {true, 1, false}, 59},
      {"during the start delay", -1, {false, 0, false}, 1000},
      {"start delay does not hide a reported error", -1, {false, 2, false}, 22},
      {"port busy during the start delay", -2, {false, 0, false}, 16},
  };
  for (const Case& c : cases) EXPECT_EQ(ChannelFailureNo(c.result, c.facts), c.expected) << c.name;
}

TEST(Substitutes, EmergencyStoredFailureAndPopupStart) {
  // Default facts must mean that the start delay is over: result -1 gives 21 here, not the 1000
  // expected during the delay.
  const SubstituteFacts quiet{};
  EXPECT_EQ(EmergencyStatus(std::nullopt, quiet).status_no, 1000);  // no printing indicator
  EXPECT_EQ(EmergencyStatus(0, quiet).status_no, 1000);             // nothing new while printing
  const EmergencyOutcome comm = EmergencyStatus(-1, quiet);
  EXPECT_TRUE(comm.communication_error);
  EXPECT_EQ(comm.status_no, 21);
  EXPECT_EQ(EmergencyStatus(-2, quiet).status_no, 16);
  EXPECT_EQ(EmergencyStatus(-4, {true, 0, true}).status_no, 59);
  EXPECT_FALSE(EmergencyStatus(-3, quiet).communication_error);

  // An empty result means the status already shown is kept. Both 0 and -2 do that, while -1
  // replaces it.
  EXPECT_EQ(StoredStatusFailureNo(0, quiet), std::nullopt);
  EXPECT_EQ(StoredStatusFailureNo(-2, quiet), std::nullopt);
  EXPECT_EQ(StoredStatusFailureNo(-1, quiet), 21);
  EXPECT_EQ(StoredStatusFailureNo(-1, {false, 1, true}), 22);

  struct Start {
    bool key;
    uint32_t com;
    bool offline;
    bool stored;
    int32_t no;
  };
  // The columns are: key present, stored value, offline, whether the stored status is taken, and
  // the number used otherwise. The number of the first row is not compared, since a stored status
  // brings its own. Without the key, even value 1 leads to 21.
  const Start starts[] = {{true, 1, false, true, 0},  {true, 3, false, false, 16}, {true, 4, false, false, 22},
                          {true, 5, false, false, 59}, {true, 2, false, false, 21}, {true, 0, true, false, 59},
                          {false, 1, false, false, 21}};
  for (const Start& s : starts) {
    const DefaultStatus status = DefaultStatusFor(s.key, s.com, s.offline);
    EXPECT_EQ(status.take_stored, s.stored) << s.com;
    if (!s.stored) {
      EXPECT_EQ(status.status_no, s.no) << s.com;
    }
  }
}

TEST(SoundGate, OneSoundPerChangeOfSimpleStatus) {
  // One gate runs through all steps, because each answer depends on the number remembered from
  // earlier ones.
  SoundGate gate;
  struct Step {
    bool active;
    bool sound;
    int32_t simple;
    bool plays;
  };
  const std::vector<Step> steps = {
      {true, true, 5, true},    // first status
      {true, true, 5, false},   // unchanged
      {true, false, 7, false},  // switched off for this status: no sound, but remembered
      {true, true, 7, false},   // so the same status later stays quiet
      {true, true, 5, true},    // back to 5 is a change
      {false, true, 5, false},  // not reading the registry: forgets
      {true, true, 5, true},    // ... so the next reading plays again
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(gate.Decide(steps[i].active, steps[i].sound, steps[i].simple), steps[i].plays) << "step " << i;
  }
  EXPECT_EQ(gate.last(), 5);
}

// Writes just the four fields these tests set and leaves the rest as the record's constructor made
// it. By default the job stands at 1 of 4, so it is under way and not finished.
progress::ProgressRecord Record(uint32_t job, uint32_t option, uint32_t done = 1, uint32_t total = 4) {
  progress::ProgressRecord record;
  layout::Write<rec::JobId>(record.data(), job);
  layout::Write<rec::Param>(record.data(), option);
  layout::Write<rec::ProgressDone>(record.data(), done);
  layout::Write<rec::ProgressTotal>(record.data(), total);
  return record;
}

TEST(ProgressCheck, AJobIsShownFinishedForOneCheckBeforeTheNext) {
  ProgressCheckState state;
  // Job 7 appears: taken, buttons shown.
  ProgressCheckActions a = CheckProgress(state, Record(7, 1));
  EXPECT_TRUE(state.valid);
  EXPECT_TRUE(a.show_job_buttons);
  EXPECT_EQ(a.clear_ink_order, 0);
  EXPECT_EQ(state.ink_order_job, 7u);
  // Same job advances: no new buttons.
  a = CheckProgress(state, Record(7, 1, 3, 4));
  EXPECT_FALSE(a.show_job_buttons);
  EXPECT_EQ(progress::ReadField<rec::ProgressDone>(state.record), 3u);
  // Job 8 follows: job 7 is shown finished first.
  a = CheckProgress(state, Record(8, 1));
  EXPECT_TRUE(state.finished);
  EXPECT_EQ(progress::ReadField<rec::JobId>(state.record), 7u);
  // The finished view is made from the old record: its 3 of 4 is overwritten with 100 of 100,
  // while the job number stays 7 until the next check.
  EXPECT_EQ(progress::ReadField<rec::ProgressDone>(state.record), 100u);
  EXPECT_EQ(progress::ReadField<rec::ProgressTotal>(state.record), 100u);
  EXPECT_EQ(progress::ReadField<rec::Info104Present>(state.record), 1u);
  EXPECT_EQ(a.clear_ink_order, 1);
  // The next check takes job 8.
  a = CheckProgress(state, Record(8, 1));
  EXPECT_FALSE(state.finished);
  EXPECT_EQ(progress::ReadField<rec::JobId>(state.record), 8u);
  EXPECT_TRUE(a.show_job_buttons);
  EXPECT_EQ(a.clear_ink_order, 0);  // the ink order job is 8 already
  // The meter empties: finished once, then cleared.
  a = CheckProgress(state, std::nullopt);
  EXPECT_TRUE(state.finished);
  EXPECT_EQ(a.clear_ink_order, 1);
  a = CheckProgress(state, std::nullopt);
  EXPECT_FALSE(state.valid);
  // After the meter has emptied, the buttons flag is set again, so a job that follows does not
  // inherit a stop made for an earlier one.
  EXPECT_TRUE(state.job_buttons);
}

TEST(ProgressCheck, ButtonsTakenAwayMeanTheNextJobIsTakenAtOnce) {
  ProgressCheckState state;
  (void)CheckProgress(state, Record(7, 1));
  // Clearing this flag is how the window's stop and cancel handlers tell the check that the job
  // needs no finished view.
  state.job_buttons = false;  // the user stopped job 7
  const ProgressCheckActions a = CheckProgress(state, Record(9, 1));
  EXPECT_FALSE(state.finished);
  EXPECT_EQ(progress::ReadField<rec::JobId>(state.record), 9u);
  EXPECT_TRUE(a.show_job_buttons);
  EXPECT_EQ(a.clear_ink_order, 2);  // a different job than the one the ink order was cleared for
  // A record without option counts as none.
  state.job_buttons = false;
  (void)CheckProgress(state, Record(9, 0));
  EXPECT_FALSE(state.valid);
}

TEST(WindowRequest, BlocksFromOtherInstancesAreReadWithinTheirBytes) {
  using progress::test::MakeBlock;
  struct Case {
    const char* name;
    progress::test::Bytes bytes;
    int request;
    uint32_t job;
    uint32_t option;
  };
  // Item 10 carries the job and item 11 the option, both as text; the last list holds flags. A job
  // is needed for an add request, so an option alone still asks for the detail view. Both ends of
  // the signed 32-bit range are refused in the same way as 99999999999, which does not fit at all.
  std::vector<Case> cases = {
      {"no items: detail", MakeBlock({}, {}), kRequestDetail, 0, 0},
      {"flag 8: nothing", MakeBlock({{10, u"5"}}, {8}), kRequestNothing, 0, 0},
      {"job and option", MakeBlock({{11, u"3"}, {10, u"77"}}, {1}), kRequestAddJob, 77, 3},
      {"option alone: detail", MakeBlock({{11, u"3"}}, {}), kRequestDetail, 0, 3},
      {"not a number is ignored", MakeBlock({{10, u"x"}}, {}), kRequestDetail, 0, 0},
      {"overflow is ignored", MakeBlock({{10, u"99999999999"}}, {}), kRequestDetail, 0, 0},
      {"largest value is ignored", MakeBlock({{10, u"2147483647"}}, {}), kRequestDetail, 0, 0},
      {"smallest value is ignored", MakeBlock({{10, u"-2147483648"}}, {}), kRequestDetail, 0, 0},
      {"a later job wins", MakeBlock({{10, u"4"}, {10, u"6"}}, {}), kRequestAddJob, 6, 0},
  };
  // A block claiming more bytes than were sent, and one cut short.
  progress::test::Bytes lying = MakeBlock({{10, u"5"}}, {});
  // The first four bytes hold the block's size. The rest is a valid request for job 5, so a
  // refusal can only come from the size being 64 bytes too large.
  progress::test::PutU32(lying, 0, static_cast<uint32_t>(lying.size() + 64));
  cases.push_back({"size beyond the bytes", lying, kRequestRefused, 0, 0});
  progress::test::Bytes cut = MakeBlock({{10, u"5"}}, {});
  cut.resize(20);
  cases.push_back({"shorter than a header", cut, kRequestRefused, 0, 0});
  for (const Case& c : cases) {
    const WindowRequest request = ReadWindowRequest(c.bytes);
    EXPECT_EQ(request.request, c.request) << c.name;
    EXPECT_EQ(request.job, c.job) << c.name;
    EXPECT_EQ(request.option, c.option) << c.name;
  }
}

TEST(HelpContext, HexadecimalDecimalAndNonsense) {
  struct Case {
    std::wstring text;
    int32_t number;
  };
  // Hexadecimal is all or nothing, so 0x1G gives 0, while decimal keeps its leading digits, so
  // 12ab gives 12. 0xFFFFFFFF wraps to -1, but a decimal that is too large stops at 2147483647.
  const Case cases[] = {{L"0x1F", 31},   {L"0XaB", 171}, {L"0x", 0},         {L"0x1G", 0}, {L"42", 42},
                        {L" 17", 17},    {L"-5", -5},    {L"12ab", 12},      {L"", 0},     {L"ab", 0},
                        {L"0xFFFFFFFF", -1}, {L"99999999999", 2147483647}};
  for (const Case& c : cases) {
    EXPECT_EQ(HelpContextNumber(c.text), c.number) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
}  // namespace vrx::detail
