/*
 * Draws a small black-on-white picture by formula and lays it out byte by byte as a BMP file.
 * StampInk decides for one pixel whether it is black and knows nothing of the format, so a row of
 * the StampFormats table changes the layout but not the picture. EncodeStamp works out the sizes
 * first, because the headers at the front already hold the file size and the pixel offset, then
 * appends headers, masks, palette and rows in that order.
 */
#include "tools/resgen/stamp_files.h"

#include <cstdlib>

namespace vrx::resgen {

namespace {

// Low byte first, whatever the host's byte order: 0x0102 becomes 02 01.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

const std::vector<StampFormat>& StampFormats() {
  // Core rows keep palette 0: a core header has no field for the number of entries, so a shorter
  // palette could not be declared.
  static const std::vector<StampFormat> formats = {
      {101, "1 bit", 40, 1, false, false, 0},
      {102, "4 bits, 2 entries", 40, 4, false, false, 2},
      {103, "8 bits, top-down", 40, 8, true, false, 0},
      {104, "16 bits 5-5-5", 40, 16, false, false, 0},
      {105, "16 bits 5-6-5 fields", 40, 16, false, true, 0},
      {106, "24 bits", 40, 24, false, false, 0},
      {107, "24 bits, top-down", 40, 24, true, false, 0},
      {108, "32 bits", 40, 32, false, false, 0},
      {109, "32 bits, high fields", 40, 32, false, true, 0},
      {110, "core 8 bits", 12, 8, false, false, 0},
      {111, "core 1 bit", 12, 1, false, false, 0},
      {112, "long header 32 bits", 124, 32, false, true, 0},
      {kBrokenStamp, "broken palette", 40, 8, false, false, 300},
  };
  return formats;
}

bool StampInk(std::uint32_t x, std::uint32_t y, int variant) {
  // Signed copies, because the differences below go negative left of and above the centre.
  const auto w = static_cast<std::int32_t>(kStampWidth), h = static_cast<std::int32_t>(kStampHeight);
  const auto ix = static_cast<std::int32_t>(x), iy = static_cast<std::int32_t>(y);
  // A frame of 4 pixels.
  if (ix < 4 || iy < 4 || ix >= w - 4 || iy >= h - 4) return true;
  if (variant == 1) {
    // The localised picture: a filled disc in the middle.
    const std::int32_t dx = ix - w / 2, dy = iy - h / 2;
    return dx * dx + dy * dy <= 20 * 20;
  }
  // Two crossing diagonals 3 pixels wide and a ring.
  const std::int32_t d1 = std::abs(ix * h - iy * w) / w;
  const std::int32_t d2 = std::abs(ix * h - (h - 1 - iy) * w) / w;
  if (d1 <= 1 || d2 <= 1) return true;
  const std::int32_t dx = ix - w / 2, dy = iy - h / 2;
  const std::int32_t r2 = dx * dx + dy * dy;
  return r2 >= 18 * 18 && r2 <= 22 * 22;
}

// |f.bits| has to be 1, 4, 8, 16, 24 or 32: the row length follows from it, and the default case
// below writes four bytes per pixel.
std::vector<std::uint8_t> EncodeStamp(const StampFormat& f, int variant) {
  const std::uint32_t w = kStampWidth, h = kStampHeight;
  const bool core = f.header == 12;
  const std::uint32_t full = f.bits <= 8 ? 1u << f.bits : 0;
  const std::uint32_t entries = f.bits <= 8 ? (f.palette != 0 ? f.palette : full) : 0;
  const std::uint32_t entry_size = core ? 3 : 4;
  // Masks stand between header and palette only after a 40-byte header; the 124-byte one holds
  // them itself.
  const std::uint32_t masks = (f.bit_fields && f.header == 40) ? 12 : 0;
  // Rows are padded to a multiple of 4 bytes: 120 pixels of 1 bit need 15 bytes and take 16.
  const std::uint32_t stride = (w * f.bits + 31) / 32 * 4;
  // Written palettes: black first, then white; a broken one only claims more.
  const std::uint32_t written = f.number == kBrokenStamp ? 2 : entries;
  const std::uint32_t offset = 14 + f.header + masks + written * entry_size;
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + stride * h);
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, f.header);
  std::uint32_t red = 0, green = 0, blue = 0;
  if (f.bits == 16) {
    red = f.bit_fields ? 0xF800 : 0x7C00;
    green = f.bit_fields ? 0x07E0 : 0x03E0;
    blue = 0x001F;
  } else if (f.bits == 32) {
    red = f.bit_fields ? 0xFF000000 : 0xFF0000;
    green = f.bit_fields ? 0x00FF0000 : 0xFF00;
    blue = f.bit_fields ? 0x0000FF00 : 0xFF;
  }
  if (core) {
    Put16(out, w);
    Put16(out, h);  // core headers are always bottom-up; top_down is ignored
    Put16(out, 1);
    Put16(out, f.bits);
  } else {
    Put32(out, w);
    // A negative height marks rows stored from the top: -60 is written as 0xFFFFFFC4.
    Put32(out, f.top_down ? static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) : h);
    Put16(out, 1);
    Put16(out, f.bits);
    Put32(out, f.bit_fields ? 3 : 0);
    Put32(out, stride * h);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, f.palette);
    Put32(out, 0);
    if (f.header > 40) {
      Put32(out, red);
      Put32(out, green);
      Put32(out, blue);
      while (out.size() < 14 + f.header) out.push_back(0);
    }
  }
  if (masks != 0) {
    Put32(out, red);
    Put32(out, green);
    Put32(out, blue);
  }
  for (std::uint32_t i = 0; i < written; ++i) {
    const std::uint8_t v = i == 1 ? 0xFF : 0x00;  // entry 0 black, the others white
    out.push_back(v);
    out.push_back(v);
    out.push_back(v);
    if (!core) out.push_back(0);
  }
  const bool top_down = f.top_down && !core;
  for (std::uint32_t row = 0; row < h; ++row) {
    // Bottom-up files begin with the lowest line, so row 0 holds y = 59.
    const std::uint32_t y = top_down ? row : h - 1 - row;
    std::vector<std::uint8_t> line(stride, 0);
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool ink = StampInk(x, y, variant);
      switch (f.bits) {
        case 1: case 4: case 8: {
          const std::uint32_t index = ink ? 0 : 1;
          const std::uint32_t per_byte = 8 / f.bits;
          // The leftmost pixel takes the highest bits. With 1 bit, x = 10 falls in byte 1 and is
          // shifted by 8 - 3 = 5; with 4 bits, x = 3 is the low half of byte 1.
          line[x / per_byte] |= static_cast<std::uint8_t>(index << (8 - f.bits * (x % per_byte + 1)));
          break;
        }
        case 16: {
          // White is every mask bit set: 0x7FFF for 5-5-5, 0xFFFF for 5-6-5.
          const std::uint32_t p = ink ? 0 : (red | green | blue);
          line[x * 2] = static_cast<std::uint8_t>(p);
          line[x * 2 + 1] = static_cast<std::uint8_t>(p >> 8);
          break;
        }
        case 24:
          line[x * 3] = line[x * 3 + 1] = line[x * 3 + 2] = ink ? 0 : 0xFF;
          break;
        default: {
          const std::uint32_t p = ink ? 0 : (red | green | blue);
          for (int b = 0; b < 4; ++b) line[x * 4 + static_cast<std::uint32_t>(b)] = static_cast<std::uint8_t>(p >> (8 * b));
          break;
        }
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::string StampFile(std::uint16_t number, int variant) {
  return "stamp" + std::to_string(number) + (variant == 1 ? "l" : "") + ".bmp";
}

}  // namespace vrx::resgen
