// The preview natively over the stand-ins: pages made by the page maker with
// their job file, analysed into an index file, their headers edited, and
// rectangles rendered into bitmaps, compared with the same pages printed by
// the band pipeline.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"
#include "render/preview/preview_handle.h"
#include "standins/output/pwg_summary.h"
#include "standins/preview/standin_preview_platform.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/job_file.h"
#include "tools/pagemaker/page_builder.h"

namespace vrx::test {
namespace {

// The text page at 100 dpi, id 1: at a quarter scale whole (207 x 293), and
// at scale 1 the 400 x 300 rectangle at (101, 203).
constexpr std::uint64_t kQuarterHash = 0x3bede9728a679871ull;
// PictureHash covers the colour bytes of every pixel, so one changed pixel is enough to miss
// either value. The Wine run shares them, so a deliberate change to the picture has to be carried
// over there too.
constexpr std::uint64_t kFullHash = 0x31bfd4ba81453b6full;

namespace fs = std::filesystem;
namespace pv = render::preview;
namespace job = render::job;
using standin::preview::MakeStandinPreviewPlatform;
using standin::preview::StandinOptions;
using standin::preview::UiVariant;

// Gives each test its own directory, and writes jobs there with WriteJob. Open makes preview
// handles that the fixture owns, so a test must not free them itself. ReadAll and HeaderU32 go
// back to the files on disk, which shows what an edit wrote rather than what a handle remembers.
class PreviewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the fixture's address and the test's name, which keeps tests apart when they
    // run at the same time. An address can repeat between runs, so SetUp clears a leftover
    // directory first.
    dir_ = fs::temp_directory_path() /
           ("vrx-preview-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The handles go before the directory, because freeing the last handle of a family removes its
    // index file.
    for (pv::PreviewHandle* h : handles_) pv::FreePreview(h);
    fs::remove_all(dir_);
  }

  // Only the dpi departs from the defaults, as in Records and PrintedPage, so the geometry, the
  // page contents and the printed page agree in size.
  pagemaker::PageGeometry Page(std::uint32_t dpi) {
    pagemaker::PageSetup setup;
    setup.dpi = dpi;
    return pagemaker::Geometry(setup);
  }
  std::vector<std::uint8_t> Records(pagemaker::DemoPage kind, std::uint32_t dpi) {
    pagemaker::PageSetup setup;
    setup.dpi = dpi;
    std::vector<std::uint8_t> records;
    std::string error;
    EXPECT_TRUE(pagemaker::MakeDemoPage(kind, setup, pagemaker::PhotoSource{}, records, error)) << error;
    return records;
  }
  // The job file and |count| page files numbered |first|, |first| + step...
  std::vector<std::u16string> WriteJob(const pagemaker::JobFileSetup& setup, std::uint32_t count,
                                       pagemaker::DemoPage kind = pagemaker::DemoPage::kText, std::uint32_t dpi = 100,
                                       std::uint32_t first = 1, std::uint32_t step = 1) {
    // Builds one job file and one set of records, then writes the same records behind a different
    // header for each page. The pages of a job therefore differ in file name and physical number,
    // not in content.
    const pagemaker::PageGeometry page = Page(dpi);
    const std::vector<std::uint8_t> job_file = pagemaker::MakeJobFile(page, setup);
    std::string error;
    const std::vector<pagemaker::PageFile> job = {{"JOB.DAT", job_file}};
    // The helpers return values, so they use EXPECT: gtest's ASSERT macros need a function
    // returning void. A failed write is reported here and the test goes on.
    EXPECT_TRUE(pagemaker::WriteFiles(dir_.string(), job, error)) << error;
    const std::vector<std::uint8_t> records = Records(kind, dpi);
    std::vector<std::u16string> paths;
    for (std::uint32_t i = 0; i < count; ++i) {
      pagemaker::PageHeaderFields fields;
      // With first 1 and step 1, three pages get 1, 2 and 3; with first 5 and step 2 they would
      // get 5, 7 and 9. The file names count from PAGE1 in both cases.
      fields.physical_page = first + i * step;
      // The header carries a bare name, and the job file lies in the same directory as the pages.
      fields.job_file_name = u"JOB.DAT";
      // The size comes from the same geometry and setup that made the job file, so header and job
      // file describe the same driver data.
      fields.job_data_size = static_cast<std::uint32_t>(pagemaker::MakeJobDriverData(page, setup).size());
      const std::string name = "PAGE" + std::to_string(i + 1) + ".SPL";
      std::vector<pagemaker::PageFile> files;
      // The chain may fill more than one file, and all of them are written, but the caller gets
      // only the path under this name.
      EXPECT_TRUE(pagemaker::MakeChain(fields, records, name, {}, files, error)) << error;
      EXPECT_TRUE(pagemaker::WriteFiles(dir_.string(), files, error)) << error;
      const std::string path = (dir_ / name).string();
      // Widens byte by byte, and the reading side narrows the same way, so this holds for plain
      // ASCII paths.
      paths.emplace_back(path.begin(), path.end());
    }
    return paths;
  }
  pv::PreviewHandle& Open(const StandinOptions& options = {}) {
    pv::PreviewHandle* h = pv::InitPreview(MakeStandinPreviewPlatform(options), u"VRX7UI64.DLL");
    EXPECT_NE(h, nullptr);
    handles_.push_back(h);
    return *h;
  }
  // A file that can't be opened gives an empty vector, the same as an empty file, so a caller that
  // needs content has to check for it.
  std::vector<std::uint8_t> ReadAll(const std::u16string& path) {
    const std::string narrow(path.begin(), path.end());
    std::vector<std::uint8_t> bytes;
    if (std::FILE* f = std::fopen(narrow.c_str(), "rb")) {
      std::uint8_t buffer[65536];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
      std::fclose(f);
    }
    return bytes;
  }
  // Reads the whole file afresh on each call, so a value changed by an edit is seen at once. A
  // file shorter than offset + 4 gives 0.
  std::uint32_t HeaderU32(const std::u16string& path, std::size_t offset) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    std::uint32_t v = 0;
    if (bytes.size() >= offset + 4) std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }

  fs::path dir_;
  // Handles made by Open, each freed once in TearDown.
  std::vector<pv::PreviewHandle*> handles_;
};

// A bitmap of |width| x |height| behind its 52-byte header, filled with 0xEE.
std::vector<std::uint8_t> Bitmap(std::int32_t width, std::int32_t height) {
  // Four bytes a pixel need no padding at the row ends, so a 400 x 300 bitmap holds 480000 bytes
  // after the header. The 0xEE fill is neither black nor white, so pixels a render leaves alone
  // don't pass for either.
  std::vector<std::uint8_t> bitmap(pv::kBitmapHeaderSize + std::size_t(width) * std::size_t(height) * 4, 0xEE);
  const std::uint32_t header = 40, size = static_cast<std::uint32_t>(width * height * 4);
  const std::uint16_t planes = 1, bits = 32;
  // A negative height marks a top-down bitmap: the first row in memory is the top one. The pixel
  // comparisons below count rows from the top and depend on this.
  const std::int32_t top_down = -height;
  std::memcpy(bitmap.data(), &header, 4);
  std::memcpy(bitmap.data() + pv::kBitmapWidth, &width, 4);
  std::memcpy(bitmap.data() + pv::kBitmapHeight, &top_down, 4);
  std::memcpy(bitmap.data() + 12, &planes, 2);
  std::memcpy(bitmap.data() + pv::kBitmapBitCount, &bits, 2);
  std::memcpy(bitmap.data() + pv::kBitmapImageSize, &size, 4);
  return bitmap;
}

TEST_F(PreviewFixture, FourUpJobAnalysesToZeroZeroZeroAndThePageNumber) {
  pagemaker::JobFileSetup setup;
  setup.nup_kind = 3;
  const auto paths = WriteJob(setup, 4);
  pv::PreviewHandle& h = Open();
  std::vector<std::uint32_t> answers;
  for (const auto& path : paths) answers.push_back(pv::AnalyzePage(h, path.c_str()));
  // The first three pages only fill slots of the sheet and answer 0. The fourth completes it and
  // answers its own number, 4, which is then the id to ask for.
  EXPECT_EQ(answers, (std::vector<std::uint32_t>{0, 0, 0, 4}));
  const std::u16string index = pv::IndexPathOf(h);
  EXPECT_TRUE(fs::exists(std::string(index.begin(), index.end())));
  pv::PageData data{};
  ASSERT_TRUE(pv::GetPageData(h, 4, data));
  for (std::size_t slot = 0; slot < 4; ++slot) {
    // Each slot has four numbers in the table, and the first must lie below the third: slot 1
    // compares entries 4 and 6. An unfilled slot of zeros would fail.
    EXPECT_LT(data[pv::kPageDataSlotRects + 4 * slot], data[pv::kPageDataSlotRects + 4 * slot + 2]) << slot;
  }
  EXPECT_EQ(data[pv::kPageDataPrint], 1);
}

TEST_F(PreviewFixture, PosterPageGivesConsecutiveIdsAndCloserPagesMovePast) {
  pagemaker::JobFileSetup setup;
  setup.poster_kind = -2;
  // Bit 5 alone is set, so one tile of the poster is to print. Tiles count from 0 and ids from 1,
  // which makes it id 6.
  setup.poster_tiles = 1u << 5;
  const auto paths = WriteJob(setup, 2);  // physical pages 1 and 2: ids would meet
  pv::PreviewHandle& h = Open();
  EXPECT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  // One poster page takes nine ids, 1 to 9. Physical page 2 would start inside that range, so its
  // ids begin at 10 instead.
  EXPECT_EQ(pv::AnalyzePage(h, paths[1].c_str()), 10u) << "the second page's ids move past the first's";
  pv::PageData data{};
  ASSERT_TRUE(pv::GetPageData(h, 6, data));
  EXPECT_EQ(data[pv::kPageDataPrint], 1) << "the sixth id is tile 5";
  ASSERT_TRUE(pv::GetPageData(h, 5, data));
  EXPECT_EQ(data[pv::kPageDataPrint], 0);
  // Two pages of nine ids make 18, with no gap between them, and 19 is the first unknown id.
  for (std::uint32_t id = 1; id <= 18; ++id) EXPECT_TRUE(pv::GetPageData(h, id, data)) << id;
  EXPECT_FALSE(pv::GetPageData(h, 19, data));
}

TEST_F(PreviewFixture, WatermarkStyleMinusOneTurnsItOffInEveryHeader) {
  const auto paths = WriteJob({}, 3);
  pv::PreviewHandle& h = Open();
  for (const auto& path : paths) (void)pv::AnalyzePage(h, path.c_str());
  std::array<std::uint8_t, pv::kWatermarkRecordSize> record{};
  std::int16_t style = 2;
  std::memcpy(record.data(), &style, 2);
  ASSERT_TRUE(pv::SetWatermark(h, record));
  // A real style, here 2, must reach the header of each page already analysed, not just the
  // handle.
  for (const auto& path : paths) EXPECT_EQ(HeaderU32(path, render::spool::kHeaderWatermarkSwitch), 1u);
  style = pv::kNoWatermark;
  // Only the two style bytes change; the rest of the record stays as it was. The whole record is
  // compared after reading it back, so switching off must still store it.
  std::memcpy(record.data(), &style, 2);
  ASSERT_TRUE(pv::SetWatermark(h, record));
  for (const auto& path : paths) EXPECT_EQ(HeaderU32(path, render::spool::kHeaderWatermarkSwitch), 0u);
  std::array<std::uint8_t, pv::kWatermarkRecordSize> back{};
  ASSERT_TRUE(pv::GetWatermark(h, back));
  EXPECT_EQ(back, record);
}

TEST_F(PreviewFixture, PagePrintRoundTripsWithDuplexRenumbering) {
  pagemaker::JobFileSetup setup;
  setup.feature_flags = job::kFeatureDuplexNumbering;
  setup.nup_param_b = 1;
  // The shift of 30 goes to odd physical numbers when the binding edge is 1, so renumbering a page
  // can also move its shift.
  setup.nup_param_c = 30;
  const auto paths = WriteJob(setup, 3);
  pv::PreviewHandle& h = Open();
  for (const auto& path : paths) (void)pv::AnalyzePage(h, path.c_str());
  bool print = false;
  ASSERT_TRUE(pv::GetPagePrint(h, 2, print));
  EXPECT_TRUE(print);
  // Leaving page 2 out changes the numbers from 1, 2, 3 to 1, 1, 2. The second file is now odd and
  // gets the shift of 30, while the third is even and gets 0.
  ASSERT_TRUE(pv::SetPagePrint(h, 2, false));
  ASSERT_TRUE(pv::GetPagePrint(h, 2, print));
  EXPECT_FALSE(print);
  EXPECT_EQ(HeaderU32(paths[0], render::spool::kHeaderPhysicalPage), 1u) << "earlier pages keep their number";
  EXPECT_EQ(HeaderU32(paths[1], render::spool::kHeaderPhysicalPage), 1u);
  EXPECT_EQ(HeaderU32(paths[2], render::spool::kHeaderPhysicalPage), 2u);
  EXPECT_EQ(HeaderU32(paths[1], render::spool::kHeaderBindingShift), 30u) << "odd page, binding edge 1";
  EXPECT_EQ(HeaderU32(paths[2], render::spool::kHeaderBindingShift), 0u);
  // The id is still 2 although that page's header now says 1: ids from the analysis don't follow
  // the renumbering. Switching it back on restores 1, 2, 3, and the third page is odd again.
  ASSERT_TRUE(pv::SetPagePrint(h, 2, true));
  EXPECT_EQ(HeaderU32(paths[1], render::spool::kHeaderPhysicalPage), 2u);
  EXPECT_EQ(HeaderU32(paths[2], render::spool::kHeaderPhysicalPage), 3u);
  EXPECT_EQ(HeaderU32(paths[2], render::spool::kHeaderBindingShift), 30u);
  ASSERT_TRUE(pv::GetPagePrint(h, 2, print));
  EXPECT_TRUE(print);
}

TEST_F(PreviewFixture, JobDataComesFromTheBestEntryTheModuleHas) {
  pagemaker::JobFileSetup setup;
  setup.margins = {10, 20, 30, 40};
  const auto paths = WriteJob(setup, 1);
  const pagemaker::PageGeometry page = Page(100);
  for (const UiVariant variant : {UiVariant::kAll, UiVariant::kNoEx2, UiVariant::kNoEx}) {
    StandinOptions options;
    options.ui = variant;
    // Each variant gets a fresh handle on the same page file. Ids are counted per handle family,
    // so the page is id 1 every time.
    pv::PreviewHandle& h = Open(options);
    ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
    pv::PageData data{};
    ASSERT_TRUE(pv::GetPageData(h, 1, data));
    EXPECT_EQ(data[pv::kPageDataMargins + 0], 10);
    EXPECT_EQ(data[pv::kPageDataMargins + 3], 40);
    EXPECT_EQ(data[pv::kPageDataWidth], page.width + 40);
  }
  StandinOptions none;
  none.no_ui_module = true;
  pv::PreviewHandle& h = Open(none);
  // Analysis must still succeed without a module; only what the module would supply is absent.
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  pv::PageData data{};
  ASSERT_TRUE(pv::GetPageData(h, 1, data));
  EXPECT_EQ(data[pv::kPageDataMargins + 0], 0) << "no module: no margins";
}

TEST_F(PreviewFixture, DiscMaskIsZeroWhenTheModuleRefusesIt) {
  for (const bool refuse : {false, true}) {
    pagemaker::JobFileSetup setup;
    setup.disc_mask = {100, 20, 300, 400, 1};
    setup.refuse_disc_mask = refuse;
    // Both passes use the same file names, so the job is written before a new handle opens and
    // analyses it.
    const auto paths = WriteJob(setup, 1);
    pv::PreviewHandle& h = Open();
    ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
    std::int32_t mask[5] = {};
    // The mask lies as five 32-bit values in the raw bytes of the preview job. Copying them out
    // avoids reading through a pointer that may be misaligned.
    std::memcpy(mask, h.preview_job + job::ctx::DiscMask::kOffset, sizeof mask);
    EXPECT_EQ(mask[0], refuse ? 0 : 100);
    EXPECT_EQ(mask[4], refuse ? 0 : 1);
  }
}

TEST_F(PreviewFixture, LongModulePathIsRefused) {
  // 260 is the Windows path limit counting the closing zero, so 259 characters is the longest name
  // that fits.
  EXPECT_EQ(pv::InitPreview(MakeStandinPreviewPlatform(), std::u16string(260, u'a')), nullptr);
  pv::PreviewHandle* h = pv::InitPreview(MakeStandinPreviewPlatform(), std::u16string(259, u'a'));
  EXPECT_NE(h, nullptr);
  // Made without Open, so TearDown doesn't know this handle and it is freed here.
  pv::FreePreview(h);
}

// The printed page's pixels (R, G, B rows) through the band pipeline.
std::vector<std::uint8_t> PrintedPage(const std::u16string& path, std::uint32_t dpi, std::uint32_t& width) {
  // The dpi must be the one the page file was made with, since the job's page size is derived from
  // it.
  pagemaker::PageSetup setup;
  setup.dpi = dpi;
  const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
  NativeJobOptions o;
  o.dpi = static_cast<std::uint16_t>(dpi);
  o.page_width = static_cast<std::uint32_t>(g.width);
  o.page_height = static_cast<std::uint32_t>(g.height);
  NativeJob job(o);
  EXPECT_EQ(job.SendFilePage(std::string(path.begin(), path.end()), true), 1);
  EXPECT_EQ(job.End(), 1);
  const jobplay::PwgSummary summary = jobplay::SummarizePwg(job.output(), std::uint64_t{1} << 31, true);
  EXPECT_EQ(summary.pages.size(), 1u);
  // On failure the width is left as the caller set it, so callers check the returned pixels before
  // using it.
  if (summary.pages.empty()) return {};
  width = summary.pages[0].width;
  return summary.pages[0].pixels;
}

TEST_F(PreviewFixture, ScaleOneColourPreviewEqualsThePrintedPage) {
  const auto paths = WriteJob({}, 1, pagemaker::DemoPage::kText, 150);
  // Taken before printing and previewing, so the comparison at the end covers both.
  const std::vector<std::uint8_t> before = ReadAll(paths[0]);
  std::uint32_t printed_width = 0;
  const std::vector<std::uint8_t> printed = PrintedPage(paths[0], 150, printed_width);
  ASSERT_FALSE(printed.empty());
  pv::PreviewHandle& h = Open();
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  const std::int32_t x0 = 101, y0 = 203, w = 600, height = 500;
  std::vector<std::uint8_t> bitmap = Bitmap(w, height);
  ASSERT_TRUE(pv::RenderRect(h, 1, bitmap.data(), {x0, y0}, 1.0, false));
  std::size_t different = 0, inked = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = bitmap.data() + pv::kBitmapHeaderSize + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
      // The two pictures differ in layout: the bitmap has 4 bytes a pixel and rows of w, the print
      // 3 bytes and rows of printed_width. Bitmap pixel (0, 0) is compared with page pixel (101,
      // 203).
      const std::uint8_t* q = printed.data() + ((std::size_t(y0 + y) * printed_width) + std::size_t(x0 + x)) * 3;
      // The bitmap stores blue first and the print red first, hence the crossed indexes. The
      // fourth bitmap byte is not compared.
      if (p[2] != q[0] || p[1] != q[1] || p[0] != q[2]) ++different;
      if (q[0] != 0xFF || q[1] != 0xFF || q[2] != 0xFF) ++inked;
    }
  }
  // Without this, a blank part of the page would match and prove nothing.
  EXPECT_GT(inked, 1000u) << "the rectangle holds part of the page";
  EXPECT_EQ(different, 0u);
  EXPECT_EQ(ReadAll(paths[0]), before) << "the page file is untouched";
}

// ImageMagick's box reduction of the printed page against the preview at a
// quarter scale (a point sample per output pixel): small mean difference.
TEST_F(PreviewFixture, QuarterScaleMatchesThePrintedPageReducedByImageMagick) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const auto paths = WriteJob({}, 1, pagemaker::DemoPage::kPhoto, 200);
  std::uint32_t printed_width = 0;
  const std::vector<std::uint8_t> printed = PrintedPage(paths[0], 200, printed_width);
  ASSERT_FALSE(printed.empty());
  const std::uint32_t printed_height = static_cast<std::uint32_t>(printed.size() / 3 / printed_width);
  const fs::path in = dir_ / "printed.ppm", out = dir_ / "reduced.ppm";
  {
    std::FILE* f = std::fopen(in.string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%u %u\n255\n", printed_width, printed_height);
    std::fwrite(printed.data(), 1, printed.size(), f);
    std::fclose(f);
  }
  // At 25% the box filter averages about 4 x 4 printed pixels into one, while the preview takes a
  // single sample, so the two can't be equal, only close.
  ASSERT_EQ(std::system(("convert " + in.string() + " -filter Box -resize 25% " + out.string()).c_str()), 0);
  std::vector<std::uint8_t> reduced;
  unsigned rw = 0, rh = 0;
  {
    std::FILE* f = std::fopen(out.string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fscanf(f, "P6 %u %u 255", &rw, &rh), 2);
    // The pixels begin after exactly one whitespace byte behind 255. Left unread, it would shift
    // every sample by one.
    std::fgetc(f);
    reduced.resize(std::size_t{rw} * rh * 3);
    ASSERT_EQ(std::fread(reduced.data(), 1, reduced.size(), f), reduced.size());
    std::fclose(f);
  }
  pv::PreviewHandle& h = Open();
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  // The bitmap takes its size from the reduced picture, so one pixel index serves both in the loop
  // below.
  std::vector<std::uint8_t> bitmap = Bitmap(static_cast<std::int32_t>(rw), static_cast<std::int32_t>(rh));
  ASSERT_TRUE(pv::RenderRect(h, 1, bitmap.data(), {0, 0}, 0.25, false));
  double sum = 0;
  for (std::size_t i = 0; i < std::size_t{rw} * rh; ++i) {
    const std::uint8_t* p = bitmap.data() + pv::kBitmapHeaderSize + 4 * i;
    const std::uint8_t* q = reduced.data() + 3 * i;
    sum += std::abs(int{p[2]} - q[0]) + std::abs(int{p[1]} - q[1]) + std::abs(int{p[0]} - q[2]);
  }
  // Averages over three channels of each pixel. Starting with 3.0 makes the whole product floating
  // point, so it can't overflow an unsigned.
  const double mean = sum / (3.0 * rw * rh);
  std::printf("quarter scale %u x %u: mean absolute difference %.2f of 255\n", rw, rh, mean);
  EXPECT_LT(mean, 6.0);
}

// FNV-1a over R, G, B of every pixel, as jobpreview prints it.
std::uint64_t PictureHash(const std::vector<std::uint8_t>& bitmap) {
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = pv::kBitmapHeaderSize; i + 3 < bitmap.size() + 1; i += 4) {
    // Bytes 2, 1, 0 turn the stored blue, green, red into red, green, blue. The fourth byte is
    // skipped, so its value doesn't affect the hash.
    for (const std::size_t k : {std::size_t{2}, std::size_t{1}, std::size_t{0}}) hash = (hash ^ bitmap[i + k]) * 1099511628211ull;
  }
  return hash;
}

// The pictures render/job/preview_win_test.cpp expects through jobrender.dll
// under Wine: the same pages, rectangles and scales.
TEST_F(PreviewFixture, PictureHashesTheWineRunShares) {
  const auto paths = WriteJob({}, 2, pagemaker::DemoPage::kText, 100);
  pv::PreviewHandle& h = Open();
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  ASSERT_EQ(pv::AnalyzePage(h, paths[1].c_str()), 2u);
  std::vector<std::uint8_t> quarter = Bitmap(207, 293);
  ASSERT_TRUE(pv::RenderRect(h, 1, quarter.data(), {0, 0}, 0.25, false));
  std::vector<std::uint8_t> full = Bitmap(400, 300);
  ASSERT_TRUE(pv::RenderRect(h, 1, full.data(), {101, 203}, 1.0, false));
  // Printed before the checks, so the new values are in the log when a hash no longer matches.
  std::printf("quarter-hash %016llx full-hash %016llx\n", static_cast<unsigned long long>(PictureHash(quarter)),
              static_cast<unsigned long long>(PictureHash(full)));
  EXPECT_EQ(PictureHash(quarter), kQuarterHash);
  EXPECT_EQ(PictureHash(full), kFullHash);
}

TEST_F(PreviewFixture, GreyModeKeepsPureBlackAndWhite) {
  pagemaker::JobFileSetup setup;
  setup.color_mode = 1;
  const auto paths = WriteJob(setup, 1, pagemaker::DemoPage::kGrid, 100);
  pv::PreviewHandle& h = Open();
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  const pagemaker::PageGeometry page = Page(100);
  std::vector<std::uint8_t> bitmap = Bitmap(page.width, page.height);
  ASSERT_TRUE(pv::RenderRect(h, 1, bitmap.data(), {0, 0}, 1.0, false));
  std::size_t black = 0, white = 0, coloured = 0;
  for (std::size_t i = pv::kBitmapHeaderSize; i < bitmap.size(); i += 4) {
    const std::uint8_t* p = bitmap.data() + i;
    // Grey means three equal channels, and black and white are counted besides, since a render
    // that turned them into near-black and near-white would also have no colour.
    if (p[0] != p[1] || p[1] != p[2]) ++coloured;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++black;
    if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) ++white;
  }
  EXPECT_EQ(coloured, 0u);
  EXPECT_GT(black, 100u);
  // The size is in bytes at 4 a pixel, so an eighth of it is about half the pixels: the grid page
  // must be mostly white.
  EXPECT_GT(white, bitmap.size() / 8);
}

TEST_F(PreviewFixture, CancelFromAnotherThreadEndsTheWalkAndProgressOnlyGoesForward) {
  const auto paths = WriteJob({}, 1, pagemaker::DemoPage::kGrid, 300);
  pv::PreviewHandle& h = Open();
  ASSERT_EQ(pv::AnalyzePage(h, paths[0].c_str()), 1u);
  const pagemaker::PageGeometry page = Page(300);
  std::vector<std::uint8_t> bitmap = Bitmap(page.width, page.height);
  pv::RenderProgress progress;
  EXPECT_FALSE(pv::GetRenderProgress(h, progress)) << "nothing known before a render";

  // A full render: every report moves forward.
  std::atomic<bool> done{false};
  std::vector<double> fractions;
  std::thread watcher([&] {
    while (!done.load()) {
      pv::RenderProgress now;
      // Samples with a total of 0 are skipped, which avoids dividing by zero before the walk has
      // counted its objects. Only this thread touches the vector until the join, so it needs no
      // lock.
      if (pv::GetRenderProgress(h, now) && now.total > 0) fractions.push_back(double(now.done) / now.total);
      std::this_thread::yield();
    }
  });
  // EXPECT, not ASSERT: an early return here would destroy a thread that is still joinable, which
  // ends the whole program. The cancelled render below has the same need.
  EXPECT_TRUE(pv::RenderRect(h, 1, bitmap.data(), {0, 0}, 1.0, false));
  done = true;
  watcher.join();
  ASSERT_FALSE(fractions.empty());
  // Equal neighbours are allowed, since the watcher can sample twice between two objects.
  for (std::size_t i = 1; i < fractions.size(); ++i) ASSERT_GE(fractions[i], fractions[i - 1]) << i;
  // Kept from the full render as the measure for the two that follow.
  const std::uint64_t all = h.objects_total.load();
  ASSERT_GT(all, 10u);

  // Cancelled once the walk has drawn an object: it stops early, and the
  // next render starts un-cancelled.
  h.objects_done.store(0);
  h.objects_total.store(0);
  std::thread canceller([&] {
    while (h.objects_done.load() == 0 || h.objects_total.load() == 0) std::this_thread::yield();
    pv::CancelRender(h);
  });
  EXPECT_FALSE(pv::RenderRect(h, 1, bitmap.data(), {0, 0}, 1.0, false));
  canceller.join();
  // The walk stopped at the object after the request, far from its end.
  EXPECT_LT(h.objects_done.load(), all / 2);
  EXPECT_TRUE(pv::RenderRect(h, 1, bitmap.data(), {0, 0}, 0.25, false));
  // The same count at a quarter scale shows that the whole page was walked, with nothing left of
  // the earlier request.
  EXPECT_EQ(h.objects_done.load(), all);
}

TEST_F(PreviewFixture, FreeingTheOriginalKeepsTheFamilyAliveForItsDuplicate) {
  const auto paths = WriteJob({}, 2, pagemaker::DemoPage::kText, 100);
  // Made directly, not through Open, because this test frees both handles itself and TearDown
  // would free them again.
  pv::PreviewHandle* original = pv::InitPreview(MakeStandinPreviewPlatform(), u"VRX7UI64.DLL");
  ASSERT_NE(original, nullptr);
  for (const auto& path : paths) (void)pv::AnalyzePage(*original, path.c_str());
  std::vector<std::uint8_t> bitmap = Bitmap(200, 200);
  ASSERT_TRUE(pv::RenderRect(*original, 1, bitmap.data(), {0, 0}, 0.25, false));
  pv::PreviewHandle* copy = pv::DuplicatePreview(*original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->handle_flags & pv::kHandleDuplicate, pv::kHandleDuplicate);
  // Read while the original is alive; after it is freed only the copied path may be used.
  const std::u16string index = pv::IndexPathOf(*original);
  pv::FreePreview(original);
  EXPECT_TRUE(fs::exists(std::string(index.begin(), index.end())));
  // Page 2 was analysed through the original but not rendered by it, so the copy has to find it
  // through what the family shares.
  EXPECT_TRUE(pv::RenderRect(*copy, 2, bitmap.data(), {0, 0}, 0.25, false));
  pv::PageData data{};
  EXPECT_TRUE(pv::GetPageData(*copy, 2, data));
  pv::FreePreview(copy);
  EXPECT_FALSE(fs::exists(std::string(index.begin(), index.end()))) << "the last handle removes the index file";
}

}  // namespace
}  // namespace vrx::test
