/*
 * Carries the progress operations either to a module loaded into this process or to the service
 * over RPC. Load picks the mode and stores it in mode_, and the later operations branch on it. In
 * module mode an export is looked up by ordinal for each call and receives the caller's handle. In
 * remote mode the context obtained from PsLoad identifies the session, and the caller's handle is
 * only tested for zero. Calls to either side run under the fault guard, so a raised fault comes
 * back as a failed operation. The expected order is Load, Open, the job calls, Close, then Free.
 */
#include "monitor/progress/progress_link_win.h"

#include <rpc.h>
#include <winspool.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/log/scope_log.h"
#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"
#include "monitor/contract/progress_module_contract_win.h"
#include "monitor/contract/progress_service.h"

namespace vrx::progress::win {
namespace {

// Windows wchar_t and char16_t are both 16 bits wide, so copying unit by unit loses nothing in
// either direction.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string U16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

template <typename Fn>
Fn As(FARPROC proc) {
  // A null export stays null through the cast, which is why callers can test the typed pointer.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// Runs |call| (returning an int-sized result) inside the fault guard. A fault
// is a failed operation whose code is left as the thread's last error: for a
// remote call that is the RPC status the runtime raised.
template <typename Call>
long Guarded(const char* name, Call&& call) {
  const vrx::win::GuardedResult result = vrx::win::GuardedNamedCall(name, std::forward<Call>(call));
  // Zero is also an ordinary failure result. A caller that needs the fault code must read the last
  // error before making another API call.
  if (result.faulted()) {
    SetLastError(result.fault_code);
    return 0;
  }
  return result.value;
}

// The placeholder the service is sent where there is no data.
std::array<std::uint8_t, kRemotePlaceholder.size()> Placeholder() {
  std::array<std::uint8_t, kRemotePlaceholder.size()> bytes{};
  std::memcpy(bytes.data(), kRemotePlaceholder.data(), bytes.size());
  return bytes;
}

}  // namespace

void RpcBindingHolder::reset() {
  // Freeing and then clearing makes a second reset do nothing, so the failure paths and DropRemote
  // may both call it.
  if (binding_) RpcBindingFree(&binding_);
  binding_ = nullptr;
}

const std::u16string& ComputerName() {
  // Worked out once, on first use. A failure is kept too, as an empty name; that name equals no
  // server, so ComposeBinding then chooses the named pipe.
  static const std::u16string name = [] {
    wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // On success GetComputerNameW sets |size| to the length without the terminator, so the view
    // holds exactly the name.
    return GetComputerNameW(buffer, &size) ? U16(std::wstring_view(buffer, size)) : std::u16string();
  }();
  return name;
}

ModeQueries SystemModeQueries(const std::wstring& printer, DWORD starting_job) {
  ModeQueries queries;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // If the version cannot be read, the defaults remain: NT with major version 0. That counts as
  // before version 6, so the despooling setting is not asked.
  if (GetVersionExW(&version)) {
    queries.is_nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    queries.os_major = version.dwMajorVersion;
  }
  // Both callbacks hold copies of the printer name and job number, so they stay usable after the
  // arguments are gone. Each opens its own printer handle, and only when it is asked.
  queries.job_datatype = [printer, starting_job]() -> std::optional<std::u16string> {
    vrx::win::UniquePrinter handle;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), nullptr)) return std::nullopt;
    const auto bytes = vrx::win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
      return GetJobW(handle.get(), starting_job, 2, buffer, size, needed) != FALSE;
    });
    // The spooler returns the structure followed by the strings it points to, so a result shorter
    // than the structure cannot be read.
    if (!bytes || bytes->size() < sizeof(JOB_INFO_2W)) return std::nullopt;
    JOB_INFO_2W info;
    // Copies only the fixed part. pDatatype still points into |bytes|, which must therefore live
    // until U16 has copied the text.
    std::memcpy(&info, bytes->data(), sizeof(info));
    // A job without a data type is a known, empty answer, distinct from a spooler that cannot
    // answer. Neither contains "EMF", so both lead to module mode.
    if (!info.pDatatype) return std::u16string();
    return U16(info.pDatatype);
  };
  queries.emf_despooling_setting = [printer]() -> std::optional<std::uint32_t> {
    vrx::win::UniquePrinter handle;
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), nullptr)) return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD needed = 0;
    const DWORD status = GetPrinterDataW(handle.get(), const_cast<wchar_t*>(L"EMFDespoolingSetting"), &type,
                                         reinterpret_cast<BYTE*>(&value), sizeof(value), &needed);
    // A missing value, or data larger than the four bytes offered, ends here as no setting.
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
  };
  return queries;
}

// Releases only this side of a remote link. PsFree is called by Free alone, so call Free first if
// the service is to be told.
ProgressLinkWin::~ProgressLinkWin() { DropRemote(); }

void ProgressLinkWin::DropRemote() {
  // A context the service never released (it is gone): free our side of it.
  if (context_) RpcSsDestroyClientContext(&context_);
  // A null context is what the remote operations test before calling, so after this they return 0
  // without touching the service.
  context_ = nullptr;
  load_handle_ = 0;
  open_handle_ = 0;
  binding_.reset();
}

bool ProgressLinkWin::Load(std::u16string_view module_name, std::u16string_view printer, std::uint32_t starting_job,
                           std::u16string_view service_name) {
  LogScope log(L"ProgressLinkWin::Load");
  // A second Load changes nothing and reports success, even with other arguments. Call Free first
  // to switch printer or mode.
  if (loaded()) return true;
  if (printer.empty()) return false;
  ModeChoice choice;
  if (seams_.force_mode) {
    choice.mode = *seams_.force_mode;
    // A forced remote mode on a local printer uses this computer's own name as the server, which
    // ComposeBinding turns into a local ncalrpc binding.
    choice.server = std::u16string(ServerPart(printer).value_or(ComputerName()));
  } else {
    choice = ChooseLinkMode(printer, SystemModeQueries(Wide(printer), starting_job));
  }
  // Stored before the load is tried and kept if it fails. The operations still return 0 then, as
  // the module or context they need is absent.
  mode_ = choice.mode;
  log.Print(L"mode = %d\n", static_cast<int>(mode_));
  if (mode_ == LinkMode::kRemote) return LoadRemote(choice.server, printer, module_name, service_name);
  return LoadModule(module_name);
}

bool ProgressLinkWin::LoadModule(std::u16string_view module_name) {
  std::wstring program(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  // GetModuleFileNameW returns the buffer size when it had to cut the path, so a length equal to
  // the size is a failure and not a full path.
  if (length == 0 || length >= program.size()) return false;
  // Drops the unused zero characters, which would otherwise remain part of the string.
  program.resize(length);
  // Only ever beside the program: a bare name would let the search reach the
  // current directory.
  const auto path = ModulePath(U16(program), module_name);
  if (!path) return false;
  module_ = vrx::win::LoadModule(Wide(*path));
  return static_cast<bool>(module_);
}

bool ProgressLinkWin::LoadRemote(const std::u16string& server, std::u16string_view printer,
                                 std::u16string_view module_name, std::u16string_view service_name) {
  LogScope log(L"ProgressLinkWin::LoadRemote");
  // The server may turn out to be this computer: "desk1" on DESK1 gives protocol ncalrpc with
  // empty address and endpoint. Unusable names are refused before the RPC runtime sees them.
  const auto parts = ComposeBinding(server, ServiceName(service_name), ComputerName());
  if (!parts) {
    log.Print(L"binding refused\n");
    return false;
  }
  const std::wstring protocol = Wide(parts->protocol);
  const std::wstring address = Wide(parts->network_address);
  const std::wstring endpoint = Wide(parts->endpoint);
  RPC_WSTR composed = nullptr;
  // Empty parts are passed as null, meaning absent. With no endpoint in the binding, the runtime
  // finds the service's endpoint when the first call is made.
  RPC_STATUS status = RpcStringBindingComposeW(
      nullptr, reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(protocol.c_str())),
      address.empty() ? nullptr : reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(address.c_str())),
      endpoint.empty() ? nullptr : reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(endpoint.c_str())), nullptr,
      &composed);
  if (status != RPC_S_OK) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  // Copied for the log line below, because the runtime's own string is freed shortly after.
  binding_string_ = U16(reinterpret_cast<const wchar_t*>(composed));
  status = RpcBindingFromStringBindingW(composed, binding_.put());
  // Freed before the status check, so the string is released on success and on failure alike.
  RpcStringFreeW(&composed);
  if (status != RPC_S_OK) {
    SetLastError(static_cast<DWORD>(status));
    binding_.reset();
    return false;
  }
  // These strings own the text behind the raw pointers captured below and must stay in scope until
  // PsLoad returns.
  const std::wstring printer_text = Wide(printer);
  const std::wstring module_text = Wide(module_name);
  RPC_BINDING_HANDLE binding = binding_.get();
  // PsLoad writes the new context through this address. The lambda captures by value, so a
  // captured context_ pointer value could not bring the result back.
  void** context = &context_;
  const wchar_t* printer_ptr = printer_text.c_str();
  const wchar_t* module_ptr = module_text.c_str();
  load_handle_ = Guarded("PsLoad", [=] { return PsLoad(binding, context, printer_ptr, module_ptr); });
  log.Print(L"PsLoad = %ld (%ls)\n", load_handle_, reinterpret_cast<const wchar_t*>(binding_string_.c_str()));
  if (load_handle_ == 0) {
    // Saved first, because the clean-up makes RPC calls that may replace the last error the caller
    // is meant to see.
    const DWORD error = GetLastError();
    DropRemote();
    SetLastError(error);
    return false;
  }
  return true;
}

bool ProgressLinkWin::Free() {
  LogScope log(L"ProgressLinkWin::Free");
  if (mode_ == LinkMode::kModule) {
    const bool had = static_cast<bool>(module_);
    module_.reset();
    return had;
  }
  // Without a context there is nothing to tell the service, but a leftover binding is still
  // released.
  if (!context_) {
    DropRemote();
    return false;
  }
  // Passed by address so that the RPC stub can clear context_ once the service has released it.
  // DropRemote then has no context left to destroy.
  void** context = &context_;
  const long result = Guarded("PsFree", [=] { return PsFree(context); });
  const DWORD error = GetLastError();
  // The binding goes in every case; a context left over is destroyed here.
  DropRemote();
  // Only a result of 1 counts as success. For anything else the error saved before the clean-up is
  // put back.
  if (result != 1) SetLastError(error);
  return result == 1;
}

FARPROC ProgressLinkWin::Export(ProgressOp op) const {
  if (!module_) return nullptr;
  // The ordinal travels in place of a name pointer, so kOpen asks for export 53. Load and free
  // have ordinal 0 and must not be looked up here.
  return GetProcAddress(module_.get(), MAKEINTRESOURCEA(ProgressOpInfo(op).ordinal));
}

ProgressHandle ProgressLinkWin::Open(std::u16string_view printer, std::u16string_view port, std::uint32_t level,
                                     std::uint32_t job) {
  if (printer.empty()) return 0;
  const std::wstring port_text = Wide(port);
  if (mode_ == LinkMode::kModule) {
    const auto open = As<OvmaOpenFn>(Export(ProgressOp::kOpen));
    if (!open) return 0;
    const std::wstring printer_text = Wide(printer);
    const wchar_t* printer_ptr = printer_text.c_str();
    const wchar_t* port_ptr = port_text.c_str();
    // The module takes the job by address, so it gets a local copy that lives through the call.
    DWORD opening = job;
    HANDLE handle = nullptr;
    HANDLE* out = &handle;
    DWORD* opening_ptr = &opening;
    // The handle leaves through a pointer, since Guarded returns a long, which is 32 bits on
    // Windows and would cut a 64-bit handle. The 1 is only a filler result. After a fault |handle|
    // is still null unless it was written, and Open returns 0.
    Guarded("OVMA_Open", [=] {
      *out = open(printer_ptr, port_ptr, level, opening_ptr);
      return 1;
    });
    return reinterpret_cast<ProgressHandle>(handle);
  }
  if (!context_) return 0;
  // The service knows its printers by their local names, so "\\srv\VRX-7" is sent as "VRX-7".
  const std::wstring printer_text = Wide(PrinterWithoutServer(printer));
  const wchar_t* printer_ptr = printer_text.c_str();
  const wchar_t* port_ptr = port_text.c_str();
  // The service takes the job number as four raw bytes with a size. Job 5 travels as 05 00 00 00
  // on this little-endian platform.
  std::array<byte, 4> opening{};
  std::memcpy(opening.data(), &job, sizeof(job));
  const byte* opening_ptr = opening.data();
  void* context = context_;
  open_handle_ = Guarded("PsOpen", [=] {
    return PsOpen(context, printer_ptr, port_ptr, level, static_cast<ULONG>(opening.size()), opening_ptr);
  });
  // Going through uint32_t prevents sign extension: a result of -1 becomes 0xFFFFFFFF in a 64-bit
  // handle instead of all ones.
  return static_cast<ProgressHandle>(static_cast<std::uint32_t>(open_handle_));
}

int ProgressLinkWin::Close(ProgressHandle handle) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto close = As<OvmaHandleFn>(Export(ProgressOp::kClose));
    if (!close) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_Close", [=] { return close(h); }));
  }
  if (!context_) return 0;
  void* context = context_;
  const long result = Guarded("PsClose", [=] { return PsClose(context); });
  // Cleared whatever PsClose answered. The context stays, so the link itself lasts until Free.
  open_handle_ = 0;
  return static_cast<int>(result);
}

int ProgressLinkWin::Test(ProgressHandle handle) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto test = As<OvmaHandleFn>(Export(ProgressOp::kTest));
    if (!test) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_Test", [=] { return test(h); }));
  }
  if (!context_) return 0;
  // The handle is not sent; the context alone tells the service which session is meant.
  void* context = context_;
  return static_cast<int>(Guarded("PsTest", [=] { return PsTest(context); }));
}

std::uint32_t ProgressLinkWin::GetCurrentJob(ProgressHandle handle) {
  if (handle == 0) return 0;
  DWORD job = 0;
  // The job number comes back through a pointer, which keeps it unsigned instead of passing it
  // through Guarded's signed long. If the call faults before the write, it remains 0.
  DWORD* out = &job;
  if (mode_ == LinkMode::kModule) {
    const auto current = As<OvmaGetCurrentJobFn>(Export(ProgressOp::kGetCurrentJob));
    if (!current) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    Guarded("OVMA_GetCurrentJob", [=] {
      *out = current(h);
      return 1;
    });
    return job;
  }
  if (!context_) return 0;
  void* context = context_;
  Guarded("PsGetCurrentJob", [=] {
    *out = PsGetCurrentJob(context);
    return 1;
  });
  return job;
}

int ProgressLinkWin::TestJob(ProgressHandle handle, std::uint32_t job) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto test = As<OvmaJobFn>(Export(ProgressOp::kTestJob));
    if (!test) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_TestJob", [=] { return test(h, job); }));
  }
  if (!context_) return 0;
  void* context = context_;
  // A result of 0 may be the service's answer or a fault, in which case the last error holds the
  // raised code.
  return static_cast<int>(Guarded("PsTestJob", [=] { return PsTestJob(context, job); }));
}

int ProgressLinkWin::SetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id,
                                std::span<const std::uint8_t> data) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto set = As<OvmaSetJobInfoFn>(Export(ProgressOp::kSetJobInfo));
    if (!set) return 0;
    // The module reads as many bytes as the identifier implies (up to 8):
    // hand it a zero-padded copy at least that long.
    std::vector<std::uint8_t> copy(std::max<std::size_t>(data.size(), 8), 0);
    std::copy(data.begin(), data.end(), copy.begin());
    // Empty data is passed as null and not as eight zero bytes, so the module can tell the two
    // apart.
    void* pointer = data.empty() ? nullptr : copy.data();
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_SetJobInfo", [=] { return set(h, job, info_id, pointer); }));
  }
  if (!context_) return 0;
  // The identifier decides the size sent, not the caller's data. For 104 the size is 4: eight
  // bytes are cut to the first four, and two bytes are followed by two zeros.
  const RemoteData shape = RemoteSetJobInfoData(info_id, !data.empty());
  std::vector<std::uint8_t> sent(shape.size, 0);
  if (shape.placeholder) {
    // A placeholder shape has a size of 15, equal to the constant's length, so this copy stays
    // within it.
    std::memcpy(sent.data(), kRemotePlaceholder.data(), sent.size());
  } else {
    std::memcpy(sent.data(), data.data(), std::min<std::size_t>(data.size(), sent.size()));
  }
  void* context = context_;
  const byte* sent_ptr = sent.data();
  const ULONG sent_size = shape.size;
  return static_cast<int>(
      Guarded("PsSetJobInfo", [=] { return PsSetJobInfo(context, job, info_id, sent_size, sent_ptr); }));
}

int ProgressLinkWin::GetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id,
                                std::span<std::uint8_t> buffer, std::uint32_t& needed) {
  // Set before the early returns, so the caller never reads an old size after a failure.
  needed = 0;
  if (handle == 0) return 0;
  DWORD reported = 0;
  DWORD* reported_ptr = &reported;
  long result = 0;
  if (mode_ == LinkMode::kModule) {
    const auto get = As<OvmaGetJobInfoFn>(Export(ProgressOp::kGetJobInfo));
    if (!get) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    // An empty buffer goes as null with size 0, the form of a call that only asks for the needed
    // size.
    void* pointer = buffer.empty() ? nullptr : buffer.data();
    const DWORD size = static_cast<DWORD>(buffer.size());
    result = Guarded("OVMA_GetJobInfo", [=] { return get(h, job, info_id, pointer, size, reported_ptr); });
  } else {
    if (!context_) return 0;
    // The reply lands in a buffer of our own of the size we sent (the
    // placeholder when the caller has none); the caller's buffer takes
    // exactly its own size of it.
    auto placeholder = Placeholder();
    // A caller's buffer of 64 bytes gives a 64-byte reply buffer; no buffer gives 15 bytes, filled
    // with the placeholder.
    std::vector<std::uint8_t> reply(buffer.empty() ? placeholder.size() : buffer.size(), 0);
    if (buffer.empty()) std::memcpy(reply.data(), placeholder.data(), reply.size());
    void* context = context_;
    byte* reply_ptr = reply.data();
    const ULONG reply_size = static_cast<ULONG>(reply.size());
    ULONG remote_needed = 0;
    ULONG* remote_needed_ptr = &remote_needed;
    result = Guarded("PsGetJobInfo", [=] {
      return PsGetJobInfo(context, job, info_id, reply_size, reply_ptr, remote_needed_ptr);
    });
    reported = remote_needed;
    // Copied only on a non-zero result, so a failed or faulted remote call leaves the caller's
    // buffer as it was.
    if (result != 0 && !buffer.empty()) std::memcpy(buffer.data(), reply.data(), buffer.size());
  }
  // Reported even when the result is 0, so a caller whose buffer was too small can learn the size
  // from the same call.
  needed = reported;
  return static_cast<int>(result);
}

int ProgressLinkWin::StartProgress(ProgressHandle handle, std::uint32_t job) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto start = As<OvmaJobFn>(Export(ProgressOp::kStartProgress));
    if (!start) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_StartProgress", [=] { return start(h, job); }));
  }
  if (!context_) return 0;
  void* context = context_;
  // Nothing is recorded here about the started job, so pairing each start with an EndProgress for
  // the same job is up to the caller.
  return static_cast<int>(Guarded("PsStartProgress", [=] { return PsStartProgress(context, job); }));
}

int ProgressLinkWin::EndProgress(ProgressHandle handle, std::uint32_t job) {
  if (handle == 0) return 0;
  if (mode_ == LinkMode::kModule) {
    const auto end = As<OvmaJobFn>(Export(ProgressOp::kEndProgress));
    if (!end) return 0;
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    return static_cast<int>(Guarded("OVMA_EndProgress", [=] { return end(h, job); }));
  }
  if (!context_) return 0;
  void* context = context_;
  // Ends progress for the job only. The handle and the context remain valid, and Close and Free
  // are still needed.
  return static_cast<int>(Guarded("PsEndProgress", [=] { return PsEndProgress(context, job); }));
}

}  // namespace vrx::progress::win
