/*
 * Exercises the photo context from the header word to finished band records, without a real page
 * or parameter file on disk. Job contexts are zero-filled byte buffers with single settings
 * written in, and file loaders are lambdas that serve generated bytes or an error. Several tests
 * change one job, record or reference step by step, so their later checks depend on the values
 * left by the earlier ones.
 */
#include "render/photo/photo_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/spool/image_record.h"
#include "tools/photoparam/photo_param_writer.h"

namespace vrx::render::photo {
namespace {

namespace ctx = job::ctx;
namespace s = job::settings;

// Builds a zeroed header with both candidate words and the selector in place, so a case can show
// which word was picked.
std::vector<std::uint8_t> Header(std::int16_t word, std::uint32_t select, std::int16_t alt) {
  std::vector<std::uint8_t> header(spool::kHeaderSize, 0);
  std::memcpy(header.data() + spool::kHeaderPhotoWord, &word, 2);
  std::memcpy(header.data() + spool::kHeaderPhotoWordSelect, &select, 4);
  std::memcpy(header.data() + spool::kHeaderPhotoWordAlt, &alt, 2);
  return header;
}

TEST(PhotoContext, CorrectionWordOfTheHeader) {
  struct Case {
    std::int16_t word;
    std::uint32_t select;
    std::int16_t alt;
    std::uint32_t job_flags;
    std::int16_t expected;
  };
  const Case cases[] = {
      {2, 0, 0, job::kJobPhotoCorrection, 2},
      {2, 0, 0, 0, 0},                         // bit 1 needs job flag 0x1000
      {3, 0, 0, 0, 1},
      {0, 1, 2, job::kJobPhotoCorrection, 2},  // the selector picks 730
      {2, 7, 0, job::kJobPhotoCorrection, 0},
  };
  // The last case has 2 in the main word and 0 in the alternative; a result of 0 shows that any
  // non-zero selector, here 7, switches over.
  for (const Case& c : cases) {
    EXPECT_EQ(CorrectionWord(Header(c.word, c.select, c.alt), c.job_flags), c.expected)
        << c.word << " " << c.select << " " << c.alt;
  }
  EXPECT_TRUE(PhotoWanted(2, 0));
  EXPECT_TRUE(PhotoWanted(0, job::kOptionPhotoFeature));
  EXPECT_FALSE(PhotoWanted(1, 0));
}

TEST(PhotoContext, WhenASlotLooksAtTheWordAndItsFlags) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  EXPECT_FALSE(PhotoCheckApplies(job.data()));
  // 0x10 is bit 4, inside the mask 0x38; the 0x04 written next is bit 2, outside it.
  job::Write<s::TransformFlags>(job.data(), 0x10);
  EXPECT_TRUE(PhotoCheckApplies(job.data()));
  job::Write<s::TransformFlags>(job.data(), 0x04);
  EXPECT_FALSE(PhotoCheckApplies(job.data()));
  // TransformFlags still holds 0x04, so the banding flag alone has to turn the check on.
  job::Write<ctx::JobFlags>(job.data(), job::kJobBanding);
  EXPECT_TRUE(PhotoCheckApplies(job.data()));
  job::Write<ctx::JobFlags>(job.data(), job::kJobPreview);
  job::Write<ctx::JobOptions>(job.data(), job::kOptionPhotoFeature);
  EXPECT_EQ(ContextFlagsFor(job.data()), kContextPreview | kContextConversionOnly);
}

TEST(PhotoContext, EngineSetup) {
  CorrectionParameters record;
  record.words = {56, 3, 6, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  const std::vector<std::uint8_t> sample = photoparam::WriteFile(photoparam::SampleContent(false));
  // Counts the calls of both loaders, which lets the test tell a file that was never asked for
  // from one that was read successfully.
  int loads = 0;
  const FileLoader good = [&](std::vector<std::uint8_t>& bytes) {
    ++loads;
    bytes = sample;
    return kErrorNone;
  };
  const FileLoader missing = [&](std::vector<std::uint8_t>&) {
    ++loads;
    return kErrorFileOpen;
  };
  FileReference reference;
  Engine engine;
  // A default reference passes the check of its first word and asks for the file, so the good
  // loader runs once.
  ASSERT_EQ(SetupEngine(record, &reference, good, false, engine), kErrorNone);
  EXPECT_TRUE(engine.file_read);
  EXPECT_EQ(engine.file.entries.size(), 8u);
  EXPECT_EQ(loads, 1);
  // Negative words: no file is read.
  reference.word_a = -1;
  // SetupEngine sets file_read but does not clear it; without a fresh engine the true from the
  // first call would still be there.
  engine = Engine{};
  ASSERT_EQ(SetupEngine(record, &reference, missing, false, engine), kErrorNone);
  EXPECT_FALSE(engine.file_read);
  // Still 1: the loader that fails was not called, which is also why the setup succeeded.
  EXPECT_EQ(loads, 1);
  reference.word_a = 0;
  EXPECT_EQ(SetupEngine(record, &reference, missing, false, engine), kErrorFileOpen);
  reference.first = 2;
  // The first word is checked before the file is considered, so a loader that works makes no
  // difference.
  EXPECT_EQ(SetupEngine(record, &reference, good, false, engine), kErrorReference);
  // Without a reference (preview) nothing is read.
  EXPECT_EQ(SetupEngine(record, nullptr, missing, true, engine), kErrorNone);
  record.words[2] = 0;
  // With no reference given, this error can only come from validating the record, which refuses a
  // zero in this word.
  EXPECT_EQ(SetupEngine(record, nullptr, good, false, engine), kErrorReference);
}

TEST(PhotoContext, CreatedFromTheJob) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  job::Write<s::ResolutionY>(job.data(), 360);
  const std::int16_t kind = 7;
  std::memcpy(job.data() + kSettingsKind, &kind, 2);
  int error = 0;
  auto context = CreatePhotoContext(job.data(), std::string("C:\\drv\\VRX7PHOTO.DAT"),
                                    [](std::vector<std::uint8_t>& bytes) {
                                      bytes = photoparam::WriteFile(photoparam::SampleContent(true));
                                      return kErrorNone;
                                    },
                                    error);
  ASSERT_NE(context, nullptr) << error;
  // 360 is 0x168, held in the upper 16 bits: 360 * 65536 = 0x1680000.
  EXPECT_EQ(context->target_resolution, 0x1680000u);
  EXPECT_EQ(context->engine.switches.preset, 1);
  EXPECT_STREQ(context->engine.reference.path.data(), "C:\\drv\\VRX7PHOTO.DAT");
  // A broken file fails the setup with the parser's error.
  context = CreatePhotoContext(job.data(), std::string("x"),
                               [](std::vector<std::uint8_t>& bytes) {
                                 bytes = photoparam::DamagedFile(photoparam::Damage::kByteOrder, false);
                                 return kErrorNone;
                               },
                               error);
  // The context is dropped as a whole, so a caller does not get one with a half-filled engine.
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(error, kErrorByteOrder);
  // In preview no file is read at all.
  job::Write<ctx::JobFlags>(job.data(), job::kJobPreview);
  // Neither a path nor a loader is given. Had the setup wanted the file, the empty loader would
  // have led to kErrorFileOpen and a null context.
  context = CreatePhotoContext(job.data(), std::nullopt, {}, error);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->engine.switches.kernel_family, 0);
  EXPECT_FALSE(context->engine.has_reference);
}

TEST(PhotoContext, BandRecordsOfAnEnlargedImage) {
  // 2 x 2 pixels (rows padded to 8 bytes) with a coverage plane, shown 30 x 30.
  const std::vector<std::uint8_t> rows = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
  // Coverage rows are padded to 4 bytes like pixel rows: 0 and 255 for the upper row, 128 and 64
  // for the lower.
  const std::vector<std::uint8_t> plane = {0, 255, 0, 0, 128, 64, 0, 0};
  for (const bool masked : {false, true}) {
    const std::vector<std::uint8_t> record =
        spool::MakeImageRecord(0, 0, 30, 30, 2, 2, 8, rows, masked ? plane : std::vector<std::uint8_t>{}, 0x88);
    // Starts at a value other than kErrorNone, so the check after the call proves that the
    // function resets it.
    int error = -1;
    const auto band = EnlargedBandRecord(record, 3, 0, 10, 20, error);
    ASSERT_TRUE(band) << error;
    EXPECT_EQ(error, kErrorNone);
    const auto image = spool::ParseImageRecord(*band);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->masked, masked);
    EXPECT_EQ(image->top, 10);
    EXPECT_EQ(image->bottom, 20);
    EXPECT_EQ(image->width, 6u);   // 3 x 2 across
    EXPECT_EQ(image->height, 10u);  // one row per page row
    if (masked) {
      // Page row 10 shows enlarged row 2, source row 0; rows from 15 on show source row 1.
      const std::uint8_t* coverage = band->data() + image->coverage_at;
      // Factor 3 turns the 2 source columns into 6, so both coverage values of the row appear
      // three times in a row.
      EXPECT_EQ(std::vector<std::uint8_t>(coverage, coverage + 6), (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
      // An enlarged coverage row is 6 bytes padded to 8, and row 9 of the band is page row 19.
      // That shows enlarged row 39 * 6 / 60 = 3, which lies over source row 1.
      const std::uint8_t* last = coverage + 9 * 8;
      EXPECT_EQ(std::vector<std::uint8_t>(last, last + 6), (std::vector<std::uint8_t>{128, 128, 128, 64, 64, 64}));
      EXPECT_EQ(image->blend, 0x88);
    }
    // A band that misses the image, and factor 1, leave the record as it is.
    EXPECT_FALSE(EnlargedBandRecord(record, 3, 0, 40, 50, error));
    EXPECT_EQ(error, kErrorNone);
    // Only factors 2 and 3 produce a record, even though this band covers the whole image.
    EXPECT_FALSE(EnlargedBandRecord(record, 1, 0, 0, 30, error));
  }
}

}  // namespace
}  // namespace vrx::render::photo
