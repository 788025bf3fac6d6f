// The job layer hands every sheet (one page, an N-up sheet or one poster
// tile) to a sheet renderer: the slots are in the first |slot_count| entries
// of the job's slot table (empty entries allowed).
#pragma once

#include <cstdint>

namespace vrx::render {

class SheetRenderer {
 public:
  virtual ~SheetRenderer() = default;
  // 1 on success, 0 on failure. |tile_index| is the poster tile, -1 for a
  // sheet that is not a poster tile.
  [[nodiscard]] virtual int RenderSheet(void* job, std::uint32_t slot_count, std::int32_t tile_index) = 0;
};

}  // namespace vrx::render
