// Writers of the image files the resource scripts take in: Windows bitmaps
// (4, 8 or 24 bits per pixel, with the 12-byte core header or the 40-byte
// info header), monochrome masks, and icon files with several sizes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/resgen/canvas.h"

namespace vrx::resgen {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
inline constexpr std::uint32_t kInfoHeaderSize = 40;

enum class BmpHeader { kCore, kInfo };

struct BmpFormat {
  int bits = 24;                     // 1, 4, 8 or 24
  BmpHeader header = BmpHeader::kInfo;
  // Info header with 1-8 bits: write the used-colour count and only those
  // entries; otherwise the table has 2^bits entries (the core header always).
  bool used_colours_only = false;
};

// A bitmap file (file header + packed DIB) of the canvas's colours; alpha is
// ignored. Fails (false, |error| says why) when an indexed format cannot hold
// every colour the canvas uses, or the size does not fit the header.
[[nodiscard]] bool EncodeBmp(const Canvas& canvas, const BmpFormat& format, Bytes& out, std::string& error);

// The mask of a mark: 1 bit per pixel, white where the canvas is transparent
// and black where it is drawn. Drawn with MERGEPAINT, it whitens the mark's
// shape on the screen and leaves the rest; the image, white outside the
// shape and blitted with SRCAND, then puts the mark into the whitened hole.
[[nodiscard]] Bytes EncodeMask(const Canvas& canvas);

// The canvas with every transparent pixel replaced by |background|.
[[nodiscard]] Canvas Flatten(const Canvas& canvas, Colour background);

// An icon file holding the canvases as 32-bit images with alpha and an AND
// mask (set where alpha is 0); sizes 1 to 256.
[[nodiscard]] bool EncodeIco(std::span<const Canvas> images, Bytes& out, std::string& error);

// Little-endian readers for the tests and the checks of the generator.
[[nodiscard]] std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at);
[[nodiscard]] std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at);

}  // namespace vrx::resgen
