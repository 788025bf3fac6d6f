/*
 * Converts the colours held in spooled page records by handing blue, green, red triples to a
 * ColorTransform and writing the answers back in place. A record is first filtered by its type,
 * flags and the transforms present; then its one or two stored colours go through a per-transform
 * memo, or its pixel block is bounds-checked, packed without row padding and converted as a batch.
 * Results are staged outside the record and copied in only on success, after which the converted
 * bit is set. A separate map keeps finished records within a byte budget, keyed by their original
 * bytes.
 */
#include "render/color/record_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::color {
namespace sp = spool;
namespace {

std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Fewer pixels than this are converted directly: counting colours would
// cost more than it saves.
constexpr std::size_t kReduceFrom = 4096;

// Each distinct colour once: a bit per 24-bit colour marks those present,
// per-word ranks turn a colour into its index in the converted list.
bool ConvertDistinct(ColorTransform& transform, std::vector<std::uint8_t>& packed, bool& done) {
  // Two answers leave here: the return value is false only for a failed transform, while done
  // tells whether packed now holds the result. True with done still false means packed is
  // untouched and still to be converted.
  done = false;
  const std::size_t count = packed.size() / 3;
  constexpr std::size_t kWords = (std::size_t{1} << 24) / 64;
  std::unique_ptr<std::uint64_t[]> present(new std::uint64_t[kWords]());
  auto colour_at = [&](std::size_t i) {
    const std::uint8_t* p = packed.data() + 3 * i;
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t c = colour_at(i);
    present[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  std::unique_ptr<std::uint32_t[]> rank(new std::uint32_t[kWords]);
  std::uint32_t distinct = 0;
  for (std::size_t w = 0; w < kWords; ++w) {
    rank[w] = distinct;
    distinct += static_cast<std::uint32_t>(std::popcount(present[w]));
  }
  if (distinct >= count) return true;  // not fewer: the caller converts every pixel
  std::vector<std::uint8_t> list(std::size_t{distinct} * 3);
  std::size_t n = 0;
  for (std::size_t w = 0; w < kWords; ++w) {
    // Clearing the lowest set bit each time walks the colours in ascending order. The lookup below
    // relies on it: a colour's index is the number of smaller colours present.
    for (std::uint64_t bits = present[w]; bits != 0; bits &= bits - 1) {
      const auto c = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      list[n++] = static_cast<std::uint8_t>(c);
      list[n++] = static_cast<std::uint8_t>(c >> 8);
      list[n++] = static_cast<std::uint8_t>(c >> 16);
    }
  }
  if (!transform.Convert(list.data(), list.data(), distinct)) return false;
  // Neighbouring pixels often share a colour: the last lookup is reused.
  std::uint32_t last = 0xFFFFFFFF;
  // Null only until the first pixel: colours have 24 bits, so the first one cannot equal the
  // 0xFFFFFFFF start value and its lookup always runs.
  const std::uint8_t* converted = nullptr;
  std::uint8_t* p = packed.data();
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    const auto c = static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    if (c != last) {
      // The index is the count of colours in earlier words plus the set bits below this one. With
      // colours 5, 64 and 70 present, colour 70 is bit 6 of word 1: rank is 1, bit 0 lies below
      // it, so its index is 2.
      const std::uint64_t below = present[c >> 6] & ((std::uint64_t{1} << (c & 63)) - 1);
      converted = list.data() + 3 * (rank[c >> 6] + static_cast<std::size_t>(std::popcount(below)));
      last = c;
    }
    p[0] = converted[0];
    p[1] = converted[1];
    p[2] = converted[2];
  }
  done = true;
  return true;
}

}  // namespace

bool ConvertPalette(ColorTransform& transform, std::span<std::uint8_t> palette) {
  if (palette.size() % 4 != 0) return false;
  const std::vector<std::uint8_t> saved(palette.begin(), palette.end());
  for (std::size_t at = 0; at < palette.size(); at += 4) {
    std::uint8_t pixel[3] = {palette[at], palette[at + 1], palette[at + 2]};
    // The call works on a local triple, so the reserved byte never reaches the transform and a
    // failed call leaves this entry alone; only the earlier entries need the saved copy.
    if (!transform.Convert(pixel, pixel, 1)) {
      std::copy(saved.begin(), saved.end(), palette.begin());
      return false;
    }
    std::memcpy(palette.data() + at, pixel, 3);
  }
  return true;
}

bool ConvertPixels(ColorTransform& transform, std::span<std::uint8_t> pixels, std::uint32_t width,
                   std::uint32_t height, std::uint32_t stride, std::uint32_t bytes_per_pixel, bool reduce) {
  if (bytes_per_pixel != 3 && bytes_per_pixel != 4) return false;
  if (width == 0 || height == 0) return false;
  const std::uint64_t row_bytes = std::uint64_t{width} * bytes_per_pixel;
  // Rows may not overlap. This also bounds the 64-bit sum below: with row_bytes no larger than
  // stride it cannot exceed stride x height, which fits.
  if (stride < row_bytes) return false;
  // The last row needs only its pixels, not the whole stride.
  const std::uint64_t needed = std::uint64_t{stride} * (height - 1) + row_bytes;
  if (needed > pixels.size()) return false;
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > SIZE_MAX / 3) return false;
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(count) * 3);
  std::uint8_t* out = packed.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = pixels.data() + std::size_t{stride} * y;
    if (bytes_per_pixel == 3) {
      std::memcpy(out, row, std::size_t{width} * 3);
      out += std::size_t{width} * 3;
    } else {
      for (std::uint32_t x = 0; x < width; ++x, row += 4, out += 3) std::memcpy(out, row, 3);
    }
  }
  bool done = false;
  // Too many distinct colours is not a failure: done stays false and the full batch below runs.
  if (reduce && count >= kReduceFrom && !ConvertDistinct(transform, packed, done)) return false;
  if (!done && !transform.Convert(packed.data(), packed.data(), static_cast<std::size_t>(count))) return false;
  const std::uint8_t* in = packed.data();
  // Reached only after the whole batch succeeded. Writing mirrors the packing loop, so row padding
  // and fourth bytes are never written.
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + std::size_t{stride} * y;
    if (bytes_per_pixel == 3) {
      std::memcpy(row, in, std::size_t{width} * 3);
      in += std::size_t{width} * 3;
    } else {
      for (std::uint32_t x = 0; x < width; ++x, row += 4, in += 3) std::memcpy(row, in, 3);
    }
  }
  return true;
}

// In whole numbers 540 / 300 is 1 and would give 2, so that resolution is singled out. Otherwise
// 1440 gives 2 x 4 = 8, and 200 gives 0, raised to 2.
std::uint32_t PatternScale(std::uint32_t dpi) {
  if (dpi == 540) return 3;
  return std::max<std::uint32_t>(2, 2 * (dpi / 300));
}

// ---- Records ------------------------------------------------------------------------

bool RecordConverter::Wants(std::span<const std::uint8_t> record) const {
  if (record.size() < 4 || (record[1] & sp::kFlagConverted)) return false;
  switch (record[0]) {
    case sp::kPen:
    case sp::kBrush:
      return transforms_[(record[1] & sp::kFlagTransform3) ? kTransformManaged : kTransformDefault] != nullptr;
    case sp::kImage:
    case sp::kMaskedImage: return transforms_[kTransformImages] != nullptr;
    default: return false;
  }
}

// Looks the colour up under its original value and calls the transform only on a miss. A failure
// is not remembered and leaves rgb alone, so the same colour is tried again next time.
bool RecordConverter::ConvertRgb(std::size_t slot, std::uint8_t* rgb) {
  ColorTransform* transform = slot < transforms_.size() ? transforms_[slot] : nullptr;
  if (transform == nullptr) return false;
  const std::uint32_t key = static_cast<std::uint32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
  auto& memo = memo_[slot];
  if (const auto it = memo.find(key); it != memo.end()) {
    rgb[0] = static_cast<std::uint8_t>(it->second);
    rgb[1] = static_cast<std::uint8_t>(it->second >> 8);
    rgb[2] = static_cast<std::uint8_t>(it->second >> 16);
    return true;
  }
  // One pixel packed blue, green, red.
  std::uint8_t pixel[3] = {rgb[2], rgb[1], rgb[0]};
  ++colour_calls_;
  if (!transform->Convert(pixel, pixel, 1)) return false;
  rgb[0] = pixel[2];
  rgb[1] = pixel[1];
  rgb[2] = pixel[0];
  memo.emplace(key, static_cast<std::uint32_t>(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16)));
  return true;
}

RecordConverter::Result RecordConverter::Convert(std::span<std::uint8_t> record) {
  if (!Wants(record)) return Result::kUnchanged;
  const std::uint8_t type = record[0];
  if (type == sp::kImage || type == sp::kMaskedImage) return ConvertImage(record, type == sp::kMaskedImage);

  const std::size_t slot = (record[1] & sp::kFlagTransform3) ? kTransformManaged : kTransformDefault;
  std::size_t first = 0, second = 0;
  bool two = false;
  if (type == sp::kPen) {
    if (record.size() < sp::kPenLength) return Result::kUnchanged;
    first = sp::kPenColor;
    second = sp::kPenColor2;
    two = true;
  } else {
    if (record.size() < sp::kBrushLength) return Result::kUnchanged;
    const std::uint8_t kind = record[sp::kBrushKind];
    if (kind == sp::kBrushHollow) return Result::kUnchanged;  // no colour to convert
    first = sp::kBrushColor;
    second = sp::kBrushColor2;
    // Two-colour fills and patterns (set bits take the colour, clear bits
    // the background) use both.
    two = kind == 2 || kind == sp::kBrushPatterned;
  }
  std::uint8_t a[3], b[3];
  std::memcpy(a, record.data() + first, 3);
  std::memcpy(b, record.data() + second, 3);
  // Both colours are converted in local copies before either is stored. If the second fails, the
  // record keeps its old first colour too, though the memo retains that first result.
  if (!ConvertRgb(slot, a) || (two && !ConvertRgb(slot, b))) return Result::kFailed;
  std::memcpy(record.data() + first, a, 3);
  if (two) std::memcpy(record.data() + second, b, 3);
  record[1] = static_cast<std::uint8_t>(record[1] | sp::kFlagConverted);
  return Result::kConverted;
}

RecordConverter::Result RecordConverter::ConvertImage(std::span<std::uint8_t> record, bool masked) {
  const std::size_t head = masked ? sp::kMaskedImageHeadSize : sp::kImageHeadSize;
  if (record.size() < head) return Result::kUnchanged;
  const std::size_t extra =
      (record[1] & sp::kFlagTransform1) == 0 ? 0 : masked ? sp::kMaskedImageTransform1Extra : sp::kImageTransform1Extra;
  const std::uint32_t bits = U16(record, sp::kImageBitsPerPixel);
  const std::uint64_t data_size = U32(record, sp::kImageDataSize);
  const std::uint64_t mask_size = masked ? U32(record, sp::kMaskedImageMaskSize) : 0;
  if (bits != 24 && bits != 32) return Result::kUnchanged;
  const std::size_t at = head + extra;
  // The order matters: at is checked before it is subtracted from the record size, and the lower
  // bound on data_size keeps the room computed below from wrapping around.
  if (at > record.size() || data_size > record.size() - at || data_size < sp::kImageDataHeadSize) {
    return Result::kUnchanged;
  }
  const std::uint32_t width = U32(record, at + 16);
  const std::uint32_t height = U32(record, at + 20);
  const std::uint32_t stride = U32(record, at + 24);
  // The pixels may not reach into the coverage plane.
  const std::uint64_t room = data_size - sp::kImageDataHeadSize;
  if (mask_size > room) return Result::kUnchanged;
  const std::span<std::uint8_t> pixels =
      record.subspan(at + sp::kImageDataHeadSize, static_cast<std::size_t>(room - mask_size));
  // Products are taken in 64 bits so that large fields cannot wrap to a small number. Every row
  // needs its full stride here: 3 x 4 pixels of 24 bits at stride 12 need 48 bytes, where
  // ConvertPixels alone would accept 45.
  if (width == 0 || height == 0 || std::uint64_t{stride} < std::uint64_t{width} * (bits / 8) ||
      std::uint64_t{stride} * height > pixels.size()) {
    return Result::kUnchanged;
  }
  // The dereference relies on Convert having called Wants, which refuses image records when this
  // transform is null.
  if (!ConvertPixels(*transforms_[kTransformImages], pixels, width, height, stride, bits / 8, reduce_)) {
    return Result::kFailed;
  }
  record[1] = static_cast<std::uint8_t>(record[1] | sp::kFlagConverted);
  return Result::kConverted;
}

// ---- Converted records ---------------------------------------------------------------

ConvertedRecords::Key ConvertedRecords::MakeKey(std::uint64_t page, std::uint64_t offset,
                                                std::span<const std::uint8_t> original) {
  // FNV-1a over 8-byte words, then the tail.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  std::size_t i = 0;
  for (; i + 8 <= original.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, original.data() + i, 8);
    hash = (hash ^ word) * 0x100000001b3ULL;
  }
  for (; i < original.size(); ++i) hash = (hash ^ original[i]) * 0x100000001b3ULL;
  return Key{page, offset, hash, static_cast<std::uint32_t>(std::min<std::size_t>(original.size(), UINT32_MAX))};
}

// The pointer leads into the map and stays valid while other records are added, until Clear. Hits
// are not counted here; that is left to CountHit.
const std::vector<std::uint8_t>* ConvertedRecords::Find(const Key& key) const {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

void ConvertedRecords::Keep(const Key& key, std::vector<std::uint8_t> converted) {
  // bytes_ never exceeds max_bytes_, because only sizes that fit are added, so the subtraction
  // cannot wrap. A key already present keeps its first copy, and nothing is evicted to make room.
  if (converted.size() > max_bytes_ - bytes_ || records_.count(key) != 0) return;
  bytes_ += converted.size();
  records_.emplace(key, std::move(converted));
}

}  // namespace vrx::render::color
