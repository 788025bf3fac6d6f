// Reads PWG Raster through libcups's raster reader, page by page and line by
// line, and tells whether the stream was whole: every page had all its
// lines and nothing but the next page header followed them. Printer data
// may hold several streams one after another: a sync word where the next
// page header could begin starts a new stream (a reader of its own for
// libcups), and the page numbers run on. The bytes pass
// through a guard (pwg_guard.h) that checks each page header before libcups
// sees it. Used by the vrxraster tool and its fuzz target (any bytes
// through the same path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vrx::tools::vrxraster {

// Pages beyond this are refused before any line buffer is allocated.
inline constexpr std::uint32_t kMaxSide = 20000;

struct PageInfo {
  std::uint32_t number = 0;  // from 1
  std::uint32_t width = 0, height = 0;
  std::uint32_t dpi_x = 0, dpi_y = 0;
  std::uint32_t colors = 0;  // 1 (grey) or 3 (RGB), 8 bits each
  std::uint32_t bytes_per_line = 0;
};

struct PageResult {
  PageInfo info;
  std::uint32_t lines = 0;  // lines read
};

struct DecodeResult {
  std::vector<PageResult> pages;
  std::uint32_t streams = 0;  // sync words read
  std::vector<std::uint64_t> stream_starts;  // byte offset of each sync word
  bool clean_end = false;  // the stream ended right after the last page
  std::string error;       // why the stream was not whole; empty when it was
  [[nodiscard]] bool Whole() const;
};

// Reads up to n bytes into the buffer: the count, 0 at the end, < 0 on error.
using ReadFn = std::function<std::ptrdiff_t(std::uint8_t* buffer, std::size_t n)>;

// Receives the decoded pages; a false answer stops decoding with an error.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual bool BeginPage(const PageInfo&) { return true; }
  virtual bool Line(const PageInfo&, std::uint32_t /*y*/, const std::uint8_t* /*line*/) { return true; }
  virtual bool EndPage(const PageInfo&) { return true; }
};

// Pages wider or higher than |max_side| (at most kMaxSide) are refused.
[[nodiscard]] DecodeResult DecodePwg(const ReadFn& read, PageSink& sink, std::uint32_t max_side = kMaxSide);

// "page N: W x H px, R x R dpi, lines L/H"
[[nodiscard]] std::string DescribePage(const PageResult& page);

}  // namespace vrx::tools::vrxraster
