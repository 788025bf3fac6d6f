/*
 * Tests the script parser and the simulator directly, without the module or the service. One test
 * runs a table of good and bad scripts; the other two load the same three-page job and drive a
 * ProgressSim through it. Each read of job information 103 can change the job, so the order of the
 * expectations is part of the test.
 */
#include "standins/progress/progress_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrx::progsim {
namespace {

// Mixes quoted and bare texts, decimal and hex numbers, and host bytes spread over two words, so
// that one script passes through most branches of the parser.
constexpr char kThreePages[] = R"(# a three-page job with a wait at page 2
job 7 window 42
  document "Report Q3.pdf"
  property 1 2 3
  source "Tray 1"
  media Plain
  size A4
  host 0102 03
  inkset 0x0101 0x0202
  pages 3
  wait 2 0x1
)";

// The error text is compared exactly, line number included, and must stay empty when parsing
// succeeds.
TEST(ProgressScript, GoodAndBad) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {kThreePages, true, ""},
      {"", true, ""},
      {"job 1 window 2\n  info104 5\n  status 0x8\n", true, ""},
      {"pages 3\n", false, "line 1: setting outside a job"},
      {"job 0 window 2\n", false, "line 1: bad job number"},
      {"job 1 2\n", false, "line 1: job ID window WINDOW_JOB"},
      {"job 1 window 2\n  pages 0\n", false, "line 2: a job has at least one page"},
      {"job 1 window 2\n  document \"open\n", false, "line 2: unterminated quote"},
      {"job 1 window 2\n  property 1 2\n", false, "line 2: three numbers expected"},
      {"job 1 window 2\n  property 1 2 65536\n", false, "line 2: property above 0xFFFF"},
      {"job 1 window 2\n  host 0G\n", false, "line 2: hex pairs expected"},
      {"job 1 window 2\n  host 010\n", false, "line 2: hex pairs expected"},
      {"job 1 window 2\n  wait 2 0\n", false, "line 2: wait PAGE FLAGS"},
      {"job 1 window 2\n  colour red\n", false, "line 2: unknown setting"},
      {"job 1 window 2\n  pages x\n", false, "line 2: one number expected"},
      {"fault GetJobInfo\njob 1 window 2\n", true, ""},
      {"fault Explode\n", false, "line 1: fault OPERATION"},
      {"fault\n", false, "line 1: fault OPERATION"},
  };
  for (const auto& c : cases) {
    Script script;
    std::string error;
    EXPECT_EQ(ParseScript(c.text, script, error), c.ok) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // 70 digits make 35 bytes, one above the limit of 34.
  std::string host(35 * 2, '1');
  Script script;
  std::string error;
  EXPECT_FALSE(ParseScript("job 1 window 2\nhost " + host + "\n", script, error));
}

// Reads one little-endian number of a job information into a buffer of exactly its size. Offset 4
// gets the second number of 102 or 103; offset + 4 must not exceed that size.
struct Reader {
  ProgressSim& sim;
  std::uint32_t Get32(std::uint32_t job, std::uint32_t id, std::size_t offset = 0) {
    std::vector<std::uint8_t> buffer(JobInfoSize(id));
    std::uint32_t needed = 0;
    EXPECT_EQ(sim.GetJobInfo(job, id, buffer, needed), 1) << id;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(buffer[offset + i]) << (8 * i);
    return value;
  }
};

TEST(ProgressSim, PagesWaitAndCommands) {
  std::vector<std::string> log;
  // The callback writes to |log| by reference, so |log| is declared first and outlives the
  // simulator.
  ProgressSim sim([&](const std::string& line) { log.push_back(line); });
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript(kThreePages, script, error)) << error;
  sim.Reset(script);
  Reader read{sim};
  EXPECT_EQ(sim.Open(u"\\\\srv\\VRX-7", u"FILE:", 2, 42), 1u);
  EXPECT_EQ(sim.Test(), 1);
  EXPECT_EQ(sim.GetCurrentJob(), 7u);
  EXPECT_EQ(read.Get32(7, 3), 42u);
  // Page 1, then the wait at page 2 holds the job on page 1.
  EXPECT_EQ(read.Get32(7, 103), 1u);
  // Nothing waits yet: the flags rise only when the next read tries to reach page 2.
  EXPECT_EQ(read.Get32(7, 203), 0u);
  // This read raises the wait and therefore still reports page 1.
  EXPECT_EQ(read.Get32(7, 103), 1u);
  EXPECT_EQ(read.Get32(7, 203), 1u);
  EXPECT_EQ(read.Get32(7, 103), 1u);
  // Pause holds it too and shows in the status.
  const std::uint8_t pause[] = {1, 0, 0, 0};
  EXPECT_EQ(sim.SetJobInfo(7, 201, pause), 1);
  EXPECT_EQ(read.Get32(7, 101), 0x10u);
  const std::uint8_t ack[] = {1, 0, 0, 0};
  EXPECT_EQ(sim.SetJobInfo(7, 203, ack), 1);
  // The wait is acknowledged by now, but the pause alone still holds the job.
  EXPECT_EQ(read.Get32(7, 103), 1u);
  const std::uint8_t resume[] = {2, 0, 0, 0};
  EXPECT_EQ(sim.SetJobInfo(7, 201, resume), 1);
  // Page 2 is reached without its wait being raised a second time.
  EXPECT_EQ(read.Get32(7, 103), 2u);
  EXPECT_EQ(sim.TestJob(7), 1);
  // The third of three pages ends the job, which the checks below see.
  EXPECT_EQ(read.Get32(7, 103), 3u);
  // Another read of an ended job moves nothing and still answers 3 of 3.
  EXPECT_EQ(read.Get32(7, 103, 4), 3u);
  EXPECT_EQ(sim.TestJob(7), 0);
  EXPECT_EQ(sim.Test(), 0);
  EXPECT_EQ(sim.GetCurrentJob(), 0u);
  // Reads leave no log line; only the open and the three writes do, the printer without its
  // server.
  const std::vector<std::string> expected = {"Open VRX-7 FILE: 2 42", "SetJobInfo 7 201 01000000",
                                             "SetJobInfo 7 203 01000000", "SetJobInfo 7 201 02000000"};
  EXPECT_EQ(log, expected);
}

TEST(ProgressSim, JobInformation) {
  // An empty log function is allowed; lines are then dropped.
  ProgressSim sim(nullptr);
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript(kThreePages, script, error));
  sim.Reset(script);
  // Filled with 0xEE so that the zero after the text must come from GetJobInfo. "Report Q3.pdf"
  // has 13 units, which puts the terminator at byte 26.
  std::vector<std::uint8_t> buffer(130, 0xEE);
  std::uint32_t needed = 0;
  ASSERT_EQ(sim.GetJobInfo(7, 23, buffer, needed), 1);
  EXPECT_EQ(needed, 130u);
  EXPECT_EQ(buffer[0], 'R');
  EXPECT_EQ(buffer[26], 0);  // terminated
  // Too small a buffer, an unknown job or identifier, a write-only one.
  std::vector<std::uint8_t> small(4);
  EXPECT_EQ(sim.GetJobInfo(7, 23, small, needed), 0);
  // The size is reported although the call failed.
  EXPECT_EQ(needed, 130u);
  EXPECT_EQ(sim.GetJobInfo(8, 3, small, needed), 0);
  EXPECT_EQ(sim.GetJobInfo(7, 999, small, needed), 0);
  EXPECT_EQ(sim.GetJobInfo(7, 201, small, needed), 0);
  EXPECT_EQ(sim.GetJobInfo(7, 104, small, needed), 0);  // not scripted
  std::vector<std::uint8_t> host(34);
  ASSERT_EQ(sim.GetJobInfo(7, 4, host, needed), 1);
  EXPECT_EQ(host[0], 1);
  EXPECT_EQ(host[2], 3);
  std::vector<std::uint8_t> ink(64);
  ASSERT_EQ(sim.GetJobInfo(7, 22, ink, needed), 1);
  // Two codes, 0x0101 and 0x0202, whose low bytes lie at offsets 2 and 4.
  EXPECT_EQ(ink[0], 2);
  EXPECT_EQ(ink[2], 1);
  EXPECT_EQ(ink[4], 2);
  // A short write fails; delete ends the job.
  const std::uint8_t short_write[] = {3};
  // One byte where 201 needs four, so the 3 in it must not end the job.
  EXPECT_EQ(sim.SetJobInfo(7, 201, short_write), 0);
  const std::uint8_t del[] = {3, 0, 0, 0};
  EXPECT_EQ(sim.SetJobInfo(7, 201, del), 1);
  // Ended by command, with no page read.
  EXPECT_EQ(sim.TestJob(7), 0);
}

}  // namespace
}  // namespace vrx::progsim
