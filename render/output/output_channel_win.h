// The output channel bound to Win32: WritePrinter under the caller's
// critical section, spill files through the file API. These are the entry
// points the job layer calls with the caller's OutputChannel record.
#pragma once

#include <cstdint>

#include "render/output/output_channel.h"

namespace vrx::render::output {

// The Win32 platform (stateless, shared).
[[nodiscard]] ChannelPlatform& WinChannelPlatform();

// As in output_channel.h, with the Win32 platform.
[[nodiscard]] std::uint32_t SetChannelFlag(void* channel, std::uint32_t mask, bool on);
[[nodiscard]] int FlushChannel(void* channel);
[[nodiscard]] int WriteChannel(void* channel, const void* data, std::uint32_t length, std::uint32_t* written);

}  // namespace vrx::render::output
