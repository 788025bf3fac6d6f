// The marks the job settings ask for around a slot's content: the image
// watermark (behind or above the content), white masking outside the cell,
// the N-up frame, poster overlap strips and marks or cut lines, the dashed
// page outline, and the disc label mask. They are drawn as synthetic
// drawing records through the engine's own painter, in slot coordinates.
//
// The watermark bitmap is decoded, tinted and sized once per job (again only
// when a page header names another one) and drawn clipped to every band.
// Portable: the stamp module is reached through MarkSources.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "render/engine/render_engine.h"
#include "render/frame/page_slot.h"
#include "render/marks/bmp_reader.h"
#include "render/marks/mark_records.h"
#include "render/marks/watermark.h"
#include "render/spool/page_spool.h"

namespace vrx::render::marks {

struct MarkSources {
  // Files named by a watermark (opened and mapped read-only).
  spool::SpoolFiles* files = nullptr;
  // The bitmap file image of stamp |number| (resource type 16000 of the
  // job's stamp module); false when the module or resource cannot be read.
  std::function<bool(std::uint16_t number, std::vector<std::uint8_t>& data)> stamp;
};

// Where a slot's marks go and what the job asks for.
struct SlotGeometry {
  Rect32 sheet;    // the whole sheet in slot coordinates
  Rect32 page;     // the slot's page rectangle
  Rect32 cell;     // the N-up cell
  Rect32 tile;     // the poster tile (g, h, g + W, h + H)
};
[[nodiscard]] SlotGeometry GeometryOf(const void* job, const PageSlot& slot);

// The records of each mark, in drawing order (each begins with the raster
// operation). Portable and pure, for tests.
[[nodiscard]] std::vector<Record> FrameRecords(const Rect32& cell);
// White over the sheet except the |keep| rectangles (which may overlap),
// as disjoint boxes filled with the winding rule; nothing when they leave
// nothing of the sheet.
[[nodiscard]] std::vector<Record> MaskOutsideRecords(const Rect32& sheet, const std::vector<Rect32>& keep);
[[nodiscard]] std::vector<Record> CutLineRecords(const void* job, const PageSlot& slot, const Rect32& tile);
[[nodiscard]] std::vector<Record> OutlineRecords(const void* job, const Rect32& sheet);
[[nodiscard]] std::vector<Record> OverlapRecords(const void* job, const Rect32& tile);
[[nodiscard]] std::vector<Record> DiscMaskRecords(const void* job, const Rect32& sheet);

class SlotMarks {
 public:
  // Starts a pass over the slots of a sheet (every band of a print, every
  // rectangle of a preview): the white masking of a slot spares its own
  // cell and the cells of the slots drawn before it in the same pass, so
  // that no slot whitens the page of another; later and empty cells are
  // whitened.
  void BeginPass() { drawn_.clear(); }
  // Before the content: the watermark when it goes behind (job flags 0x200
  // and 0x400). |header| is the page header.
  void DrawBehind(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                  engine::RenderEngine& engine, const MarkSources& sources);
  // After the content: the watermark above it, then the page marks. An
  // empty |header| (a slot without page data) draws no watermark.
  void DrawAfter(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                 engine::RenderEngine& engine, const MarkSources& sources);

  // Preparations so far (decode, tint, density), for tests.
  [[nodiscard]] int preparations() const { return preparations_; }

 private:
  void DrawWatermark(void* job, const PageSlot& slot, std::span<const std::uint8_t> header,
                     engine::RenderEngine& engine, const MarkSources& sources);
  [[nodiscard]] bool Prepare(void* job, const WatermarkBlock& block, const MarkSources& sources);

  bool have_block_ = false;
  bool grey_ = false;
  WatermarkBlock block_;
  bool usable_ = false;
  Bitmap bitmap_;
  Record record_;
  std::int64_t record_rect_[4] = {};
  int preparations_ = 0;
  std::vector<Rect32> drawn_;  // kept cells of this pass, in sheet coordinates
};

}  // namespace vrx::render::marks
