// The band pipeline end to end, natively: pages from the page maker go
// through the job frame, the band sheet renderer, the raster engine and the
// stand-in raster and output modules; the PWG Raster that leaves is decoded
// and looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/color/record_conversion.h"
#include "render/layout/job_context_layout.h"
#include "render/sheet/expected_pixels.h"
#include "render/sheet/sheet_rules.h"
#include "standins/output/pwg_summary.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/record_writer.h"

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

TEST(NativePipeline, RenderingModesWithoutAnEngineFailTheSheet) {
  NativeJobOptions o = A4(100);
  o.color_mode = 1;
  NativeJob job(o);
  EXPECT_EQ(job.SendMemoryPage(MemoryPage(pagemaker::DemoPage::kOneRecord, 100), true), 0);
  EXPECT_EQ(job.error_flags(), job::kErrorJobFailed | job::kErrorFirstPageEnded);
  EXPECT_EQ(job.End(), 1);
  EXPECT_TRUE(job.loaded_modules().empty());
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

  // Elsewhere a black-only sheet asks for the black engine, which this
  // library does not make: the sheet fails.
  NativeJobOptions elsewhere = A4(100);
  elsewhere.extra_job_flags = job::kJobBlackCheck;
  NativeJob fails(elsewhere);
  EXPECT_EQ(fails.SendMemoryPage(grey, true), 0);
  EXPECT_TRUE(fails.error_flags() & job::kErrorJobFailed);
}

}  // namespace
}  // namespace vrx::test
