/*
 * Pure decision rules on values that the caller has already read, with no system access and no
 * shared state. JudgeGeneration picks a generation, and AllowMonitoring uses that number to choose
 * which of the collected answers counts. The other two functions stand alone.
 */
#include "monitor/session/check_bid.h"

#include "common/text/text.h"

namespace vrx {
namespace {

bool ContainsIgnoreCase(std::wstring_view text, std::wstring_view part) {
  if (part.size() > text.size()) return false;
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (EqualsIgnoreAsciiCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

}  // namespace

int JudgeGeneration(std::optional<uint32_t> kxapi_version, std::wstring_view kxapi32) {
  // A missing version and a stored 0 are treated alike: both fall through to the library name. A
  // version of 7 is capped to 4.
  const uint32_t version = kxapi_version.value_or(0);
  if (version >= 4) return 4;
  if (version >= 1) return static_cast<int>(version);
  if (ContainsIgnoreCase(kxapi32, L"KXAPI4")) return 4;
  if (ContainsIgnoreCase(kxapi32, L"KXAPI3")) return 3;
  if (ContainsIgnoreCase(kxapi32, L"KXAPI2")) return 2;
  return 1;
}

bool AllowMonitoring(int generation, const MonitoringAnswers& answers) {
  switch (generation) {
    case 4:
      // Once the agent library is there, its state alone decides; a failed check means no, even if
      // allow_gen4 is 1.
      if (answers.agent_library) return answers.agent_state && AgentStateAllows(*answers.agent_state);
      return answers.allow_gen4.value_or(0) != 0;
    case 3:
      return false;
    case 2:
      return answers.allow_gen2.value_or(0) != 0;
    default:
      return answers.gen1_key;
  }
}

bool IsSharedPrinterSetup(const std::vector<std::pair<std::wstring, std::wstring>>& values) {
  for (const auto& [name, data] : values) {
    if (name.size() != 5 || !EqualsIgnoreAsciiCase(std::wstring_view(name).substr(0, 3), L"KXP")) continue;
    if (name[3] < L'0' || name[3] > L'9' || name[4] < L'0' || name[4] > L'9') continue;
    if (EqualsIgnoreAsciiCase(data, L"SHARE")) return true;
  }
  return false;
}

std::wstring VersionBlockPath(uint16_t language, uint16_t code_page) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring path = L"\\StringFileInfo\\";
  for (uint16_t value : {language, code_page}) {
    // Shifts of 12, 8, 4 and 0 emit the highest digit first and keep leading zeros, so 0x0409
    // gives "0409".
    for (int shift = 12; shift >= 0; shift -= 4) path += kHex[(value >> shift) & 0xF];
  }
  path += L'\\';
  return path;
}

}  // namespace vrx
