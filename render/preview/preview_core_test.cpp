/*
 * Exercises the pure preview functions on byte buffers built in memory, with no page files on disk
 * and no raster engine. Index, job file and page header tests write raw fields at the layout
 * offsets, call the parser or setter, then compare the bytes or the parsed values. The job tests
 * fill a zeroed or patterned job context through the layout accessors and read back what the
 * preparation steps changed. No state passes from one test to another, but inside a test the steps
 * build on each other, since later calls reuse the same header or context.
 */
#include "render/preview/preview_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"

namespace vrx::render::preview {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;

std::vector<std::uint8_t> Header() { return std::vector<std::uint8_t>(spool::kHeaderSize, 0); }
// Copies the bytes instead of casting the pointer, so an offset that is not a multiple of four
// still reads correctly.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(PreviewIndex, RecordsRoundTripAndTilesCountFromTheEnd) {
  std::vector<std::uint8_t> file = IndexSignature();
  // Nine tiles of one page take the ids 10 to 18, so the blank page after them starts at 19.
  const std::vector<std::uint8_t> poster = IndexRecords(10, 9, false, u"PAGE0001.SPL");
  const std::vector<std::uint8_t> next = IndexRecords(19, 1, true, u"");
  file.insert(file.end(), poster.begin(), poster.end());
  file.insert(file.end(), next.begin(), next.end());
  const auto records = ParseIndex(file);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 10u);
  for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ((*records)[i].page_id, 10 + i);
  EXPECT_EQ((*records)[9].blank, 1u);
  // Id 15 is the sixth of the ids from 10 to 18, so both its tile index and its record number are
  // 5.
  const auto sixth = FindPage(*records, 15, 9);
  ASSERT_TRUE(sixth);
  EXPECT_EQ(sixth->tile_index, 5u);
  EXPECT_EQ(sixth->record, 5u);
  EXPECT_FALSE(FindPage(*records, 42, 9));
}

TEST(PreviewIndex, SignaturePartialRecordsAndFullNamesAreChecked) {
  std::vector<std::uint8_t> file = IndexSignature();
  EXPECT_TRUE(ParseIndex(file));
  std::vector<std::uint8_t> bad = file;
  // One flipped bit in the first byte is enough for the whole index to be refused, while the
  // untouched signature alone is a valid, empty index.
  bad[0] ^= 1;
  EXPECT_FALSE(ParseIndex(bad));
  EXPECT_FALSE(ParseIndex(std::span(file).first(31)));
  // A name of 40 units is cut to the field, and a full field has no
  // terminator: it reads as 32 units.
  const std::u16string long_name(40, u'A');
  const std::vector<std::uint8_t> record = IndexRecords(1, 1, false, long_name);
  file.insert(file.end(), record.begin(), record.end());
  // Only 40 bytes of a second record follow the first. The parser has to drop such a tail and
  // still return the complete record before it.
  file.insert(file.end(), record.begin(), record.begin() + 40);  // a partial record
  const auto records = ParseIndex(file);
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].name, std::u16string(32, u'A'));
}

TEST(PreviewJobFile, SizesAreChecked) {
  const std::vector<std::uint8_t> settings(kJobFileSettingsSize, 7);
  const std::vector<std::uint8_t> data(100, 9);
  const std::vector<std::uint8_t> file = MakeJobFile(settings, data);
  ASSERT_EQ(file.size(), kJobFileDriverData + 100);
  const auto content = ParseJobFile(file, 100);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->settings[0], 7);
  EXPECT_EQ(content->driver_data.size(), 100u);
  // The file holds exactly 100 bytes of driver data. Asking for 101 runs one byte past the end,
  // and the next check cuts the file one byte before the driver data would begin, which fails even
  // for a length of zero.
  EXPECT_FALSE(ParseJobFile(file, 101));
  EXPECT_FALSE(ParseJobFile(std::span(file).first(kJobFileDriverData - 1), 0));
  EXPECT_FALSE(ParseJobFile(file, 0x7FFFFFFF));

  std::vector<std::uint8_t> header = Header();
  EXPECT_FALSE(JobFileOf(header)) << "no name";
  const std::u16string name = u"JOB.DAT";
  // Names are stored as 16-bit units, low byte first. Only the low bytes are written because the
  // text is ASCII and the header's high bytes are already zero.
  for (std::size_t i = 0; i < name.size(); ++i) header[spool::kHeaderJobFileName + 2 * i] = static_cast<std::uint8_t>(name[i]);
  Put32(header, spool::kHeaderJobDataSize, 100);
  const auto ref = JobFileOf(header);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->name, name);
  EXPECT_EQ(ref->driver_data_length, 100u);
  // The offset of 2 bytes is the second unit, so the name becomes a path with a separator after
  // the J.
  header[spool::kHeaderJobFileName + 2] = '\\';
  EXPECT_FALSE(JobFileOf(header)) << "not a bare name";
  EXPECT_FALSE(JobFileOf(std::span(header).first(700)));
}

TEST(PreviewWatermark, StyleMinusOneSwitchesOffAndLongNamesWriteNothing) {
  std::vector<std::uint8_t> header = Header();
  Put32(header, spool::kHeaderWatermarkSwitch, 1);
  // The record starts with the 16-bit style, has its name at kWatermarkRecordName and its colour
  // at byte 532. Fields left at zero matter too, because the round trip below compares the whole
  // record.
  std::array<std::uint8_t, kWatermarkRecordSize> record{};
  const std::int16_t style = 3;
  std::memcpy(record.data(), &style, 2);
  record[kWatermarkRecordName] = 'W';
  const std::int32_t colour = 0x123456;
  std::memcpy(record.data() + 532, &colour, 4);
  ASSERT_TRUE(WriteWatermark(header, record));
  EXPECT_EQ(U32(header, spool::kHeaderWatermarkSwitch), 1u);
  EXPECT_EQ(header[spool::kHeaderWatermarkText], 'W');
  EXPECT_EQ(U32(header, 636), 0x123456u);
  std::array<std::uint8_t, kWatermarkRecordSize> back{};
  ReadWatermark(header, back);
  EXPECT_EQ(back, record);

  // Switching the mark off is expressed through the style: the header's switch goes to 0, and
  // reading it back gives this style again.
  const std::int16_t none = kNoWatermark;
  std::memcpy(record.data(), &none, 2);
  ASSERT_TRUE(WriteWatermark(header, record));
  EXPECT_EQ(U32(header, spool::kHeaderWatermarkSwitch), 0u);
  ReadWatermark(header, back);
  std::int16_t read_style = 0;
  std::memcpy(&read_style, back.data(), 2);
  EXPECT_EQ(read_style, kNoWatermark);

  // 260 units without a terminator: refused, the header unchanged.
  const std::vector<std::uint8_t> before = header;
  // Fills each unit of the name field, which leaves no room for a terminator.
  for (std::size_t i = 0; i < kWatermarkNameUnits; ++i) record[kWatermarkRecordName + 2 * i] = 'X';
  EXPECT_FALSE(WriteWatermark(header, record));
  EXPECT_EQ(header, before);
}

TEST(PreviewPagePrint, BitsAndDuplexRenumbering) {
  std::vector<std::uint8_t> header = Header();
  Put32(header, spool::kHeaderTileMask, 0x1FF);
  EXPECT_TRUE(PagePrintBit(header, 5));
  // The setter answers whether the bit changed, not whether it is set, so clearing the same bit a
  // second time gives false.
  EXPECT_TRUE(SetPagePrintBit(header, 5, false));
  EXPECT_FALSE(PagePrintBit(header, 5));
  EXPECT_FALSE(SetPagePrintBit(header, 5, false)) << "no change";
  // The mask has 32 bits, so a tile index of 40 has no bit and reads as not printed.
  EXPECT_FALSE(PagePrintBit(header, 40));

  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  job::Write<s::NupParamC>(job.data(), 24);
  // Each row gives the page number before the call and the number and shift expected after it.
  // Including a page adds one, as in 4 to 5, and excluding one subtracts one, as in 6 to 5. The
  // shift is then chosen from the parity of the new number.
  struct Case {
    std::int16_t binding;
    bool swap;
    std::uint32_t page;  // before
    bool included;
    std::uint32_t want_page;
    std::uint32_t want_shift;
  } cases[] = {
      {1, false, 4, true, 5, 24},   // odd page: shifted
      {1, false, 5, true, 6, 0},
      {0, false, 4, true, 5, 24},   // parity differs from bit 13
      {0, true, 4, true, 5, 0},
      {2, true, 6, false, 5, 24},   // parity equals bit 13
      {2, false, 6, false, 5, 0},
  };
  for (const Case& c : cases) {
    job::Write<s::NupParamB>(job.data(), c.binding);
    job::Write<s::LayoutFlags>(job.data(), c.swap ? job::kLayoutDiscSwap : std::uint16_t{0});
    Put32(header, spool::kHeaderPhysicalPage, c.page);
    // The 99 is neither of the expected shifts, so a row that wants 0 passes only if the function
    // really writes the field.
    Put32(header, spool::kHeaderBindingShift, 99);
    RenumberDuplexPage(job.data(), header, c.included);
    EXPECT_EQ(U32(header, spool::kHeaderPhysicalPage), c.want_page) << c.binding << c.swap << c.page;
    EXPECT_EQ(U32(header, spool::kHeaderBindingShift), c.want_shift) << c.binding << c.swap << c.page;
  }
}

TEST(PreviewProgress, HalvedAndOnlyForward) {
  EXPECT_FALSE(ComputeProgress(0, 0, 0, 1, 1));
  // The total is above the limit of 4096, so both numbers must shrink together. Halving twice
  // gives 1250 of 2500, which keeps the ratio at one half.
  const auto p = ComputeProgress(5000, 10000, 0, 1, 1);
  ASSERT_TRUE(p);
  EXPECT_LE(p->total, 4096);
  EXPECT_EQ(p->done * 2, p->total);
  ForwardProgress forward;
  // Reports are compared as fractions: 3 of 10 stands against 1 of 10, but 50 of 100 is larger and
  // replaces it although the total differs.
  EXPECT_EQ(forward.Report({3, 10}).done, 3);
  const RenderProgress back = forward.Report({1, 10});
  EXPECT_EQ(back.done, 3) << "a smaller fraction is ignored";
  EXPECT_EQ(forward.Report({50, 100}).done, 50);
}

TEST(PreviewJob, FourUpAndTwoByOnePoster) {
  std::vector<std::uint8_t> settings(kJobFileSettingsSize, 0);
  job::Write<s::LayoutFlags>(settings.data(), job::kLayoutNup);
  job::Write<s::NupKind>(settings.data(), 3);
  job::Write<s::Orientation>(settings.data(), 1);
  job::Write<s::PageWidth>(settings.data(), 100);
  job::Write<s::PageHeight>(settings.data(), 200);
  // The 0xAA fill makes any field that InitPreviewJob fails to clear show up in the checks below.
  std::vector<std::uint8_t> job(job::kJobContextSize, 0xAA);
  InitPreviewJob(job.data(), settings);
  EXPECT_EQ(job::Read<ctx::CurrentEngine>(job.data()), -1);
  EXPECT_EQ(job::Read<ctx::JobFlags>(job.data()), 0u) << "the job's own fields start zero";
  PreviewGeometry g;
  PrepareJob(job.data(), g);
  EXPECT_EQ(g.pages_per_sheet, 4);
  EXPECT_EQ(job::Read<ctx::TileCount>(job.data()), 1);

  job::Write<s::LayoutFlags>(settings.data(), 0);
  job::Write<s::FeatureFlags>(settings.data(), job::kFeaturePoster);
  job::Write<s::PosterKind>(settings.data(), -4);
  // The second start on the same context also has to clear what the N-up run left behind.
  InitPreviewJob(job.data(), settings);
  PreviewGeometry poster;
  // Four different margins make the turn visible: each value moves one place on and the last comes
  // to the front.
  poster.margins = {1, 2, 3, 4};
  PrepareJob(job.data(), poster);
  EXPECT_EQ(poster.pages_per_sheet, 1);
  EXPECT_EQ(job::Read<ctx::TileCount>(job.data()), 2);
  EXPECT_EQ(poster.sheet_orientation, 2);
  EXPECT_EQ(job::Read<s::PageWidth>(job.data()), 200u);
  EXPECT_EQ(poster.margins, (std::array<std::int32_t, 4>{4, 1, 2, 3})) << "a quarter turn";
}

TEST(PreviewPhotoCorrection, FlagsOptionAndPassesOnlyWhenTheEngineCan) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  job::Write<s::ImageMode>(job.data(), 2);
  // The top bit is set and the low 15 bits are 2. With an engine that can correct photos this
  // gives two passes and the photo image option.
  job::Write<s::PhotoOptions>(job.data(), 0x8002);
  EXPECT_EQ(ApplyPreviewPhotoCorrection(job.data(), false), 1u);
  EXPECT_EQ(job::Read<ctx::JobFlags>(job.data()), 0u);
  EXPECT_EQ(ApplyPreviewPhotoCorrection(job.data(), true), 2u);
  EXPECT_EQ(job::Read<ctx::JobFlags>(job.data()), job::kJobPhotoCorrection);
  EXPECT_EQ(job::Read<ctx::JobOptions>(job.data()), job::kOptionPhotoImage);
  // The call before this one set the option, so it is cleared to show that a value of 1 in the low
  // bits does not set it again.
  job::Write<ctx::JobOptions>(job.data(), 0);
  job::Write<s::PhotoOptions>(job.data(), 0x8001);
  EXPECT_EQ(ApplyPreviewPhotoCorrection(job.data(), true), 2u);
  EXPECT_EQ(job::Read<ctx::JobOptions>(job.data()), 0u) << "the low 15 bits are 1";
}

TEST(PreviewBandCopy, ClippedPerRowGreyAndMirrored) {
  // A 3 x 2 bitmap whose byte size holds five pixels only.
  std::vector<std::uint8_t> bitmap(kBitmapHeaderSize + 24, 0xEE);
  // The negative height marks rows stored from the top down; BitmapOf is expected to give its
  // absolute value.
  const std::int32_t width = 3, height = -2;
  const std::uint16_t bits = 32;
  const std::uint32_t size = 20;
  std::memcpy(bitmap.data() + kBitmapWidth, &width, 4);
  std::memcpy(bitmap.data() + kBitmapHeight, &height, 4);
  std::memcpy(bitmap.data() + kBitmapBitCount, &bits, 2);
  std::memcpy(bitmap.data() + kBitmapImageSize, &size, 4);
  auto target = BitmapOf(bitmap.data());
  ASSERT_TRUE(target);
  EXPECT_EQ(target->height, 2u);
  // Raster rows of 5 pixels (wider than the bitmap), stride 24 bytes.
  std::vector<std::uint8_t> rows(48, 0);
  auto pixel = [&](std::size_t row, std::size_t x, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    std::uint8_t* p = rows.data() + 24 * row + 4 * x;
    p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF;
  };
  // Five white pixels per row take 20 bytes, and the stride of 24 leaves 4 bytes of padding that
  // must not be read as a pixel.
  for (std::size_t r = 0; r < 2; ++r) {
    for (std::size_t x = 0; x < 5; ++x) pixel(r, x, 0xFF, 0xFF, 0xFF);
  }
  pixel(0, 0, 0, 0, 0xFF);  // red
  pixel(0, 1, 0, 0, 0);     // black
  target->grey = true;
  CopyBand(*target, 0, 2, rows.data(), 24, 5);
  const std::uint8_t* px = bitmap.data() + kBitmapHeaderSize;
  EXPECT_EQ(px[0], 77) << "30 % of red";
  EXPECT_EQ(px[4], 0) << "black stays black";
  EXPECT_EQ(px[8], 0xFF) << "white stays white";
  EXPECT_EQ(px[12], 0xFF);
  EXPECT_EQ(px[16], 0xFF);
  EXPECT_EQ(px[20], 0xEE) << "nothing past the byte size";

  target->grey = false;
  // Mirroring is done over the bitmap's three columns, not the raster's five, so the red pixel at
  // column 0 lands at column 2, which starts at byte 8.
  target->mirror = true;
  CopyBand(*target, 0, 1, rows.data(), 24, 5);
  EXPECT_EQ(px[8 + 2], 0xFF) << "red lands at the right edge";
  EXPECT_EQ(px[8 + 0], 0);
}

TEST(PreviewDisplayFlags, LandscapeTwoUpAndBooklet) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  PreviewGeometry g;
  g.pages_per_sheet = 1;
  g.sheet_orientation = 2;
  EXPECT_EQ(DisplayFlags(job.data(), g, 1, 1), kDisplayLandscape | kDisplayTurned);
  // A landscape sheet with one page is turned for display, but with two pages side by side it
  // already lies the right way.
  g.pages_per_sheet = 2;
  EXPECT_EQ(DisplayFlags(job.data(), g, 1, 1), 0);
  g.sheet_orientation = 1;
  g.pages_per_sheet = 1;
  job::Write<s::PrintPath>(job.data(), 3);
  job::Write<s::LayoutFlags>(job.data(), job::kLayoutBookletSwap);
  job::Write<s::NupParamB>(job.data(), 1);
  EXPECT_EQ(DisplayFlags(job.data(), g, 2, 2), kDisplayTurned) << "a back side, bound at the short edge";
  EXPECT_EQ(DisplayFlags(job.data(), g, 3, 3), 0);
}

}  // namespace
}  // namespace vrx::render::preview
