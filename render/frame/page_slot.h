// One page placed on a sheet. Slots come from the job's slot heap (an 8-byte
// owner header precedes this body) and are released after their sheet, or
// after the last tile of a poster page.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render {

inline constexpr std::size_t kPageFileUnits = 260;
inline constexpr std::size_t kPageSlotBodySize = 672;
// In-memory pages start with a header that does not count as record data.
inline constexpr std::uint32_t kMemoryPageHeaderSize = 748;

struct Rect32 {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// SlotFlags bits.
inline constexpr std::uint32_t kSlotPlaced = 0x1;
inline constexpr std::uint32_t kSlotLastPage = 0x2;
inline constexpr std::uint32_t kSlotObjectsBorrowed = 0x8;
inline constexpr std::uint32_t kSlotPhotoPrepared = 0x10;

struct PageSlot {
  void* job = nullptr;                     // the JobContext block
  char16_t page_file[kPageFileUnits] = {};  // empty when the page is in memory
  void** spool = nullptr;                  // this slot's entry in the job's slot spools
  std::uint32_t data_size = 0;
  std::uint32_t mode = 3;
  std::int32_t offset[2] = {};
  void* objects = nullptr;
  std::uint32_t slot_flags = 0;
  Rect32 band_rect;
  Rect32 page_rect;
  Rect32 cell_rect;
  void* photo_context = nullptr;
  std::int32_t tile_offset[2] = {};
  std::uint32_t tile_index = 0;
  std::uint32_t rotation = 0;
  std::uint32_t in_memory = 0;
  const std::uint8_t* memory_data = nullptr;
  std::int32_t memory_size = 0;
};
static_assert(sizeof(PageSlot) <= kPageSlotBodySize);

}  // namespace vrx::render
