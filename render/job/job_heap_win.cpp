#include "render/job/job_heap_win.h"

#include <cstdint>
#include <cstring>

namespace vrx::render::job {

win::UniqueHeap CreateJobHeap(std::size_t initial_size) {
  return win::UniqueHeap(::HeapCreate(0, initial_size, 0));
}

void* AllocateBlock(HANDLE heap, std::size_t size) {
  if (heap == nullptr || size > SIZE_MAX - kBlockHeaderSize) return nullptr;
  auto* raw = static_cast<std::uint8_t*>(::HeapAlloc(heap, HEAP_ZERO_MEMORY, size + kBlockHeaderSize));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &heap, sizeof heap);
  return raw + kBlockHeaderSize;
}

HANDLE BlockHeap(const void* block) {
  HANDLE heap = nullptr;
  std::memcpy(&heap, static_cast<const std::uint8_t*>(block) - kBlockHeaderSize, sizeof heap);
  return heap;
}

void FreeBlock(void* block) {
  if (block == nullptr) return;
  ::HeapFree(BlockHeap(block), 0, static_cast<std::uint8_t*>(block) - kBlockHeaderSize);
}

}  // namespace vrx::render::job
