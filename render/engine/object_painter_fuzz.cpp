// libFuzzer target: any bytes as a stream of drawing records through the
// object painter, over a raster module that reads every byte of every buffer
// it is handed (points, mask rows, image rows, coverage planes, patterns,
// dashes), so that a size the painter passes on without having checked it
// shows up as an over-read.
// Input: byte 0 the glyph table's capacity, byte 1 an entry the module lacks
// (0-16, else none), byte 2 an entry that answers an error (likewise), then
// records: a selector byte (the method), a u16 length and that many bytes,
// which follow the type byte the selector implies. Each record is a private
// copy of exactly its length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/engine/object_painter.h"

namespace {

namespace sp = vrx::render::spool;
namespace ord = vrx::render::raster::ordinal;
namespace raster = vrx::render::raster;
using vrx::render::engine::GlyphTable;
using vrx::render::engine::ObjectPainter;
using vrx::render::engine::RasterBinding;

// An entry's position here is its index in kFunctions and the value that input bytes 1 and 2 use
// to pick it, so a new ordinal goes at the same place in both arrays. Byte 1 = 6, for example,
// leaves out kSetPen.
constexpr std::uint16_t kDrawingOrdinals[] = {
    ord::kBeginPath,  ord::kAddPolyline, ord::kAddBeziers, ord::kAddRectangle, ord::kAddEllipse, ord::kSetClipRect,
    ord::kSetPen,     ord::kSetBrush,    ord::kSetRop2,    ord::kSetFillRule,  ord::kPaintPath,  ord::kSaveState,
    ord::kClipToPath, ord::kRestoreState, ord::kDrawGlyph, ord::kDrawImage,   ord::kDrawMaskedImage,
};
constexpr std::size_t kOrdinalCount = sizeof kDrawingOrdinals / sizeof kDrawingOrdinals[0];

// One per input. Only the entry whose ordinal equals failing reports an error, and sum gives every
// byte that is read a use.
struct Device {
  std::uint16_t failing = 0;
  std::uint32_t sum = 0;
};

Device& Dev(void* device) { return *static_cast<Device*>(device); }

// Raster entries answer nonzero for an error and 0 for success, the reverse of the painter's own 1
// and 0.
int Answer(void* device, std::uint16_t ordinal) { return Dev(device).failing == ordinal ? 1 : 0; }

// Reads the buffer to its last byte, so a memory checker sees a size that is too large. A null
// pointer is accepted only with size 0. The size is 64-bit so that callers can multiply two 32-bit
// values without wrapping.
void Touch(void* device, const std::uint8_t* bytes, std::uint64_t size) {
  if (size != 0 && bytes == nullptr) __builtin_trap();
  std::uint32_t sum = Dev(device).sum;
  for (std::uint64_t i = 0; i < size; ++i) sum = sum * 31 + bytes[i];
  Dev(device).sum = sum;
}
// Null passes because a clip reset hands over no rectangle; Rectangle and Ellipse trap on null
// before they come here.
void TouchRect(void* device, const raster::RectL* rect) {
  if (rect != nullptr) Touch(device, reinterpret_cast<const std::uint8_t*>(rect), sizeof *rect);
}

int BeginPath(void* d) { return Answer(d, ord::kBeginPath); }
int Polyline(void* d, const raster::Point32* p, std::uint32_t n, std::uint32_t closed) {
  if (n == 0 || closed > 1) __builtin_trap();
  Touch(d, reinterpret_cast<const std::uint8_t*>(p), std::uint64_t{n} * sizeof *p);
  return Answer(d, ord::kAddPolyline);
}
int Beziers(void* d, const raster::Point32* p, std::uint32_t n) {
  // A run is one start point plus three per curve: 4, 7, 10 and so on. The n < 4 test is needed as
  // well, since n = 1 gives 0 % 3 and n = 0 wraps to 4294967295, which is also divisible by 3.
  if (n < 4 || (n - 1) % 3 != 0) __builtin_trap();
  Touch(d, reinterpret_cast<const std::uint8_t*>(p), std::uint64_t{n} * sizeof *p);
  return Answer(d, ord::kAddBeziers);
}
int Rectangle(void* d, const raster::RectL* r) {
  if (r == nullptr) __builtin_trap();
  TouchRect(d, r);
  return Answer(d, ord::kAddRectangle);
}
int Ellipse(void* d, const raster::RectL* r) {
  if (r == nullptr) __builtin_trap();
  TouchRect(d, r);
  return Answer(d, ord::kAddEllipse);
}
int Clip(void* d, const raster::RectL* r) {
  TouchRect(d, r);
  return Answer(d, ord::kSetClipRect);
}
int Pen(void* d, const raster::PenState* p) {
  if (p->dash_count > vrx::render::engine::kMaxDashes) __builtin_trap();
  Touch(d, reinterpret_cast<const std::uint8_t*>(p->dashes), std::uint64_t{p->dash_count} * 4);
  return Answer(d, ord::kSetPen);
}
int Brush(void* d, const raster::BrushState* b) {
  // Pattern fields are read for this kind only. Rows are whole bytes: 9 x 2 pixels take 2 x 2 = 4
  // bytes.
  if (b->kind == sp::kBrushPatterned) {
    Touch(d, b->pattern_rows, std::uint64_t{(b->pattern_width + 7u) / 8u} * b->pattern_height);
  }
  return Answer(d, ord::kSetBrush);
}
int Rop(void* d, std::int32_t rop) {
  if (rop < 1 || rop > 16) __builtin_trap();
  return Answer(d, ord::kSetRop2);
}
int Rule(void* d, std::uint32_t rule) {
  if (rule != sp::kFillEvenOdd && rule != sp::kFillWinding) __builtin_trap();
  return Answer(d, ord::kSetFillRule);
}
int Paint(void* d, std::uint32_t no_fill, std::uint32_t) {
  if (no_fill > 1) __builtin_trap();
  return Answer(d, ord::kPaintPath);
}
int Save(void* d) { return Answer(d, ord::kSaveState); }
int ClipToPath(void* d, std::uint32_t) { return Answer(d, ord::kClipToPath); }
int Restore(void* d) { return Answer(d, ord::kRestoreState); }
int Glyph(void* d, const raster::GlyphMask* g) {
  // The stride may exceed the packed row but not fall short of it: a width of 9 needs at least 2
  // bytes. The read below covers stride x height, padding included.
  if (g->width == 0 || g->height == 0 || g->stride < (g->width + 7) / 8) __builtin_trap();
  Touch(d, g->rows, std::uint64_t{g->stride} * g->height);
  return Answer(d, ord::kDrawGlyph);
}
void TouchImage(void* d, const raster::ImageBlit* i) {
  // The row size is computed in 64 bits so that a huge width cannot wrap and pass. Ten pixels at
  // 24 bits need a stride of at least 30.
  if (i->width == 0 || i->height == 0 || (i->bits_per_pixel != 24 && i->bits_per_pixel != 32) ||
      std::uint64_t{i->stride} < std::uint64_t{i->width} * (i->bits_per_pixel / 8)) {
    __builtin_trap();
  }
  Touch(d, i->pixels, std::uint64_t{i->stride} * i->height);
}
int Image(void* d, const raster::ImageBlit* i) {
  TouchImage(d, i);
  return Answer(d, ord::kDrawImage);
}
int MaskedImage(void* d, const raster::ImageBlit* i) {
  TouchImage(d, i);
  // Coverage has one byte per pixel, with rows rounded up to a multiple of 4: width 5 and height 3
  // read 8 x 3 = 24 bytes.
  Touch(d, i->coverage, ((std::uint64_t{i->width} + 3) & ~std::uint64_t{3}) * i->height);
  return Answer(d, ord::kDrawMaskedImage);
}

// Same order as kDrawingOrdinals. The casts erase the signatures, so the compiler cannot notice a
// function that differs from the type the painter calls it through.
void* const kFunctions[kOrdinalCount] = {
    reinterpret_cast<void*>(&BeginPath), reinterpret_cast<void*>(&Polyline),   reinterpret_cast<void*>(&Beziers),
    reinterpret_cast<void*>(&Rectangle), reinterpret_cast<void*>(&Ellipse),    reinterpret_cast<void*>(&Clip),
    reinterpret_cast<void*>(&Pen),       reinterpret_cast<void*>(&Brush),      reinterpret_cast<void*>(&Rop),
    reinterpret_cast<void*>(&Rule),      reinterpret_cast<void*>(&Paint),      reinterpret_cast<void*>(&Save),
    reinterpret_cast<void*>(&ClipToPath), reinterpret_cast<void*>(&Restore),   reinterpret_cast<void*>(&Glyph),
    reinterpret_cast<void*>(&Image),     reinterpret_cast<void*>(&MaskedImage),
};

// The record type each selector stands for; the last two selectors pop the
// saved states and reset the state.
constexpr std::uint8_t kTypes[] = {
    sp::kBeginPath, sp::kPathSegments, sp::kEndPath, sp::kGlyphRun,  sp::kGlyphDefinition,
    sp::kRasterOp,  sp::kFillRule,     sp::kImage,   sp::kMaskedImage, sp::kClipRect,
    sp::kPen,       sp::kBrush,        sp::kColorManaged,
};
// The types are single bytes, so sizeof is their count: 13 types give 15 selectors, with 13
// popping and 14 resetting.
constexpr std::size_t kSelectors = sizeof kTypes + 2;

// Every ordinal passed in must be bound: a negative index would turn into a huge one in the cast.
std::size_t Slot(std::uint16_t ordinal) { return static_cast<std::size_t>(raster::EntryIndex(ordinal)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  GlyphTable glyphs(data[0]);
  ObjectPainter painter(glyphs);
  Device device;
  void* table[raster::kRasterEntryCount] = {};
  for (std::size_t i = 0; i < kOrdinalCount; ++i) {
    // A value of 17 or more matches no index, so the table is complete.
    if (i != data[1]) table[Slot(kDrawingOrdinals[i])] = kFunctions[i];
  }
  device.failing = data[2] < kOrdinalCount ? kDrawingOrdinals[data[2]] : 0;
  const RasterBinding binding{&device, table};

  std::size_t at = 3;
  while (at + 3 <= size) {
    const std::size_t selector = data[at] % kSelectors;
    const std::size_t length = static_cast<std::size_t>(data[at + 1] | data[at + 2] << 8);
    at += 3;
    // A length beyond the end of the input is cut to what remains, so the last record still runs.
    const std::size_t take = length < size - at ? length : size - at;
    // The answer is ignored because 0 is legitimate while the restore entry is missing or failing.
    if (selector == sizeof kTypes) {
      static_cast<void>(painter.PopSavedStates(binding));
    } else if (selector == sizeof kTypes + 1) {
      // Reset leaves the count of pushed states alone, so later records can run with states still
      // pushed.
      painter.Reset();
    } else {
      std::vector<std::uint8_t> record;
      // Reserving the exact size first avoids spare capacity after the last byte, where a short
      // over-read could go unnoticed.
      record.reserve(1 + take);
      record.push_back(kTypes[selector]);
      record.insert(record.end(), data + at, data + at + take);
      const int result = painter.Paint(binding, record);
      if (result != 0 && result != 1) __builtin_trap();
    }
    at += take;
    if (painter.SavedStates() < 0) __builtin_trap();
    const auto& state = painter.State();
    if (state.pen.dashes.size() > vrx::render::engine::kMaxDashes) __builtin_trap();
    // Checked for every brush kind: without pattern rows, the width or height in the state must be
    // 0 too.
    if (state.brush.pattern_rows.size() !=
        std::size_t{(state.brush.pattern_width + 7u) / 8u} * state.brush.pattern_height) {
      __builtin_trap();
    }
    if (glyphs.mask_bytes() > GlyphTable::kMaxTableBytes || glyphs.size() > glyphs.capacity()) __builtin_trap();
  }
  // With a working restore entry every pushed state comes off.
  device.failing = 0;
  // The binding holds the addresses of device and table, so these changes reach the painter
  // without a new binding.
  for (std::size_t i = 0; i < kOrdinalCount; ++i) table[Slot(kDrawingOrdinals[i])] = kFunctions[i];
  if (painter.PopSavedStates(binding) != 1 || painter.SavedStates() != 0) __builtin_trap();
  return 0;
}
