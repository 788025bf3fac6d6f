// The raster engine: binds the driver's raster, output and UI modules for
// one job and offers the sheet renderer and the page objects a fixed table
// of entries (start/end page, next band, slot origin, one entry per kind of
// drawing record). It holds the band geometry and the page transform and
// forwards every finished band from the raster module to the output module.
//
// Portable: modules are reached through ModuleHost, so the same engine runs
// in jobrender.dll (module_host_win.h) and natively over statically linked
// stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "render/contract/output_contract.h"
#include "render/contract/raster_contract.h"
#include "render/engine/object_painter.h"

namespace vrx::render::engine {

// What the engine needs of the platform.
class ModuleHost {
 public:
  // The full path of the module configured under |key| in the driver
  // information file (27 raster, 34 output, 35 UI); nullopt when none.
  [[nodiscard]] virtual std::optional<std::u16string> ModulePath(int key) = 0;
  // Null when the module cannot be loaded.
  [[nodiscard]] virtual void* Load(const std::u16string& path) = 0;
  // Null when the module does not export the ordinal.
  [[nodiscard]] virtual void* Entry(void* module, std::uint16_t ordinal) = 0;
  virtual void Unload(void* module) = 0;
  // Writes what the output module left pending in the channel; false when a
  // write failed (true when nothing was pending).
  [[nodiscard]] virtual bool FlushChannel(void* channel) = 0;

 protected:
  ~ModuleHost() = default;
};

struct Rect32 {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Entries 1-22 of the table, in order. Every entry takes the job first.
using DocumentEntry = int (*)(void* job);                                        // 1 end, 2 abort
struct BandReport {
  std::uint32_t unit = 0;          // 64
  std::uint32_t default_units = 0; // default band height in units
};
using StartPageEntry = int (*)(void* job, BandReport* report);                  // 3 -> band count, 0 = failure
using EndPageEntry = int (*)(void* job, int cancelled);                         // 4
using NextBandEntry = int (*)(void* job, Rect32* band, std::uint32_t units);   // 5 -> 0 error, 1 more, 2 last
using RecordEntry = int (*)(void* job, const std::uint8_t* record, std::uint32_t length);  // 6-11, 13-15, 17-21
using TestEntry = int (*)(void* job, const void* argument);                     // 12
using OriginEntry = int (*)(void* job, std::int32_t x, std::int32_t y);         // 16
using StubEntry = int (*)(void* job);                                           // 22

struct EntryTable {
  DocumentEntry end_document;
  DocumentEntry abort_document;
  StartPageEntry start_page;
  EndPageEntry end_page;
  NextBandEntry next_band;
  RecordEntry begin_path;         // 6: type 49
  RecordEntry end_path;           // 7: type 51
  RecordEntry glyph_run;          // 8: type 33
  RecordEntry glyph_definition;   // 9: type 34
  RecordEntry raster_op;          // 10: type 35
  RecordEntry fill_rule;          // 11: type 36
  TestEntry test;                 // 12
  RecordEntry path_segments;      // 13: type 50
  RecordEntry image;              // 14: type 65
  RecordEntry masked_image;       // 15: type 66
  OriginEntry set_slot_origin;    // 16
  RecordEntry clip_rect;          // 17: type 81
  RecordEntry unused18;
  RecordEntry unused19;
  RecordEntry color_managed;      // 20: type 99
  RecordEntry unused21;
  StubEntry stub;                 // 22
};

using CreateFn = struct RenderEngine* (*)(void* job, ModuleHost& host);

inline constexpr std::uint32_t kCacheEntries = 500;
inline constexpr std::uint32_t kCacheBytes = 0x500000;
inline constexpr std::uint32_t kLimit = 248;
inline constexpr std::uint16_t kBandUnit = 64;
// Pixels of 3 bytes that fill 4 MiB: bands are sized to hold about that.
inline constexpr std::uint32_t kBandPixels = 1398101;
inline constexpr std::uint32_t kOutputVariant = 8255;
inline constexpr std::uint32_t kOutputVariantWide = 9279;  // DeviceFlags bit 2
inline constexpr std::uint32_t kVariantRasterBit = 1u << 18;

enum class BandDirection : std::int16_t { kTopDown = 1, kBottomUp = 2, kLeftRight = 3, kRightLeft = 4 };

// The job's engine slots (JobContext.Engines) by rendering mode: mode 3
// (default quality) draws with the engine of slot 0, modes 2 and 4 with the
// print engine of slot 1, mode 1 (black only) with the engine of slot 2.
inline constexpr int kDefaultQualitySlot = 0;
inline constexpr int kPrintSlot = 1;
inline constexpr int kMonochromeSlot = 2;

// An engine sits in one or more of the job's slots (the preview puts one
// engine into three), each slot holding a reference; the last reference
// given back ends or aborts it, which frees it. Freed also by a failed start
// page. Field order follows the block the driver family's engines share.
struct RenderEngine {
  CreateFn create = nullptr;
  EntryTable entries{};
  // Cache of converted objects: only its limits are kept so far; freed (reset)
  // before every sheet when the job asks for it.
  void* object_cache = nullptr;
  std::uint32_t cache_entries = kCacheEntries;
  std::uint32_t cache_bytes = kCacheBytes;
  std::uint32_t cache_used = 0;
  std::uint32_t limit_a = kLimit, limit_b = kLimit;
  void* job_string = nullptr;
  std::uint32_t rotate_mode = 0;
  std::uint32_t raster_width = 0, raster_height = 0;
  std::uint32_t margin = 0;
  std::int16_t dpi_x = 0, dpi_y = 0;
  std::int16_t output_param_high = 0, output_param_low = 0;
  std::int16_t orientation = 0, alt_direction = 0, nup_param_b = 0;
  BandDirection band_direction = BandDirection::kTopDown;
  std::int16_t band_state = 1;  // 1 before the first band, 2 inside, 3 after the last
  std::uint16_t band_unit = kBandUnit;
  std::int16_t band_count = 1;
  Rect32 band_rect;
  std::int32_t default_band_height = 0;
  std::uint32_t roll_trim = 0;
  void* raster_module = nullptr;
  void* output_module = nullptr;
  void* ui_module = nullptr;
  void* raster_entries[raster::kRasterEntryCount] = {};
  std::uint32_t output_variant = kOutputVariant;
  std::uint16_t page_kind = 3;
  void* device = nullptr;
  std::uint32_t page_open = 0;
  std::int32_t transform[6] = {};
  raster::BandSinkFn band_sink = nullptr;
  struct OutputEntries {
    output_module::OpenFn open = nullptr;
    output_module::CloseFn close = nullptr;
    output_module::StartPageFn start_page = nullptr;
    output_module::EndPageFn end_page = nullptr;
    output_module::EndPageInfoFn end_page_info = nullptr;
    output_module::WriteBand8Fn write_band8 = nullptr;
    output_module::WriteBand6Fn write_band6 = nullptr;
  } output;
  struct UiEntries {
    output_module::GetItemFn get_item = nullptr;
    output_module::FreeItemFn free_item = nullptr;
    output_module::OpenQueryFn open_query = nullptr;
    output_module::CloseQueryFn close_query = nullptr;
  } ui;
  void* output_context = nullptr;

  // Not part of the shared block: the platform, the job, the slots holding
  // the engine, the running slot origin (raster directions) and the drawing
  // state.
  ModuleHost* host = nullptr;
  void* job = nullptr;
  std::uint32_t references = 0;
  // Black-only printing: the band sink turns every band grey before the
  // output module sees it (into grey_rows, sized on first use).
  bool grey_bands = false;
  std::unique_ptr<std::uint8_t[]> grey_rows;
  std::size_t grey_rows_size = 0;
  std::int32_t origin_x = 0, origin_y = 0;
  double scale = 0;  // the preview's zoom; 0: no scaling of slot origins
  ObjectPainter painter;

  RenderEngine() : painter(nullptr) {}
  [[nodiscard]] RasterBinding raster() const { return RasterBinding{device, raster_entries}; }
};

// Creation in the print path, each kind into its own slot of |job| (which
// must be empty), holding that slot's reference: null when the job does not
// use the print engine (SettingsFlags bit 14) or a module is missing or
// refuses; the slot is then empty again and nothing stays loaded. The three
// kinds bind the same modules and offer the same entries; the monochrome
// engine turns every band grey (weights 30, 59 and 11 per 100 of red, green
// and blue) before handing it to the output module.
[[nodiscard]] RenderEngine* CreatePrintEngine(void* job, ModuleHost& host);           // slot 1, modes 2 and 4
[[nodiscard]] RenderEngine* CreateMonochromeEngine(void* job, ModuleHost& host);      // slot 2, mode 1
[[nodiscard]] RenderEngine* CreateDefaultQualityEngine(void* job, ModuleHost& host);  // slot 0, mode 3
// The preview's engine: binds the raster module only (no output or UI
// module) and is placed into slots 0, 1 and 2, each holding a reference, so
// that every rendering mode draws with it. Devices are made per render by
// the preview over the caller's bitmap (|band_sink| receives the job as its
// engine argument). Null when the raster module is missing.
[[nodiscard]] RenderEngine* CreatePreviewEngine(void* job, ModuleHost& host, raster::BandSinkFn band_sink);

// The creating function of a slot's kind; null for a slot no kind uses.
[[nodiscard]] CreateFn CreatorOfSlot(int slot);

// The engine in slot |slot| (0-3) of |job|, or null.
[[nodiscard]] RenderEngine* EngineOf(const void* job, int slot);
// The engine of the job's CurrentEngine slot, or null: the one every entry
// of the table acts on.
[[nodiscard]] RenderEngine* CurrentEngineOf(const void* job);

// Puts |engine| into the empty slot |slot| of its job, which takes a
// reference. False (nothing changes) when the slot is taken or out of range.
[[nodiscard]] bool PlaceEngine(int slot, RenderEngine& engine);
// Empties slot |slot| and gives back its reference. An engine another slot
// still holds stays alive; the last reference ends the engine through its
// end entry (or, with |abort|, its abort entry), which frees it. The entry's
// result, or 1 when the slot was empty or the engine stays.
[[nodiscard]] int ClearEngineSlot(void* job, int slot, bool abort);

// The whole table: frees the object cache of every distinct engine of the
// job's slots.
void FreeObjectCaches(const void* job);
// Ends the job's engines (end entry, or abort entry with |abort|), each
// distinct engine once however many slots hold it, empties the four slots,
// sets CurrentEngine to -1 and frees the job's object table. 0 when an
// engine's entry failed (its modules are gone all the same).
[[nodiscard]] int EndEngines(void* job, bool abort);

// The grey level of a pixel: (30 R + 59 G + 11 B) / 100, rounded; black and
// white stay black and white.
[[nodiscard]] constexpr std::uint8_t GreyLevel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((30u * r + 59u * g + 11u * b + 50u) / 100u);
}

// The option word handed to the UI module: JobOptions translated; at start
// of page only the first eight rows apply.
[[nodiscard]] std::uint32_t TranslateOptions(std::uint32_t job_options, std::uint32_t jobinfo_flags44,
                                             bool start_of_page);

// Band height in lines for a raster |width| pixels wide: at least one unit,
// and as many units as keep a band near 4 MiB. 0 for a width of 0.
[[nodiscard]] std::uint32_t BandLines(std::uint32_t width);

// The page transform and band direction (matrix m11, m12, m21, m22, dx, dy).
struct PageTransform {
  std::int32_t matrix[6] = {};
  BandDirection direction = BandDirection::kTopDown;
};
[[nodiscard]] PageTransform ComputeTransform(std::uint32_t rotate_mode, std::int16_t orientation,
                                             bool alt_direction, std::uint32_t width, std::uint32_t height,
                                             std::uint32_t margin);

// What the band sink passes on for one unit: rows [first_line, first_line +
// lines) starting at |skip_lines| into the unit's data; nullopt when the unit
// is dropped (roll trim cut it away).
struct SinkLines {
  std::int32_t first_line = 0;
  std::uint32_t lines = 0;
  std::uint32_t skip_lines = 0;
};
[[nodiscard]] std::optional<SinkLines> TrimUnit(std::uint32_t unit_index, std::uint32_t unit_lines,
                                                std::uint32_t trim_lines);

}  // namespace vrx::render::engine
