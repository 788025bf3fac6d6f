// The portable half of the link to the maker's progress interface: its
// eleven operations with their module export ordinals and remote procedure
// numbers, the choice between the in-process module and the progress
// service on a print server, and the service binding. The Win32 layer loads
// the module or binds to the service and makes the calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrx::progress {

enum class ProgressOp {
  kLoad,
  kFree,
  kOpen,
  kClose,
  kTest,
  kGetCurrentJob,
  kTestJob,
  kSetJobInfo,
  kGetJobInfo,
  kStartProgress,
  kEndProgress,
};
inline constexpr std::size_t kProgressOpCount = 11;

struct ProgressOpEntry {
  ProgressOp op;
  const char* name;
  std::uint16_t ordinal;    // module export; 0 for load and free, which load or free the module itself
  std::uint16_t procedure;  // remote procedure number
};

// In the order of ProgressOp.
[[nodiscard]] std::span<const ProgressOpEntry, kProgressOpCount> ProgressOps();
[[nodiscard]] const ProgressOpEntry& ProgressOpInfo(ProgressOp op);

// The service's interface identity.
inline constexpr std::string_view kProgressServiceUuid = "749286b0-bbf4-11d2-b3c8-0090cc003031";
inline constexpr std::uint16_t kProgressServiceVersionMajor = 1;
inline constexpr std::uint16_t kProgressServiceVersionMinor = 0;
// The service name when the driver names none ("VRXSRV_INTERNALNAME").
inline constexpr std::u16string_view kDefaultServiceName = u"ORVEK_PM_RPCV2_01";
// The module when the driver names none, and its interface level.
inline constexpr std::u16string_view kDefaultModuleName = u"ovipgi10.dll";
inline constexpr int kDefaultModuleLevel = 1;
inline constexpr int kDriverModuleLevel = 2;

// Remote data sizes: what OVMA_SetJobInfo sends, and the placeholder sent
// where there is no data (or, for OVMA_GetJobInfo, no buffer size).
inline constexpr std::string_view kRemotePlaceholder = "OVMA_DUMMY_DATA";  // 15 bytes, no terminator
struct RemoteData {
  std::uint32_t size;
  bool placeholder;  // send kRemotePlaceholder instead of the caller's data
};
[[nodiscard]] RemoteData RemoteSetJobInfoData(std::uint32_t info_id, bool has_data);

enum class LinkMode { kModule = 0, kRemote = 1 };

// What the mode choice asks the system; each question is asked only when the
// ones before it allow remote mode.
struct ModeQueries {
  bool is_nt = true;
  std::uint32_t os_major = 0;
  // The data type of the starting job, asked at level 2; none when the
  // spooler cannot answer.
  std::function<std::optional<std::u16string>()> job_datatype;
  // The printer data "EMFDespoolingSetting"; none when it does not exist.
  std::function<std::optional<std::uint32_t>()> emf_despooling_setting;
};

struct ModeChoice {
  LinkMode mode = LinkMode::kModule;
  std::u16string server;  // remote mode: the server part of the printer name
};

// The server part of "\\server\printer": the text after the leading "\\" up
// to the next '\' (or the end); none when the name does not start with "\\".
[[nodiscard]] std::optional<std::u16string_view> ServerPart(std::u16string_view printer_name);

// The printer name as the service on the server knows it: without its
// "\\server\" part; a local name as it is.
[[nodiscard]] std::u16string_view PrinterWithoutServer(std::u16string_view printer_name);

// Whether |text| can stand in a binding unchanged: not empty and free of
// control characters and of the characters that separate a binding's parts
// ('\\', '[', ']', ':', '@', ',', '=', '"'), so that it cannot compose a
// different binding.
[[nodiscard]] bool IsSafeBindingPart(std::u16string_view text);

// Remote mode when the system is NT, the printer name has a server part that
// is not empty, shorter than 260 characters and safe for a binding, the
// starting job's data type contains "EMF", and EMF despooling is on (always
// before major version 6, else the printer data must exist and be non-zero).
// Otherwise module mode.
[[nodiscard]] ModeChoice ChooseLinkMode(std::u16string_view printer_name, const ModeQueries& queries);

// The parts of the service binding, for the RPC runtime's composer.
struct BindingParts {
  std::u16string protocol;         // "ncacn_np" or "ncalrpc"
  std::u16string network_address;  // the server; empty for ncalrpc
  std::u16string endpoint;         // "\pipe\" + service name; empty for ncalrpc
};

// The service name to use: |driver_value|, or the default when it is empty.
[[nodiscard]] std::u16string_view ServiceName(std::u16string_view driver_value);

// ncacn_np to the server's pipe named after the service, or ncalrpc without
// address and endpoint when the server is this computer (names compared
// without ASCII case). None when the server or the service name is not safe
// for a binding.
[[nodiscard]] std::optional<BindingParts> ComposeBinding(std::u16string_view server, std::u16string_view service_name,
                                                         std::u16string_view computer_name);

// The string binding the RPC runtime composes from |parts|
// ("ncacn_np:server[\pipe\name]", "ncalrpc:").
[[nodiscard]] std::u16string BindingString(const BindingParts& parts);

// The module file: the directory of the running program joined with the
// module name. None when the program path has no directory or the module
// name is not a bare file name: a bare name would let the loader's search
// reach the current directory.
[[nodiscard]] std::optional<std::u16string> ModulePath(std::u16string_view program_path,
                                                       std::u16string_view module_name);

}  // namespace vrx::progress
