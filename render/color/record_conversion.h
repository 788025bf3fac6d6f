// Colour conversion of page records through the job's transforms: pen and
// brush colours, palettes and image pixels. A converted record carries the
// converted bit (flag 0x80) so that nothing is converted twice, and every
// record is converted at most once per job: converted copies are kept in a
// cache keyed by where the record came from and what it held.
//
// Records come from the page spool (outside input): a size that does not
// hold together leaves the record as it was; nothing is read or written
// outside it. A failed conversion leaves colours, palettes and pixels as
// they were.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "render/color/color_transform.h"

namespace vrx::render::color {

// Converts a palette of 4-byte entries (blue, green, red, reserved), each
// entry on its own; on the first failure every entry gets its old value
// back and the answer is false. A size that is not a multiple of 4 is
// refused before anything changes.
[[nodiscard]] bool ConvertPalette(ColorTransform& transform, std::span<std::uint8_t> palette);

// Converts |width| x |height| pixels of |bytes_per_pixel| 3 (blue, green,
// red) or 4 (with a fourth byte kept as it is), rows |stride| bytes apart,
// in |pixels|. The transform sees one unpadded copy (the platform's colour
// engine does not honour row strides everywhere); results are written back
// only on success. With |reduce|, each distinct colour is converted once
// when there are fewer distinct colours than pixels. False, with |pixels|
// unchanged, for a bad geometry or a failed conversion.
[[nodiscard]] bool ConvertPixels(ColorTransform& transform, std::span<std::uint8_t> pixels, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t stride, std::uint32_t bytes_per_pixel,
                                 bool reduce = true);

// Which of the job's transforms serves which records.
inline constexpr std::size_t kTransformImages = 0;   // Transform1: types 65, 66
inline constexpr std::size_t kTransformDefault = 1;  // Transform2: 97, 98 without record flag bit 0
inline constexpr std::size_t kTransformManaged = 2;  // Transform3: 97, 98 with it, and colour-managed objects

class RecordConverter {
 public:
  enum class Result {
    kUnchanged,  // nothing to convert: no serving transform, already converted, or not holding together
    kConverted,  // colours converted and the converted bit set
    kFailed,     // a conversion failed; the record is as it was
  };

  // Null entries are transforms the job does not have.
  explicit RecordConverter(std::array<ColorTransform*, 3> transforms) : transforms_(transforms) {}

  // True when |record| has colours that a present transform converts and is
  // not marked converted (a cheap test before a copy is made).
  [[nodiscard]] bool Wants(std::span<const std::uint8_t> record) const;
  // Converts |record| (types 97, 98, 65, 66; byte 0 is the type) in place.
  [[nodiscard]] Result Convert(std::span<std::uint8_t> record);

  // One colour as R, G, B bytes (record order) through transform |slot|;
  // colours are remembered per transform, so each is converted once.
  [[nodiscard]] bool ConvertRgb(std::size_t slot, std::uint8_t* rgb);

  void set_reduce_colours(bool on) { reduce_ = on; }
  // Transform calls made for single colours (memo misses).
  [[nodiscard]] std::size_t colour_calls() const { return colour_calls_; }

 private:
  [[nodiscard]] Result ConvertImage(std::span<std::uint8_t> record, bool masked);

  std::array<ColorTransform*, 3> transforms_;
  std::array<std::unordered_map<std::uint32_t, std::uint32_t>, 3> memo_;
  std::size_t colour_calls_ = 0;
  bool reduce_ = true;
};

// Converted records of a job: the first conversion of a record is kept and
// later sheets (poster tiles, pages drawn again) take the copy instead of
// converting again. Keyed by the page (an identity the caller chooses, such
// as its file or memory), the record's offset, length and a hash of its
// original bytes, so a reused page name with other content is a miss.
class ConvertedRecords {
 public:
  explicit ConvertedRecords(std::size_t max_bytes = std::size_t{256} << 20) : max_bytes_(max_bytes) {}
  struct Key {
    std::uint64_t page = 0, offset = 0, hash = 0;
    std::uint32_t length = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  [[nodiscard]] static Key MakeKey(std::uint64_t page, std::uint64_t offset, std::span<const std::uint8_t> original);
  // The kept copy, or null.
  [[nodiscard]] const std::vector<std::uint8_t>* Find(const Key& key) const;
  // Keeps |converted| unless the budget is used up (then the record is
  // simply converted again next time).
  void Keep(const Key& key, std::vector<std::uint8_t> converted);
  [[nodiscard]] std::size_t size() const { return records_.size(); }
  [[nodiscard]] std::size_t hits() const { return hits_; }
  void CountHit() { ++hits_; }
  void Clear() {
    records_.clear();
    bytes_ = 0;
  }

 private:
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::size_t hits_ = 0;
  std::map<Key, std::vector<std::uint8_t>> records_;
};

// The pattern scale of a patterned brush at |dpi|: 3 at 540 dpi, else
// 2 x (dpi / 300), at least 2.
[[nodiscard]] std::uint32_t PatternScale(std::uint32_t dpi);

}  // namespace vrx::render::color
