// Watermarks and page marks through the whole native pipeline: a stamp
// behind and above the text, poster overlap marks against cut lines, the
// disc label mask. The PWG Raster that leaves is decoded and looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "standins/output/pwg_summary.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/record_writer.h"
#include "tools/resgen/stamp_files.h"

namespace vrx::test {
namespace {

namespace job = render::job;
using jobplay::PwgPage;
using jobplay::PwgSummary;

constexpr std::uint16_t kDpi = 100;

std::vector<std::uint8_t> Page(pagemaker::DemoPage kind, const pagemaker::WatermarkFields& watermark = {}) {
  pagemaker::PageSetup setup;
  setup.dpi = kDpi;
  std::vector<std::uint8_t> records;
  std::string error;
  EXPECT_TRUE(pagemaker::MakeDemoPage(kind, setup, pagemaker::PhotoSource{}, records, error)) << error;
  pagemaker::PageHeaderFields fields;
  fields.watermark = watermark;
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(fields, records, page));
  return page;
}

NativeJobOptions A4() {
  pagemaker::PageSetup setup;
  setup.dpi = kDpi;
  const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
  NativeJobOptions o;
  o.dpi = kDpi;
  o.page_width = static_cast<std::uint32_t>(g.width);
  o.page_height = static_cast<std::uint32_t>(g.height);
  for (const resgen::StampFormat& f : resgen::StampFormats()) o.stamps[f.number] = resgen::EncodeStamp(f);
  return o;
}

// The one sheet a finished job sent; with VRX_PIPELINE_DUMP set its printer
// data is also written there.
PwgPage SheetOf(const NativeJob& job, const char* suffix) {
  if (const char* dir = std::getenv("VRX_PIPELINE_DUMP")) {
    const std::string name = std::string(dir) + "/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + ".pwg";
    if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
      std::fwrite(job.output().data(), 1, job.output().size(), file);
      std::fclose(file);
    }
  }
  PwgSummary summary = jobplay::SummarizePwg(job.output(), std::uint64_t{1} << 31, true);
  EXPECT_EQ(summary.error, "");
  EXPECT_EQ(summary.pages.size(), 1u);
  return summary.pages.empty() ? PwgPage{} : summary.pages[0];
}

// One page through a job.
PwgPage Render(const NativeJobOptions& o, const std::vector<std::uint8_t>& page, std::uint32_t* errors = nullptr,
               std::uint32_t tile_mask = ~0u, const char* suffix = "") {
  NativeJob job(o);
  EXPECT_EQ(job.SendMemoryPage(page, true, tile_mask), 1);
  EXPECT_EQ(job.End(), 1);
  if (errors) *errors = job.error_flags();
  return SheetOf(job, suffix);
}

const std::uint8_t* At(const PwgPage& p, std::uint32_t x, std::uint32_t y) {
  return p.pixels.data() + (std::size_t{y} * p.width + x) * 3;
}
bool Is(const std::uint8_t* p, std::uint8_t r, std::uint8_t g, std::uint8_t b) { return p[0] == r && p[1] == g && p[2] == b; }

pagemaker::WatermarkFields RedStamp(std::uint16_t number) {
  pagemaker::WatermarkFields w;
  w.on = true;
  w.flags = 0x8 | 0x2;  // stamp resource, tinted
  w.stamp = number;
  w.color = 0x0000FF;   // red
  w.size = 80;
  return w;
}

TEST(MarksPipeline, WatermarkBehindAndAboveTheText) {
  const PwgPage plain = Render(A4(), Page(pagemaker::DemoPage::kText), nullptr, ~0u, "-plain");
  NativeJobOptions above = A4();
  above.layout_flags = job::kLayoutWatermark;
  NativeJobOptions behind = above;
  behind.mark_flags = job::kMarkBehindContent;
  const std::vector<std::uint8_t> page = Page(pagemaker::DemoPage::kText, RedStamp(106));
  std::uint32_t errors = 1;
  const PwgPage a = Render(above, page, &errors, ~0u, "-above");
  EXPECT_EQ(errors, 0u);
  const PwgPage b = Render(behind, page, &errors, ~0u, "-behind");
  EXPECT_EQ(errors, 0u);
  ASSERT_EQ(a.pixels.size(), plain.pixels.size());
  ASSERT_EQ(b.pixels.size(), plain.pixels.size());
  // Text stays black either way; the stamp's black turns red on white paper.
  std::size_t lost_black = 0, red_a = 0, red_b = 0, differ = 0;
  for (std::uint32_t y = 0; y < plain.height; ++y) {
    for (std::uint32_t x = 0; x < plain.width; ++x) {
      if (Is(At(plain, x, y), 0, 0, 0) && (!Is(At(a, x, y), 0, 0, 0) || !Is(At(b, x, y), 0, 0, 0))) ++lost_black;
      if (Is(At(plain, x, y), 255, 255, 255)) {
        red_a += Is(At(a, x, y), 255, 0, 0);
        red_b += Is(At(b, x, y), 255, 0, 0);
      }
      differ += !Is(At(a, x, y), At(b, x, y)[0], At(b, x, y)[1], At(b, x, y)[2]);
    }
  }
  EXPECT_EQ(lost_black, 0u);
  EXPECT_GT(red_a, 5000u);
  EXPECT_EQ(red_a, red_b);
  // Coloured shapes: above, the stamp darkens them; behind, they cover it.
  EXPECT_GT(differ, 0u);
  // The stamp sits centred: the page centre lies inside its frame, white.
  EXPECT_TRUE(Is(At(a, a.width / 2 + 3, a.height / 2 + 40), 255, 255, 255) ||
              !Is(At(plain, a.width / 2 + 3, a.height / 2 + 40), 255, 255, 255));
}

TEST(MarksPipeline, EveryStampFormatDrawsTheSameWatermark) {
  NativeJobOptions o = A4();
  o.layout_flags = job::kLayoutWatermark;
  std::uint64_t first = 0;
  for (const resgen::StampFormat& f : resgen::StampFormats()) {
    std::uint32_t errors = 0;
    const PwgPage p = Render(o, Page(pagemaker::DemoPage::kOneRecord, RedStamp(f.number)), &errors);
    if (f.number == resgen::kBrokenStamp) {
      EXPECT_EQ(errors & job::kErrorSpoolOpen, job::kErrorSpoolOpen) << f.name;
      EXPECT_NE(p.pixel_hash, first);
      continue;
    }
    EXPECT_EQ(errors, 0u) << f.name;
    if (first == 0) first = p.pixel_hash;
    EXPECT_EQ(p.pixel_hash, first) << f.name;
  }
  // A stamp the module lacks, and size 0: nothing drawn, no error.
  const PwgPage none = Render(o, Page(pagemaker::DemoPage::kOneRecord));
  for (const std::uint16_t number : {std::uint16_t{4242}, std::uint16_t{106}}) {
    pagemaker::WatermarkFields w = RedStamp(number);
    if (number == 106) w.size = 0;
    std::uint32_t errors = 1;
    EXPECT_EQ(Render(o, Page(pagemaker::DemoPage::kOneRecord, w), &errors).pixel_hash, none.pixel_hash) << number;
    EXPECT_EQ(errors, 0u);
  }
}

// A 3x3 poster: its first tile with overlap marks, the same tile of another
// job with cut lines.
TEST(MarksPipeline, PosterOverlapMarksOrCutLines) {
  pagemaker::PageSetup big;
  big.dpi = kDpi * 3;
  const pagemaker::PageGeometry whole = pagemaker::Geometry(big);
  std::vector<std::uint8_t> records;
  std::string error;
  ASSERT_TRUE(pagemaker::MakeDemoPage(pagemaker::DemoPage::kGrid, big, pagemaker::PhotoSource{}, records, error));
  std::vector<std::uint8_t> page;
  ASSERT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, records, page));
  NativeJobOptions o = A4();
  o.poster_kind = -2;
  o.logical_width = static_cast<std::uint32_t>(whole.width);
  o.logical_height = static_cast<std::uint32_t>(whole.height);
  NativeJobOptions marks = o, cuts = o;
  marks.poster_flags = job::kPosterOverlap | job::kPosterWideOverlap;
  cuts.poster_flags = job::kPosterCutAllowance;
  const PwgPage m = Render(marks, page, nullptr, 0x1, "-overlap");
  const PwgPage c = Render(cuts, page, nullptr, 0x1, "-cut");
  auto count = [](const PwgPage& p, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
      for (std::uint32_t x = 0; x < p.width; ++x) n += Is(At(p, x, y), r, g, b);
    }
    return n;
  };
  // Overlap marks: the red and blue register lines; the strips are white.
  EXPECT_GT(count(m, 255, 0, 0), 0u);
  EXPECT_GT(count(m, 0, 0, 255), 0u);
  EXPECT_EQ(count(c, 255, 0, 0), 0u);
  const std::uint32_t strip = kDpi * 98 / 360;
  std::size_t ink_in_strip = 0;
  for (std::uint32_t y = strip + kDpi; y < m.height - strip - kDpi; ++y) {
    for (std::uint32_t x = 0; x + 1 < strip; ++x) ink_in_strip += !Is(At(m, x, y), 255, 255, 255);
  }
  EXPECT_EQ(ink_in_strip, 0u);
  // Cut lines: tile 0 has a right and a bottom line, black along the tile.
  auto black_column = [&](const PwgPage& p, std::uint32_t x) {
    for (std::uint32_t y = 0; y < p.height; ++y) {
      if (!Is(At(p, x, y), 0, 0, 0)) return false;
    }
    return true;
  };
  const std::uint32_t inset = (1 + 1) / 2;  // pen 3/360 inch at 100 dpi: 1 pixel
  EXPECT_TRUE(black_column(c, c.width - inset)) << c.width;
  EXPECT_FALSE(black_column(m, m.width - inset));
  EXPECT_FALSE(black_column(c, 0));
}

TEST(MarksPipeline, DiscLabelKeepsOnlyTheRing) {
  NativeJobOptions o = A4();
  // Outer radius 2 inches, inner 0.5 inch, centred 3 inches from the left and 4 from the top.
  o.disc_mask[0] = 720;
  o.disc_mask[1] = 180;
  o.disc_mask[2] = 1080;
  o.disc_mask[3] = 1440;
  o.disc_mask[4] = 1;
  const PwgPage p = Render(o, Page(pagemaker::DemoPage::kGrid));
  const std::int64_t cx = 300, cy = 400, outer = 200, inner = 50;
  std::size_t outside_ink = 0, hole_ink = 0, ring_ink = 0;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::int64_t dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
      const bool ink = !Is(At(p, x, y), 255, 255, 255);
      if (d2 > (outer + 2) * (outer + 2)) outside_ink += ink;
      else if (d2 < (inner - 2) * (inner - 2)) hole_ink += ink;
      else if (d2 > (inner + 2) * (inner + 2) && d2 < (outer - 2) * (outer - 2)) ring_ink += ink;
    }
  }
  EXPECT_EQ(outside_ink, 0u);
  EXPECT_EQ(hole_ink, 0u);
  EXPECT_GT(ring_ink, 1000u);
}

// ---- Frame, masking and outline, pixel by pixel, on small sheets ----------------

constexpr std::uint8_t kGreyLevel = 128;

// A page that is one grey rectangle (0, 0, width, height).
std::vector<std::uint8_t> GreyPage(std::int32_t width, std::int32_t height) {
  pagemaker::RecordWriter w;
  w.ClipReset();
  w.Brush(render::spool::kBrushSolid, pagemaker::Rgb{kGreyLevel, kGreyLevel, kGreyLevel});
  w.Pen(render::spool::kPenNull, 0, pagemaker::kBlack);
  w.BeginPath({0, 0, width, height});
  w.RectangleSegment({0, 0, width, height});
  w.EndPath(render::spool::kModeFill);
  w.DrawReset();
  w.Summary();
  EXPECT_TRUE(w.ok()) << w.error();
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, w.bytes(), page));
  return page;
}

// A small portrait sheet without stamps.
NativeJobOptions Sheet(std::uint16_t dpi, std::uint32_t width, std::uint32_t height) {
  NativeJobOptions o;
  o.dpi = dpi;
  o.page_width = width;
  o.page_height = height;
  return o;
}

// The sheet of |pages| grey pages; each page's fill covers |fill_w| x |fill_h|.
PwgPage RenderSheet(const NativeJobOptions& o, int pages, std::int32_t fill_w, std::int32_t fill_h,
                    const char* suffix) {
  NativeJob job(o);
  const std::vector<std::uint8_t> page = GreyPage(fill_w, fill_h);
  for (int i = 0; i < pages; ++i) EXPECT_EQ(job.SendMemoryPage(page, i + 1 == pages), 1);
  EXPECT_EQ(job.End(), 1);
  EXPECT_EQ(job.error_flags(), 0u);
  return SheetOf(job, suffix);
}

enum class Px { kWhite, kGrey, kBlack };
const char* Name(Px p) { return p == Px::kWhite ? "white" : p == Px::kGrey ? "grey" : "black"; }
bool IsPx(const PwgPage& page, std::uint32_t x, std::uint32_t y, Px want) {
  const std::uint8_t v = want == Px::kWhite ? 255 : want == Px::kGrey ? kGreyLevel : 0;
  return Is(At(page, x, y), v, v, v);
}

struct Probe {
  std::uint32_t x, y;
  Px want;
};

void ExpectProbes(const PwgPage& page, std::initializer_list<Probe> probes, const char* what) {
  for (const Probe& p : probes) {
    ASSERT_LT(p.x, page.width) << what;
    ASSERT_LT(p.y, page.height) << what;
    const std::uint8_t* got = At(page, p.x, p.y);
    EXPECT_TRUE(IsPx(page, p.x, p.y, p.want))
        << what << ": (" << p.x << ", " << p.y << ") should be " << Name(p.want) << ", is " << int{got[0]} << ","
        << int{got[1]} << "," << int{got[2]};
  }
}

// Four-up on a 400 x 600 sheet: cells of 200 x 300, each page's fill as
// large as its cell. The frame is a one-pixel black line on each cell's
// edges (right and bottom exclusive); the pages stay grey inside it.
TEST(MarksPixels, NupFrameOnTheCellEdges) {
  NativeJobOptions o = Sheet(100, 400, 600);
  o.nup_kind = 3;
  o.logical_width = 200;
  o.logical_height = 300;
  NativeJobOptions framed = o;
  framed.layout_flags = job::kLayoutNupFlag;
  const PwgPage plain = RenderSheet(o, 4, 200, 300, "-plain");
  const PwgPage f = RenderSheet(framed, 4, 200, 300, "-framed");
  ExpectProbes(plain, {{0, 150, Px::kGrey}, {199, 150, Px::kGrey}, {200, 150, Px::kGrey}, {100, 0, Px::kGrey},
                       {100, 299, Px::kGrey}, {100, 300, Px::kGrey}, {399, 599, Px::kGrey}},
               "without frame");
  ExpectProbes(f,
               {
                   // Cell (0, 0): left, top, right and bottom edges; inside.
                   {0, 150, Px::kBlack}, {100, 0, Px::kBlack}, {199, 150, Px::kBlack}, {100, 299, Px::kBlack},
                   {1, 150, Px::kGrey}, {100, 1, Px::kGrey}, {198, 150, Px::kGrey}, {100, 298, Px::kGrey},
                   // Cell (1, 1): its left edge at x = 200, its top edge at y = 300.
                   {200, 450, Px::kBlack}, {300, 300, Px::kBlack}, {399, 450, Px::kBlack}, {300, 599, Px::kBlack},
                   {201, 450, Px::kGrey}, {300, 301, Px::kGrey}, {398, 450, Px::kGrey}, {300, 598, Px::kGrey},
                   {300, 450, Px::kGrey},
               },
               "frame");
  // The whole frame line: every pixel of cell (0, 0)'s left column is black.
  for (std::uint32_t y = 0; y < 300; ++y) ASSERT_TRUE(IsPx(f, 0, y, Px::kBlack)) << y;
}

// White masking outside the page: each page's fill spills 50 pixels over
// the right and bottom of its 150 x 250 logical page; the mask whitens the
// spill. One page alone (N-up, one slot filled), and a single page sheet
// with the booklet layout bit.
TEST(MarksPixels, WhiteMaskOutsideThePage) {
  struct Case {
    const char* name;
    std::uint16_t nup_kind, layout;
    std::uint32_t sheet_w, sheet_h;
  } const cases[] = {
      {"four-up, one page", 3, job::kLayoutMaskOutside, 400, 600},
      {"one page, booklet layout", 0, job::kLayoutBookletSwap | job::kLayoutMaskOutside, 200, 300},
  };
  for (const Case& c : cases) {
    NativeJobOptions o = Sheet(100, c.sheet_w, c.sheet_h);
    o.nup_kind = c.nup_kind;
    o.logical_width = 150;
    o.logical_height = 250;
    NativeJobOptions masked = o;
    masked.layout_flags = c.layout;
    const PwgPage plain = RenderSheet(o, 1, 200, 300, "-plain");
    const PwgPage m = RenderSheet(masked, 1, 200, 300, "-masked");
    // Without the mask the spill shows.
    ExpectProbes(plain, {{10, 10, Px::kGrey}, {149, 249, Px::kGrey}, {150, 100, Px::kGrey}, {100, 250, Px::kGrey},
                         {199, 299, Px::kGrey}},
                 c.name);
    ExpectProbes(m,
                 {{10, 10, Px::kGrey}, {0, 0, Px::kGrey}, {149, 249, Px::kGrey}, {149, 0, Px::kGrey},
                  {150, 100, Px::kWhite}, {100, 250, Px::kWhite}, {150, 250, Px::kWhite}, {199, 299, Px::kWhite}},
                 c.name);
    // Nothing but white outside the page, nothing but grey inside it.
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < m.height; ++y) {
      for (std::uint32_t x = 0; x < m.width; ++x) wrong += !IsPx(m, x, y, x < 150 && y < 250 ? Px::kGrey : Px::kWhite);
    }
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

// White masking on an N-up sheet: each slot's mask spares its own page and
// the pages of the slots drawn before it, so no slot whitens another's page.
// Four-up on a 400 x 600 sheet: each 150 x 250 page keeps its grey in its
// 200 x 300 cell, the spill of its fill (to the cell's edge) turns white.
// Two-up turns the sheet (a 600 x 400 landscape page of two 300 x 400
// cells on the portrait raster): one page whose fill spills 50 pixels into
// the empty cell, which stays white.
TEST(MarksPixels, NupMaskKeepsEveryPageAndWhitensTheGaps) {
  struct Case {
    const char* name;
    std::uint16_t nup_kind;
    int pages;
    std::int32_t fill_w, fill_h;
    std::uint32_t cell_w, cell_h;
    bool turned;  // landscape page (x, y) on raster pixel (y, 599 - x)
  } const cases[] = {
      {"four-up, four pages", 3, 4, 200, 300, 200, 300, false},
      {"two-up, one page", 2, 1, 350, 300, 300, 400, true},
  };
  for (const Case& c : cases) {
    NativeJobOptions o = Sheet(100, 400, 600);
    o.nup_kind = c.nup_kind;
    o.logical_width = 150;
    o.logical_height = 250;
    NativeJobOptions masked = o;
    masked.layout_flags = job::kLayoutMaskOutside;
    const PwgPage plain = RenderSheet(o, c.pages, c.fill_w, c.fill_h, "-plain");
    const PwgPage m = RenderSheet(masked, c.pages, c.fill_w, c.fill_h, "-masked");
    ASSERT_EQ(m.width, 400u) << c.name;
    ASSERT_EQ(m.height, 600u) << c.name;
    // A cell holds a page when its slot was filled (slots fill the cells in
    // reading order).
    const std::uint32_t columns = (c.turned ? 600 : 400) / c.cell_w;
    auto page_at = [&](std::uint32_t x, std::uint32_t y) {
      if (c.turned) {
        const std::uint32_t px = 599 - y, py = x;
        x = px;
        y = py;
      }
      const std::uint32_t cell = y / c.cell_h * columns + x / c.cell_w;
      return cell < static_cast<std::uint32_t>(c.pages) && x % c.cell_w < 150 && y % c.cell_h < 250;
    };
    std::size_t spill = 0, wrong = 0, grey = 0;
    for (std::uint32_t y = 0; y < m.height; ++y) {
      for (std::uint32_t x = 0; x < m.width; ++x) {
        const bool page = page_at(x, y);
        spill += !page && IsPx(plain, x, y, Px::kGrey);
        wrong += !IsPx(m, x, y, page ? Px::kGrey : Px::kWhite);
        grey += page;
      }
    }
    EXPECT_EQ(grey, static_cast<std::size_t>(c.pages) * 150 * 250) << c.name;
    EXPECT_GT(spill, 10000u) << c.name;  // without the mask the fills show outside the pages
    EXPECT_EQ(wrong, 0u) << c.name;
  }
}

// The dashed outline (page marks): a white pen around the whole page whose
// dashes and gaps are 20 pixels up to 120 dpi, 15 up to 180 dpi, 12 above.
// Along every edge of a grey page: white and grey runs of exactly that
// length (the runs at the corners may be cut short); the path starts with a
// dash at the top left corner.
TEST(MarksPixels, DashedOutlineAroundThePage) {
  constexpr std::uint32_t kW = 240, kH = 160;
  struct Case {
    std::uint16_t dpi;
    std::uint32_t dash;
  } const cases[] = {{100, 20}, {120, 20}, {150, 15}, {180, 15}, {300, 12}};
  for (const Case& c : cases) {
    NativeJobOptions o = Sheet(c.dpi, kW, kH);
    o.feature_flags = job::kFeaturePageMarks;
    const PwgPage p = RenderSheet(o, 1, kW, kH, "");
    const std::string what = std::to_string(c.dpi) + " dpi";
    struct Edge {
      const char* name;
      std::uint32_t x0, y0, dx, dy, length;
    } const edges[] = {
        {"top", 0, 0, 1, 0, kW}, {"bottom", 0, kH - 1, 1, 0, kW}, {"left", 0, 0, 0, 1, kH}, {"right", kW - 1, 0, 0, 1, kH}};
    for (const Edge& e : edges) {
      // Runs of white (dash) and grey (gap) pixels between the corners, which
      // belong to both edges; nothing else on the line.
      std::vector<std::uint32_t> runs;
      bool white = false;
      for (std::uint32_t i = 1; i + 1 < e.length; ++i) {
        const std::uint32_t x = e.x0 + i * e.dx, y = e.y0 + i * e.dy;
        const bool w = IsPx(p, x, y, Px::kWhite);
        ASSERT_TRUE(w || IsPx(p, x, y, Px::kGrey)) << what << " " << e.name << " at " << i;
        if (runs.empty() || w != white) runs.push_back(0);
        white = w;
        ++runs.back();
      }
      ASSERT_GE(runs.size(), 4u) << what << " " << e.name;
      for (std::size_t k = 1; k + 1 < runs.size(); ++k) EXPECT_EQ(runs[k], c.dash) << what << " " << e.name << " run " << k;
      EXPECT_LE(runs.front(), c.dash) << what << " " << e.name;
      EXPECT_LE(runs.back(), c.dash) << what << " " << e.name;
    }
    // The first dash starts at the corner; inside the outline the page is grey.
    for (std::uint32_t x = 0; x < c.dash; ++x) EXPECT_TRUE(IsPx(p, x, 0, Px::kWhite)) << what << " x " << x;
    EXPECT_TRUE(IsPx(p, c.dash, 0, Px::kGrey)) << what;
    ExpectProbes(p, {{c.dash / 2, 1, Px::kGrey}, {1, c.dash / 2, Px::kGrey}, {kW / 2, kH / 2, Px::kGrey}},
                 what.c_str());
  }
}

}  // namespace
}  // namespace vrx::test
