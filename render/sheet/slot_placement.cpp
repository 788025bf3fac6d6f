/*
 * Turns a job's settings into the raster turn of a page and the offset and rectangles of a slot. A
 * plain page off print path 3 takes a short route that can only centre it and then returns. Other
 * slots gather their offset in 64-bit x and y: N-up cell, insets and centring first, then poster
 * centring, binding shift, feed offset and wide-overlap shift, each added to what came before.
 * Both routes end in SetPlaced, which narrows the sum and sets the placed flag. The job block is
 * only read, so the slot carries all results.
 */
#include "render/sheet/slot_placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/sheet/sheet_rules.h"

namespace vrx::render {

namespace s = job::settings;
namespace ctx = job::ctx;
using job::Read;

namespace {

// The slot's offset, kept well inside 32 bits, and its placement done.
void SetPlaced(PageSlot& slot, std::int64_t x, std::int64_t y) {
  // Half the 32-bit range leaves headroom: adding two clamped offsets still cannot overflow an
  // int32.
  slot.offset[0] = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
  slot.offset[1] = static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN / 2, INT32_MAX / 2));
  slot.slot_flags |= kSlotPlaced;
}

}  // namespace

// NupKind 3 wins over the page order, so kind 3 with order 6 still gives 2. PlaceSlot also accepts
// kinds 1, 3 and 5, which are not produced here.
std::uint32_t PlacementKind(const void* job) {
  if (Read<s::NupKind>(job) == 3) return 2;
  return Read<s::NupOrder>(job) == 6 ? 6u : 4u;
}

std::uint32_t RotationOf(const void* job) {
  if (Read<ctx::JobFlags>(job) & job::kJobPreview) return 1;
  // b picks the second turn of a pair: 1 or 2 for unrotated portrait and rotated landscape, 3 or 4
  // for rotated portrait.
  const std::uint32_t b = (Read<s::LayoutFlags>(job) & job::kLayoutAlternate) ? 1u : 0u;
  const bool portrait = Read<s::Orientation>(job) == 1;
  if (Read<s::RotateMode>(job) != 0) return portrait ? 3 + b : 1 + b;
  // Unrotated landscape counts backwards: 4 normally, 3 with the alternate layout.
  return portrait ? 1 + b : 3 + (1 - b);
}

void PlaceSlot(const void* job, PageSlot& slot, std::uint32_t index, std::uint32_t kind) {
  PlaceSlot(job, slot, index, kind, 0);
}

void PlaceSlot(const void* job, PageSlot& slot, std::uint32_t index, std::uint32_t kind, std::int32_t binding_shift) {
  // Logical sizes are unsigned; capping them first keeps the signed cast from turning a huge value
  // negative.
  const std::int32_t logical_w = static_cast<std::int32_t>(std::min<std::uint32_t>(Read<s::LogicalWidth>(job), INT32_MAX));
  const std::int32_t logical_h = static_cast<std::int32_t>(std::min<std::uint32_t>(Read<s::LogicalHeight>(job), INT32_MAX));
  std::int64_t w = Read<s::PageWidth>(job);
  std::int64_t h = Read<s::PageHeight>(job);
  const bool preview = (Read<ctx::JobFlags>(job) & job::kJobPreview) != 0;
  // The feed comes off the page before any halving or centring, so it affects every later step:
  // height 1400 with feed 30 is laid out as 1370.
  if ((Read<s::DeviceFlags>(job) & (1u << 14)) && !preview) {
    const std::int64_t feed = Read<s::FeedOffset>(job);
    if (Read<s::Orientation>(job) == 1) h -= feed; else w -= feed;
  }
  // Both rectangles start as the whole logical page, and the plain route returns with them
  // unchanged.
  slot.page_rect = slot.cell_rect = Rect32{0, 0, logical_w, logical_h};
  slot.offset[0] = slot.offset[1] = 0;
  std::int64_t x = 0, y = 0;
  const std::uint16_t layout = Read<s::LayoutFlags>(job);
  const bool nup = (layout & job::kLayoutNup) != 0;
  // Moving a page to the centre needs both flags; kLayoutCentre alone only trims the N-up cell
  // further down.
  const bool centre = (layout & job::kLayoutCentre) && (layout & job::kLayoutCentreToo);
  const bool path3 = Read<s::PrintPath>(job) == 3;
  const bool booklet = path3 && (layout & job::kLayoutBookletSwap);
  const std::uint16_t nup_kind = Read<s::NupKind>(job);
  const std::int64_t binding = Read<s::NupParamC>(job);
  const bool binding_along_y = Read<s::NupParamB>(job) == 1;
  if (!nup && !path3) {
    // A plain page (a poster tile too) is at most centred; nothing else
    // moves it.
    if (centre) {
      // Absolute differences make the shift positive even when the logical page is the larger:
      // 1370 against 2700 gives 1330, so y becomes 665 if x differs by less. A tie goes to y.
      const std::int64_t dx = std::abs(w - logical_w);
      const std::int64_t dy = std::abs(h - logical_h);
      if (dy < dx) x = dx / 2; else y = dy / 2;
    }
    SetPlaced(slot, x, y);
    return;
  }
  if (!nup) {
    // One page on the print path: the binding margin comes off the page.
    if (layout & 0x2) {
      // With height 1370 and binding 800 the page rectangle is 570 high. The clamp keeps it
      // between empty and the logical size.
      const std::int64_t pw = binding_along_y ? w : w - binding;
      const std::int64_t ph = binding_along_y ? h - binding : h;
      slot.page_rect = Rect32{0, 0, static_cast<std::int32_t>(std::clamp<std::int64_t>(pw, 0, logical_w)),
                              static_cast<std::int32_t>(std::clamp<std::int64_t>(ph, 0, logical_h))};
    }
  } else {
    std::int64_t hw = w / 2, hh = h / 2;
    // Each half gives up half the binding, which also moves the second cell's start. NupKind 2
    // instead takes the whole binding off its size limit below.
    if (booklet && (nup_kind == 1 || nup_kind == 3)) {
      if (binding_along_y) hh -= binding / 2; else hw -= binding / 2;
    }
    const std::int64_t i = index;
    if (nup_kind != 3) {
      // Kind 5 fills from the far side: with a half width of 500, index 0 lands at 500 and index 1
      // at 0.
      if (kind == 5) x = (1 - i) * hw;
      else if (kind == 6) y = i * hh;
      else x = i * hw;
    } else {
      // Each entry is {column, row} for cell indexes 0 to 3. Kind 2 runs down before across, so
      // index 1 of 500 by 700 cells sits at (0, 700).
      static constexpr std::int32_t kCells[4][4][2] = {
          {{1, 0}, {0, 0}, {1, 1}, {0, 1}},  // kind 1
          {{0, 0}, {0, 1}, {1, 0}, {1, 1}},  // kind 2
          {{1, 0}, {1, 1}, {0, 0}, {0, 1}},  // kind 3
          {{0, 0}, {1, 0}, {0, 1}, {1, 1}},  // any other
      };
      const std::size_t row = (kind >= 1 && kind <= 3) ? kind - 1 : 3;
      x = kCells[row][index & 3][0] * hw;
      y = kCells[row][index & 3][1] * hh;
    }
    // The cell, in the slot's own coordinates.
    std::int64_t cell_w = hw, cell_h = hh;
    std::int64_t page_w = logical_w, page_h = logical_h;
    if (path3) {
      // The inset applies on both sides: an inset of 34 moves a cell from 500 to 534 and narrows
      // it from 500 to 432.
      const CellInset inset = PrintPathInset(job, hw, w, h);
      x += inset.x;
      y += inset.y;
      cell_w -= 2 * std::int64_t{inset.x};
      cell_h -= 2 * std::int64_t{inset.y};
      if (nup_kind == 2) {
        // A page too large for its half keeps its aspect ratio.
        const bool by_height = Read<s::NupParamA>(job) == 3;
        // A half width of 500 less binding 100 gives limit 400, so a 500 by 700 page becomes 400
        // by 560. The other side must be scaled before the limited one is overwritten, since the
        // ratio needs the old size.
        const std::int64_t limit = std::max<std::int64_t>(0, (by_height ? hh : hw) - binding);
        if (by_height && page_h > limit && page_h > 0) {
          page_w = page_w * limit / page_h;
          page_h = limit;
        } else if (!by_height && page_w > limit && page_w > 0) {
          page_h = page_h * limit / page_w;
          page_w = limit;
        }
        slot.page_rect = Rect32{0, 0, static_cast<std::int32_t>(page_w), static_cast<std::int32_t>(page_h)};
        cell_w = std::min(cell_w, page_w);
        cell_h = std::min(cell_h, page_h);
      }
    }
    if (layout & job::kLayoutCentre) {
      cell_w = std::min<std::int64_t>(cell_w, page_w);
      cell_h = std::min<std::int64_t>(cell_h, page_h);
    }
    // Insets can exceed half a small cell, so negative sizes become an empty cell.
    cell_w = std::max<std::int64_t>(cell_w, 0);
    cell_h = std::max<std::int64_t>(cell_h, 0);
    slot.cell_rect = Rect32{0, 0, static_cast<std::int32_t>(cell_w), static_cast<std::int32_t>(cell_h)};
    if (centre) {
      // Centred in its cell along the axis with more room; a booklet's
      // binding margin is not room to centre into.
      std::int64_t free_x = hw - page_w, free_y = hh - page_h;
      // Whichever axis then has more room is centred, a tie going to y; without positive room
      // nothing moves.
      if (booklet) {
        if (binding_along_y) free_y -= binding; else free_x -= binding;
      }
      if (free_x > free_y && free_x > 0) x += free_x / 2;
      else if (free_y > 0) y += free_y / 2;
    }
  }
  // Poster: centre the assembled poster on the logical page.
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  if ((feature & job::kFeaturePoster) && !((layout & 0x1) && (layout & 0x2))) {
    const std::int64_t dpi = Read<s::ResolutionX>(job);
    const std::uint32_t poster_flags = Read<s::PosterFlags>(job);
    std::int64_t o = 0, m = 0;
    // Here o is taken off once per joint between tiles and m once per tile. At 720 dpi the wide
    // overlap gives o = 284 and m = 392.
    if (poster_flags & job::kPosterOverlap) {
      if (Read<ctx::JobOptions>(job) & job::kOptionWideOverlap) {
        o = dpi * 142 / 360;
        m = dpi * 196 / 360;
      } else {
        o = dpi * 100 / 360;
      }
    }
    if (poster_flags & job::kPosterCutAllowance) o += dpi * 6 / 360;
    const bool custom = (feature & job::kFeatureCustomTileSize) != 0;
    std::int64_t tx = w, ty = h;
    if (custom) {
      // Without a tile geometry the page size stands in for the tile.
      if (const std::optional<job::TileGeometry> tile = job::ComputeTileGeometry(job, 0)) {
        tx = tile->width;
        ty = tile->height;
      }
    }
    auto assembled = [&](std::int64_t t, bool longer_axis) -> std::int64_t {
      switch (Read<s::PosterKind>(job)) {
        case -1: return 2 * t - 2 * m - o;
        case -2: return 3 * t - 3 * m - 2 * o;
        case -3: return 4 * (t - m) - 3 * o;
        case -4: return longer_axis ? t - m : 2 * t - 2 * m - o;
        default: return t;
      }
    };
    // Exactly one axis counts as longer, y for a square. For kind -4 without overlap, a 1000 by
    // 1400 page gives 2000 by 1400.
    std::int64_t px = assembled(tx, w > h);
    std::int64_t py = assembled(ty, h >= w);
    if (custom) {
      px += w - tx;
      py += h - ty;
    }
    const std::int64_t dx = px - logical_w;
    const std::int64_t dy = py - logical_h;
    if (custom) {
      x -= dx / 2;
      y -= dy / 2;
    } else if (std::abs(dx) >= std::abs(dy)) {
      // Tiles of 1000 by 1400 in a 2 by 2 poster on an 1800 by 2700 logical page differ by 200 and
      // 100, so x gains 100. A tie goes to x here.
      x += dx / 2;
    } else {
      y += dy / 2;
    }
  }
  // Booklet binding shift from the page header.
  if (booklet && (!preview || nup_kind == 2) && (feature & kFeatureBindingShift)) {
    // NupKind 2 takes its binding axis from NupParamA, the other kinds from NupParamB.
    const bool along_y = (nup_kind == 2 && Read<s::NupParamA>(job) == 3) || (nup_kind != 2 && binding_along_y);
    if (along_y) y += binding_shift; else x += binding_shift;
  }
  // The feed offset of devices that print it.
  const std::uint32_t options = Read<ctx::JobOptions>(job);
  // kOptionNoFeedOffset overrides kOptionFeedOffset. These options govern only the shift; the page
  // size was reduced above regardless.
  if ((Read<s::DeviceFlags>(job) & (1u << 14)) && (options & kOptionFeedOffset) && !(options & kOptionNoFeedOffset) &&
      !preview) {
    const std::int64_t feed = Read<s::FeedOffset>(job);
    if (Read<s::Orientation>(job) == 1) y += feed; else x += feed;
  }
  if (Read<s::PosterFlags>(job) & job::kPosterWideOverlap) {
    // Each axis uses its own resolution: 720 by 360 dpi shifts by 196 and 98.
    x += job::ScaleFrom360(98, Read<s::ResolutionX>(job));
    y += job::ScaleFrom360(98, Read<s::ResolutionY>(job));
  }
  SetPlaced(slot, x, y);
}

}  // namespace vrx::render
