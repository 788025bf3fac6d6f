// The band sheet renderer: decides the rendering mode of a sheet, selects and
// starts the raster engine, walks the page band by band, draws every slot
// into every band, reports progress and obeys pause and cancel requests
// through the caller's ProgressBlock, and ends the page.
//
// Portable: the operating system is behind SheetPlatform, so the whole
// pipeline also runs natively (tests, benchmark); band_sheet_platform_win.h
// binds it to Win32.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/color/color_transform.h"
#include "render/engine/render_engine.h"
#include "render/frame/page_slot.h"
#include "render/frame/sheet_renderer.h"
#include "render/marks/slot_marks.h"
#include "render/sheet/sheet_conversion.h"
#include "render/spool/page_spool.h"

namespace vrx::render {

class SheetPlatform {
 public:
  [[nodiscard]] virtual engine::ModuleHost& Modules() = 0;
  [[nodiscard]] virtual spool::SpoolFiles& Files() = 0;
  // Free physical memory in bytes.
  [[nodiscard]] virtual std::uint64_t AvailableMemory() = 0;
  // The job's page heap (job field PageHeap).
  [[nodiscard]] virtual bool CreatePageHeap(void* job, std::uint64_t bytes) = 0;
  virtual void DestroyPageHeap(void* job) = 0;
  // The caller's ProgressBlock (48 bytes) for the duration of a sheet; an
  // empty span when the job has none or it cannot be mapped.
  [[nodiscard]] virtual std::span<std::uint8_t> MapProgress(void* job) = 0;
  virtual void UnmapProgress(void* job, std::span<std::uint8_t> block) = 0;
  // The control word, read under the caller's mutex with a zero wait; -1
  // when the mutex is not obtained.
  [[nodiscard]] virtual std::int32_t ReadControlWord(void* job, std::span<const std::uint8_t> block) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Flushes pending data, then sets or clears |mask| in the channel's flags.
  virtual void SetChannelFlag(void* channel, std::uint32_t mask, bool on) = 0;
  // The bitmap file image of stamp |number| from the job's stamp module;
  // false when there is none (no watermark is drawn).
  [[nodiscard]] virtual bool LoadStamp(void* job, std::uint16_t number, std::vector<std::uint8_t>& data) {
    (void)job, (void)number, (void)data;
    return false;
  }
  // |path| in the ANSI code page, for the photo correction's parameter file
  // reference; nullopt when a character has no ANSI form. Portably only
  // ASCII converts.
  [[nodiscard]] virtual std::optional<std::string> AnsiPath(const std::u16string& path) {
    std::string ansi;
    for (const char16_t unit : path) {
      if (unit == 0 || unit > 0x7F) return std::nullopt;
      ansi.push_back(static_cast<char>(unit));
    }
    return ansi;
  }
  // The job's colour transform |index| (0-2: Transform1-3), or null.
  [[nodiscard]] virtual color::ColorTransform* Transform(void* job, std::size_t index) {
    (void)job;
    (void)index;
    return nullptr;
  }

 protected:
  ~SheetPlatform() = default;
};

class BandSheetRenderer : public SheetRenderer {
 public:
  explicit BandSheetRenderer(SheetPlatform& platform) : platform_(platform) {}
  [[nodiscard]] int RenderSheet(void* job, std::uint32_t slot_count, std::int32_t tile_index) override;
  // Colour conversion of the job's page records (for tests).
  [[nodiscard]] const SheetConversion& conversion() const { return conversion_; }

 private:
  [[nodiscard]] int Render(void* job, std::uint32_t slot_count, std::int32_t tile_index);
  SheetPlatform& platform_;
  marks::SlotMarks marks_;  // the job's prepared watermark
  SheetConversion conversion_;
};

// Watches one slot's object walk from outside the band loop: the preview's
// progress and its cancel request, which another thread sets.
class WalkWatch {
 public:
  virtual void Started(std::size_t objects) = 0;  // the walk's object count
  virtual void Drawn() = 0;                       // after every object handed to the engine
  [[nodiscard]] virtual bool Cancelled() = 0;

 protected:
  ~WalkWatch() = default;
};

// Draws slots into one band each, the way the band loop draws them (spool
// opened on first use, pre-scan, watermark behind or above, page marks),
// for a caller that runs the engine's page itself: the preview. Colour
// conversion of records is left out (preview mode). Each slot keeps its
// spool and objects until this object goes.
class SlotBandRenderer {
 public:
  SlotBandRenderer(spool::SpoolFiles& files, marks::MarkSources sources);
  ~SlotBandRenderer();
  SlotBandRenderer(const SlotBandRenderer&) = delete;
  SlotBandRenderer& operator=(const SlotBandRenderer&) = delete;

  // Starts a pass over the slots of a sheet (white masking between cells).
  void BeginPass();
  // |band| in sheet coordinates. 1 on success (also when the slot has no
  // page, or its spool cannot be read: the job's error flags tell), 0 when
  // drawing failed. The walk stops early when |watch| reports a cancel.
  [[nodiscard]] int Draw(void* job, PageSlot& slot, std::uint32_t index, engine::RenderEngine& engine,
                         const engine::Rect32& band, WalkWatch* watch);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Rendering modes and the engine slot each selects: 1 -> 2 (monochrome),
// 2 and 4 -> 1 (print), 3 -> 0 (default quality).
[[nodiscard]] std::uint32_t ChooseRenderingMode(const void* job);
[[nodiscard]] int EngineSlotForMode(std::uint32_t mode);

// Page heap size for a summary count sum and the free memory.
[[nodiscard]] std::uint64_t PageHeapSize(std::uint8_t summary_sum, std::uint64_t available);

}  // namespace vrx::render
