// Where a slot lands on its sheet: the N-up cell and its offset, centring,
// the print path's cell insets and booklet binding, the assembled poster
// centred on the logical page, the feed offset and the wide-overlap shift;
// and the turn of the page onto the raster. Arithmetic on the job's settings
// only (portable); the band sheet renderer places each slot once per sheet.
#pragma once

#include <cstdint>

#include "render/frame/page_slot.h"

namespace vrx::render {

// The order of the cells on an N-up sheet: 2 for four-up (NupKind 3), else 6
// for page order 6 (top to bottom), else 4 (left to right).
[[nodiscard]] std::uint32_t PlacementKind(const void* job);

// The page's turn onto the raster (1-4) from orientation, rotate mode and the
// alternate-direction layout; a preview is never turned.
[[nodiscard]] std::uint32_t RotationOf(const void* job);

// Placement of a slot on its sheet (PageRect, CellRect, Offset); the slot is
// then marked placed. |index| is its cell, |kind| the PlacementKind.
void PlaceSlot(const void* job, PageSlot& slot, std::uint32_t index, std::uint32_t kind);
// |binding_shift|: the page header's booklet binding shift.
void PlaceSlot(const void* job, PageSlot& slot, std::uint32_t index, std::uint32_t kind, std::int32_t binding_shift);

}  // namespace vrx::render
