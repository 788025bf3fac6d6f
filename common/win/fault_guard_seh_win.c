/* Runs one call into a foreign module inside a frame-based exception handler,
 * so that an access violation or any other fault inside it becomes an error
 * result instead of ending the process. Compiled by clang for the mingw
 * target: GCC has no __try/__except. Kept in C, with a volatile result, so
 * that nothing of the guarded frame lives in registers across the fault. */
#include "common/win/fault_guard_seh_win.h"

unsigned long _exception_code(void);

int vrx_guarded_call(vrx_guarded_fn fn, void* context, unsigned long* exception_code) {
  volatile int result = VRX_FAULT_RESULT;
  volatile unsigned long code = 0;
  __try {
    result = fn(context);
  } __except (code = _exception_code(), 1) {
    result = VRX_FAULT_RESULT;
  }
  if (exception_code) *exception_code = code;
  return result;
}
