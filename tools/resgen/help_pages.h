// The help dialog's page table as the UI resource module carries it: a
// 16-bit page count, then per page the text's string id, the frame count
// (0 = no picture), the first frame's bitmap id (the frames are consecutive
// ids) and the flags, all 16-bit little-endian, then the dialog's title as a
// zero-terminated ANSI text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/resgen/image_files.h"

namespace vrx::resgen {

inline constexpr std::uint16_t kHelpLast = 1;   // finish button
inline constexpr std::uint16_t kHelpNext = 2;   // next usable
inline constexpr std::uint16_t kHelpBack = 4;   // back usable
inline constexpr std::uint16_t kHelpClose = 8;  // close shown

struct HelpPageSpec {
  std::uint16_t text_id = 0;
  std::uint16_t frames = 0;
  std::uint16_t first_frame = 0;
  std::uint16_t flags = 0;
};

// Fails (false, |error|) for no pages, more than 65535, frame ids past
// 65535, or a title containing a zero byte.
[[nodiscard]] bool EncodeHelpPages(const std::vector<HelpPageSpec>& pages, const std::string& title, Bytes& out,
                                   std::string& error);

}  // namespace vrx::resgen
