// GoogleTest entry point shared by every test binary.
//
// Under Wine a process that dies from an unhandled exception often exits with
// status 0. The filter below makes such a crash end the process with a
// distinctive non-zero code, so a crashing test can never pass.
#include <gtest/gtest.h>

#include <cstdio>

#ifdef _WIN32
#include <windows.h>

namespace {

constexpr UINT kCrashExitCode = 0xC0DE;

LONG WINAPI TerminateOnCrash(EXCEPTION_POINTERS* info) {
  const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  std::fprintf(stderr, "\n*** test process crashed: exception 0x%08lX ***\n", static_cast<unsigned long>(code));
  std::fflush(stderr);
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), kCrashExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(TerminateOnCrash);
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
