// Until the band loop renders real sheets, the library describes every sheet
// it is handed in one line of text and sends that line to the printer through
// the job's output channel, so the driver's whole data path runs end to end
// and a test or the driver player can see which pages went where.
//
// Line format (ASCII, CR LF):
//   sheet pages=<pages so far> slots=<n> tile=<index or -1>[ | slot=<i>
//   page=<file name or "memory"> bytes=<record bytes> last=<0|1>
//   tile_offset=<x>,<y>]...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::render {

[[nodiscard]] std::string DescribeSheet(const void* job, std::uint32_t slot_count, std::int32_t tile_index);

// The line as packets of the framed stream (2-byte little-endian length and
// payload), for a channel that expects framing.
[[nodiscard]] std::vector<std::uint8_t> FramePackets(const std::string& payload);

}  // namespace vrx::render
