// The PostScript twin of a page: the same record stream turned into Level 2
// PostScript, so that Ghostscript's rendering of the twin can be laid beside
// ours. The page is drawn in device pixels (a scale of 72/dpi, y down from
// the top-left corner): glyphs go through the very bitmaps of the glyph
// definitions (imagemask), paths through the same points, images through
// colorimage.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vrx::pagemaker {

struct PageGeometry {
  std::int32_t width = 0, height = 0;  // device pixels
  std::uint32_t dpi = 0;
};

// False with |error| when a record cannot be read (unknown type, a length
// running past the stream, a field outside its record).
[[nodiscard]] bool PostScriptTwin(std::span<const std::uint8_t> records, const PageGeometry& page, std::string& ps,
                                  std::string& error);

}  // namespace vrx::pagemaker
