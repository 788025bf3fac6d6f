// Our stand-in of the maker's progress module: the interface's operations,
// exported by ordinal only (the .def files), answered by the scripted job
// list. The progress handle is the process's one simulator.
#include <windows.h>

#include <span>

#include "monitor/contract/progress_module_contract_win.h"
#include "standins/progress/progress_env_win.h"

namespace {

vrx::progsim::win::ScriptedSim& Sim() {
  static vrx::progsim::win::ScriptedSim sim;
  return sim;
}

bool Valid(HANDLE progress) { return progress == &Sim(); }

// A real access violation where the script asks for one: what saves the
// caller is its own fault guard.
[[gnu::noinline]] void MaybeFault(const char* operation) {
  if (!Sim().sim().Faults(operation)) return;
  volatile int* volatile target = nullptr;
  *target = 0;
}

// No C++ exception may leave the module.
template <typename Call>
auto NoThrow(const Call& call) -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    return {};
  }
}

}  // namespace

extern "C" {

HANDLE WINAPI OvmaOpen(LPCWSTR printer, LPCWSTR port, DWORD level, DWORD* job) {
  HANDLE opened = NoThrow([&]() -> HANDLE {
    if (!printer || !job) return nullptr;
    return Sim().Open(printer, port, level, *job) ? &Sim() : nullptr;
  });
  MaybeFault("Open");
  return opened;
}

BOOL WINAPI OvmaClose(HANDLE progress) {
  MaybeFault("Close");
  return NoThrow([&]() -> BOOL { return Valid(progress) ? Sim().sim().Close() : FALSE; });
}

BOOL WINAPI OvmaTest(HANDLE progress) {
  MaybeFault("Test");
  return NoThrow([&]() -> BOOL { return Valid(progress) ? Sim().sim().Test() : FALSE; });
}

DWORD WINAPI OvmaGetCurrentJob(HANDLE progress) {
  MaybeFault("GetCurrentJob");
  return NoThrow([&]() -> DWORD { return Valid(progress) ? Sim().sim().GetCurrentJob() : 0; });
}

BOOL WINAPI OvmaTestJob(HANDLE progress, DWORD job) {
  MaybeFault("TestJob");
  return NoThrow([&]() -> BOOL { return Valid(progress) ? Sim().sim().TestJob(job) : FALSE; });
}

BOOL WINAPI OvmaSetJobInfo(HANDLE progress, DWORD job, DWORD info_id, LPVOID data) {
  MaybeFault("SetJobInfo");
  return NoThrow([&]() -> BOOL {
    if (!Valid(progress)) return FALSE;
    const std::size_t size = data ? vrx::progsim::JobInfoSize(info_id) : 0;
    return Sim().sim().SetJobInfo(job, info_id, std::span(static_cast<const std::uint8_t*>(data), size));
  });
}

BOOL WINAPI OvmaGetJobInfo(HANDLE progress, DWORD job, DWORD info_id, LPVOID buffer, DWORD size, LPDWORD needed) {
  MaybeFault("GetJobInfo");
  return NoThrow([&]() -> BOOL {
    if (!Valid(progress)) return FALSE;
    std::uint32_t wanted = 0;
    const std::span<std::uint8_t> out(static_cast<std::uint8_t*>(buffer), buffer ? size : 0);
    const int result = Sim().sim().GetJobInfo(job, info_id, out, wanted);
    if (needed) *needed = wanted;
    return result;
  });
}

BOOL WINAPI OvmaStartProgress(HANDLE progress, DWORD job) {
  MaybeFault("StartProgress");
  return NoThrow([&]() -> BOOL { return Valid(progress) ? Sim().sim().StartProgress(job) : FALSE; });
}

BOOL WINAPI OvmaEndProgress(HANDLE progress, DWORD job) {
  MaybeFault("EndProgress");
  return NoThrow([&]() -> BOOL { return Valid(progress) ? Sim().sim().EndProgress(job) : FALSE; });
}

}  // extern "C"
