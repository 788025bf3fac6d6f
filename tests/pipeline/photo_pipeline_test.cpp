// Photo correction through the whole band pipeline, natively: a page whose
// header asks for it prints its low-resolution photos enlarged by their
// stage chains, band by band; a broken parameter file fails the slot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/photo/correction_parameters.h"
#include "standins/output/pwg_summary.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/photoparam/photo_param_writer.h"

namespace vrx::test {
namespace {

namespace job = render::job;

// The low-resolution page at 360 dpi enlarged by 2 and 3 (and so pinned:
// a change to the enlargers or the band window shows here).
constexpr std::uint64_t kCorrectedHash = 0x0cf8a26f485f6ef9;

std::string WriteParameterFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  if (file != nullptr) {
    if (!bytes.empty()) EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
  }
  return path;
}

std::vector<std::uint8_t> LowResPage(std::int16_t word, std::uint32_t select = 0, std::int16_t alt = 0) {
  pagemaker::PageSetup setup;
  setup.dpi = 360;
  std::vector<std::uint8_t> records;
  std::string error;
  EXPECT_TRUE(pagemaker::MakeDemoPage(pagemaker::DemoPage::kLowResPhoto, setup, {}, records, error)) << error;
  pagemaker::PageHeaderFields fields;
  fields.photo_word = word;
  fields.photo_word_select = select;
  fields.photo_word_alt = alt;
  std::vector<std::uint8_t> page;
  EXPECT_TRUE(pagemaker::MakeMemoryPage(fields, records, page));
  return page;
}

struct Printed {
  int result = 0;
  std::uint32_t errors = 0;
  std::uint64_t hash = 0;
  std::size_t colours = 0;
};

Printed Print(const std::vector<std::uint8_t>& page, const std::string& parameter_file, bool photo_job,
              bool banding = true) {
  pagemaker::PageSetup setup;
  setup.dpi = 360;
  const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
  NativeJobOptions o;
  o.dpi = 360;
  // The top of the page holds both photos and their captions.
  o.page_width = static_cast<std::uint32_t>(g.width);
  o.page_height = 1800;
  o.banding = banding;
  o.photo_data = std::u16string(parameter_file.begin(), parameter_file.end());
  o.adjust_settings = [photo_job](void* settings) {
    if (photo_job) job::Write<job::settings::ImageMode>(settings, 2);  // job flag 0x1000
    const std::int16_t kind = 6;
    std::memcpy(static_cast<std::uint8_t*>(settings) + render::photo::kSettingsKind, &kind, 2);
  };
  NativeJob native(o);
  Printed printed;
  printed.result = native.SendMemoryPage(page, true);
  if (native.End() != 1) printed.result = 0;
  printed.errors = native.error_flags();
  const jobplay::PwgSummary summary = jobplay::SummarizePwg(native.output(), std::uint64_t{1} << 31, true);
  if (summary.pages.size() == 1) {
    printed.hash = summary.pages[0].pixel_hash;
    std::set<std::uint32_t> colours;
    const std::vector<std::uint8_t>& p = summary.pages[0].pixels;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
      colours.insert(std::uint32_t{p[i]} | (std::uint32_t{p[i + 1]} << 8) | (std::uint32_t{p[i + 2]} << 16));
    }
    printed.colours = colours.size();
  }
  return printed;
}

TEST(PhotoPipeline, CorrectionWordTwoPrintsTheUnitsEnlarged) {
  const std::string file = WriteParameterFile("photo_sample.dat", photoparam::WriteFile(photoparam::SampleContent(false)));
  const Printed plain = Print(LowResPage(0), file, true);
  const Printed corrected = Print(LowResPage(2), file, true);
  const Printed whole = Print(LowResPage(2), file, true, false);
  ASSERT_EQ(plain.result, 1);
  ASSERT_EQ(corrected.result, 1);
  EXPECT_EQ(corrected.errors, 0u);
  EXPECT_NE(corrected.hash, plain.hash);
  // Interpolated pixels: many more colours than the nearest source pixels.
  EXPECT_GT(corrected.colours, plain.colours + plain.colours / 2);
  // Band by band, the same pixels as the page drawn whole.
  EXPECT_EQ(whole.hash, corrected.hash);
  EXPECT_EQ(corrected.hash, kCorrectedHash) << std::hex << "0x" << corrected.hash;

  // The word at 730, chosen by the selector at 720, asks the same.
  EXPECT_EQ(Print(LowResPage(0, 1, 2), file, true).hash, corrected.hash);
  // Without job flag 0x1000 the word's bit 1 is cleared: nothing changes.
  EXPECT_EQ(Print(LowResPage(2), file, false).hash, plain.hash);
}

TEST(PhotoPipeline, BrokenParameterFileFailsTheSlot) {
  for (const photoparam::Damage damage : {photoparam::Damage::kMagic, photoparam::Damage::kTooManyPairs}) {
    const std::string file = WriteParameterFile("photo_broken.dat", photoparam::DamagedFile(damage, true));
    const Printed printed = Print(LowResPage(2), file, true);
    EXPECT_EQ(printed.result, 0) << photoparam::DamageName(damage);
    EXPECT_NE(printed.errors & job::kErrorJobFailed, 0u) << photoparam::DamageName(damage);
  }
  // No file at all: it cannot be opened.
  const Printed missing = Print(LowResPage(2), ::testing::TempDir() + "no_such_photo.dat", true);
  EXPECT_EQ(missing.result, 0);
}

}  // namespace
}  // namespace vrx::test
