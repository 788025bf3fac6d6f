// The stamp module's bitmaps: one black-on-white picture written in every
// bitmap format the watermark reader takes (so each decodes to the same
// pixels), one broken bitmap, and the picture of the localised copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::resgen {

struct StampFormat {
  std::uint16_t number;   // resource number (type 16000) in the stamp module
  const char* name;
  std::uint32_t header;   // 12 core, 40 info, 124 the longest info header
  std::uint16_t bits;
  bool top_down;
  bool bit_fields;        // 16/32 bits: explicit masks
  std::uint32_t palette;  // entries written for 1-8 bits (0: the full size)
};

// Every stamp of the stand-in module, the broken one last.
[[nodiscard]] const std::vector<StampFormat>& StampFormats();
inline constexpr std::uint16_t kBrokenStamp = 199;
inline constexpr std::uint32_t kStampWidth = 120;
inline constexpr std::uint32_t kStampHeight = 60;

// The picture: true where it is black. |variant| 1 is the localised copy's.
[[nodiscard]] bool StampInk(std::uint32_t x, std::uint32_t y, int variant = 0);

// A bitmap file image (14-byte file header, then the bitmap) of the picture
// in |format|; for kBrokenStamp one whose palette claims 300 entries.
[[nodiscard]] std::vector<std::uint8_t> EncodeStamp(const StampFormat& format, int variant = 0);

// "stamp<number>.bmp".
[[nodiscard]] std::string StampFile(std::uint16_t number, int variant = 0);

}  // namespace vrx::resgen
