/*
 * Places each page in a slot, stores the slot's address in the job context and has the renderer
 * draw from that context. SendPage picks the path: N-up first, then poster, then a plain single
 * page. Everything remembered between pages, such as the page count and the held slots, lives in
 * the context, so FlushPendingSheet has to follow the last SendPage or a partly filled N-up sheet
 * is never rendered.
 */
#include "render/frame/job_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render::job {

namespace s = settings;

namespace {

std::uint8_t* Bytes(void* context) { return static_cast<std::uint8_t*>(context); }

// The address is widened to 64 bits, so the field has one size whatever the pointer width, and
// memcpy avoids any alignment demand on the raw block.
void SetSlot(void* context, std::uint32_t index, PageSlot* slot) {
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(slot));
  std::memcpy(Bytes(context) + ctx::SlotOffset(index), &value, sizeof value);
}

void AddErrorFlags(void* context, std::uint32_t bits) {
  Write<ctx::ErrorFlags>(context, Read<ctx::ErrorFlags>(context) | bits);
}

bool IsNup(const void* context) { return (Read<s::LayoutFlags>(context) & kLayoutNup) != 0; }

// Fills a fresh slot for |page| and puts it at |index|; an allocation
// failure leaves the slot empty.
void PlacePage(void* context, JobServices& services, std::uint32_t index, const PageInput& page) {
  PageSlot* slot = services.AllocateSlot(context);
  if (slot == nullptr) {
    SetSlot(context, index, nullptr);
    return;
  }
  *slot = PageSlot{};
  slot->job = context;
  // Points into the context itself, so the block must not move while a slot is held.
  slot->spool = reinterpret_cast<void**>(Bytes(context) + ctx::SlotSpoolOffset(index));
  slot->mode = 3;
  if (page.last_page) slot->slot_flags |= kSlotLastPage;
  if (page.data != nullptr) {
    slot->in_memory = 1;
    slot->memory_data = page.data;
    // The field is signed: sizes above 2147483647 are stored as that maximum instead of turning
    // negative.
    slot->memory_size = static_cast<std::int32_t>(
        std::min<std::uint32_t>(page.size, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())));
    // The comparison keeps the unsigned subtraction from wrapping when the page is shorter than
    // its header.
    slot->data_size = page.size > kMemoryPageHeaderSize ? page.size - kMemoryPageHeaderSize : 0;
  } else {
    const std::u16string path = ReadPageFilePath(page.page_file);
    // Copies no terminator; the path is always shorter than kPageFileUnits, and the rest of the
    // field keeps what the reset above gave it.
    std::copy(path.begin(), path.end(), slot->page_file);
    if (!path.empty()) slot->data_size = services.PageFileSize(path);
  }
  SetSlot(context, index, slot);
}

int RenderSheet(void* context, JobServices& services, std::uint32_t slot_count, std::int32_t tile_index) {
  return services.Renderer().RenderSheet(context, slot_count, tile_index);
}

// One slot serves all tiles of the page and is updated before each render. If its allocation
// failed, the tiles are still rendered with slot 0 empty.
int SendPosterPage(void* context, JobServices& services, const PageInput& page) {
  PlacePage(context, services, 0, page);
  Write<ctx::CurrentSlot>(context, 0);
  PageSlot* slot = SlotAt(context, 0);
  const bool reverse = (Read<s::LayoutFlags>(context) & kLayoutPosterReverse) != 0;
  int result = 1;
  for (const PosterTile& tile :
       PosterTileRun(Read<ctx::TileCount>(context), reverse, page.tile_mask, page.last_page)) {
    const std::optional<TileGeometry> geometry = ComputeTileGeometry(context, tile.index);
    if (!geometry) {
      AddErrorFlags(context, kErrorJobFailed);
      result = 0;
      break;
    }
    if (slot != nullptr) {
      slot->tile_index = tile.index;
      slot->tile_offset[0] = geometry->x;
      slot->tile_offset[1] = geometry->y;
      // PlacePage has already set the flag from the page, so it must also be cleared for tiles
      // that are not the last.
      slot->slot_flags = tile.last_page ? (slot->slot_flags | kSlotLastPage) : (slot->slot_flags & ~kSlotLastPage);
    }
    result = RenderSheet(context, services, 1, static_cast<std::int32_t>(tile.index));
    if (result == 0) break;
  }
  // Both failure exits break out of the loop rather than return, so the slot is released here in
  // every case.
  ReleaseSlots(context, services);
  return result;
}

}  // namespace

std::u16string ReadPageFilePath(const char16_t* path) {
  if (path == nullptr) return {};
  for (std::size_t i = 0; i < kPageFileUnits; ++i) {
    if (path[i] == 0) return std::u16string(path, i);
  }
  return {};
}

PageSlot* SlotAt(const void* context, std::uint32_t index) {
  std::uint64_t value = 0;
  std::memcpy(&value, static_cast<const std::uint8_t*>(context) + ctx::SlotOffset(index), sizeof value);
  return reinterpret_cast<PageSlot*>(static_cast<std::uintptr_t>(value));
}

// Walks all kSlotCount entries, not just those of the current layout. Clearing each entry makes a
// repeated call harmless.
void ReleaseSlots(void* context, JobServices& services) {
  for (std::uint32_t i = 0; i < ctx::kSlotCount; ++i) {
    if (PageSlot* slot = SlotAt(context, i)) {
      services.ReleaseSlot(context, slot);
      SetSlot(context, i, nullptr);
    }
  }
}

int SendPage(void* context, JobServices& services, const PageInput& page) {
  WritePointer<ctx::PageParams>(context, page.page_params);
  const std::uint32_t page_number = Read<ctx::PageCount>(context);
  // Counted before rendering, so a page that fails still advances the N-up position.
  Write<ctx::PageCount>(context, page_number + 1);

  if (IsNup(context)) {
    const std::uint16_t kind = Read<s::NupKind>(context);
    const std::uint32_t per_sheet = PagesPerSheet(kind);
    // Position on the sheet, from zero: with four pages per sheet, page number 5 gives k = 1.
    const std::uint32_t k = page_number % per_sheet;
    const std::uint32_t slot = NupSlot(kind, Read<s::NupOrder>(context), k);
    // A slot still held here is released first, since PlacePage would overwrite the only stored
    // pointer to it.
    if (SlotAt(context, slot) != nullptr) {
      services.ReleaseSlot(context, SlotAt(context, slot));
      SetSlot(context, slot, nullptr);
    }
    PlacePage(context, services, slot, page);
    Write<ctx::CurrentSlot>(context, slot);
    if (k != per_sheet - 1) return 1;
    const int result = RenderSheet(context, services, per_sheet, -1);
    ReleaseSlots(context, services);
    return result;
  }

  if (Read<ctx::JobFlags>(context) & kJobPoster) return SendPosterPage(context, services, page);

  PlacePage(context, services, 0, page);
  Write<ctx::CurrentSlot>(context, 0);
  const int result = RenderSheet(context, services, 1, -1);
  ReleaseSlots(context, services);
  return result;
}

int FlushPendingSheet(void* context, JobServices& services) {
  const std::uint32_t pages = Read<ctx::PageCount>(context);
  if (!IsNup(context) || pages == 0) return 1;
  const std::uint16_t kind = Read<s::NupKind>(context);
  const std::uint32_t per_sheet = PagesPerSheet(kind);
  // Position of the last page sent: with four per sheet, 5 pages give 0 and the sheet is pending,
  // while 8 give 3 and SendPage has already rendered it. The zero check above keeps the
  // subtraction from wrapping.
  const std::uint32_t k = (pages - 1) % per_sheet;
  Write<ctx::CurrentSlot>(context, NupSlot(kind, Read<s::NupOrder>(context), k));
  if (k == per_sheet - 1) return 1;
  const int result = RenderSheet(context, services, per_sheet, -1);
  ReleaseSlots(context, services);
  return result;
}

}  // namespace vrx::render::job
