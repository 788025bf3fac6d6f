#include "common/log/export_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

class LineSink : public ScopeLogSink {
 public:
  uint32_t ProcessId() override { return 1; }
  uint32_t ThreadId() override { return 2; }
  uint32_t TickCount() override { return 3; }
  void Append(std::u16string_view message) override { text += message; }
  std::u16string text;
};

class ExportGuardTest : public testing::Test {
 protected:
  void SetUp() override { SetScopeLogSink(&sink_); }
  void TearDown() override { SetScopeLogSink(nullptr); }
  LineSink sink_;
};

TEST_F(ExportGuardTest, EveryKindOfExceptionBecomesTheFailureResultAndALogLine) {
  struct Case {
    const char* name;
    void (*raise)();
    std::u16string logged;
  } const cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, u"Exception : PrTest : out of memory\n"},
      {"vector too long", [] { std::vector<int>().reserve(static_cast<size_t>(-1)); }, u"Exception : PrTest : "},
      {"runtime_error", [] { throw std::runtime_error("broken"); }, u"Exception : PrTest : broken\n"},
      {"not a std::exception", [] { throw 42; }, u"Exception : PrTest : unknown exception\n"},
  };
  for (const auto& c : cases) {
    sink_.text.clear();
    const int result = GuardExport(L"PrTest", -56, [&] {
      c.raise();
      return 7;
    });
    EXPECT_EQ(result, -56) << c.name;
    EXPECT_NE(sink_.text.find(c.logged), std::u16string::npos) << c.name;
  }
}

TEST_F(ExportGuardTest, ResultsPassThroughUntouched) {
  EXPECT_EQ(GuardExport(L"PrTest", -1, [] { return 12; }), 12);
  int job = 0;
  EXPECT_EQ(GuardExport(L"JCStartDoc", static_cast<void*>(nullptr), [&] { return static_cast<void*>(&job); }), &job);
  bool ran = false;
  GuardExportVoid(L"PrRelease", [&] { ran = true; });
  EXPECT_TRUE(ran);
  GuardExportVoid(L"PrRelease", [] { throw std::bad_alloc(); });  // nothing escapes
  EXPECT_NE(sink_.text.find(u"Exception : PrRelease : out of memory"), std::u16string::npos);
  EXPECT_TRUE(noexcept(GuardExport(L"x", 0, [] { return 0; })));
}

}  // namespace
}  // namespace vrx
