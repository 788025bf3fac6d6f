/*
 * Throws from bodies run inside the guards and checks both the value that comes back and the text
 * the guard logs. A ScopedLogCapture is created before each batch of calls, because without an
 * installed sink the log lines would go nowhere. The tests cover results that pass through,
 * exceptions of each catch branch, and the message number that procedures add.
 */
#include "common/log/export_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

TEST(ExportGuard, EveryKindOfExceptionBecomesTheFailureResultAndALogLine) {
  struct Case {
    const char* name;
    void (*raise)();
    // Searched for as a substring. The "vector too long" entry stops after the name because the
    // text of what() there belongs to the standard library and differs between implementations.
    std::u16string logged;
  } const cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, u"Exception : PrTest : out of memory\n"},
      {"vector too long", [] { std::vector<int>().reserve(static_cast<size_t>(-1)); }, u"Exception : PrTest : "},
      {"runtime_error", [] { throw std::runtime_error("broken"); }, u"Exception : PrTest : broken\n"},
      {"not a std::exception", [] { throw 42; }, u"Exception : PrTest : unknown exception\n"},
  };
  for (const auto& c : cases) {
    const test::ScopedLogCapture log;
    const int result = GuardExport(L"PrTest", -56, [&] {
      c.raise();
      // Never reached, since every raise throws; it gives the lambda its int result and differs
      // from -56, so a body that ran through would show.
      return 7;
    });
    EXPECT_EQ(result, -56) << c.name;
    EXPECT_TRUE(log.Contains(c.logged)) << c.name;
  }
}

TEST(ExportGuard, ResultsPassThroughUntouched) {
  const test::ScopedLogCapture log;
  EXPECT_EQ(GuardExport(L"PrTest", -1, [] { return 12; }), 12);
  int job = 0;
  // Result is deduced from the failure argument alone, so the null needs the cast: a bare nullptr
  // would make Result std::nullptr_t, which cannot hold &job.
  EXPECT_EQ(GuardExport(L"JCStartDoc", static_cast<void*>(nullptr), [&] { return static_cast<void*>(&job); }), &job);
  bool ran = false;
  GuardExportVoid(L"PrRelease", [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(log.Contains(u"Exception"));
  GuardExportVoid(L"PrRelease", [] { throw std::bad_alloc(); });  // nothing escapes
  EXPECT_TRUE(log.Contains(u"Exception : PrRelease : out of memory"));
  EXPECT_TRUE(noexcept(GuardExport(L"x", 0, [] { return 0; })));
}

TEST(ProcedureGuard, AnExceptionGivesTheFallbackAnswerAndLogsTheMessage) {
  const test::ScopedLogCapture log;
  int fallbacks = 0;
  const auto fallback = [&fallbacks] {
    ++fallbacks;
    return 99L;
  };
  EXPECT_EQ(GuardProcedure<long>(L"Proc", 0x0F, fallback, [] { return 5L; }), 5L);
  EXPECT_EQ(fallbacks, 0);  // asked for only after an exception
  EXPECT_EQ(GuardProcedure<long>(L"Proc", 0x0F, fallback, []() -> long { throw std::runtime_error("paint"); }), 99L);
  EXPECT_EQ(GuardProcedure<long>(L"Proc", 0x110, fallback, []() -> long { throw 1; }), 99L);
  EXPECT_EQ(fallbacks, 2);
  EXPECT_TRUE(log.Contains(u"Exception : Proc : message 0x000F : paint\n"));
  EXPECT_TRUE(log.Contains(u"Exception : Proc : message 0x0110 : unknown exception\n"));
  EXPECT_TRUE(noexcept(GuardProcedure<long>(L"x", 0, fallback, [] { return 0L; })));
}

}  // namespace
}  // namespace vrx
