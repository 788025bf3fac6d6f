/* C interface of the guarded call; see fault_guard_win.h for the C++ side. */
#ifndef VRX_COMMON_WIN_FAULT_GUARD_SEH_H_
#define VRX_COMMON_WIN_FAULT_GUARD_SEH_H_

#ifdef __cplusplus
extern "C" {
#endif

#define VRX_FAULT_RESULT (-99)

typedef int (*vrx_guarded_fn)(void* context);

/* Returns fn(context), or VRX_FAULT_RESULT when a fault was raised inside it;
 * the fault's exception code (0 when none) goes to *exception_code. */
int vrx_guarded_call(vrx_guarded_fn fn, void* context, unsigned long* exception_code);

#ifdef __cplusplus
}
#endif

#endif
