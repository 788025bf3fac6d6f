// Crashes on purpose; only ever run inside the harness's throw-away ctest run.
#include <gtest/gtest.h>

namespace {

TEST(CrashProbe, AccessViolation) {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
  SUCCEED();
}

}  // namespace
