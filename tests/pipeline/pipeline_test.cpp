// The band pipeline end to end, natively: pages from the page maker go
// through the job frame, the band sheet renderer, the raster engine and the
// stand-in raster and output modules; the PWG Raster that leaves is decoded
// and looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/color/record_conversion.h"
#include "render/engine/render_engine.h"
#include "render/layout/job_context_layout.h"
#include "render/sheet/expected_pixels.h"
#include "render/sheet/sheet_rules.h"
#include "standins/output/pwg_summary.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/jobplay/black_page.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/record_writer.h"
#include "tools/resgen/stamp_files.h"

namespace vrx::test {
namespace {

namespace job = render::job;
using jobplay::PwgPage;
using jobplay::PwgSummary;
using jobplay::SummarizePwg;


std::vector<std::uint8_t> MemoryPage(pagemaker::DemoPage kind, std::uint32_t dpi, bool landscape = false,
                                     std::uint32_t number = 1) {
  pagemaker::PageSetup setup;
  setup.dpi = dpi;
  setup.landscape = landscape;
  std::vector<std::uint8_t> records;
  std::string error;
  EXPECT_TRUE(pagemaker::MakeDemoPage(kind, setup, pagemaker::PhotoSource{}, records, error)) << error;
  pagemaker::PageHeaderFields fields;
  fields.physical_page = number;
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(fields, records, page));
  return page;
}

// Pixel (x, y) of a decoded page, and whether it is white.
const std::uint8_t* PixelAt(const PwgPage& page, std::uint32_t x, std::uint32_t y) {
  return page.pixels.data() + (std::size_t{y} * page.width + x) * 3;
}
bool SamePixel(const std::uint8_t* a, const std::uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool IsWhite(const std::uint8_t* p) { return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF; }

NativeJobOptions A4(std::uint32_t dpi, bool landscape = false) {
  pagemaker::PageSetup setup;
  setup.dpi = dpi;
  setup.landscape = landscape;
  const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
  NativeJobOptions o;
  o.dpi = static_cast<std::uint16_t>(dpi);
  o.page_width = static_cast<std::uint32_t>(g.width);
  o.page_height = static_cast<std::uint32_t>(g.height);
  o.orientation = landscape ? 2 : 1;
  return o;
}

// With VRX_PIPELINE_DUMP naming a directory, every decoded job's printer
// data is also written there as <test>.pwg, for vrxraster to turn into PNG.
PwgSummary Decode(const NativeJob& job, bool pixels = false, const char* suffix = "") {
  PwgSummary summary = SummarizePwg(job.output(), std::uint64_t{1} << 31, pixels);
  EXPECT_EQ(summary.error, "");
  if (const char* dir = std::getenv("VRX_PIPELINE_DUMP")) {
    const std::string name = std::string(dir) + "/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + ".pwg";
    if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
      std::fwrite(job.output().data(), 1, job.output().size(), file);
      std::fclose(file);
    }
  }
  return summary;
}

TEST(NativePipeline, TextPageRendersTheSameBandedAndWhole) {
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kText, 150);
  std::uint64_t hashes[2] = {};
  for (const bool banding : {true, false}) {
    NativeJobOptions o = A4(150);
    o.banding = banding;
    NativeJob job(o);
    ASSERT_EQ(job.SendMemoryPage(page, true), 1);
    ASSERT_EQ(job.End(), 1);
    EXPECT_EQ(job.error_flags(), 0u);
    EXPECT_TRUE(job.loaded_modules().empty());
    const PwgSummary summary = Decode(job);
    ASSERT_EQ(summary.pages.size(), 1u);
    EXPECT_EQ(summary.pages[0].width, 1240u);
    EXPECT_EQ(summary.pages[0].height, 1754u);
    EXPECT_EQ(summary.pages[0].dpi_x, 150u);
    EXPECT_GT(summary.pages[0].ink_pixels, 10000u);
    hashes[banding ? 0 : 1] = summary.pages[0].pixel_hash;
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0], kTextPageHash150) << std::hex << "0x" << hashes[0];
}

TEST(NativePipeline, LandscapeGivesTheRotatedPortraitPixels) {
  // The same landscape page: once as a landscape job (the raster stays
  // portrait and the page is turned onto it), once as a portrait job whose
  // page is wider than high.
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kGrid, 100, true);
  NativeJobOptions turned = A4(100, true);
  NativeJobOptions wide = A4(100, true);
  wide.orientation = 1;
  NativeJob a(turned), b(wide);
  ASSERT_EQ(a.SendMemoryPage(page, true), 1);
  ASSERT_EQ(b.SendMemoryPage(page, true), 1);
  ASSERT_EQ(a.End(), 1);
  ASSERT_EQ(b.End(), 1);
  const PwgSummary ra = Decode(a, true, "-turned"), rb = Decode(b, true, "-wide");
  ASSERT_EQ(ra.pages.size(), 1u);
  ASSERT_EQ(rb.pages.size(), 1u);
  const PwgPage& p = ra.pages[0];
  const PwgPage& q = rb.pages[0];
  ASSERT_EQ(p.width, q.height);
  ASSERT_EQ(p.height, q.width);
  EXPECT_GT(q.ink_pixels, 0u);
  EXPECT_EQ(p.ink_pixels, q.ink_pixels);
  // Page pixel (x, y) lands on raster pixel (y, W - 1 - x).
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < q.height; ++y) {
    for (std::uint32_t x = 0; x < q.width; ++x) {
      if (!SamePixel(PixelAt(q, x, y), PixelAt(p, y, q.width - 1 - x))) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(NativePipeline, TwoUpSheetWithOneEmptySlot) {
  // Two-up: the sheet is turned to landscape, each cell an A5 page. One page
  // only: it fills slot 0, the left cell, which lies in the raster's lower
  // half (the raster stays portrait).
  pagemaker::PageSetup cell_setup;
  cell_setup.dpi = 150 * 707 / 1000;
  const pagemaker::PageGeometry cell = pagemaker::Geometry(cell_setup);
  NativeJobOptions o = A4(150);
  o.nup_kind = 2;
  o.logical_width = static_cast<std::uint32_t>(cell.width);
  o.logical_height = static_cast<std::uint32_t>(cell.height);
  int reads = 0;
  o.control_word = [&](int) { ++reads; return 0; };
  NativeJob job(o);
  // N-up slots keep pointing at their pages until the sheet is rendered.
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kGrid, cell_setup.dpi);
  ASSERT_EQ(job.SendMemoryPage(page, true), 1);
  ASSERT_EQ(job.End(), 1);
  const PwgSummary summary = Decode(job, true);
  ASSERT_EQ(summary.pages.size(), 1u);
  const PwgPage& sheet = summary.pages[0];
  std::uint64_t top = 0, bottom = 0;
  for (std::uint32_t y = 0; y < sheet.height; ++y) {
    for (std::uint32_t x = 0; x < sheet.width; ++x) {
      if (!IsWhite(PixelAt(sheet, x, y))) (y < sheet.height / 2 ? top : bottom) += 1;
    }
  }
  EXPECT_EQ(top, 0u);
  EXPECT_GT(bottom, 0u);
  // The band counter divides by the two slots: with one of them empty it
  // reaches half the bands.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(job::Read<job::progress::PagesFinished>(job.progress_block().data()), 1);
  EXPECT_EQ(job::Read<job::progress::BandsFinished>(job.progress_block().data()), 0);  // reset at the end
}

TEST(NativePipeline, PauseWaitsAndCancelEndsThePage) {
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kOneRecord, 100);
  {
    NativeJobOptions o = A4(100);
    o.control_word = [](int read) { return read < 3 ? 1 : 0; };  // paused, then released
    NativeJob job(o);
    EXPECT_EQ(job.SendMemoryPage(page, true), 1);
    EXPECT_EQ(job.sleeps(), (std::vector<std::uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(job.End(), 1);
    EXPECT_EQ(Decode(job).pages.size(), 1u);
  }
  {
    NativeJobOptions o = A4(100);
    o.control_word = [](int read) { return read == 0 ? 1 : read == 1 ? 7 : 3; };  // paused, then cancelled
    NativeJob job(o);
    EXPECT_EQ(job.SendMemoryPage(page, true), 0);
    EXPECT_EQ(job.sleeps().size(), 2u);
    EXPECT_TRUE(job.error_flags() & job::kErrorJobFailed);
    EXPECT_EQ(job.End(), 1);
    EXPECT_TRUE(job.loaded_modules().empty());
  }
}

// Every rendering mode has its engine: monochrome (ColorMode 1) in slot 2,
// default quality (QualityFlags bit 1 clear, or ImageQuality other than 1)
// in slot 0, mode 2 in slot 1. Each job prints its page and unloads
// everything at its end.
TEST(NativePipeline, EveryRenderingModeHasItsEngine) {
  struct Case {
    const char* name;
    std::int16_t color_mode;
    std::uint8_t quality_flags;
    std::int16_t image_quality;
    int slot;
  } const cases[] = {
      {"monochrome", 1, 0x2, 1, 2},
      {"default quality", 0, 0, 1, 0},
      {"image quality 2", 0, 0x2, 2, 0},
      {"mode 2", 0, 0x2, 1, 1},
  };
  for (const Case& c : cases) {
    NativeJobOptions o = A4(100);
    o.color_mode = c.color_mode;
    o.quality_flags = c.quality_flags;
    o.image_quality = c.image_quality;
    NativeJob job(o);
    EXPECT_EQ(job.SendMemoryPage(MemoryPage(pagemaker::DemoPage::kOneRecord, 100), false), 1) << c.name;
    EXPECT_EQ(job::Read<job::ctx::CurrentEngine>(job.job()), c.slot) << c.name;
    for (int slot = 0; slot < 4; ++slot) {
      EXPECT_EQ(render::engine::EngineOf(job.job(), slot) != nullptr, slot == c.slot) << c.name << " slot " << slot;
    }
    EXPECT_EQ(job.SendMemoryPage(MemoryPage(pagemaker::DemoPage::kOneRecord, 100, false, 2), true), 1) << c.name;
    EXPECT_EQ(job.error_flags(), 0u) << c.name;
    EXPECT_EQ(job.End(), 1) << c.name;
    EXPECT_TRUE(job.loaded_modules().empty()) << c.name;
    EXPECT_EQ(Decode(job).pages.size(), 2u) << c.name;
  }
}

TEST(NativePipeline, BadSpoolEndsTheSlotAndTheJobGoesOn) {
  std::vector<std::uint8_t> bad = MemoryPage(pagemaker::DemoPage::kGrid, 100);
  // A record claiming a length under 4 right at the start of the records.
  ASSERT_GT(bad.size(), 760u);
  bad[748] = 50;
  bad[749] = 0;
  bad[752] = 0xFF;
  bad[753] = 0xFF;
  bad[754] = 0xFF;
  bad[755] = 0xFF;  // a count whose points run far past the page
  NativeJob job(A4(100));
  EXPECT_EQ(job.SendMemoryPage(bad, false), 1);
  EXPECT_TRUE(job.error_flags() & 0x8u);
  EXPECT_EQ(job.SendMemoryPage(MemoryPage(pagemaker::DemoPage::kGrid, 100, false, 2), true), 1);
  EXPECT_EQ(job.End(), 1);
  const PwgSummary summary = Decode(job);
  ASSERT_EQ(summary.pages.size(), 2u);
  EXPECT_GT(summary.pages[1].ink_pixels, 0u);
}

// A poster tile shows the part of the poster at its tile offset: tile 3 of a
// 2x2 poster is the lower right quarter of the same page printed whole.
TEST(NativePipeline, PosterTileLandsAtItsTileOffset) {
  const std::vector<std::uint8_t> poster = MemoryPage(pagemaker::DemoPage::kGrid, 200);
  pagemaker::PageSetup big;
  big.dpi = 200;
  const pagemaker::PageGeometry whole = pagemaker::Geometry(big);
  NativeJobOptions o = A4(100);
  o.poster_kind = -1;
  o.logical_width = static_cast<std::uint32_t>(whole.width);
  o.logical_height = static_cast<std::uint32_t>(whole.height);
  NativeJob tiles(o);
  ASSERT_EQ(tiles.SendMemoryPage(poster, true, 0x8), 1);  // tile 3 only
  ASSERT_EQ(tiles.End(), 1);

  NativeJobOptions w = A4(100);
  w.page_width = o.page_width * 2;
  w.page_height = o.page_height * 2;
  w.logical_width = o.logical_width;
  w.logical_height = o.logical_height;
  w.dpi = 100;  // the same pixels on a sheet large enough for the whole poster
  NativeJob one(w);
  ASSERT_EQ(one.SendMemoryPage(poster, true), 1);
  ASSERT_EQ(one.End(), 1);

  const PwgSummary t = Decode(tiles, true, "-tile3"), p = Decode(one, true, "-whole");
  ASSERT_EQ(t.pages.size(), 1u);
  ASSERT_EQ(p.pages.size(), 1u);
  const PwgPage& tile = t.pages[0];
  const PwgPage& page = p.pages[0];
  EXPECT_GT(tile.ink_pixels, 0u);
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < tile.height; ++y) {
    for (std::uint32_t x = 0; x < tile.width; ++x) {
      if (!SamePixel(PixelAt(tile, x, y), PixelAt(page, x + tile.width, y + tile.height))) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// The page length a sheet substitutes (roll paper) is the job's again after
// the sheet, also when the sheet fails.
TEST(NativePipeline, SubstitutedPageLengthIsRestoredWhenTheSheetFails) {
  NativeJobOptions o = A4(100);
  o.feature_flags = job::kFeatureRollPaper;
  o.raster_module = u"VRX7RASNT.DLL";  // no page transform: the start page fails
  NativeJob job(o);
  job::Write<job::ctx::RollLengthY>(job.job(), 500);
  const std::uint32_t height = job::Read<job::settings::PageHeight>(job.job());
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kOneRecord, 100);
  EXPECT_EQ(job.SendMemoryPage(page, true), 0);
  EXPECT_EQ(job::Read<job::settings::PageHeight>(job.job()), height);
  EXPECT_TRUE(job.error_flags() & job::kErrorJobFailed);
  EXPECT_EQ(job.End(), 1);
  EXPECT_TRUE(job.loaded_modules().empty());
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// Counts what goes through it and inverts it.
class CountingTransform : public render::color::ColorTransform {
 public:
  bool Convert(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override {
    pixels += count;
    ++calls;
    for (std::size_t i = 0; i < 3 * count; ++i) out[i] = static_cast<std::uint8_t>(255 - in[i]);
    return true;
  }
  std::size_t pixels = 0, calls = 0;
};

// The four tiles of a 2x2 poster of the photo page: each record is converted
// on the first tile, the other three take the kept copies.
TEST(NativePipeline, PosterTilesConvertEveryRecordOnce) {
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kPhoto, 100);
  CountingTransform images, colours;
  NativeJobOptions o = A4(100);
  o.poster_kind = -1;
  o.feature_flags = job::kFeaturePoster;
  o.transforms = {&images, &colours, &colours};
  NativeJob tiles(o);
  ASSERT_EQ(tiles.SendMemoryPage(page, true), 1);
  ASSERT_EQ(tiles.End(), 1);
  EXPECT_EQ(Decode(tiles).pages.size(), 4u);
  EXPECT_GT(tiles.records_converted(), 0u);
  EXPECT_EQ(tiles.records_reused(), 3 * tiles.records_converted());
  const std::size_t image_pixels = images.pixels;

  // The same page once, unposterised: the same transform work.
  CountingTransform images_once, colours_once;
  NativeJobOptions w = A4(100);
  w.transforms = {&images_once, &colours_once, &colours_once};
  NativeJob once(w);
  ASSERT_EQ(once.SendMemoryPage(page, true), 1);
  ASSERT_EQ(once.End(), 1);
  EXPECT_EQ(once.records_reused(), 0u);
  EXPECT_EQ(image_pixels, images_once.pixels);
  EXPECT_EQ(colours.calls, colours_once.calls);
  EXPECT_GT(image_pixels, 0u);
}

}  // namespace
}  // namespace vrx::test

namespace vrx::test {
namespace {

// A page of the given records: a black or a red box, or nothing to draw.
enum class Content { kGrey, kRed, kBlank };
std::vector<std::uint8_t> BoxPage(Content content) {
  pagemaker::RecordWriter w;
  w.ClipReset();
  if (content != Content::kBlank) {
    const pagemaker::Rgb colour = content == Content::kGrey ? pagemaker::Rgb{0, 0, 0} : pagemaker::Rgb{220, 20, 20};
    w.Brush(render::spool::kBrushSolid, colour);
    w.Pen(render::spool::kPenNull, 0, colour);
    w.BeginPath({100, 100, 400, 300});
    w.RectangleSegment({100, 100, 400, 300});
    w.EndPath(render::spool::kModeFill);
  }
  w.DrawReset();
  w.Summary();
  EXPECT_TRUE(w.ok()) << w.error();
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, w.bytes(), page));
  return page;
}

bool AllGrey(const PwgPage& page) {
  for (std::size_t i = 0; i + 2 < page.pixels.size(); i += 3) {
    if (page.pixels[i] != page.pixels[i + 1] || page.pixels[i + 1] != page.pixels[i + 2]) return false;
  }
  return true;
}

TEST(NativePipeline, BlankSheetsSendNothing) {
  const auto blank = BoxPage(Content::kBlank), red = BoxPage(Content::kRed);
  NativeJobOptions o = A4(100);
  o.extra_job_flags = job::kJobBlankSuppression;
  NativeJob only_blank(o);
  ASSERT_EQ(only_blank.SendMemoryPage(blank, false), 1);
  ASSERT_EQ(only_blank.SendMemoryPage(blank, true), 1);
  ASSERT_EQ(only_blank.End(), 1);
  EXPECT_TRUE(only_blank.output().empty());
  EXPECT_EQ(only_blank.error_flags(), 0u);

  NativeJob mixed(o);
  ASSERT_EQ(mixed.SendMemoryPage(blank, false), 1);
  ASSERT_EQ(mixed.SendMemoryPage(red, false), 1);
  ASSERT_EQ(mixed.SendMemoryPage(blank, true), 1);
  ASSERT_EQ(mixed.End(), 1);
  EXPECT_EQ(Decode(mixed).pages.size(), 1u);

  // Without the switch a blank page is a white sheet.
  NativeJob kept(A4(100));
  ASSERT_EQ(kept.SendMemoryPage(blank, true), 1);
  ASSERT_EQ(kept.End(), 1);
  EXPECT_EQ(Decode(kept).pages.size(), 1u);
}

TEST(NativePipeline, BlackOnlyJobOnPrintPath3HasNoColour) {
  const auto grey = BoxPage(Content::kGrey), red = BoxPage(Content::kRed);
  NativeJobOptions o = A4(100);
  o.print_path = 3;
  o.extra_job_flags = job::kJobBlackCheck;
  NativeJob black(o);
  ASSERT_EQ(black.SendMemoryPage(grey, false), 1);
  EXPECT_TRUE(job::Read<job::ctx::JobOptions>(black.job()) & render::kOptionBlackOnly);
  ASSERT_EQ(black.SendMemoryPage(grey, true), 1);
  ASSERT_EQ(black.End(), 1);
  const PwgSummary summary = Decode(black, true);
  ASSERT_EQ(summary.pages.size(), 2u);
  for (const PwgPage& page : summary.pages) EXPECT_TRUE(AllGrey(page));

  // A colour sheet switches black-only off again (the engine restarts).
  NativeJob mixed(o);
  ASSERT_EQ(mixed.SendMemoryPage(grey, false), 1);
  ASSERT_EQ(mixed.SendMemoryPage(red, true), 1);
  EXPECT_FALSE(job::Read<job::ctx::JobOptions>(mixed.job()) & render::kOptionBlackOnly);
  ASSERT_EQ(mixed.End(), 1);
  // The restarted engine began a document of its own: two streams.
  const std::vector<std::uint8_t>& out = mixed.output();
  const std::uint8_t sync[4] = {'R', 'a', 'S', '2'};
  auto second = std::search(out.begin() + 4, out.end(), std::begin(sync), std::end(sync));
  ASSERT_NE(second, out.end());
  const PwgSummary first_stream = SummarizePwg({out.begin(), second}, std::uint64_t{1} << 31, true);
  const PwgSummary second_stream = SummarizePwg({second, out.end()}, std::uint64_t{1} << 31, true);
  ASSERT_EQ(first_stream.pages.size(), 1u);
  ASSERT_EQ(second_stream.pages.size(), 1u);
  EXPECT_TRUE(AllGrey(first_stream.pages[0]));
  EXPECT_FALSE(AllGrey(second_stream.pages[0]));

  // Elsewhere a black-only sheet takes the monochrome engine: it prints,
  // grey.
  NativeJobOptions elsewhere = A4(100);
  elsewhere.extra_job_flags = job::kJobBlackCheck;
  NativeJob monochrome(elsewhere);
  EXPECT_EQ(monochrome.SendMemoryPage(grey, true), 1);
  EXPECT_EQ(monochrome.error_flags(), 0u);
  EXPECT_EQ(monochrome.End(), 1);
  const PwgSummary printed = Decode(monochrome, true, "-elsewhere");
  ASSERT_EQ(printed.pages.size(), 1u);
  EXPECT_TRUE(AllGrey(printed.pages[0]));
  EXPECT_GT(printed.pages[0].ink_pixels, 0u);
}

// ---- Rendering modes 1 and 3 ---------------------------------------------------

// A page of one colour: a filled box and a thick line of a darker shade.
std::vector<std::uint8_t> ColourPage(pagemaker::Rgb fill, pagemaker::Rgb line) {
  pagemaker::RecordWriter w;
  w.ClipReset();
  w.Brush(render::spool::kBrushSolid, fill);
  w.Pen(render::spool::kPenNull, 0, fill);
  w.BeginPath({60, 80, 700, 900});
  w.RectangleSegment({60, 80, 700, 900});
  w.EndPath(render::spool::kModeFill);
  w.Pen(render::spool::kPenSolid, 12, line);
  w.BeginPath({100, 100, 800, 1000}, render::spool::kFlagPenGrow);
  const std::vector<pagemaker::Point> points = {{100, 1000}, {800, 100}};
  w.Polyline(points);
  w.EndPath(render::spool::kModeStroke);
  w.DrawReset();
  w.Summary();
  EXPECT_TRUE(w.ok()) << w.error();
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, w.bytes(), page));
  return page;
}

// The pages of one job, decoded.
PwgSummary RenderPages(const NativeJobOptions& o, const std::vector<std::vector<std::uint8_t>>& pages,
                       const char* suffix) {
  NativeJob job(o);
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(job.SendMemoryPage(pages[i], i + 1 == pages.size()), 1) << i;
  EXPECT_EQ(job.error_flags(), 0u);
  EXPECT_EQ(job.End(), 1);
  EXPECT_TRUE(job.loaded_modules().empty());
  return Decode(job, true, suffix);
}

// Pixels of |grey| that are not neutral, and those further than one level
// from |colour|'s pixel turned grey by the weights 30/59/11.
struct GreyCompare {
  std::size_t not_neutral = 0, off = 0;
};
GreyCompare CompareGrey(const PwgPage& grey, const PwgPage& colour) {
  GreyCompare result;
  EXPECT_EQ(grey.pixels.size(), colour.pixels.size());
  for (std::size_t i = 0; i + 2 < std::min(grey.pixels.size(), colour.pixels.size()); i += 3) {
    const std::uint8_t* g = grey.pixels.data() + i;
    const std::uint8_t* c = colour.pixels.data() + i;
    if (g[0] != g[1] || g[1] != g[2]) ++result.not_neutral;
    const int want = render::engine::GreyLevel(c[0], c[1], c[2]);
    if (std::abs(int{g[0]} - want) > 1) ++result.off;
  }
  return result;
}

// A monochrome job prints its red and its blue page grey: every pixel
// neutral, and the grey of the same page in colour (mode 2).
TEST(NativePipeline, MonochromeJobPrintsGreyPages) {
  const std::vector<std::vector<std::uint8_t>> pages = {ColourPage({220, 20, 20}, {120, 0, 0}),
                                                        ColourPage({30, 60, 230}, {0, 0, 120})};
  NativeJobOptions mono = A4(100);
  mono.color_mode = 1;
  const PwgSummary grey = RenderPages(mono, pages, "-mono");
  const PwgSummary colour = RenderPages(A4(100), pages, "-colour");
  ASSERT_EQ(grey.pages.size(), 2u);
  ASSERT_EQ(colour.pages.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_FALSE(AllGrey(colour.pages[i])) << i;
    EXPECT_GT(grey.pages[i].ink_pixels, 100000u) << i;
    const GreyCompare compare = CompareGrey(grey.pages[i], colour.pages[i]);
    EXPECT_EQ(compare.not_neutral, 0u) << i;
    EXPECT_EQ(compare.off, 0u) << i;
  }
  // The box itself: red 220, 20, 20 is grey 80; blue 30, 60, 230 is 70.
  EXPECT_EQ(PixelAt(grey.pages[0], 300, 600)[0], 80);
  EXPECT_EQ(PixelAt(grey.pages[1], 300, 600)[0], 70);

  // The black-only option is set while the monochrome engine prints and
  // reaches the UI module (and through it the output module) as bit 4.
  NativeJob job(mono);
  ASSERT_EQ(job.SendMemoryPage(pages[0], false), 1);
  EXPECT_TRUE(job::Read<job::ctx::JobOptions>(job.job()) & render::kOptionBlackOnly);
  EXPECT_TRUE(job.ui_options() & 0x10);
  ASSERT_EQ(job.End(), 1);
}

// The text page (colour shapes, images, text) in a monochrome job: its
// grey against the colour page, and the sheet the Windows DLL must print
// too (jobplay --mode 1 through a FILE: printer).
TEST(NativePipeline, MonochromeTextPage) {
  const std::vector<std::uint8_t> page = MemoryPage(pagemaker::DemoPage::kText, 150);
  NativeJobOptions mono = A4(150);
  mono.color_mode = 1;
  const PwgSummary grey = RenderPages(mono, {page}, "-mono");
  const PwgSummary colour = RenderPages(A4(150), {page}, "-colour");
  ASSERT_EQ(grey.pages.size(), 1u);
  ASSERT_EQ(colour.pages.size(), 1u);
  EXPECT_EQ(colour.pages[0].pixel_hash, kTextPageHash150);
  const GreyCompare compare = CompareGrey(grey.pages[0], colour.pages[0]);
  EXPECT_EQ(compare.not_neutral, 0u);
  EXPECT_EQ(compare.off, 0u);
  EXPECT_EQ(grey.pages[0].pixel_hash, kMonochromeTextPageHash150) << std::hex << "0x" << grey.pages[0].pixel_hash;
}

// Rendering mode 3 draws as mode 2 does: default quality and a style-1
// watermark give mode 2's pixels, with the engine of slot 0.
TEST(NativePipeline, ModeThreeDrawsAsModeTwo) {
  const std::vector<std::uint8_t> text = MemoryPage(pagemaker::DemoPage::kText, 150);
  NativeJobOptions quality = A4(150);
  quality.quality_flags = 0;
  const PwgSummary default_quality = RenderPages(quality, {text}, "-default");
  ASSERT_EQ(default_quality.pages.size(), 1u);
  EXPECT_EQ(default_quality.pages[0].pixel_hash, kTextPageHash150);

  // A stamp above the text: MarkStyle 1 asks for mode 3, MarkStyle 0 (the
  // same stamp) leaves mode 2.
  pagemaker::PageSetup setup;
  setup.dpi = 150;
  std::vector<std::uint8_t> records;
  std::string error;
  ASSERT_TRUE(pagemaker::MakeDemoPage(pagemaker::DemoPage::kText, setup, pagemaker::PhotoSource{}, records, error));
  pagemaker::PageHeaderFields fields;
  fields.watermark.on = true;
  fields.watermark.flags = 0x8 | 0x2;
  fields.watermark.stamp = 106;
  fields.watermark.color = 0x0000FF;
  fields.watermark.size = 80;
  std::vector<std::uint8_t> stamped;
  ASSERT_TRUE(pagemaker::MakeMemoryPage(fields, records, stamped));
  std::uint64_t hashes[2] = {};
  for (const std::int16_t style : {std::int16_t{0}, std::int16_t{1}}) {
    NativeJobOptions o = A4(150);
    o.layout_flags = job::kLayoutWatermark;
    o.mark_style = style;
    for (const resgen::StampFormat& f : resgen::StampFormats()) o.stamps[f.number] = resgen::EncodeStamp(f);
    NativeJob job(o);
    ASSERT_EQ(job.SendMemoryPage(stamped, false), 1);
    EXPECT_EQ(job::Read<job::ctx::CurrentEngine>(job.job()), style == 1 ? 0 : 1);
    ASSERT_EQ(job.End(), 1);
    EXPECT_EQ(job.error_flags(), 0u);
    const PwgSummary summary = Decode(job, false, style == 1 ? "-style1" : "-style0");
    ASSERT_EQ(summary.pages.size(), 1u);
    hashes[style] = summary.pages[0].pixel_hash;
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_NE(hashes[0], kTextPageHash150);  // the stamp is there
}

// Job flag 0x2000 with sheets black, colour, black: the first sheet takes
// the monochrome engine; the colour sheet ends it (the output module closes
// and opens again: a second stream with its own sync word) and switches the
// check off, so the last black sheet stays with the colour engine.
TEST(NativePipeline, BlackCheckSwitchesEngineBetweenStreams) {
  pagemaker::PageSetup setup;
  setup.dpi = 150;
  std::vector<std::uint8_t> records;
  std::string error;
  ASSERT_TRUE(jobplay::MakeBlackPage(setup, records, error)) << error;
  std::vector<std::uint8_t> black;
  ASSERT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, records, black));
  const std::vector<std::uint8_t> text = MemoryPage(pagemaker::DemoPage::kText, 150);

  NativeJobOptions o = A4(150);
  o.extra_job_flags = job::kJobBlackCheck;
  NativeJob job(o);
  ASSERT_EQ(job.SendMemoryPage(black, false), 1);
  EXPECT_EQ(job::Read<job::ctx::CurrentEngine>(job.job()), 2);
  EXPECT_TRUE(job::Read<job::ctx::JobOptions>(job.job()) & render::kOptionBlackOnly);
  EXPECT_TRUE(job.ui_options() & 0x10);
  ASSERT_EQ(job.SendMemoryPage(text, false), 1);
  EXPECT_EQ(job::Read<job::ctx::CurrentEngine>(job.job()), 1);
  EXPECT_FALSE(job::Read<job::ctx::JobOptions>(job.job()) & render::kOptionBlackOnly);
  EXPECT_FALSE(job::Read<job::ctx::JobFlags>(job.job()) & job::kJobBlackCheck);
  EXPECT_FALSE(job.ui_options() & 0x10);
  EXPECT_EQ(render::engine::EngineOf(job.job(), 2), nullptr);
  ASSERT_EQ(job.SendMemoryPage(black, true), 1);
  EXPECT_EQ(job::Read<job::ctx::CurrentEngine>(job.job()), 1);
  EXPECT_EQ(job.error_flags(), 0u);
  ASSERT_EQ(job.End(), 1);
  EXPECT_TRUE(job.loaded_modules().empty());

  const PwgSummary summary = Decode(job, true);
  EXPECT_EQ(summary.streams, 2u);
  ASSERT_EQ(summary.pages.size(), 3u);
  EXPECT_TRUE(AllGrey(summary.pages[0]));
  EXPECT_FALSE(AllGrey(summary.pages[1]));
  EXPECT_EQ(summary.pages[1].pixel_hash, kTextPageHash150);
  EXPECT_GT(summary.pages[0].ink_pixels, 10000u);
  // Black and white alone: the same pixels from either engine.
  EXPECT_EQ(summary.pages[0].pixel_hash, summary.pages[2].pixel_hash);
  // The second stream starts with its own sync word right after page 1.
  const std::vector<std::uint8_t>& out = job.output();
  std::size_t syncs = 0;
  for (std::size_t i = 0; i + 4 <= out.size(); ++i) syncs += std::memcmp(out.data() + i, "RaS2", 4) == 0;
  EXPECT_GE(syncs, 2u);
  EXPECT_EQ(summary.pages[0].pixel_hash, kBlackPageHash150) << std::hex << "0x" << summary.pages[0].pixel_hash;
}

}  // namespace
}  // namespace vrx::test
