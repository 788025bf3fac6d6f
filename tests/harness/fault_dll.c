/* A foreign module that misbehaves on purpose, for the fault guard's tests. */
#include <windows.h>

__declspec(dllexport) int FaultReturn(int value) { return value; }

__declspec(dllexport) __attribute__((noinline)) int FaultAccessViolation(void) {
  volatile int* volatile nowhere = (int*)0;
  return *nowhere;
}

__declspec(dllexport) int FaultDivideByZero(int divisor) {
  volatile int zero = divisor;
  return 100 / zero;
}

/* Faults and handles the fault itself: the guard must not interfere. clang
 * catches only faults raised inside calls made from a __try block. */
__declspec(dllexport) int FaultHandledInside(void) {
  volatile int result = 0;
  __try {
    result = FaultAccessViolation();
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    result = 7;
  }
  return result;
}

__declspec(dllexport) int FaultRaise(unsigned long code) {
  RaiseException(code, 0, 0, 0);
  return 0;
}
