/*
 * Holds the table of interface operations and decides how a printer is reached: through a module
 * or through a remote binding to its server. ChooseLinkMode takes the server out of the printer
 * name, ComposeBinding turns a server into protocol, address and endpoint, and BindingString joins
 * these into one text. The choice and the composition apply the same character check to the
 * server. Nothing is stored between calls, and the returned views point into the caller's text,
 * which must outlive them.
 */
#include "monitor/progress/progress_link.h"

#include "common/text/text.h"

namespace vrx::progress {
namespace {

constexpr std::array<ProgressOpEntry, kProgressOpCount> kOps = {{
    {ProgressOp::kLoad, "OVMA_Load", 0, 1},
    {ProgressOp::kFree, "OVMA_Free", 0, 2},
    {ProgressOp::kOpen, "OVMA_Open", 53, 6},
    {ProgressOp::kClose, "OVMA_Close", 4, 7},
    {ProgressOp::kTest, "OVMA_Test", 5, 8},
    {ProgressOp::kGetCurrentJob, "OVMA_GetCurrentJob", 102, 11},
    {ProgressOp::kTestJob, "OVMA_TestJob", 103, 12},
    {ProgressOp::kSetJobInfo, "OVMA_SetJobInfo", 200, 13},
    {ProgressOp::kGetJobInfo, "OVMA_GetJobInfo", 202, 15},
    {ProgressOp::kStartProgress, "OVMA_StartProgress", 300, 16},
    {ProgressOp::kEndProgress, "OVMA_EndProgress", 301, 17},
}};

// ProgressOpInfo uses the enum value as an index, so a row out of place would return another
// operation's entry; the assertion below stops the build instead.
constexpr bool OpsInEnumOrder() {
  for (std::size_t i = 0; i < kOps.size(); ++i) {
    if (static_cast<std::size_t>(kOps[i].op) != i) return false;
  }
  return true;
}
static_assert(OpsInEnumOrder());

// Longest server part a binding takes (the name buffer holds 260 units).
constexpr std::size_t kMaxServerPart = 260;

bool ContainsEmf(std::u16string_view datatype) { return datatype.find(u"EMF") != std::u16string_view::npos; }

}  // namespace

std::span<const ProgressOpEntry, kProgressOpCount> ProgressOps() { return kOps; }

const ProgressOpEntry& ProgressOpInfo(ProgressOp op) { return kOps[static_cast<std::size_t>(op)]; }

// Only the listed ids have a size of their own, and only when data is passed: 103 gives 8, but 103
// without data gives the placeholder's size.
RemoteData RemoteSetJobInfoData(std::uint32_t info_id, bool has_data) {
  if (has_data) {
    if (info_id == 103) return {8, false};
    if (info_id == 104 || (info_id >= 200 && info_id <= 203)) return {4, false};
  }
  return {static_cast<std::uint32_t>(kRemotePlaceholder.size()), true};
}

std::optional<std::u16string_view> ServerPart(std::u16string_view printer_name) {
  if (printer_name.substr(0, 2) != u"\\\\") return std::nullopt;
  const std::u16string_view rest = printer_name.substr(2);
  // Without a further backslash find returns npos and the whole rest is the server. A name of just
  // two backslashes gives an empty part, not none.
  return rest.substr(0, rest.find(u'\\'));
}

std::u16string_view PrinterWithoutServer(std::u16string_view printer_name) {
  const auto server = ServerPart(printer_name);
  if (!server) return printer_name;
  // Index of the backslash after the server: for \\srv\Laser it is 5, and the printer name starts
  // at 6. With no such backslash the result is empty.
  const std::size_t rest = 2 + server->size();
  return rest < printer_name.size() ? printer_name.substr(rest + 1) : std::u16string_view();
}

bool IsSafeBindingPart(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t unit : text) {
    if (unit < 0x20 || unit == 0x7F) return false;
    // These characters separate or quote the parts of a binding string, so one inside a part could
    // shift where that part ends.
    if (std::u16string_view(u"\\[]:@,=\"").find(unit) != std::u16string_view::npos) return false;
  }
  return true;
}

// A failed condition or an absent answer falls back to the default choice. The name is checked
// before the queries run, and the despooling setting is asked for only from major version 6 on.
ModeChoice ChooseLinkMode(std::u16string_view printer_name, const ModeQueries& queries) {
  ModeChoice module;
  if (!queries.is_nt) return module;
  const auto server = ServerPart(printer_name);
  if (!server || server->empty() || server->size() >= kMaxServerPart || !IsSafeBindingPart(*server)) return module;
  if (!queries.job_datatype) return module;
  const auto datatype = queries.job_datatype();
  if (!datatype || !ContainsEmf(*datatype)) return module;
  if (queries.os_major >= 6) {
    if (!queries.emf_despooling_setting) return module;
    const auto setting = queries.emf_despooling_setting();
    if (!setting || *setting == 0) return module;
  }
  return {LinkMode::kRemote, std::u16string(*server)};
}

std::u16string_view ServiceName(std::u16string_view driver_value) {
  return driver_value.empty() ? kDefaultServiceName : driver_value;
}

std::optional<BindingParts> ComposeBinding(std::u16string_view server, std::u16string_view service_name,
                                           std::u16string_view computer_name) {
  if (!IsSafeBindingPart(server)) return std::nullopt;
  // The printer's server is this computer, so local RPC is used with no address or endpoint, and
  // the service name is not looked at.
  if (!computer_name.empty() && EqualsIgnoreAsciiCase(server, computer_name)) {
    return BindingParts{u"ncalrpc", {}, {}};
  }
  if (!IsSafeBindingPart(service_name)) return std::nullopt;
  return BindingParts{u"ncacn_np", std::u16string(server), u"\\pipe\\" + std::u16string(service_name)};
}

std::u16string BindingString(const BindingParts& parts) {
  // Server srv and service meter give ncacn_np:srv[\pipe\meter]; the local form has no brackets
  // and is just ncalrpc with a colon.
  std::u16string text = parts.protocol + u":" + parts.network_address;
  if (!parts.endpoint.empty()) text += u"[" + parts.endpoint + u"]";
  return text;
}

std::optional<std::u16string> ModulePath(std::u16string_view program_path, std::u16string_view module_name) {
  const auto slash = program_path.rfind(u'\\');
  if (slash == std::u16string_view::npos || !IsBareFileName(module_name)) return std::nullopt;
  // The cut keeps the last backslash, so C:\App\main.exe with link.dll gives C:\App\link.dll.
  return std::u16string(program_path.substr(0, slash + 1)) + std::u16string(module_name);
}

}  // namespace vrx::progress
