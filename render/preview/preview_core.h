// The preview's portable rules: the index file's records, the job file, the
// preview job made from the job's settings, the page data record with its
// display flags, the page print bits with duplex renumbering, the watermark
// block, and the render progress. Everything read here comes from files
// another process wrote: sizes and names are checked before use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/frame/page_slot.h"
#include "render/layout/preview_layout.h"

namespace vrx::render::preview {

// ---- Index file -----------------------------------------------------------------

struct IndexRecord {
  std::uint32_t page_id = 0;
  std::uint32_t blank = 0;
  std::u16string name;  // at most kIndexNameUnits units
};

// The signature that starts every index file.
[[nodiscard]] std::vector<std::uint8_t> IndexSignature();
// The records of |page_number|'s |tile_count| tiles (ids page_number + i).
// Names longer than the field are cut to kIndexNameUnits.
[[nodiscard]] std::vector<std::uint8_t> IndexRecords(std::uint32_t page_number, std::int32_t tile_count, bool blank,
                                                     std::u16string_view name);
// The records of an index file; nullopt when the signature is missing. A
// partial record at the end is ignored; a name that fills its field ends
// there.
[[nodiscard]] std::optional<std::vector<IndexRecord>> ParseIndex(std::span<const std::uint8_t> bytes);

// A page id's records: the first record carrying it and the tile index (a
// poster page's tiles are consecutive records with one file name). Ids are
// unique while physical page numbers lie at least TileCount apart; when two
// pages' ids meet, the earliest record with the id wins.
struct PageTile {
  std::size_t record = 0;
  std::uint32_t tile_index = 0;
};
[[nodiscard]] std::optional<PageTile> FindPage(std::span<const IndexRecord> records, std::uint32_t page_id,
                                               std::int32_t tile_count);
// Every record that carries |page_id|, up to |limit| (the pages of a sheet).
[[nodiscard]] std::vector<std::size_t> RecordsOfSheet(std::span<const IndexRecord> records, std::uint32_t page_id,
                                                      std::size_t limit);

// ---- Job file -----------------------------------------------------------------------

struct JobFileContent {
  std::span<const std::uint8_t> settings;     // kJobFileSettingsSize bytes
  std::span<const std::uint8_t> driver_data;  // the length the page header gives
};
// nullopt when the file is shorter than its settings and driver data, or
// the length is over kMaxJobData.
[[nodiscard]] std::optional<JobFileContent> ParseJobFile(std::span<const std::uint8_t> file,
                                                         std::uint32_t driver_data_length);
// A job file (writer's 32 bytes zero).
[[nodiscard]] std::vector<std::uint8_t> MakeJobFile(std::span<const std::uint8_t> settings,
                                                    std::span<const std::uint8_t> driver_data);

// The job file name and driver data length of a page header (748 bytes);
// nullopt for a name that is empty or not a bare file name.
struct JobFileRef {
  std::u16string name;
  std::uint32_t driver_data_length = 0;
};
[[nodiscard]] std::optional<JobFileRef> JobFileOf(std::span<const std::uint8_t> header);

// ---- The preview job --------------------------------------------------------------------

// What the handle keeps of the job's geometry.
struct PreviewGeometry {
  std::int32_t pages_per_sheet = 0;
  std::int16_t sheet_orientation = 1;
  std::array<std::int32_t, 4> margins{};  // left, top, right, bottom (device pixels)
  std::int32_t paper_extent = 0;
};

// The job data answer: margins from the 2,132-byte buffer (i32 [1 + i] +
// [136 + i], page length override [135]) or the first 16 bytes of the
// 536-byte buffer.
void TakeJobDataEx(std::span<const std::uint8_t> buffer, PreviewGeometry& geometry);
void TakeJobData(std::span<const std::uint8_t> buffer, PreviewGeometry& geometry);

// A fresh preview job block (kJobContextSize bytes) from the job file's
// settings: the settings head copied, CurrentEngine -1.
void InitPreviewJob(void* job, std::span<const std::uint8_t> settings);
// The first page's rules on the preview job and the geometry: pages per
// sheet, tile count, the two-up size exchange, the sheet orientation and
// the 2x1 poster's quarter turn.
void PrepareJob(void* job, PreviewGeometry& geometry);
// The job flags and options of a render: preview and banding, the print
// path's booklet flag, the poster and N-up flags as the start of a print
// job sets them, and the watermark when |watermark_on| (the page header's
// switch; the preview shows what the header says).
void SetRenderFlags(void* job, bool watermark_on);

// Photo correction in a preview render: when the job asks for it (ImageMode
// 2 or FeatureFlags bit 9) and |engine_can| (the engine's photo-correction
// check), job flag 0x1000, and option 0x10 when the low 15 bits of the u16
// at JobSettings 1372 exceed 1. Answers the passes the progress counts per
// page: 2 with photo correction, else 1.
[[nodiscard]] std::uint32_t ApplyPreviewPhotoCorrection(void* job, bool engine_can);

// ---- Page data ------------------------------------------------------------------------

using PageData = std::array<std::int32_t, kPageDataCount>;

// The slots of a sheet as the preview places them: slot i's placement
// (PageSlot with page_rect, cell_rect, offset) or null for an empty slot.
struct SheetSlots {
  std::array<const PageSlot*, 4> slots{};
};
// The page data record of tile |tile_index| of the sheet whose first page
// id is |page_id|. |slots| hold the placed slots; |tile_mask| the page
// header's tile bits (u32 at 96).
[[nodiscard]] PageData ComputePageData(const void* job, const PreviewGeometry& geometry, const SheetSlots& slots,
                                       std::uint32_t page_id, std::uint32_t tile_index,
                                       std::uint32_t physical_page);
// Index 43 (see preview_core.cpp for the booklet rules).
[[nodiscard]] std::int32_t DisplayFlags(const void* job, const PreviewGeometry& geometry, std::uint32_t page_id,
                                        std::uint32_t physical_page);
// Places the slots of a sheet as the band renderer does.
void PlaceSheetSlot(const void* job, PageSlot& slot, std::uint32_t index, std::int32_t binding_shift);

// ---- Page print, watermark ----------------------------------------------------------------

[[nodiscard]] bool PagePrintBit(std::span<const std::uint8_t> header, std::uint32_t tile_index);
// Sets or clears the bit; true when the header changed.
bool SetPagePrintBit(std::span<std::uint8_t> header, std::uint32_t tile_index, bool print);

// Duplex renumbering of one later page's header after a page print change:
// its page counter (offset 716) moves by one (up when a page was included),
// and, unless the job is two-up with NupKind 2, its binding shift (offset
// 740) becomes NupParamC when the new page number's parity asks for it,
// else 0.
void RenumberDuplexPage(const void* job, std::span<std::uint8_t> header, bool included);

// The caller's watermark record from a header (style -1 when the switch at
// 100 is 0), and back: the switch becomes (style != -1). False, with
// nothing written, for a name that is not terminated within 260 units.
void ReadWatermark(std::span<const std::uint8_t> header, std::span<std::uint8_t, kWatermarkRecordSize> record);
[[nodiscard]] bool WriteWatermark(std::span<std::uint8_t> header,
                                  std::span<const std::uint8_t, kWatermarkRecordSize> record);

// ---- Progress --------------------------------------------------------------------------------

// done/total from the walk's counters: |objects_done| of |objects_total| in
// slot |slot| of |slots| slots, each pass counted |passes| times (2 with
// photo correction); both halved while total exceeds 4,096. Nullopt while
// nothing is known.
[[nodiscard]] std::optional<RenderProgress> ComputeProgress(std::uint64_t objects_done, std::uint64_t objects_total,
                                                            std::uint32_t slot, std::uint32_t slots,
                                                            std::uint32_t passes);
// The reported pair only moves forward: a fraction below the last reported
// one is answered with the last one.
class ForwardProgress {
 public:
  [[nodiscard]] RenderProgress Report(RenderProgress next);
  void Reset() { last_ = {}; }

 private:
  RenderProgress last_{};
};

// ---- Band sink ---------------------------------------------------------------------------------

// Where the preview's bands go: the caller's bitmap (after its 52-byte
// header), with the options the job asks for.
struct BitmapTarget {
  std::uint8_t* pixels = nullptr;  // after the header
  std::uint64_t bytes = 0;         // pixel bytes the caller's header allows
  std::uint32_t width = 0, height = 0;
  bool grey = false;     // 30/59/11 per 100 of R, G, B; black and white kept
  bool mirror = false;   // rows reversed left to right
  std::uint32_t trim = 0;  // roll paper: raster rows cut from the top
};
// The bitmap's geometry from its header; nullopt for a header that is not a
// 32-bit bitmap or a size that cannot hold one row.
[[nodiscard]] std::optional<BitmapTarget> BitmapOf(std::uint8_t* bitmap);
// Copies |lines| raster rows starting at raster row |first_row| (rows of
// |row_bytes| bytes, |row_pixels| pixels) into the bitmap. Rows wider than
// the bitmap are cut per row; nothing is written at or past its byte size.
void CopyBand(const BitmapTarget& target, std::int64_t first_row, std::uint32_t lines, const std::uint8_t* rows,
              std::size_t row_bytes, std::uint32_t row_pixels);

}  // namespace vrx::render::preview
