/*
 * Encodes canvases as BMP, mask and ICO files, byte by byte, so that the output does not depend on
 * the machine's byte order or struct layout. The encoders share the small writers, the row stride
 * and the info header, and store rows bottom-up. EncodeBmp ignores alpha, so a drawing with clear
 * parts goes through Flatten first, while EncodeMask and EncodeIco turn zero alpha into mask bits.
 * EncodeBmp and EncodeIco clear their output at the start and fill it only on success.
 */
#include "tools/resgen/image_files.h"

#include <algorithm>

namespace vrx::resgen {
namespace {

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFFu);
  Put16(b, v >> 16);
}

// Bytes per row, rounded up to a multiple of four as the format demands: 18 pixels at 4 bits are
// 72 bits, (72 + 31) / 32 = 3 words, so 12 bytes.
std::size_t Stride(int width, int bits) {
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// Writes the 40-byte header. |used| = 0 means a full colour table for the depth, or none at 24 and
// 32 bits.
void PutInfoHeader(Bytes& b, int width, int height, int bits, std::uint32_t image_size, std::uint32_t used) {
  Put32(b, kInfoHeaderSize);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bits));
  Put32(b, 0);  // no compression
  Put32(b, image_size);
  Put32(b, 2835);  // 72 dpi
  Put32(b, 2835);
  Put32(b, used);
  Put32(b, 0);
}

// Leaves alpha out, because table entries are made opaque while canvas pixels may not be.
bool SameRgb(Colour a, Colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  // A read past the end gives 0, which the caller cannot tell from a stored 0.
  if (at + 2 > b.size()) return 0;
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<std::uint32_t>(Get16(b, at)) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}

bool EncodeBmp(const Canvas& canvas, const BmpFormat& format, Bytes& out, std::string& error) {
  out.clear();
  const int w = canvas.width(), h = canvas.height();
  const int bits = format.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    error = "bit count must be 1, 4, 8 or 24";
    return false;
  }
  // The core header stores width and height in 16 bits each, hence the tighter limit.
  if (w <= 0 || h <= 0 || (format.header == BmpHeader::kCore && (w > 0xFFFF || h > 0xFFFF))) {
    error = "size does not fit the header";
    return false;
  }
  // The colour table: every distinct colour in the order first met.
  std::vector<Colour> table;
  if (bits <= 8) {
    const std::size_t capacity = std::size_t{1} << bits;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Colour c = canvas.At(x, y);
        // Pixels that differ only in alpha must share one table entry, since the file stores no
        // alpha.
        c.a = 255;
        if (std::find(table.begin(), table.end(), c) != table.end()) continue;
        if (table.size() == capacity) {
          error = "more colours than " + std::to_string(bits) + " bits can index";
          return false;
        }
        table.push_back(c);
      }
    }
    const bool used_only = format.header == BmpHeader::kInfo && format.used_colours_only;
    // The core header has no field for the number of colours, and an info header with 0 there
    // promises a full table, so the rest is filled with black.
    if (!used_only) table.resize(capacity, kBlack);
  }
  const auto index_of = [&table](Colour c) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (SameRgb(table[i], c)) return static_cast<std::uint32_t>(i);
    }
    // Not reached for an indexed picture, as the scan above entered each of its colours.
    return 0u;
  };

  const std::size_t stride = Stride(w, bits);
  const std::size_t image_size = stride * static_cast<std::size_t>(h);
  const std::uint32_t header_size = format.header == BmpHeader::kCore ? kCoreHeaderSize : kInfoHeaderSize;
  const std::size_t entry = format.header == BmpHeader::kCore ? 3 : 4;
  // For 8 bits with the core header this is 14 + 12 + 256 * 3 = 794. At 24 bits the table is empty
  // and the pixels follow the header directly.
  const std::size_t bits_offset = kFileHeaderSize + header_size + table.size() * entry;

  Bytes b;
  b.reserve(bits_offset + image_size);
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<std::uint32_t>(bits_offset + image_size));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(bits_offset));
  if (format.header == BmpHeader::kCore) {
    Put32(b, kCoreHeaderSize);
    Put16(b, static_cast<std::uint32_t>(w));
    Put16(b, static_cast<std::uint32_t>(h));
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(bits));
  } else {
    const bool used_only = bits <= 8 && format.used_colours_only;
    PutInfoHeader(b, w, h, bits, static_cast<std::uint32_t>(image_size),
                  used_only ? static_cast<std::uint32_t>(table.size()) : 0u);
  }
  for (const Colour& c : table) {
    b.push_back(c.b);
    b.push_back(c.g);
    b.push_back(c.r);
    if (entry == 4) b.push_back(0);
  }
  // Rows bottom-up, each padded to four bytes.
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const Colour c = canvas.At(x, y);
      const auto ux = static_cast<std::size_t>(x);
      switch (bits) {
        case 24:
          row[3 * ux] = c.b;
          row[3 * ux + 1] = c.g;
          row[3 * ux + 2] = c.r;
          break;
        case 8:
          row[ux] = static_cast<std::uint8_t>(index_of(c));
          break;
        case 4:
          // Two pixels share a byte, the left one in the high half; OR keeps the half already
          // written.
          row[ux / 2] = static_cast<std::uint8_t>(row[ux / 2] | (index_of(c) << (ux % 2 == 0 ? 4 : 0)));
          break;
        default:
          // The leftmost pixel is the highest bit: x = 10 goes to byte 1, shifted left by 7 - 2 =
          // 5.
          row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | (index_of(c) << (7 - ux % 8)));
          break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  out = std::move(b);
  return true;
}

// Looks only at alpha: drawn pixels become 0 and clear ones 1, whatever their colour. An empty
// canvas gives an empty result.
Bytes EncodeMask(const Canvas& canvas) {
  const int w = canvas.width(), h = canvas.height();
  if (w <= 0 || h <= 0) return {};
  const std::size_t stride = Stride(w, 1);
  const std::size_t image_size = stride * static_cast<std::size_t>(h);
  const std::size_t bits_offset = kFileHeaderSize + kInfoHeaderSize + 2 * 4;
  Bytes b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, static_cast<std::uint32_t>(bits_offset + image_size));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(bits_offset));
  PutInfoHeader(b, w, h, 1, static_cast<std::uint32_t>(image_size), 0);
  Put32(b, 0x000000);  // index 0: black, the mark
  Put32(b, 0xFFFFFF);  // index 1: white, transparent
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < w; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      if (canvas.At(x, y).a == 0) row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | (0x80u >> (ux % 8)));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Canvas Flatten(const Canvas& canvas, Colour background) {
  Canvas flat(canvas.width(), canvas.height(), background);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const Colour c = canvas.At(x, y);
      // No blending: a partly transparent pixel becomes fully opaque.
      if (c.a != 0) flat.Set(x, y, {c.r, c.g, c.b, 255});
    }
  }
  return flat;
}

// Builds the image bodies first, because the directory in front of them needs their sizes and
// offsets.
bool EncodeIco(std::span<const Canvas> images, Bytes& out, std::string& error) {
  out.clear();
  if (images.empty() || images.size() > 0xFFFF) {
    error = "an icon needs 1 to 65535 images";
    return false;
  }
  std::vector<Bytes> bodies;
  for (const Canvas& image : images) {
    const int w = image.width(), h = image.height();
    if (w < 1 || h < 1 || w > 256 || h > 256) {
      error = "icon images are 1 to 256 pixels a side";
      return false;
    }
    // At 32 bits a row is a multiple of four bytes already, so only the mask rows need padding.
    const std::size_t xor_size = static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h);
    const std::size_t and_stride = Stride(w, 1);
    const std::size_t and_size = and_stride * static_cast<std::size_t>(h);
    Bytes body;
    // The height counts the colour and the mask rows together.
    PutInfoHeader(body, w, 2 * h, 32, static_cast<std::uint32_t>(xor_size + and_size), 0);
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w; ++x) {
        const Colour c = image.At(x, y);
        body.push_back(c.b);
        body.push_back(c.g);
        body.push_back(c.r);
        body.push_back(c.a);
      }
    }
    for (int y = h - 1; y >= 0; --y) {
      Bytes row(and_stride, 0);
      for (int x = 0; x < w; ++x) {
        const auto ux = static_cast<std::size_t>(x);
        // A set bit marks a pixel where the background shows through; it has to agree with the
        // alpha written above.
        if (image.At(x, y).a == 0) row[ux / 8] = static_cast<std::uint8_t>(row[ux / 8] | (0x80u >> (ux % 8)));
      }
      body.insert(body.end(), row.begin(), row.end());
    }
    bodies.push_back(std::move(body));
  }
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);  // icon
  Put16(b, static_cast<std::uint32_t>(images.size()));
  // Bodies start after the 6-byte header and 16 bytes per image. With two images the first lies at
  // 38; if it is 32 x 32 it takes 40 + 4096 + 128 = 4264 bytes, which puts the second at 4302.
  std::size_t offset = 6 + 16 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    b.push_back(static_cast<std::uint8_t>(images[i].width() & 0xFF));  // 256 is written as 0
    b.push_back(static_cast<std::uint8_t>(images[i].height() & 0xFF));
    b.push_back(0);  // no colour table
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, static_cast<std::uint32_t>(bodies[i].size()));
    Put32(b, static_cast<std::uint32_t>(offset));
    offset += bodies[i].size();
  }
  // Same order as the directory entries, or their offsets would point at the wrong image.
  for (const Bytes& body : bodies) b.insert(b.end(), body.begin(), body.end());
  out = std::move(b);
  return true;
}

}  // namespace vrx::resgen
