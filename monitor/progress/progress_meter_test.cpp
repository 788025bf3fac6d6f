/*
 * Runs the meter on its real worker thread against a scripted interface and a table of spooler
 * answers, and checks what it writes, posts and lists. A script is parsed into the shared world
 * before a job is added; the meter's thread then builds a link from it, whose calls run the script
 * and log their lines, while posts collect in a recording sink. Both threads touch the logs and
 * answers, so these are locked, and results that depend on the thread are polled for rather than
 * read at once. Tests that need a job to stand still raise a wait flag and keep it uncleared.
 */
#include "monitor/progress/progress_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log/scope_log_capture.h"
#include "standins/progress/progress_sim.h"
#include "tests/support/eventually.h"
#include "common/log/scope_log_capture.h"

namespace vrx::progress {
namespace {

using namespace std::chrono_literals;

// The interface: the stand-in's scripted job list, with a log of writes and
// switches to fail a load or a reading.
struct SharedLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  void Add(const std::string& line) {
    const std::lock_guard lock(mutex);
    lines.push_back(line);
  }
  // Empties the log as it reads it, so a second call returns only the lines written since the
  // first.
  std::vector<std::string> Take() {
    const std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
  // Compares whole lines and leaves the log untouched, so it can be polled while the meter runs.
  bool Contains(const std::string& wanted) {
    const std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  }
};

// Shared by the test and each link the meter makes, and must outlive them. The mutex covers the
// load list; script and on_free are read without it, so they are changed only before a job is
// added, after the thread has ended, or from on_free itself on the meter's thread.
struct FakeWorld {
  SharedLog log;
  progsim::Script script;
  std::set<std::u16string> loadable = {u"VRXPRGIF.DLL", u"ovipgi10.dll"};
  std::vector<std::u16string> loads;  // module names asked for, in order
  std::atomic<int> links_made{0};
  std::atomic<bool> fail_sheets{false};
  std::function<void()> on_free;
  std::mutex mutex;
};

class FakeLink final : public ProgressInterface {
 public:
  // The script is applied when the link is built, so a changed world.script takes effect with the
  // next link and not with one already running.
  explicit FakeLink(FakeWorld& world) : world_(world), sim_([&world](const std::string& line) { world.log.Add(line); }) {
    sim_.Reset(world.script);
  }
  // The name is noted before the answer is worked out, so failed loads appear in the list too. The
  // match is exact, including case.
  bool Load(std::u16string_view module_name, std::u16string_view, std::uint32_t, std::u16string_view) override {
    const std::lock_guard lock(world_.mutex);
    world_.loads.emplace_back(module_name);
    return world_.loadable.count(std::u16string(module_name)) != 0;
  }
  // The hook runs inside the call, on the thread that frees the link, which lets a test act at the
  // moment the meter is shutting its interface down.
  bool Free() override {
    if (world_.on_free) world_.on_free();
    return true;
  }
  ProgressHandle Open(std::u16string_view printer, std::u16string_view port, std::uint32_t level,
                      std::uint32_t job) override {
    return sim_.Open(printer, port, level, job);
  }
  int Close(ProgressHandle) override { return sim_.Close(); }
  int Test(ProgressHandle) override { return sim_.Test(); }
  std::uint32_t GetCurrentJob(ProgressHandle) override { return sim_.GetCurrentJob(); }
  int TestJob(ProgressHandle, std::uint32_t job) override { return sim_.TestJob(job); }
  int SetJobInfo(ProgressHandle, std::uint32_t job, std::uint32_t id, std::span<const std::uint8_t> data) override {
    return sim_.SetJobInfo(job, id, data);
  }
  int GetJobInfo(ProgressHandle, std::uint32_t job, std::uint32_t id, std::span<std::uint8_t> buffer,
                 std::uint32_t& needed) override {
    // Fails before the script is asked, so neither the buffer nor the needed size is touched.
    if (id == OVM_JOBINFO_SHEETS && world_.fail_sheets) return 0;
    return sim_.GetJobInfo(job, id, buffer, needed);
  }
  int StartProgress(ProgressHandle, std::uint32_t job) override { return sim_.StartProgress(job); }
  int EndProgress(ProgressHandle, std::uint32_t job) override { return sim_.EndProgress(job); }

 private:
  FakeWorld& world_;
  progsim::ProgressSim sim_;
};

class FakeSpooler final : public SpoolerJobs {
 public:
  // A job without an entry counts as known to the spooler, so a test sets answers only for the
  // jobs it wants gone or unanswerable. The count is taken on every call, whatever the answer.
  SpoolerJobAnswer AskJob(std::u16string_view, std::uint32_t job) override {
    const std::lock_guard lock(mutex_);
    ++asked_;
    const auto it = answers_.find(job);
    return it == answers_.end() ? SpoolerJobAnswer::kThere : it->second;
  }
  void Set(std::uint32_t job, SpoolerJobAnswer answer) {
    const std::lock_guard lock(mutex_);
    answers_[job] = answer;
  }
  int asked() {
    const std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, SpoolerJobAnswer> answers_;
  int asked_ = 0;
};

// One millisecond for both pauses, against the defaults of 1000 and 10, so that many rounds fit
// into one polling wait.
constexpr MeterDelays kFast{1ms, 1ms};

using vrx::test::Eventually;

// A script that does not parse marks the test as failed but still returns, because ASSERT cannot
// be used in a function with a return value.
progsim::Script Parse(const std::string& text) {
  progsim::Script script;
  std::string error;
  EXPECT_TRUE(progsim::ParseScript(text, script, error)) << error;
  return script;
}

MeterSettings Settings(std::u16string module = u"VRXPRGIF.DLL", int level = kDriverModuleLevel) {
  MeterSettings settings;
  settings.printer = u"ORVEK VRX-7";
  settings.port = u"FILE:";
  settings.module_name = std::move(module);
  settings.level = level;
  return settings;
}

// Member order matters. The meter is declared last and so destroyed first; its destructor waits
// for the thread, which may be using the world, the spooler and the sink until then.
struct Rig {
  FakeWorld world;
  FakeSpooler spooler;
  std::shared_ptr<RecordingSink> sink_owner = std::make_shared<RecordingSink>();
  RecordingSink& sink = *sink_owner;
  ProgressMeter meter{[this] {
                        ++world.links_made;
                        return std::make_unique<FakeLink>(world);
                      },
                      spooler, kFast};

  // No thread runs yet when this returns, as only AddPMJob starts one. Tests may therefore still
  // alter the world or the mask before adding a job.
  explicit Rig(const std::string& script, MeterSettings settings = Settings()) {
    world.script = Parse(script);
    EXPECT_EQ(meter.Initialize(std::move(settings)), 1);
    meter.SetSink(sink_owner);
  }
  std::size_t Count(std::uint32_t message) {
    // One copy is taken and counted, since begin and end must come from the same container while
    // the thread goes on posting.
    const auto messages = sink.messages();
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.message == message; }));
  }
  bool Ended() {
    return Eventually([&] { return !meter.thread_running(); });
  }
};

// Builds the log line of a four-byte write to interface job 7, low byte first: 0x1234 becomes the
// bytes 34 12 00 00. Scripts checked with it must therefore name job 7.
std::string WriteLine(std::uint32_t id, std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return "SetJobInfo 7 " + std::to_string(id) + " " + progsim::HexBytes(bytes);
}

TEST(ProgressMeter, InitializeOnceAndDuplicateJobRefused) {
  Rig rig("job 7 window 42\n pages 200\n");
  EXPECT_EQ(rig.meter.Initialize(Settings()), 0);
  EXPECT_TRUE(rig.meter.AddPMJob(42, 5));
  // Only the window job decides what is a duplicate: option 6 differs from 5, yet the job is
  // refused and the listed option stays 5.
  EXPECT_FALSE(rig.meter.AddPMJob(42, 6));
  EXPECT_TRUE(rig.meter.AddPMJob(43, 0));
  EXPECT_EQ(rig.meter.JobCount(), 2u);
  EXPECT_EQ(rig.meter.JobAt(0), (MeterJob{42, 5}));
  EXPECT_EQ(rig.meter.JobAt(1), (MeterJob{43, 0}));
  EXPECT_EQ(rig.meter.JobAt(2), std::nullopt);
  rig.meter.Destroy();
  EXPECT_EQ(rig.world.links_made.load(), 1);  // one thread only
}

TEST(ProgressMeter, FollowsAJobToItsEnd) {
  Rig rig(R"(job 7 window 42
  document "Report.pdf"
  property 1 2 3
  source "Tray 1"
  host 0A0B0C
  pages 3
)");
  // The job has two numbers: 42 is the window's, used to open the interface and in the posts; 7 is
  // the interface's own, used to start and end progress.
  ASSERT_TRUE(rig.meter.AddPMJob(42, 9));
  ASSERT_TRUE(rig.Ended());
  EXPECT_EQ(rig.meter.JobCount(), 0u);
  // Pages 1/3 .. 3/3 each reported, then the job's end.
  const auto messages = rig.sink.messages();
  // A lower bound: three pages and the end give four posts, and further readings may add more.
  ASSERT_GE(messages.size(), 4u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.message, WM_PROGRESSIF_STATUS);
    EXPECT_EQ(m.lparam, 42);
  }
  // The whole log is compared, so a stray write would fail the test as well as a missing or
  // misplaced call.
  const auto log = rig.world.log.Take();
  const std::vector<std::string> expected = {"Open ORVEK VRX-7 FILE: 2 42", "StartProgress 7", "EndProgress 7", "Close"};
  EXPECT_EQ(log, expected);
  // The record is no longer valid once the job ended.
  ProgressRecord record;
  EXPECT_FALSE(rig.meter.GetRecord(record));
}

TEST(ProgressMeter, CommandsWriteTheirCodes) {
  struct Case {
    const char* name;
    std::string script_status;
    std::function<bool(ProgressMeter&)> command;
    std::vector<std::string> writes;
  };
  // Each call is expected to return true, even where nothing is written: the job's state is looked
  // at when the thread takes the command, not when the window gives it. Status 0x18 is 0x10
  // (paused) with 0x8 (cannot now), so resume writes nothing although the job is paused.
  const Case cases[] = {
      {"delete: reason, then 3", "0", [](ProgressMeter& m) { return m.CancelJob(42, 0x1234); },
       {WriteLine(202, 0x1234), WriteLine(201, 3)}},
      {"pause a running job", "0", [](ProgressMeter& m) { return m.PauseJob(42); }, {WriteLine(201, 1)}},
      {"pause a paused job: nothing", "0x10", [](ProgressMeter& m) { return m.PauseJob(42); }, {}},
      {"pause, cannot now: nothing", "0x8", [](ProgressMeter& m) { return m.PauseJob(42); }, {}},
      {"resume a paused job", "0x10", [](ProgressMeter& m) { return m.ResumeJob(42); }, {WriteLine(201, 2)}},
      {"resume a running job: nothing", "0", [](ProgressMeter& m) { return m.ResumeJob(42); }, {}},
      {"resume, cannot now: nothing", "0x18", [](ProgressMeter& m) { return m.ResumeJob(42); }, {}},
      {"another window job: dropped", "0", [](ProgressMeter& m) { return m.PauseJob(43); }, {}},
  };
  for (const auto& c : cases) {
    // A long job, held at page 1 by a wait the window must clear, so that the
    // command lands while it is under way.
    Rig rig("job 7 window 42\n pages 100\n status " + c.script_status + "\n wait 1 0x1\n");
    // Leaves 0x1 for the window to clear. If it were cleared automatically, the job would run on
    // and the wait below might never see the flag.
    rig.meter.SetAutoClearMask(AutoClearMask(kWindowKeepsFlags));
    ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
    ASSERT_TRUE(Eventually([&] { return rig.meter.GetWaitReason() == 0x1; })) << c.name;
    ASSERT_TRUE(c.command(rig.meter)) << c.name;
    ASSERT_TRUE(Eventually([&] { return rig.meter.pending_command().code == kNoCommand; })) << c.name;
    // Waits for the thread, so no write can follow once the log is taken.
    rig.meter.Destroy();
    std::vector<std::string> writes;
    // Open, start, end and close lines are dropped and the order of the writes is kept. Flag 0x1
    // is never cleared here, so no acknowledgement (203) mixes with the command writes.
    for (const auto& line : rig.world.log.Take()) {
      if (line.rfind("SetJobInfo", 0) == 0) writes.push_back(line);
    }
    EXPECT_EQ(writes, c.writes) << c.name;
  }
}

TEST(ProgressMeter, InkSaveChoices) {
  for (int choice = 0; choice < 6; ++choice) {
    Rig rig("job 7 window 42\n pages 100\n wait 1 0x1\n");
    rig.meter.SetAutoClearMask(AutoClearMask(kWindowKeepsFlags));
    ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
    ASSERT_TRUE(Eventually([&] { return rig.meter.GetWaitReason() == 0x1; }));
    ASSERT_TRUE(rig.meter.SendInkSaveCommand(42, choice));
    // The code is 10 plus the choice, so choices 0 to 5 give 10 to 15.
    const std::string wanted = WriteLine(201, 10u + static_cast<std::uint32_t>(choice));
    EXPECT_TRUE(Eventually([&] { return rig.world.log.Contains(wanted); })) << choice;
    rig.meter.Destroy();
  }
  // No job is added, so no thread runs to take the command, and the delete stays pending for the
  // checks that follow.
  Rig rig("job 7 window 42\n");
  EXPECT_FALSE(rig.meter.SendInkSaveCommand(42, 6));
  EXPECT_FALSE(rig.meter.SendInkSaveCommand(42, -1));
  // A pending delete is never overwritten.
  EXPECT_TRUE(rig.meter.CancelJob(42, 1));
  // Choice 0 is valid, so this refusal comes from the pending delete and not from the range check.
  EXPECT_FALSE(rig.meter.SendInkSaveCommand(42, 0));
  EXPECT_FALSE(rig.meter.PauseJob(42));
  EXPECT_EQ(rig.meter.pending_command().code, OVM_COMMAND_DELETE);
}

TEST(ProgressMeter, WaitFlagsPriorityMasksAndAcknowledgements) {
  // 0x24 under the mask of a status window whose language is 0: both stay.
  const test::ScopedLogCapture capture;
  // 0x80000024 is 0x80000000, 0x20 and 0x4 together. The first is cleared automatically; the other
  // two wait for the window.
  Rig rig("job 7 window 42\n pages 3\n wait 2 0x80000024\n");
  rig.meter.SetAutoClearMask(AutoClearMask(kWindowKeepsFlagsLanguage0));
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(Eventually([&] { return rig.meter.GetWaitReason() != 0; }));
  // The flags are handed out one at a time, 0x20 ahead of 0x4, though a single post announces
  // both.
  EXPECT_EQ(rig.meter.GetWaitReason(), 0x20u);
  EXPECT_EQ(rig.Count(WM_PROGRESSIF_WAIT), 1u);
  // Clearing exactly 0x20 is not acknowledged; 0x4 is.
  rig.meter.ClearWaitReason(0x20);
  EXPECT_EQ(rig.meter.GetWaitReason(), 0x4u);
  // The log line shows that the thread has dealt with the first clear. Clearing 0x4 earlier could
  // let it see both clears as one.
  ASSERT_TRUE(Eventually([&] { return capture.Contains(u"Remainder WaitReason : dwRemainsReason = 0x00000004"); }));
  rig.meter.ClearWaitReason(0x4);
  ASSERT_TRUE(rig.Ended());
  std::vector<std::string> acks;
  for (const auto& line : rig.world.log.Take()) {
    if (line.rfind("SetJobInfo 7 203", 0) == 0) acks.push_back(line);
  }
  // An exact list: the automatic clear comes first, then 0x4, and nothing is written for 0x20.
  const std::vector<std::string> expected = {WriteLine(203, 0x80000000), WriteLine(203, 0x4)};
  EXPECT_EQ(acks, expected);
}

TEST(ProgressMeter, AutoClearedFlagsNeverReachTheWindow) {
  Rig rig("job 7 window 42\n pages 3\n wait 2 0x12\n");
  rig.meter.SetAutoClearMask(kAutoClearWithoutWindow);
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(rig.Ended());
  EXPECT_EQ(rig.Count(WM_PROGRESSIF_WAIT), 0u);
  // 0x12 is 0x10 and 0x2; both are acknowledged in one write with the combined value.
  EXPECT_TRUE(rig.world.log.Contains(WriteLine(203, 0x12)));
}

TEST(ProgressMeter, InkSetWaitReadsTheInkSet) {
  Rig rig("job 7 window 42\n pages 3\n inkset 0x0101 0x0202\n wait 2 0x8\n");
  // AutoClearMask takes the flags the window keeps, so 0x8 has to be added here or it would be
  // cleared without waiting.
  rig.meter.SetAutoClearMask(AutoClearMask(kWindowKeepsFlags | kWaitInkSet));
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(Eventually([&] { return rig.meter.GetWaitReason() == 0x8; }));
  // Read only after 0x8 is reported, as the ink set has to be stored by then. The scripted entries
  // 0x0101 and 0x0202 show up two bytes apart, at offsets 2 and 4.
  const auto ink = rig.meter.GetInkSet();
  EXPECT_EQ(ink[0], 2);
  EXPECT_EQ(ink[2], 1);
  EXPECT_EQ(ink[4], 2);
  rig.meter.ClearWaitReason(0x8);
  ASSERT_TRUE(rig.Ended());
  EXPECT_TRUE(rig.world.log.Contains(WriteLine(203, 0x8)));
}

TEST(ProgressMeter, JobInfoFlagAnnounced) {
  // Raised before the first page: seen when the job is taken up, announced,
  // then cleared automatically (the window does not keep 0x2000).
  Rig rig("job 7 window 42\n pages 1\n wait 0 0x2000\n");
  rig.meter.SetAutoClearMask(AutoClearMask(kWindowKeepsFlags));
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(rig.Ended());
  // Flag 0x2000 is announced by a message of its own, so it must not be counted among the wait
  // posts.
  EXPECT_EQ(rig.Count(WM_PROGRESSIF_JOBINFO), 1u);
  EXPECT_EQ(rig.Count(WM_PROGRESSIF_WAIT), 0u);
  EXPECT_TRUE(rig.world.log.Contains(WriteLine(203, 0x2000)));
}

TEST(ProgressMeter, RecordOnlyWhenComplete) {
  Rig rig("job 7 window 42\n document Doc\n property 1 2 3\n source Rear\n size A4\n host 0A0B\n pages 1000000\n");
  // Set before the job is added, so that even the first reading lacks its sheets.
  rig.world.fail_sheets = true;
  ASSERT_TRUE(rig.meter.AddPMJob(42, 3));
  // Statuses read without their sheets never become the record.
  ASSERT_TRUE(Eventually([&] { return rig.meter.GetJobHostInfo()[0] == 0x0A; }));
  ProgressRecord record;
  EXPECT_FALSE(rig.meter.GetRecord(record));
  EXPECT_EQ(rig.Count(WM_PROGRESSIF_STATUS), 0u);
  // The same job recovers: a later reading is complete and becomes the record, without adding the
  // job again.
  rig.world.fail_sheets = false;
  ASSERT_TRUE(Eventually([&] { return rig.meter.GetRecord(record); }));
  EXPECT_EQ(layout::Read<record::JobId>(record.data()), 42u);
  EXPECT_EQ(layout::Read<record::Param>(record.data()), 3u);
  EXPECT_EQ(layout::Read<record::ProgressTotal>(record.data()), 1000000u);
  EXPECT_EQ(layout::ReadWide<record::Document>(record.data()), u"Doc");
  // Properties count from 0, so the third scripted value, 3, is Property2.
  EXPECT_EQ(layout::Read<record::Property2>(record.data()), 3u);
  EXPECT_EQ(layout::ReadWide<record::PaperSource>(record.data()), u"Rear");
  // The script names no media type, and the field reads as empty text.
  EXPECT_EQ(layout::ReadWide<record::MediaType>(record.data()), u"");
  EXPECT_EQ(layout::ReadWide<record::PaperSize>(record.data()), u"A4");
  EXPECT_EQ(layout::Read<record::Info104Present>(record.data()), 0u);
  EXPECT_EQ(rig.meter.GetJobHostInfo()[1], 0x0B);
  rig.meter.Destroy();
}

TEST(ProgressMeter, JobsTheSpoolerNoLongerKnowsArePruned) {
  // The interface reports no job; each round asks the spooler: 42 and 44 are
  // gone, 43 cannot be asked about and stays until it is gone too.
  Rig rig("");
  rig.spooler.Set(42, SpoolerJobAnswer::kGone);
  rig.spooler.Set(43, SpoolerJobAnswer::kCannotAsk);
  rig.spooler.Set(44, SpoolerJobAnswer::kGone);
  // 43 goes first because it cannot be asked about: it stays listed and keeps the thread alive
  // while 42 and 44 are added, so a count of 1 can only mean that 43 is left.
  ASSERT_TRUE(rig.meter.AddPMJob(43, 0));
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(rig.meter.AddPMJob(44, 0));
  ASSERT_TRUE(Eventually([&] { return rig.meter.JobCount() == 1; }));
  EXPECT_EQ(rig.meter.JobAt(0), (MeterJob{43, 0}));
  EXPECT_TRUE(rig.meter.thread_running());
  rig.spooler.Set(43, SpoolerJobAnswer::kGone);
  ASSERT_TRUE(rig.Ended());
  EXPECT_EQ(rig.meter.JobCount(), 0u);

  // With the debug switch the spooler is never asked.
  MeterSettings settings = Settings();
  settings.enable_progress = true;
  Rig unchecked("job 7 window 42\n pages 1\n", settings);
  // This answer would have the job pruned if it were asked for, so the status posts below show
  // that the list was left alone.
  unchecked.spooler.Set(42, SpoolerJobAnswer::kGone);
  ASSERT_TRUE(unchecked.meter.AddPMJob(42, 0));
  ASSERT_TRUE(unchecked.Ended());
  EXPECT_EQ(unchecked.spooler.asked(), 0);
  EXPECT_GE(unchecked.Count(WM_PROGRESSIF_STATUS), 1u);
}

TEST(ProgressMeter, LevelTwoFallsBackToTheDefaultModule) {
  struct Case {
    std::u16string module;
    int level;
    std::set<std::u16string> loadable;
    std::vector<std::u16string> loads;
    bool followed;  // else the job was dropped as the oldest
  };
  // With level 2 a failed driver module leads to a second load, of the default one; if that fails
  // as well, the job is dropped. With level 1 the default is the first choice, so one failure is
  // enough.
  const Case cases[] = {
      {u"DRIVER.DLL", 2, {u"DRIVER.DLL"}, {u"DRIVER.DLL"}, true},
      {u"DRIVER.DLL", 2, {u"ovipgi10.dll"}, {u"DRIVER.DLL", u"ovipgi10.dll"}, true},
      {u"DRIVER.DLL", 2, {}, {u"DRIVER.DLL", u"ovipgi10.dll"}, false},
      {u"", 1, {}, {u"ovipgi10.dll"}, false},  // no module named: the default, no retry
  };
  for (const auto& c : cases) {
    Rig rig("job 7 window 42\n pages 1\n", Settings(c.module, c.level));
    rig.world.loadable = c.loadable;
    ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
    ASSERT_TRUE(rig.Ended());
    // The list is empty whether the job was finished or dropped; the status posts below tell the
    // two apart.
    EXPECT_EQ(rig.meter.JobCount(), 0u);
    {
      const std::lock_guard lock(rig.world.mutex);
      EXPECT_EQ(rig.world.loads, c.loads);
    }
    EXPECT_EQ(rig.Count(WM_PROGRESSIF_STATUS) > 0, c.followed);
  }
}

TEST(ProgressMeter, DestroyIsPromptAndLeavesOtherMetersRunning) {
  Rig first("job 7 window 42\n pages 1000000\n");
  Rig second("job 7 window 42\n pages 1000000\n");
  ASSERT_TRUE(first.meter.AddPMJob(42, 0));
  ASSERT_TRUE(second.meter.AddPMJob(42, 0));
  // Makes sure the first thread is in the middle of its job, so that Destroy has something to
  // interrupt.
  ASSERT_TRUE(Eventually([&] { return first.Count(WM_PROGRESSIF_STATUS) > 0; }));
  first.meter.Destroy();  // returns once its thread ended
  EXPECT_FALSE(first.meter.thread_running());
  const std::size_t before = second.Count(WM_PROGRESSIF_STATUS);
  // More than five further posts are asked for, so that one already under way when the first meter
  // stopped cannot pass for a running thread.
  EXPECT_TRUE(Eventually([&] { return second.Count(WM_PROGRESSIF_STATUS) > before + 5; }));
  EXPECT_TRUE(second.meter.thread_running());
  // A destroyed meter takes no new thread.
  EXPECT_TRUE(first.meter.AddPMJob(50, 0));
  EXPECT_FALSE(first.meter.thread_running());
  second.meter.Destroy();
}

TEST(ProgressMeter, JobAddedWhileTheThreadEndsIsFollowed) {
  Rig rig("job 7 window 42\n pages 1\n");
  // The thread frees its interface on its way out; a job arrives right then.
  std::atomic<bool> added{false};
  rig.world.on_free = [&] {
    // The second link is freed too and calls the hook again; the exchange lets only the first call
    // add a job.
    if (added.exchange(true)) return;
    rig.world.script = Parse("job 8 window 43\n pages 1\n");
    // Called on the meter's own thread from within Free. It would deadlock if the meter held its
    // lock across that call.
    EXPECT_TRUE(rig.meter.AddPMJob(43, 0));
  };
  ASSERT_TRUE(rig.meter.AddPMJob(42, 0));
  ASSERT_TRUE(rig.Ended());
  EXPECT_TRUE(added.load());
  EXPECT_EQ(rig.meter.JobCount(), 0u);
  // One link for each run: the first followed 42, and the second, built after the script was
  // replaced, follows 43.
  EXPECT_EQ(rig.world.links_made.load(), 2);
  // A job added after the thread ended starts a new one.
  rig.world.script = Parse("job 9 window 44\n pages 1\n");
  ASSERT_TRUE(rig.meter.AddPMJob(44, 0));
  ASSERT_TRUE(rig.Ended());
  EXPECT_EQ(rig.meter.JobCount(), 0u);
}

TEST(ProgressInfo, GetProgressData) {
  ProgressInfo info;
  ProgressRecord record;
  // Filled with 0xAA so that the zero record handed out with a 0 result can be told from an
  // untouched one.
  record.bytes.fill(0xAA);
  EXPECT_EQ(info.GetProgressData(record, true), 0);
  EXPECT_EQ(record.bytes[0], 0);
  ProgressRecord stored;
  layout::Write<record::JobId>(stored.data(), 42u);
  info.SetRecord(stored);
  EXPECT_EQ(info.GetProgressData(record, false), 1);
  EXPECT_EQ(layout::Read<record::JobId>(record.data()), 42u);
  info.EnableDisplay(false);
  EXPECT_EQ(info.GetProgressData(record, false), 0);
  EXPECT_EQ(layout::Read<record::JobId>(record.data()), 0u);
  // Force overrides the disabled display, but not a missing record, as the last check shows.
  EXPECT_EQ(info.GetProgressData(record, true), 1);
  info.ClearRecord();
  EXPECT_EQ(info.GetProgressData(record, true), 0);
}

TEST(ProgressMeter, WaitForPrintingCompletion) {
  FakeWorld world;
  world.script = Parse("job 7 window 42\n pages 1000000\n");
  FakeSpooler spooler;
  // The meter is passed in uninitialised, since the function initialises it itself and a second
  // attempt would return 0. It is declared after the world and the spooler so that it goes before
  // them.
  ProgressMeter meter([&] { return std::make_unique<FakeLink>(world); }, spooler, kFast);
  EXPECT_TRUE(WaitForPrintingCompletion(meter, Settings(), 42));
  EXPECT_FALSE(meter.thread_running());
}

}  // namespace
}  // namespace vrx::progress
