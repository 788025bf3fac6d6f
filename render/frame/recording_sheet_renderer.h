// A sheet renderer for tests: records what every sheet was handed (which
// slots hold which page, tiles, last-page marks) and answers a chosen result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "render/frame/page_slot.h"
#include "render/frame/sheet_renderer.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render {

struct RecordedSlot {
  std::uint32_t slot = 0;
  std::u16string page_file;
  const std::uint8_t* memory_data = nullptr;
  std::uint32_t data_size = 0;
  bool last_page = false;
  std::int32_t tile_offset[2] = {};
};

struct RecordedSheet {
  std::uint32_t slot_count = 0;
  std::int32_t tile_index = -1;
  std::vector<RecordedSlot> slots;  // non-empty slots in slot order

  [[nodiscard]] std::vector<std::uint32_t> SlotIndexes() const {
    std::vector<std::uint32_t> indexes;
    for (const RecordedSlot& slot : slots) indexes.push_back(slot.slot);
    return indexes;
  }
  [[nodiscard]] std::vector<std::u16string> PageFiles() const {
    std::vector<std::u16string> files;
    for (const RecordedSlot& slot : slots) files.push_back(slot.page_file);
    return files;
  }
};

class RecordingSheetRenderer : public SheetRenderer {
 public:
  int RenderSheet(void* job, std::uint32_t slot_count, std::int32_t tile_index) override {
    RecordedSheet sheet{slot_count, tile_index, {}};
    for (std::uint32_t i = 0; i < slot_count && i < job::ctx::kSlotCount; ++i) {
      std::uint64_t value = 0;
      std::memcpy(&value, static_cast<const std::uint8_t*>(job) + job::ctx::SlotOffset(i), sizeof value);
      const auto* slot = reinterpret_cast<const PageSlot*>(static_cast<std::uintptr_t>(value));
      if (slot == nullptr) continue;
      RecordedSlot recorded{i, slot->page_file, slot->memory_data, slot->data_size,
                            (slot->slot_flags & kSlotLastPage) != 0, {slot->tile_offset[0], slot->tile_offset[1]}};
      sheet.slots.push_back(recorded);
    }
    sheets.push_back(sheet);
    return next_result ? next_result(sheets.size()) : 1;
  }

  std::vector<RecordedSheet> sheets;
  // Result for the n-th sheet (1-based); 1 when unset.
  std::function<int(std::size_t)> next_result;
};

}  // namespace vrx::render
