// The Windows side of the command channels: replies posted to a window, and
// the SNMP community read from the machine setting.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "monitor/comm/command_channel.h"

namespace vrx {

// The community of network command packets: the machine value
// snmp::kCommunitySettingName under VRXCommon, else snmp::kDefaultCommunity
// (also for a value the ANSI code page cannot spell).
[[nodiscard]] std::string ReadSnmpCommunity();

// Gives |channel| the machine's community.
void UseMachineCommunity(CKxApiEx2& channel);

// The window form: each reply is announced to |window| with WM_KXCMD_REPLY
// (posted, never sent), 1000 ms between rounds; the machine's community.
[[nodiscard]] bool StartBlockingThread(CKxCmdChnl& channel, HWND window, std::span<const uint32_t> channels);

}  // namespace vrx
