// Calls into foreign modules (the communication library, the maker's
// utilities) go through GuardedCall: a fault inside the call becomes
// kFaultResult (-99) and the process lives on.
#pragma once

#include <type_traits>

#include "common/win/fault_guard_seh_win.h"

namespace vrx::win {

inline constexpr int kFaultResult = VRX_FAULT_RESULT;

struct GuardedResult {
  int value;                   // the call's result, or kFaultResult
  unsigned long fault_code;    // exception code of the fault, 0 when none
  [[nodiscard]] bool faulted() const { return fault_code != 0; }
};

// |call| is invoked as `int call()`. It must not own objects with
// destructors: the fault unwinds its frame without running them.
template <typename Call>
[[nodiscard]] GuardedResult GuardedCall(Call&& call) {
  using Fn = std::remove_reference_t<Call>;
  unsigned long code = 0;
  const int value = vrx_guarded_call(
      [](void* context) -> int { return static_cast<int>((*static_cast<Fn*>(context))()); },
      const_cast<void*>(static_cast<const void*>(&call)), &code);
  return {value, code};
}

}  // namespace vrx::win
