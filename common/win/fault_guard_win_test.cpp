/*
 * Calls exports of faultdll.dll through GuardedCall and GuardedNamedCall and checks that normal
 * results pass through, that faults come back as kFaultResult with their exception code, and that
 * calls still work afterwards. The fixture loads the module for each test and resolves its exports
 * into plain function pointers, which are valid only while module_ holds the module.
 */
#include "common/win/fault_guard_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/log/scope_log_capture.h"
#include "common/win/handles_win.h"

namespace vrx::win {
namespace {

class FaultGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    module_.reset(LoadLibraryW(L"faultdll.dll"));
    // A fatal assertion, so that no export is looked up in a module that did not load.
    ASSERT_TRUE(module_) << "faultdll.dll must lie beside the test";
    fault_return_ = Get<int (*)(int)>("FaultReturn");
    access_violation_ = Get<int (*)()>("FaultAccessViolation");
    divide_by_zero_ = Get<int (*)(int)>("FaultDivideByZero");
    handled_inside_ = Get<int (*)()>("FaultHandledInside");
    raise_ = Get<int (*)(unsigned long)>("FaultRaise");
  }

  template <typename F>
  F Get(const char* name) {
    auto* proc = GetProcAddress(module_.get(), name);
    // Not fatal: one run then names each export that is missing.
    EXPECT_NE(proc, nullptr) << name;
    // The step through void* converts between unrelated function pointer types; F must match the
    // export's real signature, which nothing here can check.
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
  }

  UniqueModule module_;
  int (*fault_return_)(int) = nullptr;
  int (*access_violation_)() = nullptr;
  int (*divide_by_zero_)(int) = nullptr;
  int (*handled_inside_)() = nullptr;
  int (*raise_)(unsigned long) = nullptr;
};

TEST_F(FaultGuardTest, PassesResultsThrough) {
  const auto result = GuardedCall([&] { return fault_return_(-4); });
  EXPECT_EQ(result.value, -4);
  EXPECT_FALSE(result.faulted());
}

TEST_F(FaultGuardTest, NamedCallLogsTheFaultWithTheCallsName) {
  const test::ScopedLogCapture log;
  const auto passed = GuardedNamedCall("FaultReturn", [&] { return fault_return_(5); });
  EXPECT_EQ(passed.value, 5);
  EXPECT_FALSE(log.Contains(u"Exception Error"));
  const auto faulted = GuardedNamedCall("FaultAccessViolation", [&] { return access_violation_(); });
  EXPECT_EQ(faulted.value, kFaultResult);
  EXPECT_EQ(faulted.fault_code, static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_TRUE(log.Contains(u"Exception Error : FaultAccessViolation (0xC0000005)"));
}

// The guarded calls run while the array is being initialized, so all three faults have already
// happened, one after another, when the loop starts comparing.
TEST_F(FaultGuardTest, FaultsBecomeMinus99) {
  struct Case {
    const char* name;
    GuardedResult result;
    unsigned long code;
  } const cases[] = {
      {"access violation", GuardedCall([&] { return access_violation_(); }), EXCEPTION_ACCESS_VIOLATION},
      {"divide by zero", GuardedCall([&] { return divide_by_zero_(0); }), EXCEPTION_INT_DIVIDE_BY_ZERO},
      {"raised exception", GuardedCall([&] { return raise_(0xE0001234); }), 0xE0001234},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.value, kFaultResult) << c.name;
    EXPECT_EQ(c.result.fault_code, c.code) << c.name;
  }
}

// The guard must see only faults that leave the module: here the module's own handler deals with
// the fault and 7 is its ordinary return value.
TEST_F(FaultGuardTest, FaultsHandledInsideTheModuleAreUntouched) {
  const auto result = GuardedCall([&] { return handled_inside_(); });
  EXPECT_EQ(result.value, 7);
  EXPECT_FALSE(result.faulted());
}

// Each GuardedCall keeps its result and code in locals, so the threads share nothing but the
// counter: 4 threads with 500 faults each give 2000.
TEST_F(FaultGuardTest, SurvivesRepeatedFaultsOnSeveralThreads) {
  std::atomic<int> caught{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        if (GuardedCall([&] { return access_violation_(); }).value == kFaultResult) ++caught;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(caught.load(), 2000);
  // A normal call after all the faults shows that the module still answers.
  EXPECT_EQ(GuardedCall([&] { return fault_return_(5); }).value, 5);
}

}  // namespace
}  // namespace vrx::win
