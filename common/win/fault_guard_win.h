// Calls into foreign modules (the communication library, the maker's
// utilities, the LMW module, the registry access module) go through
// GuardedCall: a fault inside the call becomes kFaultResult (-99) and the
// process lives on. GuardedNamedCall also logs the fault with the call's name.
#pragma once

#include <type_traits>
#include <utility>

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

// Writes "Exception Error : <name> (0xCODE)" to the scope log.
void LogFault(const char* name, unsigned long fault_code);

// GuardedCall, with a fault logged under |name| (an ASCII literal).
template <typename Call>
[[nodiscard]] GuardedResult GuardedNamedCall(const char* name, Call&& call) {
  const GuardedResult result = GuardedCall(std::forward<Call>(call));
  if (result.faulted()) LogFault(name, result.fault_code);
  return result;
}

}  // namespace vrx::win
