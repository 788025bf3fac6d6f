// The object painter: turns the drawing records of a page into calls on the
// raster module, and keeps the engine's drawing state between them (pen,
// brush, raster operation, fill rule, the open path group, the raster states
// pushed by clips) and the job's table of glyphs.
//
// Records come from the page spool, which was written outside the process:
// every method checks the record against its own length before it reads a
// field, and a record that does not hold together fails its draw (answer 0)
// before any raster call. What the raster module is handed (point counts,
// strides, plane sizes, pattern and dash sizes) is exactly what was checked.
// Image rows and coverage planes are handed over in place, inside the record;
// points, masks, patterns and dashes are the painter's or the glyph table's
// own copies, so they stay valid for the raster module after the record goes.
//
// The raster module is reached through a table of its entries; an entry the
// module does not export is never called, and the draw that needs it fails.
// Portable: no operating system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "render/contract/raster_contract.h"
#include "render/layout/page_spool_layout.h"

namespace vrx::render::engine {

// The raster device and its bound entries: raster::kRasterEntryCount slots
// indexed by raster::EntryIndex(ordinal); a null slot is an ordinal the
// module does not export.
struct RasterBinding {
  void* device = nullptr;
  void* const* entries = nullptr;
};

// The entry of |ordinal| as its function type |Fn| (raster::SetPenFn, ...);
// null when the module lacks it, the ordinal is not bound or there is no table.
template <typename Fn>
[[nodiscard]] Fn RasterEntry(const RasterBinding& binding, std::uint16_t ordinal) {
  const int index = raster::EntryIndex(ordinal);
  if (index < 0 || binding.entries == nullptr) return nullptr;
  return reinterpret_cast<Fn>(binding.entries[static_cast<std::size_t>(index)]);
}
[[nodiscard]] inline bool HasRasterEntry(const RasterBinding& binding, std::uint16_t ordinal) {
  return RasterEntry<void*>(binding, ordinal) != nullptr;
}

// A glyph of the job's object table: a 1-bit mask, most significant bit
// first, rows of |stride| = ceil(width / 8) bytes.
struct Glyph {
  std::uint32_t width = 0, height = 0, stride = 0;
  std::int16_t bearing = 0;  // from the pen position to the mask's left column
  std::int16_t ascent = 0;   // rows above the baseline
  std::int16_t advance = 0;  // pen movement after the glyph
  std::vector<std::uint8_t> rows;  // stride x height bytes
};

// The job's object table of glyphs. Definitions arrive on one page and are
// used by runs on that and later pages, so the table lives as long as the
// job. Its capacity is the job's object table size; numbers at or above it
// are refused.
class GlyphTable {
 public:
  // A single mask larger than this is refused (a 1-bit mask of 2,896 x 2,896
  // pixels; no font the front end rasterises comes near it).
  static constexpr std::size_t kMaxGlyphBytes = std::size_t{1} << 20;
  // All masks of a job together; a store that would pass it is refused.
  static constexpr std::size_t kMaxTableBytes = std::size_t{64} << 20;

  explicit GlyphTable(std::uint32_t capacity) : capacity_(capacity) {}

  // Keeps a private copy of the glyph defined by |definition| (a glyph
  // definition record: head, then part 1 with the mask rows) as entry
  // |number|, replacing an older one. False, leaving the table as it was,
  // for a number outside the table, a record that does not hold together, a
  // width or height under 1, fewer mask bytes than ceil(width / 8) x height,
  // or a mask over the size limits.
  [[nodiscard]] bool Store(std::uint32_t number, std::span<const std::uint8_t> definition);
  // The glyph of entry |number|, or null.
  [[nodiscard]] const Glyph* Find(std::uint32_t number) const;

  [[nodiscard]] std::uint32_t capacity() const { return capacity_; }
  [[nodiscard]] std::size_t size() const { return glyphs_.size(); }
  [[nodiscard]] std::size_t mask_bytes() const { return mask_bytes_; }
  void Clear();

 private:
  std::uint32_t capacity_ = 0;
  std::size_t mask_bytes_ = 0;
  std::unordered_map<std::uint32_t, Glyph> glyphs_;
};

struct PenSetting {
  std::uint32_t rgb = 0;            // 0x00BBGGRR
  std::uint32_t second_rgb = 0;
  std::uint32_t width = 0;          // page pixels, 0 = one pixel
  std::uint32_t style = spool::kPenSolid;
  std::vector<std::uint32_t> dashes;  // style dashed only
};

struct BrushSetting {
  std::uint32_t rgb = 0;
  std::uint32_t background_rgb = 0xFFFFFF;
  std::uint32_t kind = spool::kBrushSolid;
  std::uint16_t pattern_width = 0, pattern_height = 0;
  std::vector<std::uint8_t> pattern_rows;  // kind pattern only: ceil(width / 8) x height bytes
};

// The drawing state, as it is at the start of every page, band and slot.
// The text colours, the raster operation (copy pen) and the nominal pen width
// are the engine's own starting values. Pen and brush start as a black
// one-pixel solid pen and a black solid brush (white background), so that a
// page that draws before it sets them still shows its content.
struct DrawState {
  PenSetting pen;
  BrushSetting brush;
  std::int32_t rop2 = spool::kRop2CopyPen;
  std::uint32_t fill_rule = spool::kFillEvenOdd;
  std::uint32_t text_color = 0xFFFFFF;
  std::uint32_t text_background = 0xFFFFFF;
  std::uint32_t nominal_pen_width = 10;
  bool color_managed = false;  // colours go through the third transform
  bool clip_path = false;      // the open path group is a clip
};

// Longest dash pattern of a dashed pen (the front end's pens have at most 16
// user style entries).
inline constexpr std::uint32_t kMaxDashes = 16;

class ObjectPainter {
 public:
  explicit ObjectPainter(GlyphTable& glyphs) : glyphs_(&glyphs) {}
  // Without a glyph table until SetGlyphTable: glyph records fail.
  explicit ObjectPainter(std::nullptr_t) {}
  // The job's table (it outlives the engine that paints with it).
  void SetGlyphTable(GlyphTable* glyphs) { glyphs_ = glyphs; }

  // One method per kind of drawing record; |record| is the whole record, its
  // first byte the record's type. Each answers 1 on success and 0 when the
  // record is bad, an entry it needs is missing or the raster module fails.

  // Type 49: starts a path (1200) and remembers whether it is a clip.
  [[nodiscard]] int BeginPath(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 50: adds the figures to the path: polylines and polygons (1201),
  // Bézier runs (1202), rectangles (1203), ellipses (1204).
  [[nodiscard]] int PathSegments(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 51: a clip path is saved (1501) and clipped to (1502), which pushes
  // one raster state; any other path is painted (pen 1300, brush 1301, raster
  // operation 1302, fill rule 1303, then 1500).
  [[nodiscard]] int EndPath(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 33: the glyphs of the run in the brush colour (1301, then 1600 each).
  [[nodiscard]] int GlyphRun(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 34: stores the glyph in the glyph table (no raster call).
  [[nodiscard]] int GlyphDefinition(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 35: raster operation (state and 1302).
  [[nodiscard]] int RasterOp(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 36: fill rule (state and 1303).
  [[nodiscard]] int FillRule(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Types 65, 66: an image (1700), an image with a coverage plane (1701).
  [[nodiscard]] int Image(const RasterBinding& binding, std::span<const std::uint8_t> record);
  [[nodiscard]] int MaskedImage(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Type 81: pops the states the page's clips pushed (1503); with a
  // rectangle saves a state (1501) and clips to it (1210), else resets the
  // clip (1210 with null).
  [[nodiscard]] int ClipRect(const RasterBinding& binding, std::span<const std::uint8_t> record);
  // Types 97, 98, 99: drawing state only (no raster call).
  [[nodiscard]] int Pen(const RasterBinding& binding, std::span<const std::uint8_t> record);
  [[nodiscard]] int Brush(const RasterBinding& binding, std::span<const std::uint8_t> record);
  [[nodiscard]] int ColorManaged(const RasterBinding& binding, std::span<const std::uint8_t> record);

  // Calls the method of the record's type (its first byte); 0 for an empty
  // record or a type that is not drawn here.
  [[nodiscard]] int Paint(const RasterBinding& binding, std::span<const std::uint8_t> record);

  // Back to the starting drawing state (start of a page, band or slot). The
  // pushed raster states are the raster module's: pop them first.
  void Reset() { state_ = DrawState{}; }
  // Pops every pushed raster state (1503 each). 0 when 1503 is missing while
  // states are pushed (nothing popped) or a pop fails (the state counts as
  // popped all the same: the raster module has dropped or lost it).
  [[nodiscard]] int PopSavedStates(const RasterBinding& binding);
  [[nodiscard]] int SavedStates() const { return saved_states_; }
  [[nodiscard]] const DrawState& State() const { return state_; }

 private:
  [[nodiscard]] int DrawImage(const RasterBinding& binding, std::span<const std::uint8_t> record, bool masked);

  GlyphTable* glyphs_ = nullptr;
  DrawState state_;
  int saved_states_ = 0;
};

}  // namespace vrx::render::engine
