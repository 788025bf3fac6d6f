// A summary of a PWG Raster stream as jobplay reports it: its pages, their
// sizes and resolutions, and whether every line of every page is present.
// Printer data may hold several streams one after another (the engine ends
// and starts the output module again when it changes): a sync word where
// the next page header could begin starts a new stream, and the pages run
// on.
// Portable and bounds-checked: the stream is the printer data the driver
// produced and is read like any outside input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vrx::jobplay {

struct PwgPage {
  std::uint32_t width = 0, height = 0;
  std::uint32_t dpi_x = 0, dpi_y = 0;
  std::uint32_t bits_per_pixel = 0;
  std::uint64_t ink_pixels = 0;  // pixels that are not white
  std::uint64_t pixel_hash = 0;  // FNV-1a over the decoded rows
  std::vector<std::uint8_t> pixels;  // the decoded rows, when asked for
};

struct PwgSummary {
  std::vector<PwgPage> pages;
  std::uint32_t streams = 0;  // sync words read; each stream has a page at least
  std::string error;  // empty when the stream is whole
};

// Decodes the whole stream. Pages larger than |max_pixels| are refused.
[[nodiscard]] PwgSummary SummarizePwg(std::span<const std::uint8_t> stream,
                                      std::uint64_t max_pixels = std::uint64_t{1} << 31, bool keep_pixels = false);

}  // namespace vrx::jobplay
