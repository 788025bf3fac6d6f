// Our stand-in of the communication library: each export hands its call to
// the simulator and, where the scenario says so, faults inside the call. The
// .def file of each build variant decides which names are exported.
#include <windows.h>

#include <optional>
#include <string>

#include "monitor/contract/kxapi_contract.h"
#include "standins/kxapi/simulator.h"
#include "standins/kxapi/win_environment.h"

namespace {

using vrx::kxsim::Outcome;

constexpr size_t kMaxNameBytes = 1024;

vrx::kxsim::Simulator& Sim() {
  static vrx::kxsim::win::ProcessEnvironment environment;
  static vrx::kxsim::Simulator simulator(environment);
  return simulator;
}

// No C++ exception may leave the library. Kept out of line so that the
// exports' own frames carry no handlers when they fault.
template <typename Call>
[[gnu::noinline]] Outcome Guarded(const Call& call) {
  try {
    return call();
  } catch (...) {
    return {vrx::kxsim::kSimFailure, false};
  }
}

// A real access violation: what saves the caller is its own fault guard.
[[gnu::noinline]] int FaultInsideCall() {
  volatile int* volatile target = nullptr;
  *target = 0;
  return vrx::kxapi::kFault;
}

int Finish(const Outcome& outcome) { return outcome.fault ? FaultInsideCall() : outcome.result; }

// Printer names arrive in the ANSI code page; scenarios hold UTF-8. A name
// that does not convert is passed on as one no printer has.
std::string NameOf(const char* ansi) {
  if (!ansi) return {};
  return vrx::kxsim::win::Utf8FromAnsi(ansi, kMaxNameBytes).value_or("\x01");
}

}  // namespace

extern "C" {

int KXAPI_CALL KXInitialize() {
  return Finish(Guarded([] { return Sim().Initialize(); }));
}

int KXAPI_CALL KXRelease() {
  return Finish(Guarded([] { return Sim().Release(); }));
}

int KXAPI_CALL KXGetDeviceID(int name_kind, const char* name, char* buffer, int* size) {
  return Finish(Guarded([&] {
    const std::string utf8 = NameOf(name);
    return Sim().GetDeviceId(name_kind, name ? utf8.c_str() : nullptr, buffer, size);
  }));
}

int KXAPI_CALL KXGetAvailableChannel(int name_kind, const char* name, uint8_t* buffer, int* size) {
  return Finish(Guarded([&] {
    const std::string utf8 = NameOf(name);
    return Sim().GetAvailableChannel(name_kind, name ? utf8.c_str() : nullptr, buffer, size);
  }));
}

int KXAPI_CALL KXOpenChannel(int name_kind, const char* name, uint32_t channel) {
  return Finish(Guarded([&] {
    const std::string utf8 = NameOf(name);
    return Sim().OpenChannel(name_kind, name ? utf8.c_str() : nullptr, channel);
  }));
}

int KXAPI_CALL KXCloseChannel(int handle) {
  return Finish(Guarded([&] { return Sim().CloseChannel(handle); }));
}

int KXAPI_CALL KXSetOption(int handle, int option, void* value, int size) {
  return Finish(Guarded([&] { return Sim().SetOption(handle, option, value, size); }));
}

int KXAPI_CALL KXGetOption(int handle, int option, void* value, int* size) {
  return Finish(Guarded([&] { return Sim().GetOption(handle, option, value, size); }));
}

int KXAPI_CALL KXReceiveCancel(int handle) {
  return Finish(Guarded([&] { return Sim().ReceiveCancel(handle); }));
}

int KXAPI_CALL KXGetStatus(int handle, uint8_t* buffer, int* size) {
  return Finish(Guarded([&] { return Sim().GetStatus(handle, buffer, size); }));
}

int KXAPI_CALL KXReceive(int handle, uint8_t* buffer, int* size, int timeout_ms) {
  return Finish(Guarded([&] { return Sim().Receive(handle, buffer, size, timeout_ms); }));
}

int KXAPI_CALL KXSend(int handle, const uint8_t* bytes, int length) {
  return Finish(Guarded([&] { return Sim().Send(handle, bytes, length); }));
}

}  // extern "C"

// The exports must match the contract's pointer types exactly.
static_assert(std::is_same_v<decltype(&KXInitialize), vrx::kxapi::InitializeFn>);
static_assert(std::is_same_v<decltype(&KXRelease), vrx::kxapi::ReleaseFn>);
static_assert(std::is_same_v<decltype(&KXGetDeviceID), vrx::kxapi::GetDeviceIdFn>);
static_assert(std::is_same_v<decltype(&KXGetAvailableChannel), vrx::kxapi::GetAvailableChannelFn>);
static_assert(std::is_same_v<decltype(&KXOpenChannel), vrx::kxapi::OpenChannelFn>);
static_assert(std::is_same_v<decltype(&KXCloseChannel), vrx::kxapi::CloseChannelFn>);
static_assert(std::is_same_v<decltype(&KXSetOption), vrx::kxapi::SetOptionFn>);
static_assert(std::is_same_v<decltype(&KXGetOption), vrx::kxapi::GetOptionFn>);
static_assert(std::is_same_v<decltype(&KXReceiveCancel), vrx::kxapi::ReceiveCancelFn>);
static_assert(std::is_same_v<decltype(&KXGetStatus), vrx::kxapi::GetStatusFn>);
static_assert(std::is_same_v<decltype(&KXReceive), vrx::kxapi::ReceiveFn>);
static_assert(std::is_same_v<decltype(&KXSend), vrx::kxapi::SendFn>);
