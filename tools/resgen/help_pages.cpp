/*
 * Checks a help resource's pages and title, then writes them as one little-endian byte table,
 * which reaches the caller only when complete.
 */
#include "tools/resgen/help_pages.h"

namespace vrx::resgen {
namespace {

// Low byte first; bits above the lowest 16 are dropped, so callers check ranges beforehand.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

bool EncodeHelpPages(const std::vector<HelpPageSpec>& pages, const std::string& title, Bytes& out,
                     std::string& error) {
  out.clear();
  if (pages.empty() || pages.size() > 0xFFFF) {
    error = "a help resource has 1 to 65535 pages";
    return false;
  }
  if (title.find('\0') != std::string::npos) {
    error = "the help title contains a zero byte";
    return false;
  }
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(pages.size()));
  for (const HelpPageSpec& page : pages) {
    // Tests the last id, not the count: first frame 65535 passes with 1 frame and fails with 2.
    if (page.frames > 0 && static_cast<std::uint32_t>(page.first_frame) + page.frames - 1 > 0xFFFF) {
      error = "help frame ids run past 65535";
      return false;
    }
    Put16(b, page.text_id);
    Put16(b, page.frames);
    Put16(b, page.first_frame);
    Put16(b, page.flags);
  }
  b.insert(b.end(), title.begin(), title.end());
  b.push_back(0);
  out = std::move(b);
  return true;
}

}  // namespace vrx::resgen
