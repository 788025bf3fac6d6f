// The page maker's pages: "text" (text and shapes), "photo", "lowres" (two
// small photos shown at 150 and 60 pixels per inch), and two small
// pages for the pipeline's tests, "grid" (where a slot or tile lands) and
// "one" (a single drawing record). Each comes out as a record stream ending
// in its summary; the page builder puts it into files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pagemaker/photo.h"
#include "tools/pagemaker/postscript_twin.h"
#include "tools/pagemaker/record_writer.h"

namespace vrx::pagemaker {

enum class Paper { kA4, kLetter };
enum class DemoPage { kText, kPhoto, kGrid, kOneRecord, kLowResPhoto };

// Coordinates of glyph runs are 16-bit, which bounds the resolution.
inline constexpr std::uint32_t kMinDpi = 72;
inline constexpr std::uint32_t kMaxDpi = 2400;

struct PageSetup {
  std::uint32_t dpi = 600;
  Paper paper = Paper::kA4;
  bool landscape = false;
};

[[nodiscard]] PageGeometry Geometry(const PageSetup& setup);

// Parses "text", "photo", "grid", "one", "lowres"; false for anything else.
[[nodiscard]] bool ParseDemoPage(std::string_view name, DemoPage& page);

struct PhotoSource {
  const Photo* photo = nullptr;  // null: the synthetic picture
  std::string caption;           // empty: a caption saying what the photo is
};

// The records of |page|. False with |error| when the setup is out of range
// or the writer refused a value.
[[nodiscard]] bool MakeDemoPage(DemoPage page, const PageSetup& setup, const PhotoSource& photo,
                                std::vector<std::uint8_t>& records, std::string& error);

}  // namespace vrx::pagemaker
