/*
 * Looks up the machine's SNMP community and hands it to a command channel before the channel's
 * thread starts, so the setting is in place when the first round runs.
 */
#include "monitor/comm/command_channel_win.h"

#include <memory>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/text/text_win.h"
#include "common/win/window_sink_win.h"

namespace vrx {

std::string ReadSnmpCommunity() {
  LogScope log(L"ReadSnmpCommunity");
  const std::wstring name(snmp::kCommunitySettingName.begin(), snmp::kCommunitySettingName.end());
  const MachineRegKey key(reg::kCommonKey);
  const std::wstring value = key.QueryString(name.c_str());
  // An absent value and a blank one both read as empty here and take the default without a log
  // line; only a failed conversion is logged.
  if (value.empty()) return std::string(snmp::kDefaultCommunity);
  const auto community = ToAnsiCodePage(std::wstring_view(value));
  if (!community || community->empty()) {
    log.Print(L"Error : community not convertible, the default is used\n");
    return std::string(snmp::kDefaultCommunity);
  }
  return *community;
}

void UseMachineCommunity(CKxApiEx2& channel) { channel.set_community(ReadSnmpCommunity()); }

bool StartBlockingThread(CKxCmdChnl& channel, HWND window, std::span<const uint32_t> channels) {
  UseMachineCommunity(channel);
  return channel.StartBlockingThread(std::make_unique<win::WindowSink>(window), channels, CKxCmdChnl::kWindowTiming);
}

}  // namespace vrx
