/*
 * Decodes PWG Raster data in one forward pass and reports page sizes, ink counts and pixel hashes.
 * A single read position moves over sync words, fixed-size page headers and run-length coded
 * lines, and each length is checked against the bytes left before it is used. The first problem
 * sets the error text and ends the pass; pages finished before it stay in the result, while the
 * page being decoded is dropped.
 */
#include "standins/output/pwg_summary.h"

#include <cstring>
#include <utility>

namespace vrx::jobplay {

namespace {

// Byte offsets into the page header, counted from its first byte after the sync word; each field
// read is a 32-bit big-endian number.
constexpr std::size_t kHeaderSize = 1796;
constexpr std::size_t kResolutionX = 276;
constexpr std::size_t kResolutionY = 280;
constexpr std::size_t kWidth = 372;
constexpr std::size_t kHeight = 376;
constexpr std::size_t kBitsPerColor = 384;
constexpr std::size_t kBitsPerPixel = 388;
constexpr std::size_t kBytesPerLine = 392;

std::uint32_t BigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

PwgSummary SummarizePwg(std::span<const std::uint8_t> stream, std::uint64_t max_pixels, bool keep_pixels) {
  PwgSummary summary;
  if (stream.size() < 4 || std::memcmp(stream.data(), "RaS2", 4) != 0) {
    summary.error = "no PWG sync word";
    return summary;
  }
  std::size_t at = 4;
  summary.streams = 1;
  bool stream_has_page = false;
  while (at < stream.size()) {
    // Tested only between pages, so the same four bytes inside pixel data do not start a new
    // stream.
    if (stream.size() - at >= 4 && std::memcmp(stream.data() + at, "RaS2", 4) == 0) {
      if (!stream_has_page) {
        summary.error = "stream " + std::to_string(summary.streams) + " has no pages";
        return summary;
      }
      at += 4;
      ++summary.streams;
      stream_has_page = false;
      continue;
    }
    stream_has_page = true;
    // The read position never passes the end of the stream, so this subtraction cannot wrap.
    if (stream.size() - at < kHeaderSize) {
      summary.error = "page header cut short";
      return summary;
    }
    const std::uint8_t* header = stream.data() + at;
    at += kHeaderSize;
    PwgPage page;
    page.dpi_x = BigEndian(header + kResolutionX);
    page.dpi_y = BigEndian(header + kResolutionY);
    page.width = BigEndian(header + kWidth);
    page.height = BigEndian(header + kHeight);
    page.bits_per_pixel = BigEndian(header + kBitsPerPixel);
    const std::uint32_t bits_per_color = BigEndian(header + kBitsPerColor);
    const std::uint32_t bytes_per_line = BigEndian(header + kBytesPerLine);
    // Products are taken in 64 bits so that huge sizes cannot wrap past the checks. Passing them
    // also bounds the line buffer allocated below: 40 pixels of 24 bits must state exactly 120
    // bytes per line.
    if (bits_per_color != 8 || (page.bits_per_pixel != 24 && page.bits_per_pixel != 8) || page.width == 0 ||
        page.height == 0 || std::uint64_t{page.width} * page.height > max_pixels ||
        std::uint64_t{bytes_per_line} != std::uint64_t{page.width} * (page.bits_per_pixel / 8)) {
      summary.error = "unsupported page header";
      return summary;
    }
    const std::uint32_t bpp = page.bits_per_pixel / 8;
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint32_t lines = 0;
    std::vector<std::uint8_t> line(bytes_per_line);
    while (lines < page.height) {
      if (at >= stream.size()) {
        summary.error = "page data cut short";
        return summary;
      }
      // The byte holds the extra copies of the line: 0 means one line, 255 means 256.
      const std::uint32_t repeat = stream[at++] + 1u;
      std::uint32_t x = 0;
      while (x < page.width) {
        if (at >= stream.size()) {
          summary.error = "line cut short";
          return summary;
        }
        const std::uint8_t control = stream[at++];
        if (control == 128) {
          summary.error = "reserved run code";
          return summary;
        }
        const bool literal = control > 128;
        // Codes 129 to 255 announce 128 down to 2 separate pixels; codes 0 to 127 repeat one pixel
        // 1 to 128 times.
        const std::uint32_t count = literal ? 257u - control : control + 1u;
        // Keeps the copy below inside the line buffer. Runs must fill the width exactly, so no
        // bytes of the previous line survive in it.
        if (count > page.width - x) {
          summary.error = "run past the end of a line";
          return summary;
        }
        const std::size_t need = literal ? std::size_t{count} * bpp : bpp;
        if (stream.size() - at < need) {
          summary.error = "run cut short";
          return summary;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint8_t* pixel = stream.data() + at + (literal ? std::size_t{i} * bpp : 0);
          std::memcpy(line.data() + std::size_t{x + i} * bpp, pixel, bpp);
        }
        at += need;
        x += count;
      }
      std::uint64_t ink = 0;
      for (std::uint32_t i = 0; i < bytes_per_line; i += bpp) {
        bool white = true;
        for (std::uint32_t c = 0; c < bpp; ++c) white = white && line[i + c] == 0xFF;
        if (!white) ++ink;
      }
      // With 29 of 30 lines done, a repeat of 2 is cut to 1, and the mismatch is reported as an
      // error.
      const std::uint32_t count = repeat > page.height - lines ? page.height - lines : repeat;
      if (count != repeat) {
        summary.error = "line repeat past the end of the page";
        return summary;
      }
      page.ink_pixels += ink * count;
      for (std::uint32_t r = 0; r < count; ++r) {
        // Repeated lines are hashed once per copy, so the hash depends on the decoded rows and not
        // on how they were packed into runs.
        for (const std::uint8_t byte : line) hash = (hash ^ byte) * 0x100000001b3ull;
        if (keep_pixels) page.pixels.insert(page.pixels.end(), line.begin(), line.end());
      }
      lines += count;
    }
    page.pixel_hash = hash;
    summary.pages.push_back(std::move(page));
  }
  // A sync word as the last four bytes ends the loop before the check above can see it.
  if (summary.streams > 1 && !stream_has_page) summary.error = "stream " + std::to_string(summary.streams) + " has no pages";
  return summary;
}

}  // namespace vrx::jobplay
