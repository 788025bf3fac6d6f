// Which generation of the communication library a driver uses, and whether
// monitoring is allowed for it. Portable: the registry's answers come in as
// values, the Windows side reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx {

// The driver value "KXAPI_VERSION" when it is set, else the library file the
// driver names ("KXAPI32"): 1 to 4.
[[nodiscard]] int JudgeGeneration(std::optional<uint32_t> kxapi_version, std::wstring_view kxapi32);

// The state "CheckSAgent" reports when the agent monitors the printer.
[[nodiscard]] inline bool AgentStateAllows(int32_t state) { return state == 1 || state == 2; }

// What the registry and the agent control say, as far as the generation asks.
struct MonitoringAnswers {
  std::optional<int32_t> agent_state;     // generation 4: nullopt without the control library or a failed check
  bool agent_library = false;             // generation 4: the control library is there
  std::optional<uint32_t> allow_gen4;     // "AllowMonitoring" under the generation-4 key
  std::optional<uint32_t> allow_gen2;     // "AllowMonitoring" under the generation-2 key
  bool gen1_key = false;                  // the generation-1 key exists
};

[[nodiscard]] bool AllowMonitoring(int generation, const MonitoringAnswers& answers);

// A shared printer set-up: a request router value named "KXP" and two digits
// whose data is "SHARE" in any letter case.
[[nodiscard]] bool IsSharedPrinterSetup(const std::vector<std::pair<std::wstring, std::wstring>>& values);

// The string block of a version resource for a translation entry:
// "\StringFileInfo\LLLLCCCC\" with both as four upper-case hex digits.
[[nodiscard]] std::wstring VersionBlockPath(uint16_t language, uint16_t code_page);

}  // namespace vrx
