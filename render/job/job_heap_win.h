// The job's private heaps. Every block carries an 8-byte header naming its
// heap, so whoever frees a block needs not know which heap it came from.
#pragma once

#include <windows.h>

#include <cstddef>

#include "common/win/handles_win.h"

namespace vrx::render::job {

inline constexpr std::size_t kBlockHeaderSize = 8;
inline constexpr std::size_t kSlotHeapInitialSize = 680;
inline constexpr std::size_t kObjectHeapInitialSize = 4088;
inline constexpr std::size_t kPageHeapInitialSize = 1u << 20;

// A growable private heap with the given initial size.
[[nodiscard]] win::UniqueHeap CreateJobHeap(std::size_t initial_size);

// A zeroed block of |size| bytes from |heap|, or null.
[[nodiscard]] void* AllocateBlock(HANDLE heap, std::size_t size);
// Frees a block from AllocateBlock into its own heap; null is ignored.
void FreeBlock(void* block);
// The heap a block came from.
[[nodiscard]] HANDLE BlockHeap(const void* block);

}  // namespace vrx::render::job
