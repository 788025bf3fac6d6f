/*
 * Keeps the preview of a spooled job behind handles: it analyses page files into an index file,
 * answers and edits page settings stored in the page headers, and draws a sheet into a caller's
 * bitmap. AnalyzePage comes first, because the first page loads the job and a page count per sheet
 * of zero means that no job is loaded yet. After that a page id is looked up in the index, its
 * sheet is placed into slots, and the slots are measured or drawn. Duplicated handles share the
 * platform, index file, driver data, engine and two locks, while each has its own job context.
 * Where both locks are needed, the render lock is taken before the index lock.
 */
#include "render/preview/preview_handle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "render/engine/object_painter.h"
#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"
#include "render/marks/slot_marks.h"
#include "render/sheet/band_sheet_renderer.h"

namespace vrx::render::preview {

namespace s = job::settings;
namespace ctx = job::ctx;
namespace sp = spool;
using job::Read;
using job::ReadPointer;
using job::Write;
using job::WritePointer;

// One instance per family of duplicated handles, kept alive by the shared pointer in each handle.
// The destructor body runs before the members go, so the platform is still there to remove the
// index file.
struct PreviewShared {
  std::unique_ptr<PreviewPlatform> platform;
  std::mutex index_lock;
  std::mutex render_lock;
  std::u16string index_path;  // empty until the first record
  std::vector<std::uint8_t> job_data;
  // Not released by the destructor: FreePreview ends it, since that needs a job context.
  engine::RenderEngine* engine = nullptr;

  ~PreviewShared() {
    if (!index_path.empty()) platform->RemoveFile(index_path);
  }
};

namespace {

constexpr std::uint32_t kOutputVariantPreview = engine::kOutputVariant | engine::kVariantRasterBit;  // 270399

// Keeps the trailing separator, so that a bare file name can be appended directly:
// "/spool/PAGE0.SPL" splits into "/spool/" here and "PAGE0.SPL" in FileNameOf. A path without a
// separator has an empty directory.
std::u16string DirectoryOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}
std::u16string FileNameOf(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Reads only the fixed header from the start of the file; the record part behind it is left to the
// renderer.
std::optional<std::vector<std::uint8_t>> ReadHeader(PreviewPlatform& platform, const std::u16string& path) {
  std::vector<std::uint8_t> header;
  if (!platform.ReadFile(path, 0, sp::kHeaderSize, header)) return std::nullopt;
  return header;
}

// Reads and parses the whole index again on each call, so a handle also sees records that another
// handle of the family appended. The caller holds the index lock. An empty result covers an index
// not yet created, one that cannot be read and one with a wrong signature.
std::optional<std::vector<IndexRecord>> ReadIndex(PreviewHandle& handle) {
  PreviewShared& shared = *handle.shared;
  if (shared.index_path.empty()) return std::nullopt;
  const std::optional<std::uint64_t> size = shared.platform->FileSize(shared.index_path);
  // Refuses an index above 1 GiB before a buffer of that size is requested.
  if (!size || *size > (std::uint64_t{1} << 30)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!shared.platform->ReadFile(shared.index_path, 0, static_cast<std::size_t>(*size), bytes)) return std::nullopt;
  return ParseIndex(bytes);
}

PreviewGeometry GeometryOf(const PreviewHandle& handle) {
  PreviewGeometry g;
  g.pages_per_sheet = handle.pages_per_sheet;
  g.sheet_orientation = handle.sheet_orientation;
  g.margins = handle.printable_margins;
  g.paper_extent = handle.paper_extent;
  return g;
}

// Step 2 and 7-8 of the first page: the job from its job file, the driver
// UI module's job data, printable area and disc label mask.
bool LoadJob(PreviewHandle& handle, std::span<const std::uint8_t> header) {
  PreviewShared& shared = *handle.shared;
  PreviewPlatform& platform = *shared.platform;
  const std::optional<JobFileRef> ref = JobFileOf(header);
  if (!ref) return false;
  const std::u16string job_path = handle.spool_dir + ref->name;
  const std::optional<std::uint64_t> size = platform.FileSize(job_path);
  // The sum is done in 64 bits, so a driver data length near the 32-bit limit cannot wrap to a
  // small number and pass. Job files above 16 MiB are refused before they are read.
  if (!size || *size < kJobFileDriverData + std::uint64_t{ref->driver_data_length} || *size > (1u << 24)) {
    return false;
  }
  std::vector<std::uint8_t> file;
  if (!platform.ReadFile(job_path, 0, static_cast<std::size_t>(*size), file)) return false;
  const std::optional<JobFileContent> content = ParseJobFile(file, ref->driver_data_length);
  if (!content) return false;
  void* job = handle.preview_job;
  InitPreviewJob(job, content->settings);
  // The job context gets a raw pointer into this shared vector, and duplicates copy that pointer
  // with the context. Its storage must therefore stay put while a context uses it.
  shared.job_data.assign(content->driver_data.begin(), content->driver_data.end());
  void* driver_data = shared.job_data.empty() ? nullptr : shared.job_data.data();
  WritePointer<ctx::DriverData>(job, driver_data);

  PreviewGeometry geometry;
  const std::u16string info_path = job::ReadWide<s::DriverInfoPath>(job);
  const std::u16string query_name = job::ReadWide<s::UiQueryName>(job);
  // The module is optional. Without it the geometry keeps its defaults, the disc mask is zero and
  // the job still loads.
  std::unique_ptr<PreviewUiModule> ui = platform.LoadUiModule(handle.ui_module_path);
  if (ui) {
    std::vector<std::uint8_t> buffer(drvui::kJobDataExSize, 0);
    const std::int32_t one = 1;
    std::memcpy(buffer.data(), &one, sizeof one);
    // Stops one unit before the end of the field, so the zeroed buffer always leaves a terminator
    // even when the path is too long.
    for (std::size_t i = 0; i < info_path.size() && i + 1 < drvui::kJobDataExPathUnits; ++i) {
      buffer[drvui::kJobDataExPath + 2 * i] = static_cast<std::uint8_t>(info_path[i] & 0xFF);
      buffer[drvui::kJobDataExPath + 2 * i + 1] = static_cast<std::uint8_t>(info_path[i] >> 8);
    }
    // The three calls are tried from the newest form to the plainest. No value means that the call
    // is not available and the next one is tried; an answer of 0 is still an answer, so it ends
    // the search and leaves the default geometry.
    std::optional<int> answer = ui->JobDataEx2(driver_data, buffer, query_name.c_str());
    if (!answer) answer = ui->JobDataEx(driver_data, buffer);
    if (answer) {
      if (*answer != 0) TakeJobDataEx(buffer, geometry);
    } else {
      // The plain call has its own, differently sized record, so the path is written again at that
      // record's offset.
      std::vector<std::uint8_t> small(drvui::kJobDataSize, 0);
      for (std::size_t i = 0; i < info_path.size() && i + 1 < drvui::kJobDataPathUnits; ++i) {
        small[drvui::kJobDataPath + 2 * i] = static_cast<std::uint8_t>(info_path[i] & 0xFF);
        small[drvui::kJobDataPath + 2 * i + 1] = static_cast<std::uint8_t>(info_path[i] >> 8);
      }
      const std::optional<int> plain = ui->JobData(driver_data, small);
      if (plain && *plain != 0) TakeJobData(small, geometry);
    }
  }
  // Has to run after the driver's answer is in the geometry, because it works out the sheet from
  // it and adjusts the margins for a turned page. The handle takes its copy only afterwards, and
  // its page count also marks the job as loaded.
  PrepareJob(job, geometry);
  handle.pages_per_sheet = geometry.pages_per_sheet;
  handle.sheet_orientation = geometry.sheet_orientation;
  handle.printable_margins = geometry.margins;
  handle.paper_extent = geometry.paper_extent;

  // 7. The printable area as a print job's start reads it.
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  // The driver is asked only for roll media or when the device flag calls for it; if the call
  // fails, the printable area stays as prepared.
  if (ui && ((feature & (job::kFeatureRollPaper | job::kFeatureRollPage)) ||
             (Read<s::DeviceFlags>(job) & job::kDeviceUiMargins))) {
    std::array<std::uint8_t, drvui::kUiDataSize> ui_data{};
    if (ui->UiData(driver_data, ui_data, info_path, query_name)) job::ApplyPrintableArea(job, ui_data);
  }
  // 8. The disc label mask; zeros when any step fails.
  std::int32_t mask[5] = {};
  bool masked = false;
  if (ui) {
    drvui::ExQueryInput input{driver_data, query_name.c_str()};
    void* query = nullptr;
    const std::optional<int> opened = ui->ExFunc1(drvui::kExOpenQuery, 0, &input, &query);
    // A query that was opened is closed whether or not the read succeeded. The mask counts only if
    // open, read and close all answer 1.
    if (opened && *opened == 1 && query != nullptr) {
      const std::optional<int> read = ui->ExFunc1(drvui::kExDiscMask, 0, query, mask);
      const std::optional<int> closed = ui->ExFunc1(drvui::kExCloseQuery, 0, query, nullptr);
      masked = read && *read == 1 && closed && *closed == 1;
    }
  }
  // A failed read may have filled part of the array, so it is cleared as a whole instead of being
  // stored half valid.
  if (!masked) std::memset(mask, 0, sizeof mask);
  std::memcpy(static_cast<std::uint8_t*>(job) + ctx::DiscMask::kOffset, mask, sizeof mask);
  return true;
}

// The records of the sheet that holds |page_id|: N-up pages share a sheet
// in the order they were analysed; a poster page's tiles are one page.
struct SheetRecords {
  std::vector<IndexRecord> records;  // slot order: page k of the sheet
  std::uint32_t tile_index = 0;
};
// Finds the record of a page id and collects the records that share its sheet. Fails when the
// index is unreadable or does not hold the id.
std::optional<SheetRecords> SheetOf(PreviewHandle& handle, std::uint32_t page_id) {
  const std::optional<std::vector<IndexRecord>> index = ReadIndex(handle);
  if (!index) return std::nullopt;
  const std::int32_t tiles = Read<ctx::TileCount>(handle.preview_job);
  const std::optional<PageTile> tile = FindPage(*index, page_id, tiles);
  if (!tile) return std::nullopt;
  SheetRecords sheet;
  sheet.tile_index = tile->tile_index;
  // The lower bound of 1 keeps the division below defined for a handle without a loaded job.
  const auto per_sheet = static_cast<std::size_t>(std::max(handle.pages_per_sheet, 1));
  if (per_sheet == 1) {
    sheet.records.push_back((*index)[tile->record]);
    return sheet;
  }
  // Rounds down to the first record of the sheet. With four pages per sheet, record 6 gives 4, so
  // the sheet is records 4 to 7; if the index ends at record 5, the sheet holds just two.
  const std::size_t first = tile->record / per_sheet * per_sheet;
  for (std::size_t i = first; i < index->size() && i < first + per_sheet; ++i) sheet.records.push_back((*index)[i]);
  return sheet;
}

// Slot of page k of an N-up sheet, as the print job places it.
std::uint32_t SlotOfPage(const void* job, std::uint32_t k, std::int32_t per_sheet) {
  // The remainder keeps the slot inside the four-element arrays of PlacedSheet.
  if (per_sheet <= 1) return 0;
  return job::NupSlot(Read<s::NupKind>(job), Read<s::NupOrder>(job), k) % 4;
}

// Places the sheet's slots (index = slot). Headers are read for the binding
// shift; a page file that cannot be read leaves its slot without a file.
struct PlacedSheet {
  // All three arrays are indexed by slot, not by page order, so the drawing loop can walk them
  // together. An unused slot keeps its default entry.
  std::array<PageSlot, 4> slots{};
  std::array<bool, 4> used{};
  std::array<std::vector<std::uint8_t>, 4> headers;
};
// Fills one slot per record. A blank record or an unreadable page still takes up its slot, so the
// other pages keep their positions on the sheet.
void PlaceSheet(PreviewHandle& handle, const SheetRecords& sheet, PlacedSheet& placed) {
  void* job = handle.preview_job;
  for (std::uint32_t k = 0; k < sheet.records.size(); ++k) {
    const std::uint32_t index = SlotOfPage(job, k, handle.pages_per_sheet);
    PageSlot& slot = placed.slots[index];
    slot = PageSlot{};
    slot.job = job;
    // Points into the job context itself, so the slot uses the context's spool entry and is valid
    // only as long as that context.
    slot.spool = reinterpret_cast<void**>(static_cast<std::uint8_t*>(job) + ctx::SlotSpoolOffset(index));
    slot.tile_index = sheet.tile_index;
    placed.used[index] = true;
    std::int32_t binding_shift = 0;
    const IndexRecord& record = sheet.records[k];
    if (!record.name.empty() && record.blank == 0) {
      const std::u16string path = handle.spool_dir + record.name;
      if (const std::optional<std::vector<std::uint8_t>> header = ReadHeader(*handle.shared->platform, path)) {
        placed.headers[index] = *header;
        std::memcpy(&binding_shift, header->data() + sp::kHeaderBindingShift, sizeof binding_shift);
        // The comparison leaves room for the terminator, which is already there because the slot
        // was reset above. A path that is too long leaves the slot without a file.
        if (path.size() < kPageFileUnits) std::copy(path.begin(), path.end(), slot.page_file);
      }
    }
    if (Read<ctx::JobFlags>(job) & job::kJobPoster) {
      if (const std::optional<job::TileGeometry> g = job::ComputeTileGeometry(job, sheet.tile_index)) {
        slot.tile_offset[0] = g->x;
        slot.tile_offset[1] = g->y;
      }
    }
    // The binding shift comes from the page header and is zero when no header was read.
    PlaceSheetSlot(job, slot, index, binding_shift);
  }
}

// ---- The band sink ---------------------------------------------------------------------

struct SinkTarget {
  BitmapTarget bitmap;
  std::uint32_t raster_width = 0;
};

// Receives finished bands from the raster module and copies them into the bitmap that RenderLocked
// left in the job context. It returns 0 without copying for missing pointers, an inverted
// rectangle or a context with no render under way.
int PreviewBandSink(std::uint32_t, std::uint32_t unit_index, const std::uint8_t* pixels, void*, void* job,
                    const raster::RectL* rect) {
  if (job == nullptr || pixels == nullptr || rect == nullptr || rect->bottom < rect->top || rect->right < rect->left) {
    return 0;
  }
  const auto* target = ReadPointer<ctx::PreviewTarget, SinkTarget>(job);
  if (target == nullptr) return 0;
  const std::uint32_t row_pixels = target->raster_width;
  // Raster rows are padded to a multiple of 8 bytes: 5 pixels take 20 bytes and become 24, while 4
  // pixels stay at 16.
  const std::size_t row_bytes = (std::size_t{4} * row_pixels + 7) & ~std::size_t{7};
  // The rectangle includes its bottom row, so top 0 and bottom 0 is one line. The subtraction is
  // done in 64 bits to avoid overflow, and the result is limited to the height of one band.
  const auto lines = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{rect->bottom} - rect->top + 1,
                                                                       engine::kBandUnit));
  CopyBand(target->bitmap, std::int64_t{unit_index} * engine::kBandUnit, lines, pixels, row_bytes, row_pixels);
  return 1;
}

// ---- Progress and cancel seen by the walk -----------------------------------------------------

class HandleWatch : public WalkWatch {
 public:
  // Joins the object walk to the handle's counters. They are read by GetRenderProgress and
  // CancelRender's flag is set without the render lock, hence the atomics; relaxed order is enough
  // because no other data depends on them.
  explicit HandleWatch(PreviewHandle& handle) : handle_(handle) {}
  void Started(std::size_t objects) override {
    handle_.objects_done.store(0, std::memory_order_relaxed);
    handle_.objects_total.store(objects, std::memory_order_relaxed);
  }
  void Drawn() override { handle_.objects_done.fetch_add(1, std::memory_order_relaxed); }
  bool Cancelled() override { return handle_.cancel.load(std::memory_order_relaxed); }

 private:
  PreviewHandle& handle_;
};

// The engine of the family, made on the first render.
engine::RenderEngine* PreviewEngine(PreviewHandle& handle) {
  PreviewShared& shared = *handle.shared;
  void* job = handle.preview_job;
  if (shared.engine == nullptr) {
    // If creation fails the shared pointer stays null, so the next render tries again.
    shared.engine = engine::CreatePreviewEngine(job, shared.platform->Modules(job), PreviewBandSink);
    if (shared.engine == nullptr) return nullptr;
  }
  engine::RenderEngine* engine = shared.engine;
  // Duplicates carry the engine in their copied slots; the engine draws for
  // whichever job renders now.
  engine->job = job;
  // All three engine slots get the same engine, and kPrintSlot is then named as the current one.
  for (std::size_t slot = 0; slot < 3; ++slot) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(engine));
    std::memcpy(static_cast<std::uint8_t*>(job) + ctx::EngineOffset(slot), &value, sizeof value);
  }
  Write<ctx::CurrentEngine>(job, engine::kPrintSlot);
  Write<ctx::LimitA>(job, engine->limit_a);
  Write<ctx::LimitB>(job, engine->limit_b);
  // The object table belongs to the handle, not to the engine. It is made on the handle's first
  // render and reused by later ones.
  if (ReadPointer<ctx::ObjectTable, void>(job) == nullptr) {
    auto* table = new (std::nothrow) engine::GlyphTable(Read<s::ObjectTableSize>(job));
    if (table == nullptr) return nullptr;
    WritePointer<ctx::ObjectTable>(job, table);
  }
  // Must be set for each render, since the shared engine's painter may still point to the table of
  // another handle.
  engine->painter.SetGlyphTable(ReadPointer<ctx::ObjectTable, engine::GlyphTable>(job));
  return engine;
}

// Turns a module ordinal into a typed function pointer, or null for an unknown ordinal. The cast
// is unchecked, so the type given must match the entry's real signature.
template <typename Fn>
Fn RasterEntry(const engine::RenderEngine& engine, std::uint16_t ordinal) {
  const int index = raster::EntryIndex(ordinal);
  return index < 0 ? nullptr : reinterpret_cast<Fn>(engine.raster_entries[index]);
}

// Draws one sheet, or part of it, into the bitmap. The caller holds the render lock, which
// protects the shared engine, its device and this job context for the whole call. Work goes from
// checks and slot placement to device set-up, the slot loop and the closing of page and device.
bool RenderLocked(PreviewHandle& handle, std::uint32_t page_id, std::uint8_t* bitmap,
                  std::array<std::int32_t, 2> origin, double scale, bool whole_poster) {
  PreviewShared& shared = *handle.shared;
  void* job = handle.preview_job;
  if (handle.pages_per_sheet == 0) return false;
  const std::optional<BitmapTarget> target = BitmapOf(bitmap);
  // The negated comparison also turns away a NaN scale, which a plain test for zero or less would
  // let through.
  if (!target || !(scale > 0) || !std::isfinite(scale)) return false;

  SetRenderFlags(job, false);
  std::optional<SheetRecords> sheet;
  PlacedSheet placed;
  {
    // The index lock is held here only while headers are read, and it is taken again for each
    // slot, so other calls on the index can get in between.
    std::lock_guard index_guard(shared.index_lock);
    sheet = SheetOf(handle, page_id);
    if (!sheet) return false;
    PlaceSheet(handle, *sheet, placed);
  }
  if (whole_poster && (Read<ctx::JobFlags>(job) & job::kJobPoster)) {
    // The whole poster page: the logical page fitted into the bitmap.
    const double w = std::max<std::uint32_t>(Read<s::LogicalWidth>(job), 1);
    const double h = std::max<std::uint32_t>(Read<s::LogicalHeight>(job), 1);
    // The smaller ratio makes the whole page fit: a 2000 by 1000 page in a 400 by 300 bitmap gives
    // 0.2 and 0.3, so 0.2 is used. The caller's scale and origin are replaced.
    scale = std::min(target->width / w, target->height / h);
    origin = {0, 0};
    for (PageSlot& slot : placed.slots) slot.tile_offset[0] = slot.tile_offset[1] = 0;
    Write<ctx::JobFlags>(job, Read<ctx::JobFlags>(job) & ~job::kJobPosterCut);
    Write<ctx::JobOptions>(job, Read<ctx::JobOptions>(job) & ~job::kOptionWideOverlap);
  }
  // Checked after the poster fit, so that a computed scale is limited too. A page 1000 wide in a
  // bitmap 10 wide gives 0.01, below 1/64, and is refused.
  if (!(scale >= 1.0 / 64 && scale <= 64)) return false;

  engine::RenderEngine* engine = PreviewEngine(handle);
  if (engine == nullptr) return false;
  const auto create = RasterEntry<raster::CreateDeviceFn>(*engine, raster::ordinal::kCreateDevice);
  const auto destroy = RasterEntry<raster::DestroyDeviceFn>(*engine, raster::ordinal::kDestroyDevice);
  const auto start_page = RasterEntry<raster::StartPageFn>(*engine, raster::ordinal::kStartPage);
  const auto end_page = RasterEntry<raster::EndPageFn>(*engine, raster::ordinal::kEndPage);
  const auto set_transform = RasterEntry<raster::SetTransformFn>(*engine, raster::ordinal::kSetTransform);
  const auto set_scale = RasterEntry<raster::SetScaleFn>(*engine, raster::ordinal::kSetScale);
  // Every entry is checked before a device exists, so this return has nothing to undo. SetOrigin
  // is required here although this function does not call it.
  if (!create || !destroy || !start_page || !end_page || !set_transform || !set_scale ||
      !RasterEntry<raster::SetOriginFn>(*engine, raster::ordinal::kSetOrigin)) {
    return false;
  }

  // The engine's photo-correction check answers no until the photo analysis
  // and its image stages exist; the flags and the two-pass progress are
  // ready for it.
  constexpr bool kEnginePhotoCheck = false;
  handle.walk_passes.store(ApplyPreviewPhotoCorrection(job, kEnginePhotoCheck), std::memory_order_relaxed);

  SinkTarget sink;
  sink.bitmap = *target;
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  // The output stays in colour only when the colour mode is 2 and the device does not ask for a
  // grey preview.
  sink.bitmap.grey = !(Read<s::ColorMode>(job) == 2 && !(Read<s::DeviceFlags>(job) & job::kDeviceGreyPreview));
  sink.bitmap.mirror = (Read<s::LayoutFlags>(job) & job::kLayoutDiscSwap) != 0;
  if (feature & job::kFeatureRollPaper) {
    const auto dpi = static_cast<std::uint32_t>(Read<s::Orientation>(job) == 1 ? Read<s::ResolutionY>(job)
                                                                                : Read<s::ResolutionX>(job));
    // The trim is 42/360 of an inch in bitmap pixels. At 600 dpi the whole-number part gives 70,
    // and a scale of 0.5 makes that 35.
    sink.bitmap.trim = static_cast<std::uint32_t>(std::lround(dpi * 42 / 360 * scale));
  }
  // At scale 1 the raster is an odd number of pixels wide; the band copy
  // cuts what lies past the bitmap.
  sink.raster_width = scale == 1 ? (target->width | 1u) : target->width;
  // The sink lives on this function's stack, so the context may hold its address only during this
  // call.
  WritePointer<ctx::PreviewTarget>(job, &sink);
  // Clears the pointer on each way out, including the early returns below. It is declared after
  // the sink and so runs before the sink goes away.
  struct TargetReset {
    void* job;
    ~TargetReset() { WritePointer<ctx::PreviewTarget>(job, static_cast<void*>(nullptr)); }
  } target_reset{job};

  raster::CreateParams params;
  params.band_sink = PreviewBandSink;
  params.engine = job;
  // Has to agree with the row size worked out in PreviewBandSink, which also assumes four bytes
  // per pixel.
  params.bytes_per_pixel = 4;
  params.output_variant = kOutputVariantPreview;
  params.dpi_x = Read<s::ResolutionX>(job);
  const raster::RasterSize size{sink.raster_width, target->height, engine::kBandUnit};
  engine->device = create(&params, &size);
  if (engine->device == nullptr) return false;
  // Only the low 16 bits carry the result, and zero is success. The open bit is set only then, so
  // that the end of the page is not called for a page that never started.
  bool ok = (start_page(3, engine->device) & 0xFFFF) == 0;
  if (ok) engine->page_open |= 1;
  // A plain shift without rotation that brings the origin to the bitmap's corner: an origin of 100
  // at scale 0.5 gives -50.
  const std::int32_t matrix[6] = {1, 0, 0, 1, static_cast<std::int32_t>(std::lround(-origin[0] * scale)),
                                  static_cast<std::int32_t>(std::lround(-origin[1] * scale))};
  ok = ok && set_transform(matrix, engine->device) == 0 && set_scale(scale, engine->device) == 0;
  std::copy(std::begin(matrix), std::end(matrix), engine->transform);
  engine->scale = scale;
  engine->origin_x = engine->origin_y = 0;
  engine->painter.Reset();

  // The requested rectangle in sheet pixels; the walk skips what lies outside.
  const auto far_edge = [scale](std::int32_t from, std::uint32_t pixels) {
    // Converts bitmap pixels back to sheet pixels: 200 pixels at scale 0.5 from 100 reach 501. The
    // extra 1 keeps objects touching the edge, and the limit stops the conversion from
    // overflowing.
    return static_cast<std::int32_t>(std::min<double>(from + std::ceil(pixels / scale) + 1, INT32_MAX));
  };
  const engine::Rect32 band{origin[0], origin[1], far_edge(origin[0], target->width),
                            far_edge(origin[1], target->height)};
  marks::MarkSources sources;
  sources.files = &shared.platform->PageFiles();
  PreviewPlatform* platform = shared.platform.get();
  // Captures plain pointers, which is enough because the sources are used only inside this call.
  sources.stamp = [platform, job](std::uint16_t number, std::vector<std::uint8_t>& data) {
    return platform->LoadStamp(job, number, data);
  };
  HandleWatch watch(handle);
  std::uint32_t drawn_slots = 0;
  for (const bool used : placed.used) drawn_slots += used ? 1u : 0u;
  handle.walk_slots.store(drawn_slots, std::memory_order_relaxed);
  {
    SlotBandRenderer renderer(shared.platform->PageFiles(), sources);
    renderer.BeginPass();
    std::uint32_t walked = 0;
    // Slots are drawn one after another on the same page and device; the first failure stops the
    // loop.
    for (std::uint32_t i = 0; i < 4 && ok; ++i) {
      if (!placed.used[i]) continue;
      PageSlot& slot = placed.slots[i];
      // Counts the slots actually walked, not their index: when slots 0 and 2 are used, the values
      // are 0 and 1, which fits the number of slots stored above.
      handle.walk_slot.store(walked++, std::memory_order_relaxed);
      const std::vector<std::uint8_t>& header = placed.headers[i];
      std::uint32_t watermark = 0;
      if (header.size() >= sp::kHeaderSize) std::memcpy(&watermark, header.data() + sp::kHeaderWatermarkSwitch, 4);
      // The slots share one context, so the watermark bits of the previous slot are removed before
      // this page's own switch decides. A slot without a header gets no watermark.
      const std::uint32_t flags = Read<ctx::JobFlags>(job) & ~(job::kJobWatermark | job::kJobWatermarkBehind);
      const bool behind = (Read<s::MarkFlags>(job) & job::kMarkBehindContent) != 0;
      Write<ctx::JobFlags>(job, watermark == 1 ? flags | job::kJobWatermark | (behind ? job::kJobWatermarkBehind : 0u)
                                               : flags);
      Write<ctx::CurrentSlot>(job, i);
      // Subtracting the tile offset moves the wanted part of a poster page onto the sheet: a slot
      // at 10 with a tile starting at 1000 gets the origin -990.
      if (!engine->entries.set_slot_origin(job, slot.offset[0] - slot.tile_offset[0],
                                           slot.offset[1] - slot.tile_offset[1])) {
        ok = false;
        break;
      }
      // Page files are rewritten under this lock by SetPagePrint and SetWatermark, so holding it
      // while drawing keeps a header from changing under the renderer. Such a call waits for the
      // current slot, not for the whole render.
      std::lock_guard index_guard(shared.index_lock);
      if (renderer.Draw(job, slot, i, *engine, band, &watch) == 0) ok = false;
      // Leaves before the counter is raised to the total, so a cancelled walk does not show as
      // finished.
      if (handle.cancel.load(std::memory_order_relaxed)) break;
      // The walk passed every object, drawn or outside the rectangle.
      handle.objects_done.store(handle.objects_total.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
  }
  (void)engine->painter.PopSavedStates(engine->raster());
  // The page is closed after a failed or cancelled walk too. The call stands before "ok" in the
  // condition on purpose: the other way round, an earlier failure would skip it.
  if (engine->page_open & 1) {
    ok = end_page(engine->device) == 0 && ok;
    engine->page_open &= ~1u;
  }
  // The same order applies here, or a failed page would leave its device behind. The engine
  // outlives this render, so its pointer is cleared as well.
  ok = destroy(engine->device, nullptr) == 0 && ok;
  engine->device = nullptr;
  engine->scale = 0;
  // A cancelled render reports failure even when each step succeeded, since the bitmap may be only
  // partly drawn.
  return ok && !handle.cancel.load(std::memory_order_relaxed);
}

// Every distinct page file of the index, in index order.
std::vector<std::u16string> PageFilesOf(const std::vector<IndexRecord>& records) {
  std::vector<std::u16string> names;
  for (const IndexRecord& r : records) {
    if (r.name.empty() || r.blank != 0) continue;
    // The tiles of a poster page follow each other with the same name, so comparing with the last
    // name avoids most full searches. The search still catches a name that comes back later.
    if (names.empty() || names.back() != r.name) {
      if (std::find(names.begin(), names.end(), r.name) == names.end()) names.push_back(r.name);
    }
  }
  return names;
}

}  // namespace

// Creates the first handle of a family and takes over the platform. No file is touched until a
// page is analysed. Returns null without a platform, for a module path that leaves no room for a
// terminator, or when an allocation fails.
PreviewHandle* InitPreview(std::unique_ptr<PreviewPlatform> platform, std::u16string_view ui_module_path) {
  if (!platform || ui_module_path.size() >= kPageFileUnits) return nullptr;
  auto* handle = new (std::nothrow) PreviewHandle();
  if (handle == nullptr) return nullptr;
  handle->shared = std::make_shared<PreviewShared>();
  handle->shared->platform = std::move(platform);
  // These four are plain pointers into the shared block and stay valid only while the handle keeps
  // its shared pointer.
  handle->index_file = &handle->shared->index_path;
  handle->job_data = &handle->shared->job_data;
  handle->index_lock = &handle->shared->index_lock;
  handle->render_lock = &handle->shared->render_lock;
  handle->ui_module_path = ui_module_path;
  // The empty parentheses zero the context, and FreePreview relies on that when it reads the
  // object table pointer of a handle that never rendered.
  handle->preview_job = new (std::nothrow) std::uint8_t[job::kJobContextSize]();
  if (handle->preview_job == nullptr) {
    delete handle;
    return nullptr;
  }
  Write<ctx::CurrentEngine>(handle->preview_job, -1);
  return handle;
}

// Makes a second handle on the same job, so that it can render with its own context and cancel
// flag. Counters and geometry are copied as they stand and then go separate ways, while new index
// records are seen by both.
PreviewHandle* DuplicatePreview(PreviewHandle& handle) {
  auto* copy = new (std::nothrow) PreviewHandle();
  if (copy == nullptr) return nullptr;
  // AnalyzePage changes the counters and the job under this lock, so the copy cannot catch them
  // half updated.
  std::lock_guard index_guard(*handle.index_lock);
  copy->page_info = handle.page_info;
  copy->index_file = handle.index_file;
  copy->index_path = handle.index_path;
  copy->spool_dir = handle.spool_dir;
  copy->handle_flags = handle.handle_flags | kHandleDuplicate;
  copy->page_counter = handle.page_counter;
  copy->last_page_number = handle.last_page_number;
  copy->pages_per_sheet = handle.pages_per_sheet;
  copy->job_data = handle.job_data;
  copy->sheet_orientation = handle.sheet_orientation;
  copy->ui_module_path = handle.ui_module_path;
  copy->printable_margins = handle.printable_margins;
  copy->paper_extent = handle.paper_extent;
  copy->index_lock = handle.index_lock;
  copy->render_lock = handle.render_lock;
  copy->shared = handle.shared;
  copy->preview_job = new (std::nothrow) std::uint8_t[job::kJobContextSize]();
  if (copy->preview_job == nullptr) {
    delete copy;
    return nullptr;
  }
  std::memcpy(copy->preview_job, handle.preview_job, job::kJobContextSize);
  // Its own slots, spools and object table; the engine stays the family's.
  for (std::size_t i = 0; i < ctx::kSlotCount; ++i) {
    std::memset(copy->preview_job + ctx::SlotOffset(i), 0, 8);
    std::memset(copy->preview_job + ctx::SlotSpoolOffset(i), 0, 8);
  }
  WritePointer<ctx::ObjectTable>(copy->preview_job, static_cast<void*>(nullptr));
  WritePointer<ctx::PreviewTarget>(copy->preview_job, static_cast<void*>(nullptr));
  return copy;
}

// Releases one handle, and with the last of a family also the engine and the index file. A null
// handle is accepted.
void FreePreview(PreviewHandle* handle) {
  if (handle == nullptr) return;
  void* job = handle->preview_job;
  PreviewShared& shared = *handle->shared;
  {
    // Waits for a render that another handle of the family still has under way on the shared
    // engine.
    std::lock_guard render_guard(shared.render_lock);
    if (handle->shared.use_count() == 1 && shared.engine != nullptr) {
      // The last handle of the family ends the engine (its modules go).
      shared.engine->job = job;
      // The last handle may be a duplicate whose context holds only copied engine pointers. The
      // slots are emptied and the engine is placed anew, so the context passed to EndEngines has
      // proper entries of its own.
      shared.engine->references = 0;
      for (std::size_t slot = 0; slot < ctx::kEngineCount; ++slot) {
        std::memset(static_cast<std::uint8_t*>(job) + ctx::EngineOffset(slot), 0, 8);
      }
      for (const int slot : {engine::kDefaultQualitySlot, engine::kPrintSlot, engine::kMonochromeSlot}) {
        (void)engine::PlaceEngine(slot, *shared.engine);
      }
      (void)engine::EndEngines(job, false);
      shared.engine = nullptr;
    } else {
      // While others remain, or no engine was ever made, the handle gives up only its own table,
      // which may be null.
      delete ReadPointer<ctx::ObjectTable, engine::GlyphTable>(job);
    }
  }
  // The block above has released the render lock by now. It has to, because the lock is part of
  // the shared block that may be destroyed two lines below.
  delete[] handle->preview_job;
  handle->shared.reset();  // the last one removes the index file
  delete handle;
}

// Adds one page to the index and counts it towards the current sheet. It returns the number of the
// last page when a sheet is complete, and 0 both for an unfinished sheet and for a failure. An
// empty path adds a blank page; a null path adds no record but still advances the count, which
// lets a caller fill up the last sheet.
std::uint32_t AnalyzePage(PreviewHandle& handle, const char16_t* path) {
  PreviewShared& shared = *handle.shared;
  PreviewPlatform& platform = *shared.platform;
  std::lock_guard index_guard(shared.index_lock);
  void* job = handle.preview_job;
  std::optional<std::vector<std::uint8_t>> header;
  std::u16string file_path;
  if (path != nullptr) {
    // Reading stops at kPageFileUnits even if no terminator was found.
    for (std::size_t i = 0; i < kPageFileUnits && path[i] != 0; ++i) file_path.push_back(path[i]);
  }
  bool blank = false;
  if (path != nullptr && !file_path.empty()) {
    header = ReadHeader(platform, file_path);
    if (!header) return 0;
    // The first page fixes the spool directory for the handle. Records store bare file names, so
    // later pages have to lie in the same directory.
    if (!(handle.handle_flags & kHandlePageInfo)) {
      handle.spool_dir = DirectoryOf(file_path);
      std::memcpy(handle.page_info.data(), header->data() + sp::kHeaderWatermarkStyle, handle.page_info.size());
      handle.handle_flags |= kHandlePageInfo;
    }
    if (handle.pages_per_sheet == 0 && !LoadJob(handle, *header)) return 0;
    const std::optional<std::uint64_t> size = platform.FileSize(file_path);
    // In a booklet, a file that consists of the header alone has no content and is recorded as
    // blank.
    blank = (Read<s::LayoutFlags>(job) & job::kLayoutBookletSwap) && size && *size == sp::kHeaderSize;
  } else if (path != nullptr) {
    blank = true;  // an empty path: blank records
  }
  if (handle.pages_per_sheet == 0) return 0;  // no job yet: nothing to count against

  if (path != nullptr) {
    // A page without a header continues from the last number; otherwise the number in the header
    // decides.
    std::uint32_t page_number = handle.last_page_number + 1;
    if (header) std::memcpy(&page_number, header->data() + sp::kHeaderPhysicalPage, 4);
    const std::int32_t tiles = std::max(Read<ctx::TileCount>(job), 1);
    // Created on the first record and stored in the shared block, so that duplicates made earlier
    // find it too.
    if (shared.index_path.empty()) {
      const std::optional<std::u16string> created = platform.CreateIndexFile(handle.spool_dir);
      if (!created) return 0;
      shared.index_path = *created;
      handle.index_path = *created;
    }
    std::optional<std::vector<IndexRecord>> records = ReadIndex(handle);
    // A file just created is empty and fails the signature check, which is how the signature gets
    // written before the first record.
    if (!records) {
      if (!platform.AppendFile(shared.index_path, IndexSignature())) return 0;
      records.emplace();
    }
    // Ids are page number + tile: when a poster's pages lie closer than its
    // tile count, the later page's ids move past the highest id in use.
    std::uint32_t highest = 0;
    bool collides = false;
    for (const IndexRecord& r : *records) {
      highest = std::max(highest, r.page_id);
      // With four tiles, page 1 holds ids 1 to 4, so page 2 would overlap at 2, 3 and 4 and is
      // moved to 5. Testing for greater or equal first keeps the unsigned subtraction from
      // wrapping.
      if (tiles > 1 && r.page_id >= page_number && r.page_id - page_number < static_cast<std::uint32_t>(tiles)) {
        collides = true;
      }
    }
    if (collides) page_number = highest + 1;
    handle.last_page_number = page_number;
    const std::u16string name = header ? FileNameOf(file_path) : std::u16string();
    if (!platform.AppendFile(shared.index_path, IndexRecords(page_number, tiles, blank, name))) return 0;
  }
  // With four pages per sheet, three calls return 0 and the fourth returns the last page's number
  // and starts the count again. With one page per sheet each successful call returns its number.
  if ((handle.page_counter + 1) % std::max(handle.pages_per_sheet, 1) == 0) {
    handle.page_counter = 0;
    return handle.last_page_number;
  }
  ++handle.page_counter;
  return 0;
}

// Works out the display data of a page without drawing it. The render lock is needed as well,
// because placing the sheet writes to the job context that a render uses.
bool GetPageData(PreviewHandle& handle, std::uint32_t page_id, PageData& data) {
  PreviewShared& shared = *handle.shared;
  std::lock_guard render_guard(shared.render_lock);
  if (handle.pages_per_sheet == 0) return false;
  void* job = handle.preview_job;
  SetRenderFlags(job, false);
  std::lock_guard index_guard(shared.index_lock);
  const std::optional<SheetRecords> sheet = SheetOf(handle, page_id);
  if (!sheet) return false;
  PlacedSheet placed;
  PlaceSheet(handle, *sheet, placed);
  SheetSlots slots;
  // Falls back to the page id for a sheet without readable headers. The first header with a
  // different number sets it, and later slots no longer change it.
  std::uint32_t physical = page_id;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!placed.used[i]) continue;
    // The slots are only pointed to, so the data has to be computed while the placed sheet is
    // still in scope.
    slots.slots[i] = &placed.slots[i];
    if (placed.headers[i].size() >= sp::kHeaderSize && physical == page_id) {
      std::memcpy(&physical, placed.headers[i].data() + sp::kHeaderPhysicalPage, 4);
    }
  }
  data = ComputePageData(job, GeometryOf(handle), slots, page_id, sheet->tile_index, physical);
  return true;
}

// The return value says whether the page was found and its header read; the print state itself
// goes into the output argument. A record without a file name fails.
bool GetPagePrint(PreviewHandle& handle, std::uint32_t page_id, bool& print) {
  PreviewShared& shared = *handle.shared;
  std::lock_guard index_guard(shared.index_lock);
  const std::optional<std::vector<IndexRecord>> records = ReadIndex(handle);
  if (!records) return false;
  const std::optional<PageTile> tile = FindPage(*records, page_id, Read<ctx::TileCount>(handle.preview_job));
  if (!tile) return false;
  const IndexRecord& record = (*records)[tile->record];
  if (record.name.empty()) return false;
  const std::optional<std::vector<std::uint8_t>> header = ReadHeader(*shared.platform, handle.spool_dir + record.name);
  if (!header) return false;
  print = PagePrintBit(*header, tile->tile_index);
  return true;
}

// Stores the print choice in the header of the page's file, where the tile index selects the bit.
// It fails when no record with this id has a usable file.
bool SetPagePrint(PreviewHandle& handle, std::uint32_t page_id, bool print) {
  PreviewShared& shared = *handle.shared;
  PreviewPlatform& platform = *shared.platform;
  std::lock_guard index_guard(shared.index_lock);
  const void* job = handle.preview_job;
  const std::optional<std::vector<IndexRecord>> records = ReadIndex(handle);
  if (!records) return false;
  const std::optional<PageTile> tile = FindPage(*records, page_id, Read<ctx::TileCount>(job));
  if (!tile) return false;
  bool changed = false;
  bool any = false;
  for (const IndexRecord& r : *records) {
    if (r.page_id != page_id || r.name.empty() || r.blank != 0) continue;
    const std::u16string path = handle.spool_dir + r.name;
    std::optional<std::vector<std::uint8_t>> header = ReadHeader(platform, path);
    if (!header) return false;
    any = true;
    // Writes the file only if the bit really changed. The flag also guards the renumbering below,
    // so repeating the same choice does not move the page numbers twice.
    if (SetPagePrintBit(*header, tile->tile_index, print)) {
      if (!platform.WriteFile(path, 0, *header)) return false;
      changed = true;
    }
  }
  if (!any) return false;
  if (changed && (Read<s::FeatureFlags>(job) & job::kFeatureDuplexNumbering)) {
    std::vector<std::u16string> done;
    for (const IndexRecord& r : *records) {
      // Renumbering covers the changed page and all records with higher ids.
      if (r.page_id < page_id || r.name.empty() || r.blank != 0) continue;
      // Tiles of one poster page share a file, and without this check that file would be
      // renumbered once per tile.
      if (std::find(done.begin(), done.end(), r.name) != done.end()) continue;
      done.push_back(r.name);
      const std::u16string path = handle.spool_dir + r.name;
      std::optional<std::vector<std::uint8_t>> header = ReadHeader(platform, path);
      if (!header) return false;
      RenumberDuplexPage(job, *header, print);
      if (!platform.WriteFile(path, 0, *header)) return false;
    }
  }
  return true;
}

// Answers from the first page file in the index, because SetWatermark gives all page files the
// same mark. Fails when there is no such file.
bool GetWatermark(PreviewHandle& handle, std::span<std::uint8_t, kWatermarkRecordSize> record) {
  PreviewShared& shared = *handle.shared;
  std::lock_guard index_guard(shared.index_lock);
  const std::optional<std::vector<IndexRecord>> records = ReadIndex(handle);
  if (!records) return false;
  for (const std::u16string& name : PageFilesOf(*records)) {
    const std::optional<std::vector<std::uint8_t>> header = ReadHeader(*shared.platform, handle.spool_dir + name);
    if (!header) return false;
    ReadWatermark(*header, record);
    return true;
  }
  return false;
}

bool SetWatermark(PreviewHandle& handle, std::span<const std::uint8_t, kWatermarkRecordSize> record) {
  PreviewShared& shared = *handle.shared;
  std::lock_guard index_guard(shared.index_lock);
  // The record is tried on an empty header first, so that a bad name is refused before any file
  // has been changed.
  std::vector<std::uint8_t> probe(sp::kHeaderSize, 0);
  if (!WriteWatermark(probe, record)) return false;  // a name without its terminator: nothing written
  const std::optional<std::vector<IndexRecord>> records = ReadIndex(handle);
  if (!records) return false;
  bool ok = true;
  for (const std::u16string& name : PageFilesOf(*records)) {
    const std::u16string path = handle.spool_dir + name;
    std::optional<std::vector<std::uint8_t>> header = ReadHeader(*shared.platform, path);
    // A file that fails does not stop the loop: the remaining pages still get the mark, and the
    // result tells that not all did.
    if (!header || !WriteWatermark(*header, record) || !shared.platform->WriteFile(path, 0, *header)) ok = false;
  }
  return ok;
}

bool RenderRect(PreviewHandle& handle, std::uint32_t page_id, std::uint8_t* bitmap, std::array<std::int32_t, 2> origin,
                double scale, bool whole_poster) {
  std::lock_guard render_guard(*handle.render_lock);
  // A new render starts un-cancelled, with its progress unknown.
  handle.cancel.store(false, std::memory_order_relaxed);
  handle.objects_done.store(0, std::memory_order_relaxed);
  handle.objects_total.store(0, std::memory_order_relaxed);
  {
    // GetRenderProgress may run in another thread during the render, so the highest value reported
    // so far has a lock of its own.
    std::lock_guard progress_guard(handle.progress_lock);
    handle.progress.Reset();
  }
  return RenderLocked(handle, page_id, bitmap, origin, scale, whole_poster);
}

// Takes no lock, because waiting for the render lock would mean waiting for the very render it is
// to stop. The walk sees the flag at its next check.
void CancelRender(PreviewHandle& handle) { handle.cancel.store(true, std::memory_order_relaxed); }

// Can be called while a render runs. It gives false until the walk has set its number of objects,
// and never reports less than before within one render.
bool GetRenderProgress(PreviewHandle& handle, RenderProgress& progress) {
  const std::optional<RenderProgress> now = ComputeProgress(
      handle.objects_done.load(std::memory_order_relaxed), handle.objects_total.load(std::memory_order_relaxed),
      handle.walk_slot.load(std::memory_order_relaxed), handle.walk_slots.load(std::memory_order_relaxed),
      handle.walk_passes.load(std::memory_order_relaxed));
  if (!now) return false;
  std::lock_guard progress_guard(handle.progress_lock);
  progress = handle.progress.Report(*now);
  return true;
}

// Reads the path without the index lock, so it must not run at the same time as an AnalyzePage
// that creates the index. The result is empty before the first record.
std::u16string IndexPathOf(const PreviewHandle& handle) { return handle.shared ? handle.shared->index_path : u""; }

}  // namespace vrx::render::preview
