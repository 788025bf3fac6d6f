/*
 * Checks how raw job settings become the correction record and what follows from that record. The
 * settings tests write fields at their byte offsets into a zeroed job buffer, while the validation
 * and switch tests mostly fill the record's words by hand to reach chosen combinations. The size,
 * resolution and factor tests need no job at all. Each test builds its own data, so their order
 * does not matter.
 */
#include "render/photo/correction_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"

namespace vrx::render::photo {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;

// The number of bytes written is the size of T, so T must match the width of the field. Nothing
// checks the bounds: offset plus sizeof(T) has to stay inside the buffer.
template <typename T>
void Put(std::vector<std::uint8_t>& job, std::size_t offset, T value) {
  // Copying bytes avoids a typed store through a pointer that may not be aligned for T.
  std::memcpy(job.data() + offset, &value, sizeof value);
}

// The case tables fill this by position, so {6, 0x0035, 0, 2} means kind 6, flags 0x0035, table
// set 0 and strength 2. The member types must keep the widths of the settings fields, because
// JobWith copies each one at its own size.
struct Settings {
  std::int16_t kind = 2;
  std::uint16_t photo_flags = 0;
  std::int32_t table_set = 0;
  std::int32_t strength = 2;
};

// Bytes outside the four fields stay zero, so a case depends on nothing but its own settings.
std::vector<std::uint8_t> JobWith(const Settings& settings) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  Put(job, kSettingsKind, settings.kind);
  Put(job, kSettingsPhotoFlags, settings.photo_flags);
  Put(job, kSettingsTableSet, settings.table_set);
  Put(job, kSettingsStrength, settings.strength);
  return job;
}

TEST(CorrectionParameters, RecordFromTheSettings) {
  struct Case {
    const char* name;
    Settings settings;
    std::uint32_t context_flags;
    // Expected head of the record: size 56, version 3, then kind, table set, strength, sub-mode
    // and flags in words 2 to 6.
    std::array<std::int32_t, 12> words;
  };
  // Photo flags 0x0035 set bits 0, 2, 4 and 5 and give sub-mode 1 with flags 7; 0x0041 sets bits 0
  // and 6 and gives sub-mode 2 with flags 0. With conversion only, the settings that gave kind 6
  // yield kind and table set -1 and clear sub-mode and flags, yet the strength stays 5.
  const Case cases[] = {
      {"kind 2 becomes 3, strength 2 is 5", {2, 0, 0, 2}, 0, {56, 3, 3, 0, 5, 0, 0, 0, 0, 1, 0, 0}},
      {"kind 3 becomes 2, strength 1 is 0", {3, 0, 1, 1}, 0, {56, 3, 2, 1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"kinds 4-9 kept, strength 3 is 10", {7, 0, 3, 3}, 0, {56, 3, 7, 3, 10, 0, 0, 0, 0, 1, 0, 0}},
      {"other kind and table set are -1", {12, 0, 4, 0}, 0, {56, 3, -1, -1, 5, 0, 0, 0, 0, 1, 0, 0}},
      {"sub-mode 1 and flags", {6, 0x0035, 0, 2}, 0, {56, 3, 6, 0, 5, 1, 7, 0, 0, 1, 0, 0}},
      {"sub-mode 2 with bit 6", {6, 0x0041, 0, 2}, 0, {56, 3, 6, 0, 5, 2, 0, 0, 0, 1, 0, 0}},
      {"conversion only", {6, 0x0035, 0, 2}, kContextConversionOnly, {56, 3, -1, -1, 5, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> job = JobWith(c.settings);
    const CorrectionParameters record = MakeParameters(job.data(), c.context_flags);
    for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(record.words[i], c.words[i]) << c.name << " word " << i;
  }
}

TEST(CorrectionParameters, Validation) {
  struct Case {
    std::int32_t kind, table_set, strength, sub_mode;
    int expected;
  };
  // The limits depend on the kind: strength 7 is refused for kind 3 but accepted for kind 8, and
  // the accepted rows pair kinds 3, 6 and 7 with table set 0, and kinds 8, 9 and -1 with table set
  // -1.
  const Case cases[] = {
      {3, 0, 5, 0, kErrorNone},  {6, 0, 0, 1, kErrorNone},  {7, 0, 10, 2, kErrorNone}, {8, -1, 7, 0, kErrorNone},
      {9, -1, 5, 0, kErrorNone}, {-1, -1, 5, 0, kErrorNone},
      {0, 0, 5, 0, kErrorReference}, {1, 0, 5, 0, kErrorReference}, {2, 0, 5, 0, kErrorReference},
      {4, 0, 5, 0, kErrorReference}, {5, 0, 5, 0, kErrorReference}, {3, 2, 5, 0, kErrorReference},
      {3, 1, 5, 0, kErrorReference}, {3, 0, 7, 0, kErrorReference}, {3, 0, 5, 3, kErrorReference},
      {3, 0, 5, -1, kErrorReference},
  };
  for (const Case& c : cases) {
    CorrectionParameters record;
    // Filling the words directly allows values such as strength 7, which none of the settings
    // cases above produces.
    record.words = {56, 3, c.kind, c.table_set, c.strength, c.sub_mode, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(Validate(record), c.expected) << c.kind << " " << c.table_set << " " << c.strength << " " << c.sub_mode;
  }
  // Settings kind 0 and table set 2 fail from the job's settings too.
  std::vector<std::uint8_t> job = JobWith({0, 0, 0, 2});
  EXPECT_EQ(Validate(MakeParameters(job.data(), 0)), kErrorReference);
  job = JobWith({2, 0, 2, 2});
  EXPECT_EQ(Validate(MakeParameters(job.data(), 0)), kErrorReference);
}

TEST(CorrectionParameters, DerivedSwitches) {
  struct Case {
    std::int32_t kind, table_set, strength, sub_mode;
    bool preview;
    int family;
    bool colour, detail;
    int preset;
    bool full;
  };
  // Outside preview, the rows with table set 0 get family 2, 3 or 4 for strength 0, 5 or 10, and
  // those with table set -1 get family 0. Full correction is expected exactly where a row has a
  // kernel family, colour correction or detail.
  const Case cases[] = {
      {3, 0, 0, 0, false, 2, true, false, 3, true},
      {6, 0, 5, 1, false, 3, true, true, kPresetNone, true},
      {7, 0, 10, 2, false, 4, true, false, 1, true},
      {8, -1, 5, 0, false, 0, true, false, 4, true},
      {9, -1, 5, 2, false, 0, true, false, 5, true},
      {-1, -1, 5, 1, false, 0, false, true, kPresetNone, true},
      {-1, -1, 5, 0, false, 0, false, false, kPresetNone, false},
      {-1, 0, 5, 0, false, 3, false, false, kPresetNone, true},
      // Preview: no kernel, no detail, table set 0 counts as -1.
      {-1, 0, 5, 1, true, 0, false, false, kPresetNone, false},
      {6, 0, 5, 1, true, 0, true, false, kPresetNone, true},
  };
  for (const Case& c : cases) {
    CorrectionParameters record;
    record.words = {56, 3, c.kind, c.table_set, c.strength, c.sub_mode, 0, 0, 0, 1, 0, 0, 0, 0};
    const Switches sw = DeriveSwitches(record, c.preview);
    const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.table_set) + "/" +
                             std::to_string(c.sub_mode) + (c.preview ? " preview" : "");
    EXPECT_EQ(sw.kernel_family, c.family) << name;
    EXPECT_EQ(sw.colour_correction, c.colour) << name;
    EXPECT_EQ(sw.detail, c.detail) << name;
    EXPECT_EQ(sw.preset, c.preset) << name;
    EXPECT_EQ(sw.full_correction, c.full) << name;
  }
}

TEST(CorrectionParameters, TargetResolutionClasses) {
  // The targets are whole dpi shifted left by 16, so 0x780000 is 120. Values between classes drop
  // to the lower one, as 599 does to 360, while 90 is raised to 120 and 1440 is held at 720.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {90, 0x780000},   {179, 0x780000},  {180, 0xB40000},  {239, 0xB40000},  {240, 0xF00000},
      {300, 0x12C0000}, {360, 0x1680000}, {599, 0x1680000}, {600, 0x2580000}, {720, 0x2D00000},
      {1440, 0x2D00000},
  };
  for (const auto& [dpi, target] : cases) EXPECT_EQ(TargetResolutionFor(dpi), target) << dpi;
}

TEST(CorrectionParameters, EnlargementFactor) {
  struct Case {
    std::uint32_t dpi;
    std::int64_t source, page;
    int factor;
  };
  // At 360 dpi, 300 source rows over 1000 device rows come to 108 source pixels per inch and
  // factor 2; 100 rows come to 36 and factor 3; 600 rows come to 216 and factor 1. At 120 and 180
  // dpi even a hundredfold stretch keeps factor 1, and so does a page height of zero or less.
  const Case cases[] = {
      {360, 300, 1000, 2}, {360, 100, 1000, 3}, {360, 600, 1000, 1},
      {120, 10, 1000, 1},  {180, 10, 1000, 1},  {720, 100, 1000, 3},
      {600, 200, 600, 2},  {600, 500, 1000, 1}, {300, 900, 1000, 1},
      {360, 300, 0, 1},    {360, 300, -5, 1},
      // 64 bits: no overflow for a source far taller than its page height.
      {720, 3'000'000'000, 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnlargementFactor(TargetResolutionFor(c.dpi), c.source, c.page), c.factor)
        << c.dpi << " dpi, " << c.source << " over " << c.page;
  }
}

TEST(CorrectionParameters, EnlargedSizes) {
  EXPECT_EQ(EnlargedSize(3, 2, 2)->width, 5);
  EXPECT_EQ(EnlargedSize(3, 2, 2)->height, 3);
  // A single pixel has no neighbour to interpolate towards, so 2 x 1 - 1 leaves it at one.
  EXPECT_EQ(EnlargedSize(1, 1, 2)->width, 1);
  EXPECT_EQ(EnlargedSize(1, 1, 2)->height, 1);
  EXPECT_EQ(EnlargedSize(3, 2, 3)->width, 9);
  EXPECT_EQ(EnlargedSize(3, 2, 3)->height, 6);
  EXPECT_FALSE(EnlargedSize(0, 5, 2));
  // Three times 0x40000000 is 3221225472, above the 31-bit limit of 2147483647.
  EXPECT_FALSE(EnlargedSize(0x40000000, 5, 3));
}

TEST(CorrectionParameters, FileReference) {
  std::vector<std::uint8_t> job(job::kJobContextSize, 0);
  // The explicit type matters: a plain 4 is an int, and deducing T from it would write four bytes
  // over a two-byte field.
  Put<std::int16_t>(job, kSettingsFileWordA, 4);
  Put<std::int32_t>(job, kSettingsFileWordB, 9);
  const std::pair<std::uint16_t, std::int32_t> modes[] = {{5, 0}, {10, 0}, {8, 2}, {9, 2}, {0, 1}, {7, 1}};
  for (const auto& [setting, mode] : modes) {
    Put<std::uint16_t>(job, kSettingsFileMode, setting);
    // A fresh reference in each pass keeps values of the pass before from hiding a field that was
    // not set.
    FileReference reference;
    ASSERT_EQ(MakeFileReference(job.data(), "C:\\drv\\VRX7PHOTO.DAT", reference), kErrorNone);
    EXPECT_EQ(reference.first, 1);
    EXPECT_EQ(reference.word_a, 4);
    EXPECT_EQ(reference.word_b, 9);
    EXPECT_STREQ(reference.path.data(), "C:\\drv\\VRX7PHOTO.DAT");
    EXPECT_EQ(reference.mode, mode) << setting;
    EXPECT_EQ(GammaFor(mode).on, mode != 1);
  }
  // Monochrome or option 0x20: mode 1, gamma off.
  Put<std::uint16_t>(job, kSettingsFileMode, 5);
  // Setting 5 alone gives mode 0, as the table above shows, so a result of 1 can only come from
  // the colour mode.
  job::Write<s::ColorMode>(job.data(), 1);
  EXPECT_EQ(FileModeFor(job.data()), 1);
  // Colour mode goes back to 0 so that the option bit alone has to force mode 1.
  job::Write<s::ColorMode>(job.data(), 0);
  job::Write<ctx::JobOptions>(job.data(), job::kOptionPhotoFeature);
  EXPECT_EQ(FileModeFor(job.data()), 1);
  EXPECT_EQ(GammaFor(0).input, 2.2);
  EXPECT_EQ(GammaFor(0).output, 1.8);
  // A path that does not fit 260 bytes is refused, never cut.
  FileReference reference;
  // 259 characters and the terminator fill the 260 bytes exactly; one more character leaves no
  // room for the terminator.
  EXPECT_EQ(MakeFileReference(job.data(), std::string(259, 'a'), reference), kErrorNone);
  EXPECT_EQ(MakeFileReference(job.data(), std::string(260, 'a'), reference), kErrorFileOpen);
}

}  // namespace
}  // namespace vrx::render::photo
