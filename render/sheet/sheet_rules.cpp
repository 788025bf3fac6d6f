/*
 * Decides how a sheet is drawn from the job block and a short summary of its pages.
 * ApplyLargePageFallback and DecideRenderingMode also write switches back, so one sheet's outcome
 * carries over to later sheets that use the same block. DecideRenderingMode relies on
 * IsBlackOnlyPage for pages with data. PrintPathInset and RollPaperClip only compute geometry from
 * the settings, and IsBlankPage looks at the spool's records without the job.
 */
#include "render/sheet/sheet_rules.h"

#include <algorithm>

#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/spool/page_objects.h"

namespace vrx::render {

namespace s = job::settings;
namespace ctx = job::ctx;
using job::Read;
using job::Write;

namespace {

constexpr std::uint32_t kDeviceOwnCorrection = 1u << 6;  // DeviceFlags
constexpr std::uint8_t kMarkGreyStyle = 1u << 1;          // MarkFlags

// Both helpers read the word afresh, so calls in a row add up, but a copy of the flags taken
// before a call is stale after it.
void SetBits(void* job, std::uint32_t bits, bool on) {
  const std::uint32_t flags = Read<ctx::JobFlags>(job);
  Write<ctx::JobFlags>(job, on ? (flags | bits) : (flags & ~bits));
}
void SetOptions(void* job, std::uint32_t bits, bool on) {
  const std::uint32_t options = Read<ctx::JobOptions>(job);
  Write<ctx::JobOptions>(job, on ? (options | bits) : (options & ~bits));
}

// Every page with data is black-only (a sheet without pages is too).
bool SheetIsBlackOnly(const void* job, std::span<const SheetPage> pages) {
  for (const SheetPage& page : pages) {
    if (page.has_data && !IsBlackOnlyPage(job, page)) return false;
  }
  return true;
}

}  // namespace

void ApplyLargePageFallback(void* job, std::span<const SheetPage> pages) {
  const bool photo_option = (Read<ctx::JobOptions>(job) & job::kOptionPhotoFeature) != 0;
  if (photo_option || (Read<ctx::JobFlags>(job) & job::kJobPhotoCorrection)) {
    // The page sizes are 32-bit, so their sum could wrap in 32 bits; the limit applies to the
    // whole sheet, not to one page.
    std::uint64_t total = 0;
    bool large = false;
    for (const SheetPage& page : pages) {
      total += page.data_size;
      if (total > kLargePageBytes || (page.summary_flags & spool::kSummaryTooComplex)) large = true;
    }
    if (large) {
      // kOptionLargePage is set only beside a switch that was on, so it records that something was
      // really given up.
      if (Read<ctx::JobOptions>(job) & job::kOptionPhotoFeature) {
        SetOptions(job, job::kOptionPhotoFeature, false);
        SetOptions(job, kOptionLargePage, true);
      }
      if (Read<ctx::JobFlags>(job) & job::kJobPhotoCorrection) {
        SetBits(job, job::kJobPhotoCorrection, false);
        SetOptions(job, kOptionLargePage, true);
      }
    }
  }
  // Reads the flag again: if the size test has already cleared it, there is nothing left to do
  // here. The photo option is not touched by this rule.
  if ((Read<ctx::JobFlags>(job) & job::kJobPhotoCorrection) &&
      (Read<s::LayoutFlags>(job) & job::kLayoutDuplexMargin) && !(Read<s::DeviceFlags>(job) & kDeviceOwnCorrection)) {
    SetBits(job, job::kJobPhotoCorrection, false);
    SetOptions(job, kOptionLargePage, true);
  }
}

bool IsBlackOnlyPage(const void* job, const SheetPage& page) {
  if (Read<ctx::JobOptions>(job) & job::kOptionWideOverlap) return false;
  // has_data is not looked at here. SheetIsBlackOnly passes over empty slots first, because their
  // size of 0 would fail this test and turn a half-filled sheet into a colour one.
  if (page.data_size <= 4) return false;
  if (!(page.summary_flags & spool::kSummaryBlackOnly) || (page.summary_flags & spool::kSummaryNotBlackOnly)) {
    return false;
  }
  // The watermark colour matters only when it is used. Equal components alone are not enough:
  // 9,9,9 with style 0 and the grey flag clear still counts as colour.
  if ((Read<ctx::JobFlags>(job) & job::kJobWatermark) && Read<s::MarkColorUsed>(job) != 0) {
    const bool grey_style = Read<s::MarkStyle>(job) != 0 || (Read<s::MarkFlags>(job) & kMarkGreyStyle);
    const std::uint8_t r = Read<s::MarkColor0>(job), g = Read<s::MarkColor1>(job), b = Read<s::MarkColor2>(job);
    if (!(grey_style && r == g && g == b)) return false;
  }
  return true;
}

ModeChoice DecideRenderingMode(void* job, std::span<const SheetPage> pages) {
  ModeChoice choice;
  const std::uint32_t flags = Read<ctx::JobFlags>(job);
  if (Read<s::PrintPath>(job) == 3) {
    choice.mode = 4;
    if (flags & job::kJobBlackCheck) {
      const bool black = SheetIsBlackOnly(job, pages);
      // Must compare before SetOptions overwrites the stored answer. With the option clear, a
      // black sheet asks for a restart and sets it; the next black sheet finds it set and does
      // not.
      choice.restart = black != ((Read<ctx::JobOptions>(job) & kOptionBlackOnly) != 0);
      SetOptions(job, kOptionBlackOnly, black);
    }
    bool pair = false;
    if (Read<ctx::JobOptions>(job) & job::kOptionFromFeature) {
      for (const SheetPage& page : pages) {
        // Both bits have to be on the same page; bit 5 on one page and bit 6 on another make no
        // pair.
        if ((page.summary_flags & spool::kSummaryBit5) && (page.summary_flags & spool::kSummaryBit6)) pair = true;
      }
    }
    // Written even when the loop did not run, so a pair left by an earlier sheet is cleared.
    SetOptions(job, kOptionSummaryPair, pair);
    return choice;
  }
  if (Read<s::ColorMode>(job) == 1) {
    choice.mode = 1;
    return choice;
  }
  // A black sheet leaves the check on for the next one. The first sheet with colour switches it
  // off and goes on to the choice between modes 2 and 3.
  if (flags & job::kJobBlackCheck) {
    if (SheetIsBlackOnly(job, pages)) {
      choice.mode = 1;
      return choice;
    }
    SetBits(job, job::kJobBlackCheck, false);  // this and every later sheet
  } else if (flags & kJobBlackTrack) {
    // Reached only if the check was off on entry, so the sheet that ends the check does not update
    // this mark too.
    SetBits(job, kJobColourSheet, !SheetIsBlackOnly(job, pages));
  }
  const std::uint32_t now = Read<ctx::JobFlags>(job);
  if (((now & job::kJobWatermark) && Read<s::MarkStyle>(job) == 1) ||
      !(Read<s::QualityFlags>(job) & job::kQualityTwoPass) || Read<s::ImageQuality>(job) != 1) {
    choice.mode = 3;
  } else {
    choice.mode = 2;
  }
  return choice;
}

// Example with kind 3, 720 dpi, hw 500 and page width 1000: the inset is 84, the share (500 - 84)
// * 100 / 1000 = 41 percent, and the result 84 * 41 / 100 = 34. Both divisions drop the fraction.
CellInset PrintPathInset(const void* job, std::int64_t hw, std::int64_t page_w, std::int64_t page_h) {
  const std::uint16_t nup_kind = Read<s::NupKind>(job);
  if (nup_kind == 2) return {};
  const std::int64_t ix = job::ScaleFrom360(42, Read<s::ResolutionX>(job));
  const std::int64_t iy = job::ScaleFrom360(42, Read<s::ResolutionY>(job));
  const bool four = nup_kind == 3;
  const std::int64_t whole = four ? page_w : page_h;
  if (whole <= 0) return {};
  const auto p = static_cast<std::int16_t>((hw - ix) * 100 / whole);
  auto scaled = [p](std::int64_t v) { return static_cast<std::int16_t>(v * p / 100); };
  return four ? CellInset{scaled(ix), scaled(iy)} : CellInset{scaled(iy), scaled(ix)};
}

std::optional<spool::Bounds> RollPaperClip(const void* job, const std::int32_t offset[2], const spool::Bounds& page) {
  const std::uint32_t feature = Read<s::FeatureFlags>(job);
  const bool device_margins = (Read<s::DeviceFlags>(job) & job::kDeviceUiMargins) != 0;
  const bool landscape = Read<s::Orientation>(job) != 1;
  // The resolution along the feed direction: x for landscape, y for portrait.
  const std::uint32_t dpi = landscape ? Read<s::ResolutionX>(job) : Read<s::ResolutionY>(job);
  // Edges are computed in 64 bits and cut to 32 only at the end, so negating or adding extreme
  // values cannot overflow on the way.
  auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  std::int64_t left = page.left, top = page.top, right = page.right, bottom = page.bottom;
  std::int64_t lead = 0, trail = 0;
  // Roll jobs ignore the page rectangle and use the paper size from the settings, moved back by
  // the slot's offset. kFeatureRollPage wins over kFeatureRollPaper and leaves both margins at 0.
  if (feature & (job::kFeatureRollPage | job::kFeatureRollPaper)) {
    const std::int64_t width = Read<s::PageWidth>(job), height = Read<s::PageHeight>(job);
    left = -std::int64_t{offset[0]};
    top = -std::int64_t{offset[1]};
    right = left + width;
    bottom = top + height;
    if (!(feature & job::kFeatureRollPage)) {
      lead = job::ScaleFrom360((device_margins && (feature & (1u << 2))) ? 198 : 42, dpi);
      trail = job::ScaleFrom360(device_margins ? 240 : 84, dpi);
    }
  } else if (device_margins) {
    // Without a roll only one edge is trimmed, and bit 2 picks the leading one.
    if (feature & (1u << 2)) {
      lead = job::ScaleFrom360(156, Read<s::ResolutionX>(job));
    } else {
      trail = job::ScaleFrom360(156, dpi);
    }
  } else {
    return std::nullopt;
  }
  // The leading edge is where the paper enters: the top of a portrait page,
  // the left of a landscape one.
  if (landscape) {
    left += lead;
    right -= trail;
  } else {
    top += lead;
    bottom -= trail;
  }
  return spool::Bounds{clamp(left), clamp(top), clamp(right), clamp(bottom)};
}

bool IsBlankPage(spool::PageSpool& spool) {
  std::uint32_t error = 0;
  const spool::ObjectList list = spool::ObjectList::Build(spool, spool::Bounds{}, error);
  if (error != 0 || list.bad_spool()) return false;
  for (const spool::PageObject& object : list.objects()) {
    if (object.private_copy != 0) continue;  // the scan's own clip
    const std::uint8_t type = object.type;
    // Only the type counts, so even a pen record full of zeros makes the page worth printing. A
    // page without records ends the loop at once and is blank.
    const bool never_drawn = type >= spool::kSettingsBlockA && type <= 22;
    if (!never_drawn && type != spool::kClipRect && type != spool::kDrawReset) return false;
  }
  return true;
}

}  // namespace vrx::render
