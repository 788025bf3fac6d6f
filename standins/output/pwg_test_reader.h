// A strict reader of the PWG Raster that PwgWriter produces, for the tests:
// 8-bit sRGB pages only. It refuses anything it does not expect (a run past
// the end of a line, control 128, a short stream), so a test sees every
// flaw of the encoding, and it records how the lines were encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standins/output/pwg_writer.h"

namespace vrx::standin::output::test {

struct ReadPage {
  std::vector<std::uint8_t> header;  // the 1,796 bytes
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // height rows of 3 x width bytes
  std::vector<std::uint32_t> line_repeats;  // repeat byte of each encoded line
  std::size_t encoded_bytes = 0;  // the page's line data, header excluded

  [[nodiscard]] std::uint32_t Field(std::size_t offset) const {
    return std::uint32_t{header[offset]} << 24 | std::uint32_t{header[offset + 1]} << 16 |
           std::uint32_t{header[offset + 2]} << 8 | header[offset + 3];
  }
  [[nodiscard]] std::string Text(std::size_t offset) const {
    std::string text;
    for (std::size_t i = offset; i < offset + 64 && header[i] != 0; ++i) text.push_back(static_cast<char>(header[i]));
    return text;
  }
  // R, G, B of pixel (x, y) as 0xRRGGBB.
  [[nodiscard]] std::uint32_t Pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (std::size_t{y} * width + x) * 3;
    return std::uint32_t{rgb[at]} << 16 | std::uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
  }
};

struct ReadStream {
  std::vector<ReadPage> pages;
  std::uint32_t streams = 0;  // sync words: a new stream may start where a page header could
  std::string error;  // empty when the whole stream read cleanly
};

inline ReadStream ReadPwg(const std::vector<std::uint8_t>& bytes) {
  ReadStream stream;
  std::size_t at = 0;
  auto fail = [&](std::string what) {
    stream.error = what + " at byte " + std::to_string(at);
    return stream;
  };
  if (bytes.size() < 4 || bytes[0] != 'R' || bytes[1] != 'a' || bytes[2] != 'S' || bytes[3] != '2') {
    return fail("no sync word");
  }
  at = 4;
  stream.streams = 1;
  std::size_t pages_before = 0;  // pages of the earlier streams
  while (at < bytes.size()) {
    if (bytes.size() - at >= 4 && bytes[at] == 'R' && bytes[at + 1] == 'a' && bytes[at + 2] == 'S' &&
        bytes[at + 3] == '2') {
      if (stream.pages.size() == pages_before) return fail("stream without pages");
      pages_before = stream.pages.size();
      ++stream.streams;
      at += 4;
      continue;
    }
    if (bytes.size() - at < kPwgHeaderSize) return fail("short header");
    ReadPage page;
    page.header.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + kPwgHeaderSize));
    at += kPwgHeaderSize;
    page.width = page.Field(pwg_field::kWidth);
    page.height = page.Field(pwg_field::kHeight);
    if (page.width == 0 || page.height == 0 || page.width > kMaxPwgSide || page.height > kMaxPwgSide ||
        page.Field(pwg_field::kBitsPerPixel) != 24 || page.Field(pwg_field::kBytesPerLine) != 3 * page.width) {
      return fail("unexpected header");
    }
    const std::size_t line_bytes = std::size_t{3} * page.width;
    page.rgb.reserve(line_bytes * page.height);
    const std::size_t data_start = at;
    std::uint32_t y = 0;
    while (y < page.height) {
      if (at >= bytes.size()) return fail("stream ends inside the page");
      const std::uint32_t repeat = bytes[at++];
      page.line_repeats.push_back(repeat);
      std::vector<std::uint8_t> line;
      while (line.size() < line_bytes) {
        if (at >= bytes.size()) return fail("stream ends inside a line");
        const std::uint8_t control = bytes[at++];
        if (control == 128) return fail("control 128");
        const std::size_t count = control < 128 ? 1 : std::size_t{257} - control;
        const std::size_t pixels = control < 128 ? std::size_t{control} + 1 : count;
        if (line.size() + 3 * pixels > line_bytes) return fail("run past the end of the line");
        if (bytes.size() - at < 3 * count) return fail("stream ends inside a run");
        if (control < 128) {
          for (std::size_t i = 0; i < pixels; ++i) line.insert(line.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 3));
        } else {
          line.insert(line.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 3 * count));
        }
        at += 3 * count;
      }
      if (std::uint64_t{y} + repeat + 1 > page.height) return fail("line repeated past the end of the page");
      for (std::uint32_t r = 0; r <= repeat; ++r) page.rgb.insert(page.rgb.end(), line.begin(), line.end());
      y += repeat + 1;
    }
    page.encoded_bytes = at - data_start;
    stream.pages.push_back(std::move(page));
  }
  if (stream.streams > 1 && stream.pages.size() == pages_before) return fail("stream without pages");
  return stream;
}

}  // namespace vrx::standin::output::test
