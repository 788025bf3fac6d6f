// The job frame: how pages become sheets. N-up pages gather in their slots
// until the sheet is full (or the document ends), poster pages are rendered
// once per selected tile, other pages at once. The sheets go to a
// SheetRenderer; slots come from the job's slot heap through JobServices.
#pragma once

#include <cstdint>
#include <string>

#include "render/frame/page_slot.h"
#include "render/frame/sheet_renderer.h"

namespace vrx::render::job {

class JobServices {
 public:
  virtual ~JobServices() = default;
  // A zeroed slot body from the job's slot heap, or null.
  [[nodiscard]] virtual PageSlot* AllocateSlot(void* context) = 0;
  virtual void ReleaseSlot(void* context, PageSlot* slot) = 0;
  // Record bytes of a page given as a file (0 when it cannot be read).
  [[nodiscard]] virtual std::uint32_t PageFileSize(const std::u16string& path) = 0;
  [[nodiscard]] virtual SheetRenderer& Renderer() = 0;
};

struct PageInput {
  const std::uint8_t* data = nullptr;  // the page in memory, or null
  std::uint32_t size = 0;
  const char16_t* page_file = nullptr;  // first page file when |data| is null
  bool last_page = false;
  std::uint32_t tile_mask = 0;
  void* page_params = nullptr;
};

// The caller's page file path: up to its terminator within the 260-unit
// field; a longer (or unterminated) path reads as empty.
[[nodiscard]] std::u16string ReadPageFilePath(const char16_t* path);

// One page of the document. 1 on success, 0 on failure.
[[nodiscard]] int SendPage(void* context, JobServices& services, const PageInput& page);

// At the end of the document: renders an N-up sheet that is not full yet.
// 1 when nothing was pending.
[[nodiscard]] int FlushPendingSheet(void* context, JobServices& services);

// Releases every slot still held by the job.
void ReleaseSlots(void* context, JobServices& services);

[[nodiscard]] PageSlot* SlotAt(const void* context, std::uint32_t index);

}  // namespace vrx::render::job
