// Our stand-in of the maker's progress service: the progress service
// interface over ncacn_np (the pipe named after the service) and ncalrpc,
// registered with the endpoint mapper, each load context answered by its own
// scripted job list. Tests start it and end it by its process id.
//   vrxprgsv.exe [SERVICE_NAME [READY_EVENT]]
// READY_EVENT, when given, is set once the service listens.
#include <windows.h>
#include <rpc.h>

#include <memory>
#include <span>

#include "monitor/contract/progress_service.h"
#include "standins/progress/progress_env_win.h"

namespace {

using vrx::progsim::win::ScriptedSim;

// The context handle is the ScriptedSim pointer itself: PsLoad creates it, and PsFree or the
// rundown deletes it.
ScriptedSim* Session(PROGRESS_CONTEXT context) { return static_cast<ScriptedSim*>(context); }

// The client sends this text where it has no data or no buffer.
constexpr char kPlaceholder[] = "OVMA_DUMMY_DATA";
// The size compared leaves out the terminating zero: the text is 15 bytes.
bool IsPlaceholder(const byte* data, ULONG size) {
  return data && size == sizeof(kPlaceholder) - 1 && memcmp(data, kPlaceholder, size) == 0;
}

}  // namespace

extern "C" {

LONG PsReserved0(handle_t) { return 0; }
LONG PsReserved3(handle_t) { return 0; }
LONG PsReserved4(handle_t) { return 0; }
LONG PsReserved5(handle_t) { return 0; }
LONG PsReserved9(handle_t) { return 0; }
LONG PsReserved10(handle_t) { return 0; }
LONG PsReserved14(handle_t) { return 0; }

// The new session has no jobs yet; they come with PsOpen, which loads the script. A failed
// allocation gives a null context and the answer 0.
LONG PsLoad(handle_t, PROGRESS_CONTEXT* context, const wchar_t* printer, const wchar_t* module_name) {
  if (!context || !printer) return 0;
  *context = new (std::nothrow) ScriptedSim();
  return *context ? 1 : 0;
}

// Setting the context to null tells the RPC runtime that it is closed, so no rundown follows for
// the deleted session.
LONG PsFree(PROGRESS_CONTEXT* context) {
  if (!context || !*context) return 0;
  delete Session(*context);
  *context = nullptr;
  return 1;
}

// Called by the RPC runtime when a client goes away without PsFree; without it that session would
// leak.
void __RPC_USER PROGRESS_CONTEXT_rundown(PROGRESS_CONTEXT context) { delete Session(context); }

LONG PsOpen(PROGRESS_CONTEXT context, const wchar_t* printer, const wchar_t* port, ULONG level, ULONG job_size,
            const byte* job) {
  // The job arrives as raw bytes, so at least four are required before they are copied into a
  // DWORD.
  if (!context || !printer || job_size < 4 || !job) return 0;
  DWORD opening = 0;
  memcpy(&opening, job, sizeof(opening));
  return Session(context)->Open(printer, port, level, opening) ? 1 : 0;
}

// Here and below a null context answers 0, the interface's failure value.
LONG PsClose(PROGRESS_CONTEXT context) { return context ? Session(context)->sim().Close() : 0; }
LONG PsTest(PROGRESS_CONTEXT context) { return context ? Session(context)->sim().Test() : 0; }
ULONG PsGetCurrentJob(PROGRESS_CONTEXT context) { return context ? Session(context)->sim().GetCurrentJob() : 0; }
LONG PsTestJob(PROGRESS_CONTEXT context, ULONG job) { return context ? Session(context)->sim().TestJob(job) : 0; }

LONG PsSetJobInfo(PROGRESS_CONTEXT context, ULONG job, ULONG info_id, ULONG data_size, const byte* data) {
  if (!context) return 0;
  // The placeholder must count as no data: its 15 bytes would otherwise pass the length check of a
  // four-byte identifier such as 201, and its letters would be taken as a command. An empty span
  // makes the write fail.
  const ULONG size = !data || IsPlaceholder(data, data_size) ? 0 : data_size;
  return Session(context)->sim().SetJobInfo(job, info_id, std::span(data, size));
}

LONG PsGetJobInfo(PROGRESS_CONTEXT context, ULONG job, ULONG info_id, ULONG buffer_size, byte* buffer,
                  ULONG* needed) {
  if (!context) return 0;
  std::uint32_t wanted = 0;
  // As for writes, a placeholder is no buffer. The read then fails for lack of room, but |wanted|
  // still carries the size, so a client can ask for it first.
  const ULONG size = !buffer || IsPlaceholder(buffer, buffer_size) ? 0 : buffer_size;
  const int result = Session(context)->sim().GetJobInfo(job, info_id, std::span(buffer, size), wanted);
  if (needed) *needed = wanted;
  return result;
}

LONG PsStartProgress(PROGRESS_CONTEXT context, ULONG job) {
  return context ? Session(context)->sim().StartProgress(job) : 0;
}
LONG PsEndProgress(PROGRESS_CONTEXT context, ULONG job) {
  return context ? Session(context)->sim().EndProgress(job) : 0;
}

}  // extern "C"

// The exit codes 10 to 15 tell which setup step failed, in the order of the steps.
int wmain(int argc, wchar_t** argv) {
  const std::wstring service = argc > 1 ? argv[1] : L"ORVEK_PM_RPCV2_01";
  std::wstring pipe = L"\\pipe\\" + service;
  std::wstring local = L"vrxprg_" + service;
  RPC_STATUS status = RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncacn_np")),
                                             RPC_C_PROTSEQ_MAX_REQS_DEFAULT,
                                             reinterpret_cast<RPC_WSTR>(pipe.data()), nullptr);
  if (status != RPC_S_OK) return 10;
  status = RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")),
                                  RPC_C_PROTSEQ_MAX_REQS_DEFAULT, reinterpret_cast<RPC_WSTR>(local.data()), nullptr);
  if (status != RPC_S_OK) return 11;
  status = RpcServerRegisterIf(VrxProgressService_v1_0_s_ifspec, nullptr, nullptr);
  if (status != RPC_S_OK) return 12;
  // Asked for only after both protocol sequences are set up, since the vector lists the bindings
  // that exist at this moment.
  RPC_BINDING_VECTOR* bindings = nullptr;
  status = RpcServerInqBindings(&bindings);
  if (status != RPC_S_OK) return 13;
  status = RpcEpRegisterW(VrxProgressService_v1_0_s_ifspec, bindings, nullptr,
                          reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"progress service stand-in")));
  RpcBindingVectorFree(&bindings);
  if (status != RPC_S_OK) return 14;
  // TRUE makes the call return at once instead of blocking, which leaves room to signal readiness
  // before the wait below.
  status = RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE);
  if (status != RPC_S_OK) return 15;
  if (argc > 2) {
    // The event is opened, not created, so the starter must create it first. If it cannot be
    // opened the service runs on without signalling.
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (ready) {
      SetEvent(ready);
      CloseHandle(ready);
    }
  }
  // Keeps the process alive while the RPC runtime's threads serve the calls.
  RpcMgmtWaitServerListen();
  return 0;
}
