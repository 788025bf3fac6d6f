/*
 * Gathers from the registry and the agent control what the portable rules need, then lets those
 * rules decide. The CCheckBid constructor settles the generation once from the driver values;
 * AllowMonitoring later reads the machine state that belongs to it, afresh on each call. The
 * shared set-up check is separate and turns the router key's values into a list for the portable
 * test.
 */
#include "monitor/session/check_bid_win.h"

#include <utility>
#include <vector>

#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/reg_key_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/session/agent_control_win.h"
#include "monitor/session/check_bid.h"

namespace vrx {
namespace {

constexpr wchar_t kGen1Key[] = L"Software\\ORVEK\\KXPrinter\\SAgent";
constexpr wchar_t kGen2Key[] = L"Software\\ORVEK\\KXPrinter\\SAgent2";
constexpr wchar_t kGen4Key[] = L"Software\\ORVEK\\KXPrinter4\\SAgent4";
constexpr wchar_t kRouterKey[] = L"Software\\ORVEK\\KXPrinter\\KXRequestRouter";
constexpr wchar_t kAllowMonitoring[] = L"AllowMonitoring";

// A key that cannot be opened gives nullopt, and the rules count that as 0, so monitoring is not
// allowed by default.
std::optional<DWORD> MachineDword(const wchar_t* key, const wchar_t* value) {
  const RegKey opened(HKEY_LOCAL_MACHINE, key);
  if (!opened.IsOpen()) return std::nullopt;
  return opened.QueryDwordValue(value);
}

}  // namespace

CCheckBid::CCheckBid(const std::wstring& driver, const std::wstring& printer) : driver_(driver), printer_(printer) {
  LogScope log(L"CCheckBid::JudgementBiDirectionalModule");
  // Without both names nothing is looked up and generation_ keeps its initial 1.
  if (driver.empty() || printer.empty()) return;
  const PrinterIdentity id{printer, driver, L"", L""};
  const std::optional<DWORD> version = DriverValueDword(id, L"KXAPI_VERSION");
  log.Print(L"CCheckBid::JudgementBiDirectionalModule : KXAPI Version %d\n", static_cast<int>(version.value_or(0)));
  // The library name is looked up only when the version is missing or 0, the same condition under
  // which JudgeGeneration reads it.
  generation_ = JudgeGeneration(version, version.value_or(0) == 0 ? ConfiguredKxApiName(id) : std::wstring());
}

bool CCheckBid::AllowMonitoring() const {
  MonitoringAnswers answers;
  switch (generation_) {
    case 4: {
      SAgentControl control;
      answers.agent_library = control.Initialize(driver_, printer_);
      if (answers.agent_library) answers.agent_state = control.Check();
      answers.allow_gen4 = MachineDword(kGen4Key, kAllowMonitoring);
      break;
    }
    case 2:
      answers.allow_gen2 = MachineDword(kGen2Key, kAllowMonitoring);
      break;
    // Generation 3 lands here too, but the rule answers false for it whatever the key says.
    default:
      answers.gen1_key = RegKey(HKEY_LOCAL_MACHINE, kGen1Key).IsOpen();
      break;
  }
  // The qualifier is needed because the member of the same name hides the free function.
  return vrx::AllowMonitoring(generation_, answers);
}

bool IsSharedPrinterSetupInRegistry() {
  const RegKey key(HKEY_LOCAL_MACHINE, kRouterKey);
  if (!key.IsOpen()) return false;
  std::vector<std::pair<std::wstring, std::wstring>> values;
  // An empty name marks the end of the enumeration; the bound stops the loop after 100 values at
  // the latest.
  for (DWORD index = 0; index < 100; ++index) {
    const std::wstring name = key.EnumValue(index);
    if (name.empty()) break;
    values.emplace_back(name, key.QueryString(name.c_str()));
  }
  return IsSharedPrinterSetup(values);
}

}  // namespace vrx
