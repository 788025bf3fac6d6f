// A page for black-only printing: drawn in black and white alone, so its
// summary marks it black-only and a job that checks for such pages (job
// flag 0x2000) prints it with the monochrome engine. Portable: jobplay
// plays it against the library, the native pipeline tests render the same
// page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/pagemaker/demo_pages.h"

namespace vrx::jobplay {

// The page's records (summary last), sized like the page maker's pages.
[[nodiscard]] bool MakeBlackPage(const pagemaker::PageSetup& setup, std::vector<std::uint8_t>& records,
                                 std::string& error);

}  // namespace vrx::jobplay
