// Decisions a sheet takes before it is drawn: the large-page fallback, the
// rendering mode with the black-only test (and whether the engine must be
// restarted for it), and whether a sheet is blank. They read and update the
// job block; portable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "render/spool/page_objects.h"
#include "render/spool/page_spool.h"

namespace vrx::render {

// Job flags and options these rules keep.
inline constexpr std::uint32_t kJobBlackTrack = 0x10000000;    // follow black-only sheets ...
inline constexpr std::uint32_t kJobColourSheet = 0x20000000;   // ... and mark colour ones
inline constexpr std::uint32_t kOptionBlackOnly = 0x800;       // the engine prints black only
inline constexpr std::uint32_t kOptionSummaryPair = 0x4000;    // a page's summary has bits 5 and 6
inline constexpr std::uint32_t kOptionLargePage = 0x20000;     // photo correction given up for size
inline constexpr std::uint64_t kLargePageBytes = 0x10000000;   // 256 MiB of records on one sheet
inline constexpr std::uint32_t kOptionFeedOffset = 0x200000;   // the device prints the feed offset ...
inline constexpr std::uint32_t kOptionNoFeedOffset = 0x8000;   // ... unless this overrides it
inline constexpr std::uint32_t kFeatureBindingShift = 1u << 6; // FeatureFlags: booklets take the header's shift

// What the rules need of one slot of the sheet.
struct SheetPage {
  bool has_data = false;  // the slot has a page with a file or memory data
  std::uint32_t data_size = 0;
  std::uint8_t summary_flags = 0;
};

// Gives up photo correction for sheets too large for it: records over 256
// MiB, a summary marked too complex, or a duplex-margin layout without the
// device's own correction.
void ApplyLargePageFallback(void* job, std::span<const SheetPage> pages);

// A page the printer can print with black ink only.
[[nodiscard]] bool IsBlackOnlyPage(const void* job, const SheetPage& page);

struct ModeChoice {
  std::uint32_t mode = 3;
  bool restart = false;  // the engine starts again (its black-only setting changed)
};
// The sheet's rendering mode (1-4); updates the black-only switches of the
// job as it goes.
[[nodiscard]] ModeChoice DecideRenderingMode(void* job, std::span<const SheetPage> pages);

// The inset of an N-up cell on print path 3: 42/360 inch per axis (none for
// two-up kind 2), scaled by the share of the page the half cell |hw| (less
// the inset) takes, as 16-bit values; two-up swaps the axes.
struct CellInset {
  std::int16_t x = 0, y = 0;
};
[[nodiscard]] CellInset PrintPathInset(const void* job, std::int64_t hw, std::int64_t page_w, std::int64_t page_h);

// The roll-paper and margin clips of a slot's page, in its own
// coordinates; nullopt when none applies (the slot's page rectangle does).
[[nodiscard]] std::optional<spool::Bounds> RollPaperClip(const void* job, const std::int32_t offset[2],
                                                         const spool::Bounds& page);

// True when every record of the page is never drawn (types 17-22) or a
// clip or reset (81, 82); false at the first other record or a record that
// cannot be read (such a page is printed, and its errors come out there).
[[nodiscard]] bool IsBlankPage(spool::PageSpool& spool);

}  // namespace vrx::render
