/*
 * Turns the bytes of index files, job files and page headers into values for the preview, and
 * writes changed header fields back. The job is one untyped block that the functions change in
 * place, so order matters: InitPreviewJob fills it, PrepareJob turns its size and orientation,
 * SetRenderFlags writes the flag words and ApplyPreviewPhotoCorrection adds to them.
 * PreviewGeometry travels alongside; its margins must be taken from the job data before
 * PrepareJob, which may rotate them. ComputePageData then combines job, geometry and placed slots
 * into one page record. Rendered rows reach the caller's bitmap through BitmapOf, which checks its
 * header, and CopyBand.
 */
#include "render/preview/preview_core.h"

#include <algorithm>
#include <cstring>

#include "common/text/text.h"
#include "render/engine/render_engine.h"
#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"
#include "render/sheet/slot_placement.h"

namespace vrx::render::preview {

namespace s = job::settings;
namespace ctx = job::ctx;
namespace sp = spool;
using job::Read;
using job::Write;

namespace {

// A field that does not fit in the span reads as 0, so callers that must tell a missing field from
// a zero one check the size first. The memcpy allows any alignment.
std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
// A write that does not fit is dropped without notice, which is why the functions that change a
// header test its size before they start.
void PutU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  if (offset + 4 <= bytes.size()) std::memcpy(bytes.data() + offset, &value, 4);
}
// The index counts 4-byte elements, not bytes: index 135 reads bytes 540 to 543.
std::int32_t I32At(std::span<const std::uint8_t> bytes, std::size_t index) {
  return static_cast<std::int32_t>(U32(bytes, 4 * index));
}

// Stops at a zero unit, after |units| units or at the end of the span, whichever comes first; a
// lone last byte is ignored. Units are put together low byte first, whatever the host's byte
// order.
std::u16string WideAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; i < units && offset + 2 * i + 1 < bytes.size(); ++i) {
    const auto unit = static_cast<char16_t>(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

bool IsNup(const void* job) { return (Read<s::LayoutFlags>(job) & job::kLayoutNup) != 0; }
bool IsPoster(const void* job) { return (Read<s::FeatureFlags>(job) & job::kFeaturePoster) != 0; }
// PosterKind counts only while the poster feature is on, so a leftover -4 in an ordinary job has
// no effect.
bool IsTwoByOne(const void* job) { return IsPoster(job) && Read<s::PosterKind>(job) == -4; }
bool IsBooklet(const void* job) {
  return Read<s::PrintPath>(job) == 3 && (Read<s::LayoutFlags>(job) & job::kLayoutBookletSwap) != 0;
}

// Any value other than 1 becomes 1, so two flips restore only 1 and 2; a 0 would go to 1 and then
// 2.
void FlipOrientation(void* job) {
  Write<s::Orientation>(job, Read<s::Orientation>(job) == 1 ? std::int16_t{2} : std::int16_t{1});
}
void SwapPageSize(void* job) {
  const std::uint32_t width = Read<s::PageWidth>(job);
  Write<s::PageWidth>(job, Read<s::PageHeight>(job));
  Write<s::PageHeight>(job, width);
}

// Sums are made in 64 bits and brought back here, so a result past the 32-bit range stops at the
// limit instead of wrapping.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Index file ------------------------------------------------------------------

std::vector<std::uint8_t> IndexSignature() {
  std::vector<std::uint8_t> bytes(kIndexSignatureSize, 0);
  for (std::size_t i = 0; i < kIndexSignatureSize / 2; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(kIndexSignature[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(kIndexSignature[i] >> 8);
  }
  return bytes;
}

std::vector<std::uint8_t> IndexRecords(std::uint32_t page_number, std::int32_t tile_count, bool blank,
                                       std::u16string_view name) {
  // A count of zero or less still gives one record, so every page has an entry in the index.
  const auto tiles = static_cast<std::uint32_t>(std::max(tile_count, 1));
  std::vector<std::uint8_t> bytes(kIndexRecordSize * tiles, 0);
  // The buffer starts as zeros, which terminates shorter names. A name of exactly kIndexNameUnits
  // has no terminator; ParseIndex copes because WideAt also stops at the unit count.
  const std::size_t units = std::min(name.size(), kIndexNameUnits);
  for (std::uint32_t t = 0; t < tiles; ++t) {
    const std::span<std::uint8_t> record(bytes.data() + kIndexRecordSize * t, kIndexRecordSize);
    // Page 12 with 4 tiles gets ids 12, 13, 14 and 15, all under one name. FindPage depends on
    // both the rising ids and the shared name to recognise the group.
    PutU32(record, kIndexPageId, page_number + t);
    PutU32(record, kIndexBlank, blank ? 1u : 0u);
    for (std::size_t i = 0; i < units; ++i) {
      record[kIndexName + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
      record[kIndexName + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
    }
  }
  return bytes;
}

std::optional<std::vector<IndexRecord>> ParseIndex(std::span<const std::uint8_t> bytes) {
  const std::vector<std::uint8_t> signature = IndexSignature();
  // The size is tested first because std::equal reads a full signature's length from |bytes|.
  if (bytes.size() < kIndexSignatureSize || !std::equal(signature.begin(), signature.end(), bytes.begin())) {
    return std::nullopt;
  }
  std::vector<IndexRecord> records;
  // The count comes from the file's real size, not from a number stored in it, so it also bounds
  // the reservation. The division drops a partial last record.
  const std::size_t count = (bytes.size() - kIndexSignatureSize) / kIndexRecordSize;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> record = bytes.subspan(kIndexSignatureSize + kIndexRecordSize * i,
                                                               kIndexRecordSize);
    IndexRecord r;
    r.page_id = U32(record, kIndexPageId);
    r.blank = U32(record, kIndexBlank);
    r.name = WideAt(record, kIndexName, kIndexNameUnits);
    records.push_back(std::move(r));
  }
  return records;
}

std::optional<PageTile> FindPage(std::span<const IndexRecord> records, std::uint32_t page_id,
                                 std::int32_t tile_count) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].page_id != page_id) continue;
    // The tiles of one page follow each other with one name; the tile index
    // is TileCount - 1 - the records after this one that carry the name.
    std::size_t following = 0;
    // The group ends at the first other name or gap in the ids. With 4 tiles and records 12 to 15,
    // looking up 13 finds two followers, so the tile index is 4 - 1 - 2 = 1.
    for (std::size_t j = i + 1; j < records.size() && records[j].name == records[i].name &&
                                records[j].page_id == records[j - 1].page_id + 1;
         ++j) {
      ++following;
    }
    const auto tiles = static_cast<std::size_t>(std::max(tile_count, 1));
    // More followers than tiles would make the unsigned subtraction below wrap; the cap gives tile
    // 0 instead.
    if (following >= tiles) following = tiles - 1;
    return PageTile{i, static_cast<std::uint32_t>(tiles - 1 - following)};
  }
  return std::nullopt;
}

std::vector<std::size_t> RecordsOfSheet(std::span<const IndexRecord> records, std::uint32_t page_id,
                                        std::size_t limit) {
  std::vector<std::size_t> found;
  // Matches need not be adjacent; they are returned as positions in |records|, in file order.
  for (std::size_t i = 0; i < records.size() && found.size() < limit; ++i) {
    if (records[i].page_id == page_id) found.push_back(i);
  }
  return found;
}

// ---- Job file -----------------------------------------------------------------------

std::optional<JobFileContent> ParseJobFile(std::span<const std::uint8_t> file, std::uint32_t driver_data_length) {
  if (driver_data_length > kMaxJobData) return std::nullopt;
  if (file.size() < kJobFileDriverData + std::size_t{driver_data_length}) return std::nullopt;
  // Both spans point into |file| and own nothing, so the file's bytes must outlive the result.
  return JobFileContent{file.subspan(kJobFileSettings, kJobFileSettingsSize),
                        file.subspan(kJobFileDriverData, driver_data_length)};
}

std::vector<std::uint8_t> MakeJobFile(std::span<const std::uint8_t> settings, std::span<const std::uint8_t> driver_data) {
  std::vector<std::uint8_t> file(kJobFileDriverData + driver_data.size(), 0);
  // Longer settings are cut and shorter ones leave zeros behind them.
  std::memcpy(file.data() + kJobFileSettings, settings.data(), std::min(settings.size(), kJobFileSettingsSize));
  // Empty driver data may have a null pointer, which memcpy does not allow even for a length of
  // zero.
  if (!driver_data.empty()) std::memcpy(file.data() + kJobFileDriverData, driver_data.data(), driver_data.size());
  return file;
}

std::optional<JobFileRef> JobFileOf(std::span<const std::uint8_t> header) {
  if (header.size() < sp::kHeaderSize) return std::nullopt;
  JobFileRef ref;
  ref.name = WideAt(header, sp::kHeaderJobFileName, 32);
  if (ref.name.empty() || !IsBareFileName(ref.name)) return std::nullopt;
  // The length is passed on as read; ParseJobFile compares it with the limit and the file's size.
  ref.driver_data_length = U32(header, sp::kHeaderJobDataSize);
  return ref;
}

// ---- The preview job --------------------------------------------------------------------

void TakeJobDataEx(std::span<const std::uint8_t> buffer, PreviewGeometry& geometry) {
  for (std::size_t i = 0; i < 4; ++i) {
    geometry.margins[i] = Clamp32(std::int64_t{I32At(buffer, 1 + i)} + I32At(buffer, 136 + i));
  }
  geometry.paper_extent = I32At(buffer, 135);
}

void TakeJobData(std::span<const std::uint8_t> buffer, PreviewGeometry& geometry) {
  for (std::size_t i = 0; i < 4; ++i) geometry.margins[i] = I32At(buffer, i);
  // Clears an extent left by an earlier TakeJobDataEx; otherwise ComputePageData would still use
  // it as the page length.
  geometry.paper_extent = 0;
}

void InitPreviewJob(void* job, std::span<const std::uint8_t> settings) {
  // The whole block is cleared first so that fields beyond the copied settings start at zero;
  // CurrentEngine has to be written after both steps.
  std::memset(job, 0, job::kJobContextSize);
  std::memcpy(job, settings.data(), std::min(settings.size(), job::kSettingsHeadSize));
  Write<ctx::CurrentEngine>(job, -1);
}

// Run this once per fresh job: it swaps the page size and flips the orientation in place, so a
// second run would start from values already turned.
void PrepareJob(void* job, PreviewGeometry& geometry) {
  const std::uint16_t kind = Read<s::NupKind>(job);
  const std::uint16_t layout = Read<s::LayoutFlags>(job);
  std::int32_t per_sheet = 1;
  // N-up kinds other than 1, 2 and 3 count as one page per sheet, although the orientation flip
  // below still applies to them.
  if (IsNup(job)) per_sheet = (kind == 1 || kind == 2) ? 2 : kind == 3 ? 4 : 1;
  geometry.pages_per_sheet = per_sheet;
  Write<ctx::TileCount>(job, IsPoster(job) ? job::PosterTileCount(Read<s::PosterKind>(job)) : 1);
  if (per_sheet == 2) SwapPageSize(job);
  // Taken before the N-up flip, so it describes the sheet and not the page on it. A portrait
  // two-up job keeps sheet orientation 1 while the job's own Orientation becomes 2.
  geometry.sheet_orientation = Read<s::Orientation>(job) == 2 ? std::int16_t{2} : std::int16_t{1};
  if (IsNup(job) && kind != 3) FlipOrientation(job);
  if (IsTwoByOne(job)) {
    geometry.sheet_orientation = geometry.sheet_orientation == 1 ? std::int16_t{2} : std::int16_t{1};
    if (Read<s::FeatureFlags>(job) & job::kFeatureCustomTileSize) Write<s::Orientation>(job, geometry.sheet_orientation);
    // The margins move one place round with the quarter turn: {1, 2, 3, 4} becomes {2, 3, 4, 1}
    // with the flip-orientation bit and {4, 1, 2, 3} without it.
    const std::array<std::int32_t, 4> m = geometry.margins;
    if (layout & job::kLayoutFlipOrientation) {
      geometry.margins = {m[1], m[2], m[3], m[0]};
    } else {
      geometry.margins = {m[3], m[0], m[1], m[2]};
    }
    // In a job that is also two-up this cancels the swap made above.
    SwapPageSize(job);
  }
  // Comes last and leaves sheet_orientation alone. In a two-up job without a 2x1 poster it undoes
  // the N-up flip: 1 to 2 and back to 1.
  if (layout & job::kLayoutFlipOrientation) FlipOrientation(job);
}

void SetRenderFlags(void* job, bool watermark_on) {
  std::uint32_t flags = job::kJobPreview | job::kJobBanding;
  std::uint32_t options = 0;
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  const std::uint32_t poster_flags = Read<s::PosterFlags>(job);
  const std::uint16_t layout = Read<s::LayoutFlags>(job);
  if (Read<s::PrintPath>(job) == 3) flags |= job::kJobBooklet;
  if (feature & job::kFeaturePoster) flags |= job::kJobPoster;
  if (poster_flags & job::kPosterCutAllowance) flags |= job::kJobPosterCut;
  if (poster_flags & job::kPosterWideOverlap) options |= job::kOptionWideOverlap;
  if (feature & job::kFeaturePageMarks) flags |= job::kJobPageMarks;
  if ((layout & job::kLayoutNup) && (layout & job::kLayoutNupFlag)) flags |= job::kJobNupFlag;
  if (watermark_on) {
    flags |= job::kJobWatermark;
    if (Read<s::MarkFlags>(job) & job::kMarkBehindContent) flags |= job::kJobWatermarkBehind;
  }
  // Both words are replaced, not merged, so ApplyPreviewPhotoCorrection has to run afterwards or
  // its bits are lost.
  Write<ctx::JobFlags>(job, flags);
  Write<ctx::JobOptions>(job, options);
}

std::uint32_t ApplyPreviewPhotoCorrection(void* job, bool engine_can) {
  const bool asked = Read<s::ImageMode>(job) == 2 || (Read<s::FeatureFlags>(job) & job::kFeaturePhotoCorrection);
  if (!asked || !engine_can) return 1;
  Write<ctx::JobFlags>(job, Read<ctx::JobFlags>(job) | job::kJobPhotoCorrection);
  // The top bit is masked off before comparing: 0x8001 counts as 1 and adds nothing, 0x8002 counts
  // as 2 and sets the option.
  if ((Read<s::PhotoOptions>(job) & 0x7FFFu) > 1) {
    Write<ctx::JobOptions>(job, Read<ctx::JobOptions>(job) | job::kOptionPhotoImage);
  }
  return 2;
}

// ---- Page data ------------------------------------------------------------------------

void PlaceSheetSlot(const void* job, PageSlot& slot, std::uint32_t index, std::int32_t binding_shift) {
  slot.slot_flags &= ~kSlotPlaced;
  PlaceSlot(job, slot, index, PlacementKind(job), binding_shift);
}

// Display flags. The Part leaves the booklet rules open; ours:
// - without DeviceFlags bit 12, a booklet job (print path 3 with LayoutFlags
//   bit 2) shows its back sides (even page ids) turned by 180 degrees when
//   the binding runs along the short edge of the sheet: NupParamB 1 (with
//   NupKind 2: NupParamA 3);
// - FeatureFlags bit 24 with a booklet turns a sheet once more when exactly
//   one or all three of these hold: NupParamB is 1, the sheet is landscape,
//   two pages share the sheet (the fold lies across the reading direction).
std::int32_t DisplayFlags(const void* job, const PreviewGeometry& geometry, std::uint32_t page_id,
                          std::uint32_t physical_page) {
  const std::uint16_t layout = Read<s::LayoutFlags>(job);
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  const std::uint32_t device = Read<s::DeviceFlags>(job);
  std::int32_t f = (layout & job::kLayoutAlternate) ? kDisplayTurned : 0;
  // This sets or clears the turned bit outright, overriding the alternate-layout start value. It
  // must stay ahead of the later steps, which toggle the bit and would otherwise be overwritten.
  if (feature & job::kFeatureDuplexNumbering) {
    // Turned for orientation 1 on an even physical page and for any other orientation on an odd
    // one. The orientation is the job's own, as PrepareJob left it, not the sheet's.
    const bool parity = (Read<s::Orientation>(job) == 1) != ((physical_page & 1u) != 0);
    f = parity ? (f | kDisplayTurned) : (f & ~kDisplayTurned);
  }
  if (layout & job::kLayoutFlipOrientation) {
    f |= kDisplayMirrored;
    if (geometry.sheet_orientation == 1 && !IsTwoByOne(job)) f ^= kDisplayTurned;
    if (layout & job::kLayoutDiscSwap) f ^= kDisplayTurned;
  }
  if (geometry.sheet_orientation == 2) {
    f |= kDisplayLandscape;
    f ^= kDisplayTurned;
  }
  // On a landscape sheet this cancels both changes of the block above; on a portrait sheet it sets
  // landscape and toggles the turn.
  if (geometry.pages_per_sheet == 2) f ^= kDisplayLandscape | kDisplayTurned;
  const bool booklet = IsBooklet(job);
  // A device with this bit skips the booklet back-side rule altogether, even when the inner bit is
  // clear and nothing is toggled.
  if (device & job::kDeviceAltDirection) {
    if (device & job::kDeviceAltTurned) f ^= kDisplayTurned;
  } else if (booklet && (page_id & 1u) == 0) {
    const bool short_edge = Read<s::NupKind>(job) == 2 ? Read<s::NupParamA>(job) == 3 : Read<s::NupParamB>(job) == 1;
    if (short_edge) f ^= kDisplayTurned;
  }
  if ((feature & job::kFeatureBookletDisplay) && booklet) {
    const int votes = (Read<s::NupParamB>(job) == 1 ? 1 : 0) + (geometry.sheet_orientation == 2 ? 1 : 0) +
                      (geometry.pages_per_sheet == 2 ? 1 : 0);
    if (votes % 2 == 1) f ^= kDisplayTurned;
  }
  return f;
}

PageData ComputePageData(const void* job, const PreviewGeometry& geometry, const SheetSlots& slots,
                         std::uint32_t page_id, std::uint32_t tile_index, std::uint32_t physical_page) {
  // Starts as zeros, so the rectangles of empty slots and the overlap values of jobs without a
  // wide overlap stay 0.
  PageData data{};
  const std::array<std::int32_t, 4>& m = geometry.margins;
  std::int64_t width = std::int64_t{Read<s::PageWidth>(job)} + m[0] + m[2];
  std::int64_t height = std::int64_t{Read<s::PageHeight>(job)} + m[1] + m[3];
  const bool landscape = Read<s::Orientation>(job) == 2;
  std::int64_t length = 0;
  if (geometry.paper_extent != 0) {
    length = geometry.paper_extent;
  } else if ((Read<s::FeatureFlags>(job) & job::kFeatureRollPaper) && Read<ctx::RollLengthY>(job) > 0) {
    length = Read<ctx::RollLengthY>(job);
  }
  // The length replaces the size along the feed, margins included: the width when the job is
  // landscape, else the height. A non-zero paper_extent wins over the roll length.
  if (length != 0) (landscape ? width : height) = length;
  data[kPageDataWidth] = Clamp32(width);
  data[kPageDataHeight] = Clamp32(height);
  for (std::size_t i = 0; i < 4; ++i) data[kPageDataMargins + i] = m[i];

  // The origin stays at 0, 0 for ordinary jobs and when no geometry exists for this tile.
  std::int64_t tile_x = 0, tile_y = 0;
  if (IsPoster(job)) {
    if (const std::optional<job::TileGeometry> tile = job::ComputeTileGeometry(job, tile_index)) {
      tile_x = tile->x;
      tile_y = tile->y;
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const PageSlot* slot = slots.slots[i];
    if (slot == nullptr) continue;
    // Moves slot coordinates onto the sheet and then into the tile. With a left margin of 50, a
    // slot offset of 1000 and a tile starting at 800, a page edge at 10 lands at 260. The clip
    // rectangle takes the same shift, so the two stay aligned.
    const std::int64_t dx = std::int64_t{m[0]} + slot->offset[0] - tile_x;
    const std::int64_t dy = std::int64_t{m[1]} + slot->offset[1] - tile_y;
    const Rect32& page = slot->page_rect;
    const Rect32& cell = slot->cell_rect;
    const std::int32_t page_rect[4] = {Clamp32(page.left + dx), Clamp32(page.top + dy), Clamp32(page.right + dx),
                                       Clamp32(page.bottom + dy)};
    const std::int32_t clip_rect[4] = {Clamp32(cell.left + dx), Clamp32(cell.top + dy), Clamp32(cell.right + dx),
                                       Clamp32(cell.bottom + dy)};
    for (std::size_t k = 0; k < 4; ++k) {
      data[kPageDataSlotRects + 4 * i + k] = page_rect[k];
      data[kPageDataClipRects + 4 * i + k] = clip_rect[k];
    }
  }
  // The bit comes from the job's own PosterTiles; a job that is not a poster reports 1.
  data[kPageDataPrint] =
      IsPoster(job) ? static_cast<std::int32_t>((Read<s::PosterTiles>(job) >> (tile_index & 31)) & 1u) : 1;
  const std::uint32_t poster_flags = Read<s::PosterFlags>(job);
  if ((poster_flags & job::kPosterOverlap) && (poster_flags & job::kPosterWideOverlap)) {
    const std::int64_t dpi = Read<s::ResolutionX>(job);
    // Multiplying before dividing keeps the precision. At 600 dpi the values are 85200 / 360 = 236
    // and 58800 / 360 = 163, both rounded down.
    data[kPageDataOverlapA] = static_cast<std::int32_t>(dpi * 142 / 360);
    data[kPageDataOverlapB] = static_cast<std::int32_t>(dpi * 98 / 360);
  }
  data[kPageDataDisplay] = DisplayFlags(job, geometry, page_id, physical_page);
  return data;
}

// ---- Page print, watermark ----------------------------------------------------------------

bool PagePrintBit(std::span<const std::uint8_t> header, std::uint32_t tile_index) {
  // The index is tested first because shifting a 32-bit value by 32 or more is undefined. A header
  // too short for the mask reads as 0 and so answers false.
  return tile_index < 32 && ((U32(header, sp::kHeaderTileMask) >> tile_index) & 1u) != 0;
}

bool SetPagePrintBit(std::span<std::uint8_t> header, std::uint32_t tile_index, bool print) {
  if (tile_index >= 32 || header.size() < sp::kHeaderSize) return false;
  const std::uint32_t mask = U32(header, sp::kHeaderTileMask);
  const std::uint32_t bit = 1u << tile_index;
  const std::uint32_t changed = print ? (mask | bit) : (mask & ~bit);
  PutU32(header, sp::kHeaderTileMask, changed);
  // False means either a rejected call or a bit that already had the wanted value. Mask 5 with
  // tile 1 included becomes 7 and answers true.
  return changed != mask;
}

void RenumberDuplexPage(const void* job, std::span<std::uint8_t> header, bool included) {
  if (header.size() < sp::kHeaderSize) return;
  // Adding 0xFFFFFFFF subtracts one in 32-bit arithmetic: 8 becomes 7.
  const std::uint32_t page = U32(header, sp::kHeaderPhysicalPage) + (included ? 1u : 0xFFFFFFFFu);
  PutU32(header, sp::kHeaderPhysicalPage, page);
  // The new page number is already stored here; only the binding shift keeps its old value.
  if (IsNup(job) && Read<s::NupKind>(job) == 2) return;
  const bool odd = (page & 1u) != 0;
  const bool swap = (Read<s::LayoutFlags>(job) & job::kLayoutDiscSwap) != 0;
  bool shift = false;
  // Value 0 shifts odd pages, or even ones with the disc-swap bit; value 2 does the reverse; value
  // 1 shifts odd pages whatever that bit says. Other values shift none.
  switch (Read<s::NupParamB>(job)) {
    case 0: shift = odd != swap; break;
    case 1: shift = odd; break;
    case 2: shift = odd == swap; break;
    default: break;
  }
  // A 0 is written too, because a page whose parity changed may still carry the shift of its
  // former side.
  PutU32(header, sp::kHeaderBindingShift,
         shift ? static_cast<std::uint32_t>(static_cast<std::int32_t>(Read<s::NupParamC>(job))) : 0u);
}

void ReadWatermark(std::span<const std::uint8_t> header, std::span<std::uint8_t, kWatermarkRecordSize> record) {
  // A header that is too short leaves the record all zeros, and so do bytes that no table entry
  // covers.
  std::fill(record.begin(), record.end(), std::uint8_t{0});
  if (header.size() < sp::kHeaderSize) return;
  for (const WatermarkField& f : kWatermarkFields) {
    std::memcpy(record.data() + f.record, header.data() + f.header, f.bytes);
  }
  // Has to follow the copy, since it replaces the style just taken from the header. The other
  // fields still reach the caller while the watermark is off.
  if (U32(header, sp::kHeaderWatermarkSwitch) == 0) {
    const std::int16_t none = kNoWatermark;
    std::memcpy(record.data() + kWatermarkRecordStyle, &none, sizeof none);
  }
}

bool WriteWatermark(std::span<std::uint8_t> header, std::span<const std::uint8_t, kWatermarkRecordSize> record) {
  if (header.size() < sp::kHeaderSize) return false;
  bool terminated = false;
  // Checked before the first write, so a refused record leaves the header as it was. Both bytes of
  // a unit must be 0, as plain Latin letters already have a zero high byte.
  for (std::size_t i = 0; i < kWatermarkNameUnits && !terminated; ++i) {
    terminated = record[kWatermarkRecordName + 2 * i] == 0 && record[kWatermarkRecordName + 2 * i + 1] == 0;
  }
  if (!terminated) return false;
  for (const WatermarkField& f : kWatermarkFields) {
    std::memcpy(header.data() + f.header, record.data() + f.record, f.bytes);
  }
  std::int16_t style = 0;
  std::memcpy(&style, record.data() + kWatermarkRecordStyle, sizeof style);
  // The switch is derived from the style, which keeps the two in step for ReadWatermark.
  PutU32(header, sp::kHeaderWatermarkSwitch, style != kNoWatermark ? 1u : 0u);
  return true;
}

// ---- Progress --------------------------------------------------------------------------------

std::optional<RenderProgress> ComputeProgress(std::uint64_t objects_done, std::uint64_t objects_total,
                                              std::uint32_t slot, std::uint32_t slots, std::uint32_t passes) {
  if (objects_total == 0 || slots == 0) return std::nullopt;
  const std::uint64_t per_pass = objects_total * slots;
  std::uint64_t total = per_pass * std::max<std::uint32_t>(passes, 1);
  // The objects done are capped so that one slot cannot run into the next one's share. With 100
  // objects, slot 1 of 4, 30 done and 2 passes, this gives 130 of 800.
  const std::uint64_t walked = std::uint64_t{slot} * objects_total + std::min(objects_done, objects_total);
  std::uint64_t done = std::min<std::uint64_t>(walked, total);
  // Halving both keeps the fraction nearly the same: 2500 of 10000 becomes 625 of 2500. A total
  // that is halved ends at 2048 or more, so it never reaches 0, and both values fit in 32 bits.
  while (total > 4096) {
    total /= 2;
    done /= 2;
  }
  return RenderProgress{static_cast<std::int32_t>(done), static_cast<std::int32_t>(total)};
}

RenderProgress ForwardProgress::Report(RenderProgress next) {
  if (next.total <= 0) return last_;
  // Compares the fractions by cross-multiplying in 64 bits, without rounding. After 1 of 2, a
  // report of 499 of 1000 gives 998 < 1000 and is held back; an equal fraction is accepted with
  // its new numbers.
  if (last_.total > 0 &&
      std::int64_t{next.done} * last_.total < std::int64_t{last_.done} * next.total) {
    return last_;
  }
  last_ = next;
  return next;
}

// ---- Band sink ---------------------------------------------------------------------------------

std::optional<BitmapTarget> BitmapOf(std::uint8_t* bitmap) {
  // The memory must hold the whole header and the image size it states; neither can be checked
  // from the pointer alone.
  if (bitmap == nullptr) return std::nullopt;
  std::int32_t width = 0, height = 0;
  std::uint16_t bits = 0;
  std::uint32_t size = 0;
  std::memcpy(&width, bitmap + kBitmapWidth, 4);
  std::memcpy(&height, bitmap + kBitmapHeight, 4);
  std::memcpy(&bits, bitmap + kBitmapBitCount, 2);
  std::memcpy(&size, bitmap + kBitmapImageSize, 4);
  // INT32_MIN is refused because negating it below would overflow. Other negative heights are
  // accepted and only their size is used.
  if (width <= 0 || height == 0 || height == INT32_MIN || bits != 32) return std::nullopt;
  // Only one full row is required. The size may be smaller than width times height, and CopyBand
  // stops where the bytes end.
  if (size < std::uint64_t{4} * static_cast<std::uint32_t>(width)) return std::nullopt;
  // Grey, mirror and trim keep their defaults; the caller sets them before passing the target on.
  BitmapTarget target;
  target.pixels = bitmap + kBitmapHeaderSize;
  target.bytes = size;
  target.width = static_cast<std::uint32_t>(width);
  target.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  return target;
}

void CopyBand(const BitmapTarget& target, std::int64_t first_row, std::uint32_t lines, const std::uint8_t* rows,
              std::size_t row_bytes, std::uint32_t row_pixels) {
  if (target.pixels == nullptr || rows == nullptr) return;
  const std::uint64_t stride = std::uint64_t{target.width} * 4;
  for (std::uint32_t line = 0; line < lines; ++line) {
    const std::int64_t row = first_row + line - std::int64_t{target.trim};
    if (row < 0 || row >= std::int64_t{target.height}) continue;
    const std::uint64_t start = static_cast<std::uint64_t>(row) * stride;
    // Rows only move further into the buffer, so once one starts past the end the rest do too.
    if (start >= target.bytes) break;
    // Cut to the bitmap's width and to its byte size.
    const std::uint64_t room = std::min<std::uint64_t>(stride, target.bytes - start) / 4;
    // With a width of 100 and 1000 pixel bytes, row 2 starts at byte 800 and has room for 50
    // pixels; a shorter source row lowers this further.
    const std::uint32_t pixels = static_cast<std::uint32_t>(std::min<std::uint64_t>(room, row_pixels));
    const std::uint8_t* source = rows + row_bytes * line;
    std::uint8_t* out = target.pixels + start;
    for (std::uint32_t x = 0; x < pixels; ++x) {
      const std::uint8_t* p = source + 4 * std::size_t{x};
      // Mirroring is about the bitmap's width, not the source row's: in a bitmap 100 wide, 80
      // source pixels fill columns 99 down to 20.
      const std::uint32_t to = target.mirror ? target.width - 1 - x : x;
      // Mirrored columns count from the right edge, so the limit on x alone does not keep them
      // inside a row cut short by the byte size.
      if (std::uint64_t{to} >= room) continue;
      std::uint8_t* q = out + 4 * std::size_t{to};
      if (target.grey) {
        // B, G, R, X
        const std::uint8_t grey = engine::GreyLevel(p[2], p[1], p[0]);
        q[0] = q[1] = q[2] = grey;
        // The fourth byte is carried over as it is, just as in the colour branch.
        q[3] = p[3];
      } else {
        std::memcpy(q, p, 4);
      }
    }
  }
}

}  // namespace vrx::render::preview
