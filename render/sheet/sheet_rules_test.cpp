/*
 * Runs the sheet rules over tables of cases. Most tests share a fixture with a zeroed job block: a
 * loop writes the settings that its table varies, calls the rule, and compares the returned value,
 * the flag words left in the block, or both. Settings that a test does not write stay zero, and
 * some expected results depend on that. The blank-page test needs no job block and builds small
 * spools in memory instead.
 */
#include "render/sheet/sheet_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"

namespace vrx::render {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kBlack = spool::kSummaryBlackOnly;
constexpr std::uint8_t kColour = spool::kSummaryNotBlackOnly;

// GoogleTest creates a new fixture object for each test, so the block starts at zero there, but it
// is not cleared between the cases of one loop. A setting added to a table must therefore be
// written for each row.
class SheetRules : public ::testing::Test {
 protected:
  void* job() { return block_.data(); }
  std::uint32_t flags() { return job::Read<ctx::JobFlags>(job()); }
  std::uint32_t options() { return job::Read<ctx::JobOptions>(job()); }
  Bytes block_ = Bytes(job::kJobContextSize, 0);
};

// The watermark rows come in near pairs. Grey 9,9,9 passes with style 2, or with style 0 and mark
// flag 2, but fails with style 0 and no flag. The colour 200,9,9 fails while it is used and passes
// once mark_used is 0, because the components are then not compared.
TEST_F(SheetRules, BlackOnlyPages) {
  struct Case {
    const char* name;
    SheetPage page;
    std::uint32_t job_flags, options;
    std::int16_t mark_style, mark_used;
    std::uint8_t mark_flags, r, g, b;
    bool black;
  } cases[] = {
      {"black summary", {true, 100, kBlack}, 0, 0, 0, 0, 0, 0, 0, 0, true},
      {"colour summary", {true, 100, kBlack | kColour}, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"no black bit", {true, 100, 0}, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"four bytes of data", {true, 4, kBlack}, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"wide overlap option", {true, 100, kBlack}, 0, job::kOptionWideOverlap, 0, 0, 0, 0, 0, 0, false},
      {"grey watermark", {true, 100, kBlack}, job::kJobWatermark, 0, 2, 1, 0, 9, 9, 9, true},
      {"grey watermark by its flag", {true, 100, kBlack}, job::kJobWatermark, 0, 0, 1, 2, 9, 9, 9, true},
      {"red watermark", {true, 100, kBlack}, job::kJobWatermark, 0, 2, 1, 0, 200, 9, 9, false},
      {"watermark colour style 0", {true, 100, kBlack}, job::kJobWatermark, 0, 0, 1, 0, 9, 9, 9, false},
      {"watermark colour unused", {true, 100, kBlack}, job::kJobWatermark, 0, 0, 0, 0, 200, 9, 9, true},
  };
  for (const Case& c : cases) {
    job::Write<ctx::JobFlags>(job(), c.job_flags);
    job::Write<ctx::JobOptions>(job(), c.options);
    job::Write<s::MarkStyle>(job(), c.mark_style);
    job::Write<s::MarkColorUsed>(job(), c.mark_used);
    job::Write<s::MarkFlags>(job(), c.mark_flags);
    job::Write<s::MarkColor0>(job(), c.r);
    job::Write<s::MarkColor1>(job(), c.g);
    job::Write<s::MarkColor2>(job(), c.b);
    EXPECT_EQ(IsBlackOnlyPage(job(), c.page), c.black) << c.name;
  }
}

TEST_F(SheetRules, ModesAndBlackOnlySwitches) {
  // The empty page has no data and a size of 0; in the first row it sits beside a black page to
  // show that an unused slot does not make the sheet a colour one.
  const SheetPage black{true, 100, kBlack}, colour{true, 100, kColour}, empty{};
  // The two "after" columns hold whole words, so a row also fails when a bit it does not mention
  // changes. In the third row the stored black-only option meets a sheet with colour: the answers
  // differ, so a restart is expected and the option goes to 0.
  struct Case {
    const char* name;
    std::int16_t print_path;
    std::uint32_t job_flags, options;
    std::vector<SheetPage> pages;
    std::uint32_t mode;
    bool restart;
    std::uint32_t flags_after, options_after;
  } cases[] = {
      {"path 3, black sheet: black-only engine, restarted", 3, job::kJobBlackCheck, 0, {black, empty}, 4, true,
       job::kJobBlackCheck, kOptionBlackOnly},
      {"path 3, black again: no restart", 3, job::kJobBlackCheck, kOptionBlackOnly, {black}, 4, false,
       job::kJobBlackCheck, kOptionBlackOnly},
      {"path 3, colour after black: restarted", 3, job::kJobBlackCheck, kOptionBlackOnly, {black, colour}, 4, true,
       job::kJobBlackCheck, 0},
      {"path 3 without the check", 3, 0, kOptionBlackOnly, {colour}, 4, false, 0, kOptionBlackOnly},
      {"path 3, summary pair", 3, 0, job::kOptionFromFeature | kOptionSummaryPair,
       {{true, 100, spool::kSummaryBit5 | spool::kSummaryBit6}}, 4, false, 0,
       job::kOptionFromFeature | kOptionSummaryPair},
      {"path 3, pair cleared", 3, 0, job::kOptionFromFeature | kOptionSummaryPair, {{true, 100, spool::kSummaryBit5}},
       4, false, 0, job::kOptionFromFeature},
      {"path 3, pair without the option", 3, 0, kOptionSummaryPair,
       {{true, 100, spool::kSummaryBit5 | spool::kSummaryBit6}}, 4, false, 0, 0},
      {"black check elsewhere: mode 1", 0, job::kJobBlackCheck, 0, {black}, 1, false, job::kJobBlackCheck, 0},
      {"colour sheet ends the check", 0, job::kJobBlackCheck, 0, {black, colour}, 2, false, 0, 0},
      {"tracking a colour sheet", 0, kJobBlackTrack, 0, {colour}, 2, false, kJobBlackTrack | kJobColourSheet, 0},
      {"tracking a black sheet", 0, kJobBlackTrack | kJobColourSheet, 0, {black}, 2, false, kJobBlackTrack, 0},
  };
  for (const Case& c : cases) {
    job::Write<s::PrintPath>(job(), c.print_path);
    // Mode 2 needs the two-pass bit and image quality 1; without these two lines the rows
    // expecting 2 would get 3. ColorMode is left at 0, so mode 1 can come only from the black
    // check.
    job::Write<s::QualityFlags>(job(), job::kQualityTwoPass);
    job::Write<s::ImageQuality>(job(), 1);
    // The rule changes both words, so they are set again before each case.
    job::Write<ctx::JobFlags>(job(), c.job_flags);
    job::Write<ctx::JobOptions>(job(), c.options);
    const ModeChoice choice = DecideRenderingMode(job(), c.pages);
    EXPECT_EQ(choice.mode, c.mode) << c.name;
    EXPECT_EQ(choice.restart, c.restart) << c.name;
    EXPECT_EQ(flags(), c.flags_after) << c.name;
    EXPECT_EQ(options(), c.options_after) << c.name;
  }
}

// The limit itself is still allowed: 0x08000000 twice is exactly 0x10000000 and changes nothing,
// while one byte more clears both switches. The "neither switch" row is both too big and too
// complex, yet kOptionLargePage stays clear because there was nothing to give up.
TEST_F(SheetRules, LargePageFallback) {
  struct Case {
    const char* name;
    std::uint32_t job_flags, options;
    std::uint16_t layout;
    std::uint32_t device;
    std::vector<SheetPage> pages;
    std::uint32_t flags_after, options_after;
  } cases[] = {
      {"small sheet", job::kJobPhotoCorrection, job::kOptionPhotoFeature, 0, 0, {{true, 1000, 0}},
       job::kJobPhotoCorrection, job::kOptionPhotoFeature},
      {"over 256 MiB together", job::kJobPhotoCorrection, job::kOptionPhotoFeature, 0, 0,
       {{true, 0x08000000, 0}, {true, 0x08000001, 0}}, 0, kOptionLargePage},
      {"exactly 256 MiB", job::kJobPhotoCorrection, 0, 0, 0, {{true, 0x08000000, 0}, {true, 0x08000000, 0}},
       job::kJobPhotoCorrection, 0},
      {"too complex", 0, job::kOptionPhotoFeature, 0, 0, {{true, 10, spool::kSummaryTooComplex}}, 0,
       kOptionLargePage},
      {"neither switch", 0, 0, 0, 0, {{true, 0x20000000, spool::kSummaryTooComplex}}, 0, 0},
      {"duplex margin layout", job::kJobPhotoCorrection, 0, job::kLayoutDuplexMargin, 0, {{true, 10, 0}}, 0,
       kOptionLargePage},
      {"duplex margin, device corrects", job::kJobPhotoCorrection, 0, job::kLayoutDuplexMargin, 1u << 6,
       {{true, 10, 0}}, job::kJobPhotoCorrection, 0},
  };
  for (const Case& c : cases) {
    job::Write<ctx::JobFlags>(job(), c.job_flags);
    job::Write<ctx::JobOptions>(job(), c.options);
    job::Write<s::LayoutFlags>(job(), c.layout);
    job::Write<s::DeviceFlags>(job(), c.device);
    // Returns nothing; the two words in the block are the whole result.
    ApplyLargePageFallback(job(), c.pages);
    EXPECT_EQ(flags(), c.flags_after) << c.name;
    EXPECT_EQ(options(), c.options_after) << c.name;
  }
}

// The rows with unequal resolutions are the ones that can show the axis swap. Kind 1 at 360 x 720
// has insets 42 and 84 and a share of (500 - 42) * 100 / 1400 = 32 percent, which gives 13 and 26;
// x takes the 26 that comes from the y resolution.
TEST_F(SheetRules, PrintPathCellInsets) {
  struct Case {
    std::uint16_t nup_kind, res_x, res_y;
    std::int16_t x, y;
  } cases[] = {
      {3, 720, 720, 34, 34}, {1, 720, 720, 24, 24}, {3, 360, 720, 18, 37}, {1, 360, 720, 26, 13}, {2, 720, 720, 0, 0},
  };
  for (const Case& c : cases) {
    job::Write<s::NupKind>(job(), c.nup_kind);
    job::Write<s::ResolutionX>(job(), c.res_x);
    job::Write<s::ResolutionY>(job(), c.res_y);
    const CellInset inset = PrintPathInset(job(), 500, 1000, 1400);
    EXPECT_EQ(inset.x, c.x) << c.nup_kind << " " << c.res_x;
    EXPECT_EQ(inset.y, c.y) << c.nup_kind << " " << c.res_x;
  }
}

// Portrait roll paper starts from the paper moved by the offset, top -20 and bottom 1380. At 720
// dpi the margins of 42 and 84 become 84 and 168, giving 64 and 1212. With device margins and bit
// 2 they are 396 and 480, giving 376 and 900.
TEST_F(SheetRules, RollPaperClips) {
  constexpr std::uint32_t kRollPage = job::kFeatureRollPage, kRoll = job::kFeatureRollPaper, kBit2 = 1u << 2;
  struct Case {
    const char* name;
    std::uint32_t feature, device;
    std::int16_t orientation;
    bool clipped;
    spool::Bounds clip;
  } cases[] = {
      {"none", 0, 0, 1, false, {}},
      {"roll page: shifted only", kRollPage, 0, 1, true, {-10, -20, 990, 1380}},
      {"roll paper", kRoll, 0, 1, true, {-10, 64, 990, 1212}},
      {"roll paper, device margins", kRoll, 1, 1, true, {-10, 64, 990, 900}},
      {"roll paper, device margins, bit 2", kRoll | kBit2, 1, 1, true, {-10, 376, 990, 900}},
      {"device margins alone", 0, 1, 1, true, {0, 0, 1000, 1088}},
      {"device margins alone, bit 2", kBit2, 1, 1, true, {0, 156, 1000, 1400}},
      {"roll paper, landscape", kRoll, 0, 2, true, {32, -20, 906, 1380}},
  };
  // Different resolutions per axis make a mix-up visible: landscape uses 360 dpi, so its margins
  // stay 42 and 84 and the left and right edges land on 32 and 906.
  job::Write<s::ResolutionX>(job(), 360);
  job::Write<s::ResolutionY>(job(), 720);
  job::Write<s::PageWidth>(job(), 1000);
  job::Write<s::PageHeight>(job(), 1400);
  // Only the roll rows are moved by this offset; with device margins alone the clip starts from
  // the page rectangle passed in below.
  const std::int32_t offset[2] = {10, 20};
  for (const Case& c : cases) {
    job::Write<s::FeatureFlags>(job(), c.feature);
    job::Write<s::DeviceFlags>(job(), c.device);
    job::Write<s::Orientation>(job(), c.orientation);
    const auto clip = RollPaperClip(job(), offset, spool::Bounds{0, 0, 1000, 1400});
    ASSERT_EQ(clip.has_value(), c.clipped) << c.name;
    // The first row expects no clip, so there is nothing to compare.
    if (clip) {
      EXPECT_EQ(*clip, c.clip) << c.name;
    }
  }
}

TEST(BlankPages, OnlyMarkersClipsAndResetsAreBlank) {
  const Bytes clip_reset = {spool::kClipRect, 0, 0, 0};
  const Bytes draw_reset = {spool::kDrawReset, 0, 0, 0};
  const Bytes marker = {21, 0, 0, 0};
  const Bytes summary = {spool::kSummary, kBlack, 1, 0};
  // Apart from its type byte the pen is all zeros, but it has its full length so that the scan can
  // read it as a record.
  Bytes pen(spool::kPenLength, 0);
  pen[0] = spool::kPen;
  // Placed between readable records, so the expected false comes from the failed read and not from
  // anything drawable.
  const Bytes bad = {0xEE, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<Bytes> records;
    bool blank;
  } cases[] = {
      {"nothing at all", {}, true},
      {"resets and markers", {clip_reset, draw_reset, marker, summary}, true},
      {"a pen", {clip_reset, pen, summary}, false},
      {"an unreadable record", {clip_reset, bad, summary}, false},
  };
  for (const Case& c : cases) {
    // A zeroed header followed by the records back to back; the first case is a header alone and
    // counts as blank. The buffer is declared before the spool and so outlives it.
    Bytes page(spool::kHeaderSize, 0);
    for (const Bytes& r : c.records) page.insert(page.end(), r.begin(), r.end());
    auto spool = spool::PageSpool::OpenMemory(page);
    // Has to stop the test, since the next line dereferences the pointer.
    ASSERT_NE(spool, nullptr);
    EXPECT_EQ(IsBlankPage(*spool), c.blank) << c.name;
  }
}

}  // namespace
}  // namespace vrx::render
