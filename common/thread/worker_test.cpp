/*
 * Drives Worker through its life cycle with small lambdas that count their passes in atomics: a
 * start, a refused second start, a stop that waits and one that does not, a restart, and a body
 * that throws. The counters are checked after Stop(true), because only a joined thread leaves them
 * final. The last test needs no thread and checks the two message sinks.
 */
#include "common/thread/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "common/log/scope_log_capture.h"
#include "common/thread/message_sink.h"

namespace vrx {
namespace {

using namespace std::chrono_literals;

// A stop must end an hour-long sleep at once; were it not woken, the test
// would hang until ctest's timeout fails it.
TEST(Worker, StopWakesTheSleepAndJoins) {
  Worker worker;
  std::atomic<int> passes{0};
  // SleepFor answers false when a stop cuts it short, so the body stores the negated result.
  std::atomic<bool> woke_stopped{false};
  ASSERT_TRUE(worker.Start(L"SleepyThread", [&](Worker& self) {
    ++passes;
    woke_stopped = !self.SleepFor(std::chrono::hours(1));
  }));
  EXPECT_FALSE(worker.Start(L"SleepyThread", [](Worker&) {}));  // refused while running
  while (passes.load() == 0) std::this_thread::sleep_for(1ms);
  // The wait above makes sure the body has been entered; after this join the write to woke_stopped
  // is complete.
  worker.Stop(true);
  EXPECT_TRUE(woke_stopped.load());
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(passes.load(), 1);
}

TEST(Worker, StartsAgainAfterAStopWithoutWaitingAndAfterItsBodyEnded) {
  Worker worker;
  std::atomic<int> runs{0};
  const auto body = [&](Worker& self) {
    ++runs;
    while (self.SleepFor(1ms)) {
    }
  };
  ASSERT_TRUE(worker.Start(L"Loop", body));
  worker.Stop(false);                        // not joined yet ...
  ASSERT_TRUE(worker.Start(L"Loop", body));  // ... the next start joins it first
  worker.Stop(true);
  ASSERT_TRUE(worker.Start(L"Once", [&](Worker&) { ++runs; }));
  while (worker.running()) std::this_thread::sleep_for(1ms);  // ended by itself
  // The previous body returned without any Stop, so this start has to cope with a thread that is
  // finished but was never stopped.
  ASSERT_TRUE(worker.Start(L"Once", [&](Worker&) { ++runs; }));
  worker.Stop(true);
  // Two Loop runs and two Once runs. The first Loop counts even if its stop arrived before the
  // body began.
  EXPECT_EQ(runs.load(), 4);
}

TEST(Worker, AnExceptionEndsTheWorkerNotTheProcess) {
  const test::ScopedLogCapture log;
  Worker worker;
  ASSERT_TRUE(worker.Start(L"ThrowingThread", [](Worker&) { throw std::bad_alloc(); }));
  worker.Stop(true);
  EXPECT_TRUE(log.Contains(u"Exception : ThrowingThread : out of memory"));
  EXPECT_FALSE(worker.running());
}

TEST(Worker, StoppingAWorkerThatNeverRanIsHarmless) {
  Worker worker;
  worker.Stop(true);
  worker.Stop(false);
  EXPECT_FALSE(worker.running());
}

TEST(MessageSink, RecordingSinkCanRefuseLikeAWindowThatIsGone) {
  RecordingSink sink;
  EXPECT_TRUE(sink.Post(1066, 1, 0));
  sink.set_accept(false);
  EXPECT_FALSE(sink.Post(1044, 3, 9));
  // The refused 1044 must leave no trace in the record.
  EXPECT_EQ(sink.messages(), (std::vector<RecordingSink::Message>{{1066, 1, 0}}));
  int seen = 0;
  // The lambda captures nothing, so its state travels through the user pointer, here &seen.
  CallbackSink callback([](void* user, uint32_t message, intptr_t, intptr_t) { *static_cast<int*>(user) = static_cast<int>(message); },
                        &seen);
  EXPECT_TRUE(callback.Post(1044, 0, 0));
  EXPECT_EQ(seen, 1044);
}

}  // namespace
}  // namespace vrx
