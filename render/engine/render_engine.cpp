/*
 * Carries a job's pages through a raster module to an output module. CreateEngine and
 * CreatePreviewEngine load modules through a ModuleHost, bind their entries by ordinal and store
 * the engine in slots of the raw job block. The functions gathered in MakeEntryTable then run the
 * document: StartPage, a NextBand loop with drawing entries, EndPage, and finally EndDocument or
 * AbortDocument, on the engine of the job's current slot. Rows come back through BandSink, which
 * trims, optionally greys and writes them to the output module. Ending a document frees the engine
 * and clears its slots, so engine pointers held elsewhere die with it.
 */
#include "render/engine/render_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"

namespace vrx::render::engine {

namespace s = job::settings;
namespace ctx = job::ctx;
using job::Read;
using job::ReadPointer;
using job::Write;

namespace {

constexpr int kKeyRaster = 27;
// Fallback key: the output module's path is looked up under it when the UI query names no output
// path.
constexpr int kKeyOutput = 34;
constexpr int kKeyUi = 35;

// CreateEngine refuses a job without this settings bit, and StartPage starts the output module's
// page only when it is set.
constexpr std::uint16_t kSettingsPrintEngine = 1u << 14;
constexpr std::uint32_t kFeatureAltDirection = 1u << 23;
constexpr std::uint32_t kDeviceWideVariant = 1u << 2;
constexpr std::uint32_t kDeviceAltDirection = 1u << 12;
// Works only together with kFeatureAltDirection or kDeviceAltDirection: StartPage flips the band
// direction when this job flag and at least one of those two are set.
constexpr std::uint32_t kJobFlipBands = 0x8000;
constexpr std::uint32_t kJobInfoFlag44Bit2 = 1u << 2;
// Raster pixels added on each of the four sides by the print engines. A raster 1000 pixels wide is
// therefore created 1016 wide, and the page's first pixel lies at column 8.
constexpr std::int32_t kMargin = 8;

// Ordinals the page flow calls unconditionally: without them no page can be
// drawn, so the start page fails rather than calling a null entry.
constexpr std::uint16_t kRequiredRaster[] = {
    raster::ordinal::kCreateDevice, raster::ordinal::kDestroyDevice, raster::ordinal::kStartPage,
    raster::ordinal::kEndPage,      raster::ordinal::kAbortPage,     raster::ordinal::kStartBand,
    raster::ordinal::kPrologue,     raster::ordinal::kSetTransform,  raster::ordinal::kSetOrigin,
    raster::ordinal::kRestoreState,
};

// Gives null both for an ordinal outside the bound ranges and for one the module did not supply.
// Callers that use the result directly rely on StartPage having checked kRequiredRaster before it
// created the device.
template <typename Fn>
Fn RasterEntry(const RenderEngine& engine, std::uint16_t ordinal) {
  const int index = raster::EntryIndex(ordinal);
  return index < 0 ? nullptr : reinterpret_cast<Fn>(engine.raster_entries[index]);
}

// The cast to Fn is not checked by anything, so the function type named at each call must match
// the entry behind that ordinal exactly.
template <typename Fn>
Fn Bind(ModuleHost& host, void* module, std::uint16_t ordinal) {
  return reinterpret_cast<Fn>(host.Entry(module, ordinal));
}

// Keeps a UI query open for one step and frees what it handed out.
class UiQuery {
 public:
  // Builds the record in members because it holds pointers to channel_block_ and to the text of
  // ui_query_name_; both must stay in place while the query is open, which is also why copying is
  // deleted. With start_of_page set, the options use the shorter translation and no channel name
  // is passed.
  UiQuery(RenderEngine& engine, void* job, bool start_of_page) : engine_(engine) {
    void* channel = ReadPointer<ctx::OutputChannel, void>(job);
    const void* job_info = ReadPointer<ctx::JobInfo, void>(job);
    const std::uint32_t flags44 = job_info ? Read<job::jobinfo::Flags44>(job_info) : 0u;
    channel_block_.output_channel = channel;
    channel_block_.options = TranslateOptions(Read<ctx::JobOptions>(job), flags44, start_of_page);
    auto* page_params = ReadPointer<ctx::PageParams, std::uint8_t>(job);
    ui_query_name_ = job::ReadWide<s::UiQueryName>(job);
    record_.driver_data = ReadPointer<ctx::DriverData, void>(job);
    record_.channel_block = &channel_block_;
    record_.page_params_1048 = page_params ? page_params + 1048 : nullptr;
    record_.page_params_1568 = page_params ? page_params + 1568 : nullptr;
    record_.channel_name = (channel && !start_of_page)
                               ? reinterpret_cast<const char16_t*>(static_cast<std::uint8_t*>(channel) +
                                                                   output::kChannelNameOffset)
                               : nullptr;
    record_.ui_query_name = ui_query_name_.c_str();
    query_ = engine_.ui.open_query(&record_);
  }
  // Items are freed before the query closes, since free_item takes the open query. Both calls go
  // into the UI module, so the query must be destroyed before Release unloads that module.
  ~UiQuery() {
    for (const Held& held : held_) {
      if (held.pointer) engine_.ui.free_item(held.item, held.pointer, query_);
    }
    if (query_) engine_.ui.close_query(query_);
  }
  UiQuery(const UiQuery&) = delete;
  UiQuery& operator=(const UiQuery&) = delete;

  [[nodiscard]] bool open() const { return query_ != nullptr; }
  // The item, freed with the query unless Keep() takes it.
  [[nodiscard]] void* Get(std::uint32_t item) {
    // A null item takes no place in held_, so callers can treat it as absent and nothing is freed
    // for it later.
    void* pointer = engine_.ui.get_item(item, query_);
    if (pointer) held_[count_++] = Held{item, pointer};
    return pointer;
  }
  // Hands ownership to the caller by forgetting the pointer: the destructor skips entries whose
  // pointer is null, so the item outlives the query.
  void Keep(void* pointer) {
    for (Held& held : held_) {
      if (held.pointer == pointer) held.pointer = nullptr;
    }
  }

 private:
  struct Held {
    std::uint32_t item = 0;
    void* pointer = nullptr;
  };
  RenderEngine& engine_;
  output_module::ChannelBlock channel_block_;
  output_module::QueryRecord record_;
  std::u16string ui_query_name_;
  void* query_ = nullptr;
  // Room for four items, exactly what the query in CreateEngine can fetch. Get() appends without a
  // bounds check, so a fifth item in one query needs a larger array first.
  Held held_[4];
  std::size_t count_ = 0;
};

// Also ends the loops over all slots, and turns away the -1 that EndEngines writes as the current
// slot.
bool IsSlot(int slot) { return slot >= 0 && static_cast<std::size_t>(slot) < ctx::kEngineCount; }

// The job is a raw byte block, so the pointer is copied in as a 64-bit value at the slot's offset;
// memcpy needs no alignment there, and the field keeps its width whatever the pointer size.
// EngineOf reads it back the same way.
void StoreEngine(void* job, int slot, RenderEngine* engine) {
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(engine));
  std::memcpy(static_cast<std::uint8_t*>(job) + ctx::EngineOffset(static_cast<std::size_t>(slot)), &value,
              sizeof value);
}

// What the output module produced must reach the channel's destination: a
// failed write fails the call that produced it.
[[nodiscard]] bool Flush(RenderEngine& engine) {
  // A job with no output channel has nothing to flush, and that counts as success.
  void* channel = ReadPointer<ctx::OutputChannel, void>(engine.job);
  return channel == nullptr || engine.host->FlushChannel(channel);
}

// Frees the engine and everything it holds; every slot of the job that
// holds it is cleared first, so that none points at a freed block.
void Release(RenderEngine* engine) {
  // The raster device is not destroyed here, so a caller holding one must do that first, as
  // EndDocument does; the raster module is unloaded below.
  if (engine == nullptr) return;
  for (int slot = 0; IsSlot(slot); ++slot) {
    if (EngineOf(engine->job, slot) == engine) StoreEngine(engine->job, slot, nullptr);
  }
  engine->references = 0;
  // The output context is closed while its module is still loaded, because close is a function
  // inside that module. The flush afterwards passes on what closing wrote.
  if (engine->output_context && engine->output.close) {
    engine->output.close(engine->output_context);
    engine->output_context = nullptr;
    (void)Flush(*engine);  // nothing more can be done about a failure here
  }
  // Taken out of the engine while the engine still exists; the host itself belongs to the caller
  // and outlives it.
  ModuleHost& host = *engine->host;
  for (void* module : {engine->output_module, engine->ui_module, engine->raster_module}) {
    if (module) host.Unload(module);
  }
  delete engine;
}

void PopSavedStates(RenderEngine& engine) { (void)engine.painter.PopSavedStates(engine.raster()); }

// ---- The band sink -------------------------------------------------------------

// The rows turned grey in the engine's own buffer (the raster module's band
// stays as it is); null when the buffer cannot be had.
const std::uint8_t* GreyRows(RenderEngine& engine, const std::uint8_t* rows, std::uint32_t count,
                             std::uint32_t bytes_per_line, std::uint32_t row_pixels) {
  // The buffer only grows, and a later unit that fits reuses it. The rows returned are therefore
  // valid only until the next call for the same engine.
  const std::size_t size = std::size_t{count} * bytes_per_line;
  if (engine.grey_rows_size < size) {
    engine.grey_rows.reset(new (std::nothrow) std::uint8_t[size]);
    // After a failed allocation the size goes back to 0, so the next unit tries again instead of
    // writing through a null buffer.
    engine.grey_rows_size = engine.grey_rows ? size : 0;
    if (!engine.grey_rows) return nullptr;
  }
  std::uint8_t* out = engine.grey_rows.get();
  std::memcpy(out, rows, size);
  // Only the first row_pixels of each line are converted. The padding at the line's end and the
  // fourth byte of each pixel keep their copied values.
  for (std::uint32_t row = 0; row < count; ++row) {
    std::uint8_t* pixel = out + std::size_t{row} * bytes_per_line;
    for (std::uint32_t x = 0; x < row_pixels; ++x, pixel += 4) {
      // B, G, R, X
      const std::uint8_t grey = GreyLevel(pixel[2], pixel[1], pixel[0]);
      pixel[0] = pixel[1] = pixel[2] = grey;
    }
  }
  return out;
}

// Called back by the raster module with one unit of finished rows, the engine arriving as the
// pointer StartPage put in CreateParams. It returns 1 to go on and 0 on bad arguments, a missing
// grey buffer, a failed write or a failed flush.
int BandSink(std::uint32_t command, std::uint32_t unit_index, const std::uint8_t* pixels, void* reserved,
             void* engine_pointer, const raster::RectL* rect) {
  auto* engine = static_cast<RenderEngine*>(engine_pointer);
  if (engine == nullptr || rect == nullptr || pixels == nullptr || rect->bottom < rect->top ||
      rect->right < rect->left) {
    return 0;
  }
  const std::uint32_t row_pixels = engine->raster_width + 2 * engine->margin;
  // Lines are padded to a multiple of 8 bytes: 101 pixels take 404 bytes and become 408. This must
  // agree with the layout of the incoming rows, or every row after the first would be read from
  // the wrong place.
  const std::uint32_t bytes_per_line = (4 * row_pixels + 7) & ~7u;
  // The rectangle includes its bottom row, hence the + 1: top 0 and bottom 63 are 64 lines. The
  // subtraction is done in 64 bits so that extreme coordinates cannot overflow, and the result is
  // limited to one band unit.
  const auto unit_lines = static_cast<std::uint32_t>(
      std::min<std::int64_t>(std::int64_t{rect->bottom} - rect->top + 1, engine->band_unit));
  std::uint32_t trim = 0;
  if (engine->roll_trim) {
    // The trim is a length along the feed, so it needs the resolution of that axis, which depends
    // on the orientation. At 360 dpi it is 42 lines, at 600 dpi 70.
    const auto dpi = static_cast<std::uint32_t>(engine->orientation == 1 ? engine->dpi_y : engine->dpi_x);
    trim = dpi * 42 / 360;
  }
  const std::optional<SinkLines> lines = TrimUnit(unit_index, unit_lines, trim);
  if (!lines) return 1;  // cut away by the roll trim: nothing to send
  const auto& out = engine->output;
  // The output module gets half-open bounds, so the line count is added to the first line and the
  // inclusive right edge becomes right + 1.
  output_module::BandPosition position{lines->first_line, rect->left,
                                       lines->first_line + static_cast<std::int32_t>(lines->lines), rect->right + 1};
  output_module::LineFormat format;
  format.bytes_per_line = bytes_per_line;
  format.bytes_per_pixel = 4;
  format.line_count = lines->lines;
  // Skipped lines are left out by moving the start pointer; the buffer is not copied for that.
  format.pixels = pixels + std::size_t{lines->skip_lines} * bytes_per_line;
  if (engine->grey_bands) {
    format.pixels = GreyRows(*engine, format.pixels, lines->lines, bytes_per_line, row_pixels);
    if (format.pixels == nullptr) return 0;
  }
  std::uint32_t status = 0;
  int result = 0;
  // The eight-argument entry is preferred when the module has both. Its seventh argument is null
  // for the last band command and points at the status otherwise.
  if (out.write_band8) {
    result = out.write_band8(engine->output_context, &position, &format, nullptr, &status, unit_index,
                             command == raster::kBandCommandLast ? nullptr : &status, nullptr);
  } else if (out.write_band6) {
    result = out.write_band6(engine->output_context, &position, &format, nullptr, &status, unit_index);
  }
  const bool flushed = Flush(*engine);
  return result >= 0 && flushed ? 1 : 0;
}

// ---- Entries ------------------------------------------------------------------

int EndDocument(void* job) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr) return 0;
  bool ok = true;
  if (engine->device) {
    auto destroy = RasterEntry<raster::DestroyDeviceFn>(*engine, raster::ordinal::kDestroyDevice);
    // A device that cannot be destroyed is reported, but the modules still
    // go: a long-lived driver process must not gather them.
    ok = destroy != nullptr && destroy(engine->device, nullptr) == 0;
    engine->device = nullptr;
  }
  Release(engine);
  return ok ? 1 : 0;
}

int AbortDocument(void* job) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr) return 0;
  // Bit 0 is set between a successful raster page start and EndPage. Only then is there a page to
  // abort, and that must happen before EndDocument destroys the device.
  if (engine->page_open & 1) {
    if (auto abort = RasterEntry<raster::AbortPageFn>(*engine, raster::ordinal::kAbortPage)) {
      (void)abort(engine->device, nullptr);
    }
    engine->page_open &= ~1u;
  }
  return EndDocument(job);
}

bool HasRequiredRasterEntries(const RenderEngine& engine) {
  return std::all_of(std::begin(kRequiredRaster), std::end(kRequiredRaster), [&](std::uint16_t ordinal) {
    return engine.raster_entries[raster::EntryIndex(ordinal)] != nullptr;
  });
}

// Returns the number of bands, at least 1, or 0 on failure. A failed device creation also frees
// the engine, so later calls find an empty slot and return 0 as well.
int StartPage(void* job, BandReport* report) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr) return 0;
  // Beyond rejecting an empty raster, the width test keeps BandLines from returning 0, which is
  // used as a divisor below.
  if (engine->raster_width == 0 || engine->raster_height == 0 || !HasRequiredRasterEntries(*engine)) return 0;
  const std::uint32_t margin = engine->margin;
  // The device is created by the first page and kept for the following ones until EndDocument
  // destroys it.
  if (engine->device == nullptr) {
    raster::CreateParams params;
    params.band_sink = engine->band_sink;
    params.engine = engine;
    params.bytes_per_pixel = 4;
    params.output_variant = engine->output_variant | kVariantRasterBit;
    params.dpi_x = static_cast<std::uint16_t>(engine->dpi_x);
    raster::RasterSize size{engine->raster_width + 2 * margin, engine->raster_height + 2 * margin, kBandUnit};
    engine->device = RasterEntry<raster::CreateDeviceFn>(*engine, raster::ordinal::kCreateDevice)(&params, &size);
    if (engine->device == nullptr) {
      Release(engine);
      return 0;
    }
  }
  const std::uint32_t job_flags = Read<ctx::JobFlags>(job);
  // The query lives only in this block, so band_params is valid for the start_page call and freed
  // right after it.
  if (Read<s::SettingsFlags>(job) & kSettingsPrintEngine) {
    UiQuery query(*engine, job, true);
    if (!query.open()) return 0;
    void* band_params = query.Get(output_module::kItemBandParams);
    engine->page_kind = (job_flags & job::kJobBanding) ? 2 : 3;
    const std::uint32_t h = BandLines(engine->raster_width);
    // Counts one band more than fit completely: a raster of exactly 4 band heights gives 5, and so
    // does one of 4.5. The limit keeps the count positive in its 16-bit field.
    engine->band_count = static_cast<std::int16_t>(std::min<std::uint32_t>((h + engine->raster_height) / h, 0x7FFF));
    const int started = engine->output.start_page(engine->output_context, band_params, h);
    if (!Flush(*engine) || started < 0) return 0;
  }
  const std::uint32_t started =
      RasterEntry<raster::StartPageFn>(*engine, raster::ordinal::kStartPage)(engine->page_kind, engine->device);
  // Only the low 16 bits tell of failure; the upper half of the result is ignored.
  if ((started & 0xFFFF) != 0) return 0;
  // Set as soon as the raster page is open, so that a failure further down still leaves
  // AbortDocument a page it knows to abort.
  engine->page_open |= 1;
  (void)RasterEntry<raster::PrologueFn>(*engine, raster::ordinal::kPrologue)(0, engine->device);

  if (((Read<s::FeatureFlags>(job) & kFeatureAltDirection) || (Read<s::DeviceFlags>(job) & kDeviceAltDirection)) &&
      (job_flags & kJobFlipBands)) {
    // The flipped value stays in the engine, so consecutive pages that meet this condition run in
    // opposite directions.
    engine->alt_direction = engine->alt_direction ? 0 : 1;
  }
  const PageTransform transform = ComputeTransform(engine->rotate_mode, engine->orientation,
                                                   engine->alt_direction != 0, engine->raster_width,
                                                   engine->raster_height, margin);
  if (RasterEntry<raster::SetTransformFn>(*engine, raster::ordinal::kSetTransform)(transform.matrix,
                                                                                    engine->device) != 0) {
    return 0;
  }
  // Kept for SetSlotOrigin, which has to turn page offsets into raster offsets with the same
  // matrix.
  std::copy(std::begin(transform.matrix), std::end(transform.matrix), engine->transform);
  engine->band_direction = transform.direction;
  engine->painter.Reset();
  engine->origin_x = engine->origin_y = 0;
  engine->band_state = 1;

  // Bands follow the page axis that becomes the raster's rows: the page height for the vertical
  // directions, the page width for the horizontal ones.
  const bool vertical = transform.direction == BandDirection::kTopDown || transform.direction == BandDirection::kBottomUp;
  const std::uint32_t extent = vertical ? Read<s::PageHeight>(job) : Read<s::PageWidth>(job);
  const std::uint32_t count = static_cast<std::uint32_t>(std::max<std::int16_t>(engine->band_count, 1));
  // The extent is shared out over the bands and rounded up to whole units, one at least. An extent
  // of 1000 with margin 8 and 2 bands gives 504 lines before rounding. The cap below keeps the
  // result inside 32 signed bits.
  std::uint64_t height = (std::uint64_t{extent} + margin) / count;
  height = std::max<std::uint64_t>((height + kBandUnit - 1) / kBandUnit * kBandUnit, kBandUnit);
  engine->default_band_height = static_cast<std::int32_t>(std::min<std::uint64_t>(height, 0x40000000));
  if (report) {
    report->unit = kBandUnit;
    report->default_units = static_cast<std::uint32_t>(engine->default_band_height) / kBandUnit;
  }
  return static_cast<int>(count);
}

// Closes the page in the raster module first and then in the output module. A failure in the first
// does not skip the second; the results are combined at the end, together with the flush.
int EndPage(void* job, int cancelled) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr || engine->device == nullptr) return 0;
  PopSavedStates(*engine);
  bool ok = RasterEntry<raster::EndPageFn>(*engine, raster::ordinal::kEndPage)(engine->device) == 0;
  engine->page_open &= ~1u;
  int result = 0;
  // Only this entry can tell the output module that the page was cancelled; the plain end_page has
  // no argument for it.
  if (engine->output.end_page_info) {
    const output_module::EndPageInfo info{1, cancelled ? 1u : 0u};
    result = engine->output.end_page_info(engine->output_context, &info);
  } else {
    result = engine->output.end_page(engine->output_context);
  }
  const bool flushed = Flush(*engine);
  engine->painter.Reset();
  return ok && result >= 0 && flushed ? 1 : 0;
}

// Returns 2 with the last band, 1 with an earlier one and 0 on failure. Once the last band has
// been given out, further calls return 1 with an empty rectangle. A units value of 0 asks for the
// default height set by StartPage.
int NextBand(void* job, Rect32* band, std::uint32_t units) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr || band == nullptr) return 0;
  PopSavedStates(*engine);
  if (engine->band_state == 3) {
    *band = Rect32{};
    return 1;
  }
  const std::int64_t page_width = Read<s::PageWidth>(job);
  const std::int64_t page_height = Read<s::PageHeight>(job);
  const std::int64_t margin = engine->margin;
  // 64-bit arithmetic, because a large units value times the band unit can exceed 32 bits.
  const std::int64_t height = units == 0 ? engine->default_band_height : std::int64_t{units} * kBandUnit;
  std::int64_t left = 0, top = 0, right = page_width, bottom = page_height;
  bool last = false;
  // A reference to the field that is overwritten after the switch, so every use of the previous
  // band has to come before that assignment.
  const Rect32& previous = engine->band_rect;
  const bool first = engine->band_state == 1;
  switch (engine->band_direction) {
    case BandDirection::kTopDown:
      top = first ? 0 : previous.bottom;
      // The first band gives up the margin's rows: with height 256 and margin 8 it covers page
      // rows 0 to 248, and the next one 248 to 504. The raster still receives whole units, since
      // the margin is added back to the extent below.
      bottom = first ? height - margin : top + height;
      // The first band must go past the page end to be the last one, while later bands only have
      // to reach it. A page of 248 rows in the example above gets a first band of 248 and then an
      // empty last band.
      if (first ? page_height < bottom : bottom >= page_height) last = true;
      if (last) bottom = page_height;
      break;
    case BandDirection::kBottomUp:
      bottom = first ? page_height : previous.top;
      // Mirror image of the top-down case: the band grows upwards from the page's bottom edge, and
      // the margin again shortens only the first one.
      top = first ? page_height + margin - height : bottom - height;
      if (first ? top < 0 : top <= 0) last = true;
      if (last) top = 0;
      break;
    case BandDirection::kLeftRight:
      left = first ? 0 : previous.right;
      right = first ? height - margin : left + height;
      if (first ? page_width < right : right >= page_width) last = true;
      if (last) right = page_width;
      break;
    case BandDirection::kRightLeft:
      right = first ? page_width : previous.left;
      left = first ? page_width + margin - height : right - height;
      if (first ? left < 0 : left <= 0) last = true;
      if (last) left = 0;
      break;
  }
  engine->band_rect = Rect32{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                             static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
  const bool vertical = engine->band_direction == BandDirection::kTopDown ||
                        engine->band_direction == BandDirection::kBottomUp;
  std::int64_t extent = vertical ? bottom - top : right - left;
  // The first band also covers the raster's leading margin.
  if (first) extent += margin;
  const auto band_units = static_cast<std::uint32_t>(std::max<std::int64_t>(extent, 0) + kBandUnit - 1) / kBandUnit;
  // A last band that ends exactly where the previous one did has no rows.
  if (band_units != 0 &&
      RasterEntry<raster::StartBandFn>(*engine, raster::ordinal::kStartBand)(band_units, engine->device) != 0) {
    return 0;
  }
  // State 1 is a page without bands yet, 2 means more are to come and 3 that the last one is out.
  // StartPage sets it back to 1.
  engine->band_state = last ? 3 : 2;
  engine->painter.Reset();
  *band = engine->band_rect;
  return last ? 2 : 1;
}

// Moves the origin to a page offset measured from the page's start, not from the last origin. The
// raster entry takes relative moves, so only the difference from the accumulated origin is sent.
int SetSlotOrigin(void* job, std::int32_t dx, std::int32_t dy) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr || engine->device == nullptr) return 0;
  PopSavedStates(*engine);
  const std::int32_t* m = engine->transform;
  // Only the linear part of the matrix applies to an offset. Bottom-up, dx 10 and dy 5 become -10
  // and -5; with the origin at (-4, 0) the raster is moved by (-6, -5).
  std::int64_t x = std::int64_t{m[0]} * dx + std::int64_t{m[2]} * dy;
  std::int64_t y = std::int64_t{m[1]} * dx + std::int64_t{m[3]} * dy;
  if (engine->scale != 0) {
    const double sx = static_cast<double>(x) * engine->scale, sy = static_cast<double>(y) * engine->scale;
    // Written as a negated "less than" so that NaN fails too. The limit keeps the conversions to
    // 64-bit integers in range.
    if (!(std::fabs(sx) < 1e15 && std::fabs(sy) < 1e15)) return 0;
    x = static_cast<std::int64_t>(sx);
    y = static_cast<std::int64_t>(sy);
  }
  x -= engine->origin_x;
  y -= engine->origin_y;
  if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return 0;
  if (RasterEntry<raster::SetOriginFn>(*engine, raster::ordinal::kSetOrigin)(
          static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), engine->device) != 0) {
    return 0;
  }
  // Updated only after the raster module accepted the move, so a failed call leaves the recorded
  // origin matching the raster's.
  engine->origin_x += static_cast<std::int32_t>(x);
  engine->origin_y += static_cast<std::int32_t>(y);
  engine->painter.Reset();
  return 1;
}

std::span<const std::uint8_t> RecordSpan(const std::uint8_t* record, std::uint32_t length) {
  return record == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(record, length);
}

// Makes one plain table function for each painter method, all with the same guards. The device
// must exist, so drawing returns 0 until StartPage has created one.
template <int (ObjectPainter::*Method)(const RasterBinding&, std::span<const std::uint8_t>)>
int DrawEntry(void* job, const std::uint8_t* record, std::uint32_t length) {
  RenderEngine* engine = CurrentEngineOf(job);
  if (engine == nullptr || engine->device == nullptr || record == nullptr) return 0;
  return (engine->painter.*Method)(engine->raster(), RecordSpan(record, length));
}

int NotCalled(void*, const std::uint8_t*, std::uint32_t) { return 0; }
int Test(void*, const void* argument) { return argument != nullptr ? 1 : 0; }
int Stub(void*) { return 1; }

// Every engine, preview included, gets the same table. Its functions take the job rather than an
// engine and look up the current slot on each call.
EntryTable MakeEntryTable() {
  EntryTable table{};
  table.end_document = EndDocument;
  table.abort_document = AbortDocument;
  table.start_page = StartPage;
  table.end_page = EndPage;
  table.next_band = NextBand;
  table.begin_path = DrawEntry<&ObjectPainter::BeginPath>;
  table.end_path = DrawEntry<&ObjectPainter::EndPath>;
  table.glyph_run = DrawEntry<&ObjectPainter::GlyphRun>;
  table.glyph_definition = DrawEntry<&ObjectPainter::GlyphDefinition>;
  table.raster_op = DrawEntry<&ObjectPainter::RasterOp>;
  table.fill_rule = DrawEntry<&ObjectPainter::FillRule>;
  table.test = Test;
  table.path_segments = DrawEntry<&ObjectPainter::PathSegments>;
  table.image = DrawEntry<&ObjectPainter::Image>;
  table.masked_image = DrawEntry<&ObjectPainter::MaskedImage>;
  table.set_slot_origin = SetSlotOrigin;
  table.clip_rect = DrawEntry<&ObjectPainter::ClipRect>;
  table.unused18 = NotCalled;
  table.unused19 = NotCalled;
  table.color_managed = DrawEntry<&ObjectPainter::ColorManaged>;
  table.unused21 = NotCalled;
  table.stub = Stub;
  return table;
}

// Binds the output module's ordinals; false when a required one is missing.
bool BindOutput(RenderEngine& engine, ModuleHost& host) {
  void* module = engine.output_module;
  auto& out = engine.output;
  out.open = Bind<output_module::OpenFn>(host, module, output_module::kOpen);
  out.close = Bind<output_module::CloseFn>(host, module, output_module::kClose);
  out.start_page = Bind<output_module::StartPageFn>(host, module, output_module::kStartPage);
  out.end_page = Bind<output_module::EndPageFn>(host, module, output_module::kEndPage);
  out.end_page_info = Bind<output_module::EndPageInfoFn>(host, module, output_module::kEndPageInfo);
  out.write_band8 = Bind<output_module::WriteBand8Fn>(host, module, output_module::kWriteBand8);
  out.write_band6 = Bind<output_module::WriteBand6Fn>(host, module, output_module::kWriteBand6);
  // Both optional write entries may be absent here as long as end_page_info is absent as well.
  // Close is required because Release depends on it for an opened context.
  if (!out.open || !out.close || !out.start_page || !out.end_page) return false;
  // A module that reports page ends with their state must also take bands.
  return !out.end_page_info || out.write_band8 || out.write_band6;
}

}  // namespace

RenderEngine* EngineOf(const void* job, int slot) {
  if (job == nullptr || !IsSlot(slot)) return nullptr;
  std::uint64_t value = 0;
  std::memcpy(&value, static_cast<const std::uint8_t*>(job) + ctx::EngineOffset(static_cast<std::size_t>(slot)),
              sizeof value);
  return reinterpret_cast<RenderEngine*>(static_cast<std::uintptr_t>(value));
}

// The one lookup the entries use. An empty current slot or an index out of range gives null, which
// they answer with 0.
RenderEngine* CurrentEngineOf(const void* job) {
  return job == nullptr ? nullptr : EngineOf(job, Read<ctx::CurrentEngine>(job));
}

// Adds one reference per slot and never replaces an engine that is already there. The engine's job
// must be set beforehand, since the slot lies in that job's block.
bool PlaceEngine(int slot, RenderEngine& engine) {
  if (engine.job == nullptr || !IsSlot(slot) || EngineOf(engine.job, slot) != nullptr) return false;
  StoreEngine(engine.job, slot, &engine);
  ++engine.references;
  return true;
}

int ClearEngineSlot(void* job, int slot, bool abort) {
  RenderEngine* engine = EngineOf(job, slot);
  if (engine == nullptr) return 1;
  // Other slots still hold the engine, so only this slot's reference goes; the document ends with
  // the last one.
  if (engine->references > 1) {
    --engine->references;
    StoreEngine(job, slot, nullptr);
    return 1;
  }
  // The entries act on the current slot's engine: for the last reference
  // that is this slot, until the entry has freed the engine.
  const std::int32_t current = Read<ctx::CurrentEngine>(job);
  Write<ctx::CurrentEngine>(job, slot);
  const int result = abort ? engine->entries.abort_document(job) : engine->entries.end_document(job);
  // The entry has freed the engine and cleared its slot by now, so only the job may be touched
  // here. The saved index is put back even if its slot is now empty.
  Write<ctx::CurrentEngine>(job, current);
  return result;
}

void FreeObjectCaches(const void* job) {
  // Resetting a cache twice is harmless: an engine in several slots is
  // simply met again.
  for (int slot = 0; IsSlot(slot); ++slot) {
    if (RenderEngine* engine = EngineOf(job, slot)) engine->cache_used = 0;
  }
}

// A failing slot does not stop the rest: all are cleared, and 0 is returned if any of them failed.
// The preview engine, held in three slots, merely loses a reference at the first two and ends at
// the third.
int EndEngines(void* job, bool abort) {
  int result = 1;
  FreeObjectCaches(job);
  // Every slot gives back its reference; an engine in several slots ends
  // with the last of them, once.
  for (int slot = 0; IsSlot(slot); ++slot) {
    if (ClearEngineSlot(job, slot, abort) == 0) result = 0;
  }
  delete ReadPointer<ctx::ObjectTable, GlyphTable>(job);
  job::WritePointer<ctx::ObjectTable>(job, static_cast<void*>(nullptr));
  // Leaves the job without a valid current slot, so a late entry call finds no engine.
  Write<ctx::CurrentEngine>(job, -1);
  return result;
}

CreateFn CreatorOfSlot(int slot) {
  switch (slot) {
    case kDefaultQualitySlot: return CreateDefaultQualityEngine;
    case kPrintSlot: return CreatePrintEngine;
    case kMonochromeSlot: return CreateMonochromeEngine;
    default: return nullptr;
  }
}

// Maps job option bits to the output module's bits through the table; unlisted bits are dropped.
// Options 0x101001 give 0x31 when a document is opened, but 0x21 at a page start, where the row
// for 0x100000 is not used.
std::uint32_t TranslateOptions(std::uint32_t options, std::uint32_t jobinfo_flags44, bool start_of_page) {
  struct Row {
    std::uint32_t from, to;
  };
  static constexpr Row kRows[] = {
      {0x1, 0x1},       {0x2, 0x2},        {0x4, 0x4},        {0x8, 0x8},       {0x800, 0x10},
      {0x1000, 0x20},   {0x4000, 0x40},    {0x10000, 0x80},   {0x100000, 0x10}, {0x20000, 0x100},
      {0x40000, 0x200}, {0x80000, 0x400},  {0x400000, 0x10},
  };
  // A page start uses only the first 8 rows, so the order of the table matters: a row inserted
  // among them would push another out.
  const std::size_t rows = start_of_page ? 8 : std::size(kRows);
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    if (options & kRows[i].from) word |= kRows[i].to;
  }
  if (!start_of_page && (jobinfo_flags44 & kJobInfoFlag44Bit2)) word |= 0x800;
  return word;
}

// Lines per output band: as many whole units as fit the pixel budget at this width, but at least
// one. If the budget allows 2.6 units, the result is two. A width of 0 gives 0, which callers must
// not divide by.
std::uint32_t BandLines(std::uint32_t width) {
  if (width == 0) return 0;
  std::uint32_t h = kBandUnit;
  if (h < kBandPixels / width) h = kBandPixels / width / kBandUnit * kBandUnit;
  return h;
}

// Builds the page-to-raster matrix so that the band printed first lands at the top of the raster.
// For a 100 by 200 raster with margin 8, the bottom-up matrix ends in 107, 207: page point (0, 0)
// goes to (107, 207) and (99, 199) to (8, 8).
PageTransform ComputeTransform(std::uint32_t rotate_mode, std::int16_t orientation, bool alt, std::uint32_t width,
                               std::uint32_t height, std::uint32_t margin) {
  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  const auto m = static_cast<std::int32_t>(margin);
  // True when neither a rotate mode nor landscape applies, or when both do, since the two quarter
  // turns then cancel. CreateEngine's two swaps of width and height follow the same rule, and the
  // two must stay in step.
  const bool upright = (rotate_mode == 0) == (orientation == 1);
  PageTransform t;
  auto set = [&t](std::initializer_list<std::int32_t> values, BandDirection direction) {
    std::copy(values.begin(), values.end(), t.matrix);
    t.direction = direction;
  };
  if (upright && !alt) {
    set({1, 0, 0, 1, m, m}, BandDirection::kTopDown);
  } else if (upright) {
    set({-1, 0, 0, -1, w + m - 1, h + m - 1}, BandDirection::kBottomUp);
  } else if ((rotate_mode != 0) == alt) {
    // RotateMode set with Orientation 1 and alternate direction, or no
    // RotateMode in landscape without it.
    set({0, -1, 1, 0, m, m + h - 1}, BandDirection::kRightLeft);
  } else {
    set({0, 1, -1, 0, w + m - 1, m}, BandDirection::kLeftRight);
  }
  return t;
}

std::optional<SinkLines> TrimUnit(std::uint32_t unit_index, std::uint32_t unit_lines, std::uint32_t trim) {
  // Signed 64-bit, because the start goes below zero for units inside the trim.
  const std::int64_t start = std::int64_t{unit_index} * kBandUnit - trim;
  const std::int64_t end = start + unit_lines;
  if (end <= 0) return std::nullopt;
  SinkLines lines;
  if (start < 0) {
    lines.skip_lines = static_cast<std::uint32_t>(-start);
    lines.first_line = 0;
  } else {
    lines.first_line = static_cast<std::int32_t>(start);
  }
  lines.lines = static_cast<std::uint32_t>(end - std::max<std::int64_t>(start, 0));
  return lines;
}

namespace {

// What the kinds share: the block, the modules, the output module opened.
RenderEngine* CreateEngine(void* job, ModuleHost& host, int slot, CreateFn kind, bool grey_bands) {
  if (job == nullptr || !(Read<s::SettingsFlags>(job) & kSettingsPrintEngine)) return nullptr;
  if (EngineOf(job, slot) != nullptr) return nullptr;
  auto* engine = new (std::nothrow) RenderEngine();
  if (engine == nullptr) return nullptr;
  engine->create = kind;
  engine->entries = MakeEntryTable();
  engine->host = &host;
  engine->job = job;
  engine->band_sink = BandSink;
  engine->grey_bands = grey_bands;
  engine->rotate_mode = Read<s::RotateMode>(job);
  const bool landscape = Read<s::Orientation>(job) != 1;
  std::uint32_t width = Read<s::PageWidth>(job);
  std::uint32_t height = Read<s::PageHeight>(job);
  // Landscape and a rotate mode each exchange the sides, so together they restore them: a 3000 by
  // 2000 landscape page becomes a 2000 by 3000 raster, or stays 3000 by 2000 with a rotate mode
  // set.
  if (landscape) std::swap(width, height);
  if (engine->rotate_mode != 0) std::swap(width, height);
  engine->raster_width = width;
  engine->raster_height = height;
  engine->dpi_x = static_cast<std::int16_t>(Read<s::ResolutionX>(job));
  engine->dpi_y = static_cast<std::int16_t>(Read<s::ResolutionY>(job));
  engine->roll_trim = ((Read<s::FeatureFlags>(job) & job::kFeatureRollPaper) &&
                       !(Read<ctx::JobFlags>(job) & job::kJobPreview))
                          ? 1u
                          : 0u;
  (void)PlaceEngine(slot, *engine);  // from here on Release() clears the slot again

  const std::optional<std::u16string> raster_path = host.ModulePath(kKeyRaster);
  const std::optional<std::u16string> ui_path = host.ModulePath(kKeyUi);
  engine->raster_module = raster_path ? host.Load(*raster_path) : nullptr;
  engine->ui_module = ui_path ? host.Load(*ui_path) : nullptr;
  if (!engine->raster_module || !engine->ui_module) {
    Release(engine);
    return nullptr;
  }
  // Entries of all ranges are stored one after another, and RasterEntry finds them through
  // raster::EntryIndex, so both must walk the ranges in the same order. A null entry is no error
  // yet; StartPage checks the required ones.
  int index = 0;
  for (const auto& range : raster::kOrdinalRanges) {
    for (std::uint32_t ordinal = range[0]; ordinal <= range[1]; ++ordinal) {
      engine->raster_entries[index++] = host.Entry(engine->raster_module, static_cast<std::uint16_t>(ordinal));
    }
  }
  auto& ui = engine->ui;
  ui.get_item = Bind<output_module::GetItemFn>(host, engine->ui_module, output_module::kUiGetItem);
  ui.free_item = Bind<output_module::FreeItemFn>(host, engine->ui_module, output_module::kUiFreeItem);
  ui.open_query = Bind<output_module::OpenQueryFn>(host, engine->ui_module, output_module::kUiOpenQuery);
  ui.close_query = Bind<output_module::CloseQueryFn>(host, engine->ui_module, output_module::kUiCloseQuery);
  if (!ui.get_item || !ui.free_item || !ui.open_query || !ui.close_query) {
    Release(engine);
    return nullptr;
  }

  engine->margin = kMargin;
  {
    const std::uint32_t h = BandLines(engine->raster_width);
    // Happens for a raster of zero width, and is caught here before the division below.
    if (h == 0) {
      Release(engine);
      return nullptr;
    }
    engine->band_count = static_cast<std::int16_t>(std::min<std::uint32_t>((h + engine->raster_height) / h, 0x7FFF));
  }

  // The query closes (and frees its items) before a failed engine goes.
  const bool opened = [&] {
    UiQuery query(*engine, job, false);
    if (!query.open()) return false;
    void* job_string = query.Get(output_module::kItemJobString);
    void* job_data = query.Get(output_module::kItemJobData);
    if (!job_string || !job_data) return false;
    if (const void* params = query.Get(output_module::kItemOutputParams)) {
      // Two signed 16-bit values share one 32-bit word: 0x0003FFFF gives -1 for the low half and 3
      // for the high half. Without this item the engine keeps its initial values.
      std::uint32_t packed = 0;
      std::memcpy(&packed, params, sizeof packed);
      engine->output_param_low = static_cast<std::int16_t>(packed & 0xFFFF);
      engine->output_param_high = static_cast<std::int16_t>(packed >> 16);
    }
    engine->output_variant = (Read<s::DeviceFlags>(job) & kDeviceWideVariant) ? kOutputVariantWide : kOutputVariant;
    std::optional<std::u16string> output_path;
    if (const auto* named = static_cast<const char16_t*>(query.Get(output_module::kItemOutputPath))) {
      std::u16string path;
      // Reads up to the terminating zero but no more than 260 characters, so a name without a
      // terminator cannot run on.
      for (std::size_t i = 0; i < 260 && named[i] != 0; ++i) path.push_back(named[i]);
      output_path = path;
    } else {
      output_path = host.ModulePath(kKeyOutput);
    }
    engine->output_module = output_path ? host.Load(*output_path) : nullptr;
    if (!engine->output_module || !BindOutput(*engine, host)) return false;
    const int result = engine->output.open(&engine->output_context, job_string, job_data);
    // The flush comes first in the condition, so it runs even when the open was refused. If only
    // the flush failed, the context stays set and Release closes it.
    if (!Flush(*engine) || result < 0) {
      // A module that refused to open has nothing to close.
      if (result < 0) engine->output_context = nullptr;
      return false;
    }
    // The job string then stays with the engine after the query has closed; otherwise it is freed
    // along with the other items.
    if (Read<ctx::KeepJobString>(job)) {
      query.Keep(job_string);
      engine->job_string = job_string;
    }
    return true;
  }();
  if (!opened) {
    Release(engine);
    return nullptr;
  }
  engine->orientation = Read<s::Orientation>(job);
  engine->alt_direction = (Read<s::LayoutFlags>(job) & job::kLayoutAlternate) ? 1 : 0;
  engine->nup_param_b = Read<s::NupParamB>(job);
  return engine;
}

}  // namespace

// Makes one engine that serves all three quality slots, so switching slots keeps the same raster
// device. It needs all of them empty. Bands go to the caller's sink, and only the raster module is
// loaded. The raster size is not set here, yet StartPage requires both sides to be nonzero.
RenderEngine* CreatePreviewEngine(void* job, ModuleHost& host, raster::BandSinkFn band_sink) {
  if (job == nullptr || band_sink == nullptr) return nullptr;
  for (const int slot : {kDefaultQualitySlot, kPrintSlot, kMonochromeSlot}) {
    if (EngineOf(job, slot) != nullptr) return nullptr;
  }
  auto* engine = new (std::nothrow) RenderEngine();
  if (engine == nullptr) return nullptr;
  engine->create = nullptr;  // no print-path kind: the preview makes it itself
  engine->entries = MakeEntryTable();
  engine->host = &host;
  engine->job = job;
  engine->band_sink = band_sink;
  engine->dpi_x = static_cast<std::int16_t>(Read<s::ResolutionX>(job));
  engine->dpi_y = static_cast<std::int16_t>(Read<s::ResolutionY>(job));
  engine->orientation = Read<s::Orientation>(job);
  engine->page_kind = 3;
  // Takes three references, one per slot, so the engine lives until the last of them is cleared.
  for (const int slot : {kDefaultQualitySlot, kPrintSlot, kMonochromeSlot}) (void)PlaceEngine(slot, *engine);
  const std::optional<std::u16string> raster_path = host.ModulePath(kKeyRaster);
  engine->raster_module = raster_path ? host.Load(*raster_path) : nullptr;
  if (!engine->raster_module) {
    Release(engine);
    return nullptr;
  }
  int index = 0;
  for (const auto& range : raster::kOrdinalRanges) {
    for (std::uint32_t ordinal = range[0]; ordinal <= range[1]; ++ordinal) {
      engine->raster_entries[index++] = host.Entry(engine->raster_module, static_cast<std::uint16_t>(ordinal));
    }
  }
  return engine;
}

RenderEngine* CreatePrintEngine(void* job, ModuleHost& host) {
  return CreateEngine(job, host, kPrintSlot, CreatePrintEngine, false);
}

// Differs from the other two kinds only in its slot and in having BandSink grey the rows; the
// raster module still draws in four bytes per pixel.
RenderEngine* CreateMonochromeEngine(void* job, ModuleHost& host) {
  return CreateEngine(job, host, kMonochromeSlot, CreateMonochromeEngine, true);
}

RenderEngine* CreateDefaultQualityEngine(void* job, ModuleHost& host) {
  return CreateEngine(job, host, kDefaultQualitySlot, CreateDefaultQualityEngine, false);
}

}  // namespace vrx::render::engine
