/*
 * Turns a packed device-independent bitmap into top-down blue-green-red bytes and refuses it at
 * the first field that does not hold. DecodeBmpFile drops the file header and hands the rest to
 * DecodeDib, which moves one offset past header, masks and palette until it stands on the rows.
 * Each step relies on bounds proved by the steps before it, so their order matters. Pixels go into
 * a local Bitmap that is moved to the caller only at the end, so refused input leaves an empty
 * one.
 */
#include "render/marks/bmp_reader.h"

#include <array>
#include <bit>
#include <climits>
#include <new>

namespace vrx::render::marks {

namespace {

constexpr std::size_t kCoreHeader = 12;
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionBitFields = 3;

// Little-endian reads. Neither helper checks the span, so the caller proves first that at + 1, or
// at + 3 for U32, lies inside it.
std::uint16_t U16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8) | (std::uint32_t{d[at + 2]} << 16) |
         (std::uint32_t{d[at + 3]} << 24);
}

bool KnownInfoHeader(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

// One channel of a bit-field pixel, scaled to 0-255 by its mask.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  [[nodiscard]] std::uint8_t Of(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    // Adding half of max rounds to nearest; 64 bits are needed because v * 255 can overflow 32
    // bits with a wide mask. A 5-bit mask has max 31, so v = 16 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }
};
bool MakeChannel(std::uint32_t mask, Channel& channel) {
  // A zero mask would leave max at 0, and max is the divisor in Of.
  if (mask == 0) return false;
  channel.mask = mask;
  channel.shift = std::countr_zero(mask);
  channel.max = mask >> channel.shift;
  return true;
}

}  // namespace

BmpStatus DecodeDib(std::span<const std::uint8_t> dib, Bitmap& out) {
  out = Bitmap{};
  if (dib.size() < 4) return BmpStatus::kFormat;
  const std::uint32_t header = U32(dib, 0);
  const bool core = header == kCoreHeader;
  if (!core && !KnownInfoHeader(header)) return BmpStatus::kFormat;
  // The shortest info header is 40 bytes, so this check also covers the fixed fields read below,
  // up to the one at offset 32.
  if (dib.size() < header) return BmpStatus::kFormat;

  std::int64_t width = 0, height = 0;
  std::uint32_t bits = 0, compression = kCompressionRgb, used = 0;
  if (core) {
    width = U16(dib, 4);
    height = U16(dib, 6);
    bits = U16(dib, 10);
    if (bits != 1 && bits != 4 && bits != 8) return BmpStatus::kFormat;
  } else {
    width = static_cast<std::int32_t>(U32(dib, 4));
    const auto raw_height = static_cast<std::int32_t>(U32(dib, 8));
    if (raw_height == INT_MIN) return BmpStatus::kFormat;
    height = raw_height;
    bits = U16(dib, 14);
    compression = U32(dib, 16);
    used = U32(dib, 32);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return BmpStatus::kFormat;
    if (compression != kCompressionRgb && !(compression == kCompressionBitFields && (bits == 16 || bits == 32))) {
      return BmpStatus::kFormat;
    }
  }
  if (U16(dib, core ? 8 : 12) != 1) return BmpStatus::kFormat;  // planes
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return BmpStatus::kFormat;

  std::size_t at = header;
  // Bit fields: inside the longer headers, else three masks after the header.
  std::array<Channel, 3> channels{};  // red, green, blue
  if (bits == 16 || bits == 32) {
    std::array<std::uint32_t, 3> masks = bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                                    : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    if (compression == kCompressionBitFields) {
      std::size_t masks_at = 40;
      if (header == 40) {
        // Both layouts have the masks at offset 40. Only with a 40-byte header do they lie beyond
        // it, so the length is checked again and at skips them.
        if (dib.size() - at < 12) return BmpStatus::kFormat;
        at += 12;
      }
      masks = {U32(dib, masks_at), U32(dib, masks_at + 4), U32(dib, masks_at + 8)};
    }
    for (std::size_t c = 0; c < 3; ++c) {
      if (!MakeChannel(masks[c], channels[c])) return BmpStatus::kFormat;
      if (bits == 16 && (masks[c] >> 16) != 0) return BmpStatus::kFormat;
    }
  }

  // Palette: the stated number of entries, or the full size.
  std::array<std::array<std::uint8_t, 3>, 256> palette{};
  std::uint32_t entries = 0;
  if (bits <= 8) {
    const std::uint32_t full = 1u << bits;
    entries = used != 0 ? used : full;
    if (entries > 256 || entries > full) return BmpStatus::kFormat;
    const std::size_t entry = core ? 3 : 4;
    // The checks so far keep at within dib.size(), so the subtraction cannot wrap.
    if ((dib.size() - at) / entry < entries) return BmpStatus::kFormat;
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::size_t e = at + i * entry;
      palette[i] = {dib[e], dib[e + 1], dib[e + 2]};
    }
    at += entries * entry;
  }

  // Rows: width x bits in 64 bits, 4-byte aligned.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  // Checked ahead of the data length, so an oversized picture reports kResources even when its
  // rows are missing.
  if (pixels > kMaxBitmapPixels) return BmpStatus::kResources;
  if (stride * static_cast<std::uint64_t>(height) > dib.size() - at) return BmpStatus::kFormat;

  Bitmap bitmap;
  bitmap.width = static_cast<std::uint32_t>(width);
  bitmap.height = static_cast<std::uint32_t>(height);
  bitmap.source_bits = static_cast<std::uint16_t>(bits);
  try {
    bitmap.bgr.resize(static_cast<std::size_t>(pixels) * 3);
  } catch (const std::bad_alloc&) {
    return BmpStatus::kResources;
  }
  const std::uint32_t w = bitmap.width;
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    // Bottom-up data stores the last row first: with height 3, output row 0 comes from stored row
    // 2.
    const std::uint32_t source_row = top_down ? y : bitmap.height - 1 - y;
    const std::uint8_t* row = dib.data() + at + static_cast<std::size_t>(stride) * source_row;
    std::uint8_t* o = bitmap.bgr.data() + static_cast<std::size_t>(y) * w * 3;
    for (std::uint32_t x = 0; x < w; ++x, o += 3) {
      switch (bits) {
        case 1: case 4: case 8: {
          const std::uint32_t per_byte = 8 / bits;
          const std::uint32_t byte = row[x / per_byte];
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 reads byte 1 with shift
          // 4, and x = 3 the same byte with shift 8 - 4 * 2 = 0.
          const std::uint32_t shift = 8 - bits * (x % per_byte + 1);
          const std::uint32_t index = (byte >> shift) & ((1u << bits) - 1);
          // An index past the palette is black.
          if (index < entries) {
            o[0] = palette[index][0];
            o[1] = palette[index][1];
            o[2] = palette[index][2];
          } else {
            o[0] = o[1] = o[2] = 0;
          }
          break;
        }
        case 24:
          o[0] = row[x * 3];
          o[1] = row[x * 3 + 1];
          o[2] = row[x * 3 + 2];
          break;
        default: {
          const std::uint32_t p = bits == 16 ? std::uint32_t{row[x * 2]} | (std::uint32_t{row[x * 2 + 1]} << 8)
                                             : std::uint32_t{row[x * 4]} | (std::uint32_t{row[x * 4 + 1]} << 8) |
                                                   (std::uint32_t{row[x * 4 + 2]} << 16) |
                                                   (std::uint32_t{row[x * 4 + 3]} << 24);
          // channels is ordered red, green, blue but the output starts with blue, hence the
          // reversed indices.
          o[0] = channels[2].Of(p);
          o[1] = channels[1].Of(p);
          o[2] = channels[0].Of(p);
          break;
        }
      }
    }
  }
  out = std::move(bitmap);
  return BmpStatus::kOk;
}

BmpStatus DecodeBmpFile(std::span<const std::uint8_t> file, Bitmap& out) {
  out = Bitmap{};
  if (file.size() < kFileHeaderSize) return BmpStatus::kFormat;
  return DecodeDib(file.subspan(kFileHeaderSize), out);
}

}  // namespace vrx::render::marks
