/*
 * Turns a job's raw settings into a fixed record of integers for photo correction, then checks and
 * interprets that record. MakeParameters maps the settings to record values, Validate accepts a
 * narrower set of combinations, and DeriveSwitches turns the record into processing switches
 * without checking it again. The other functions pick a resolution, a whole-number enlargement, a
 * gamma pair and the contents of a file reference. None keeps state between calls.
 */
#include "render/photo/correction_parameters.h"

#include <cstring>

#include "render/layout/job_context_layout.h"

namespace vrx::render::photo {

namespace s = job::settings;
namespace ctx = job::ctx;

namespace {

// Copying the bytes avoids alignment and aliasing trouble with the untyped block. The offset is
// not checked here.
template <typename T>
T SettingAt(const void* job, std::size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(job) + offset, sizeof value);
  return value;
}
static_assert(kSettingsFileWordB + 4 <= job::kSettingsHeadSize);

// Values 2 and 3 swap places, 4 to 9 pass through, and others such as 10 become -1.
std::int32_t KindOf(std::int16_t value) {
  switch (value) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 3;
    case 3: return 2;
    default: return value >= 4 && value <= 9 ? value : -1;
  }
}

constexpr std::uint16_t kPhotoSubMode = 1u << 0;
constexpr std::uint16_t kPhotoFlag2 = 1u << 2;
constexpr std::uint16_t kPhotoFlag4 = 1u << 4;
constexpr std::uint16_t kPhotoFlag5 = 1u << 5;
constexpr std::uint16_t kPhotoSubModeHigh = 1u << 6;

}  // namespace

CorrectionParameters MakeParameters(const void* job, std::uint32_t context_flags) {
  CorrectionParameters record;
  auto& w = record.words;
  w[0] = kRecordSize;
  w[1] = kRecordVersion;
  w[2] = KindOf(SettingAt<std::int16_t>(job, kSettingsKind));
  const std::int32_t table_set = SettingAt<std::int32_t>(job, kSettingsTableSet);
  w[3] = table_set >= 0 && table_set <= 3 ? table_set : -1;
  const std::int32_t strength = SettingAt<std::int32_t>(job, kSettingsStrength);
  // Setting 1 gives 0 and 3 gives 10; everything else, out-of-range values included, falls back to
  // 5.
  w[4] = strength == 1 ? 0 : strength == 3 ? 10 : 5;
  const std::uint16_t photo = SettingAt<std::uint16_t>(job, kSettingsPhotoFlags);
  // The high bit counts only together with the low one: 0x01 gives 1, 0x41 gives 2, but 0x40 alone
  // gives 0.
  w[5] = !(photo & kPhotoSubMode) ? 0 : (photo & kPhotoSubModeHigh) ? 2 : 1;
  // Bits 4, 5 and 2 move to bits 0, 1 and 2, so 0x14 becomes 5.
  w[6] = ((photo & kPhotoFlag4) ? 1 : 0) | ((photo & kPhotoFlag5) ? 2 : 0) | ((photo & kPhotoFlag2) ? 4 : 0);
  w[7] = 0, w[8] = 0, w[9] = 1, w[10] = 0, w[11] = 0;
  // Comes last because it overrides values set above; the strength in w[4] stays.
  if (context_flags & kContextConversionOnly) {
    w[2] = -1, w[3] = -1, w[5] = 0, w[6] = 0;
  }
  return record;
}

int Validate(const CorrectionParameters& record) {
  if (record.words[1] != kRecordVersion) return kErrorReference;
  const std::int32_t kind = record.kind();
  const bool kind_ok = kind == 3 || (kind >= 6 && kind <= 9) || kind == -1;
  const std::int32_t set = record.table_set();
  const std::int32_t strength = record.strength();
  const bool set_ok = set == 0 || set == -1;
  // Strength matters only with table set 0, the one case where DeriveSwitches picks a kernel
  // family from it.
  const bool strength_ok = set != 0 || strength == 0 || strength == 5 || strength == 10;
  const bool sub_ok = record.sub_mode() >= 0 && record.sub_mode() <= 2;
  return kind_ok && set_ok && strength_ok && sub_ok ? kErrorNone : kErrorReference;
}

Switches DeriveSwitches(const CorrectionParameters& record, bool preview) {
  Switches sw;
  sw.strength = record.strength();
  sw.table_set = record.table_set();
  if (sw.table_set == 0) sw.kernel_family = sw.strength == 0 ? 2 : sw.strength == 5 ? 3 : 4;
  const std::int32_t kind = record.kind();
  sw.colour_correction = kind != -1;
  sw.detail = (record.sub_mode() == 1 || record.sub_mode() == 2) && (kind == 6 || kind == -1);
  switch (kind) {
    case 7: sw.preset = 1; break;
    case 3: sw.preset = 3; break;
    case 8: sw.preset = 4; break;
    case 9: sw.preset = 5; break;
    default: sw.preset = kPresetNone; break;
  }
  // Works on a copy: a preview treats set 0 as absent for the final test while sw.table_set still
  // reports 0.
  std::int32_t set_for_test = sw.table_set;
  if (preview) {
    sw.kernel_family = 0;
    sw.detail = false;
    if (set_for_test == 0) set_for_test = -1;
  }
  sw.full_correction = !(!sw.colour_correction && set_for_test == -1 && !sw.detail);
  return sw;
}

std::uint32_t TargetResolutionFor(std::uint32_t y) {
  // Rounds down to a listed step, with 120 as the floor: 299 gives 240. The result carries the dpi
  // in its upper 16 bits.
  const std::uint32_t dpi = y < 180 ? 120 : y < 240 ? 180 : y < 300 ? 240 : y < 360 ? 300 : y < 600 ? 360
                          : y < 720 ? 600 : 720;
  return dpi << 16;
}

int EnlargementFactor(std::uint32_t target, std::int64_t source_height, std::int64_t page_height) {
  const std::uint32_t dpi = target >> 16;
  if (page_height <= 0 || source_height <= 0 || dpi == 120 || dpi == 180) return 1;
  std::int64_t lower = 0;
  switch (dpi) {
    case 240: lower = 120; break;
    case 300: lower = 150; break;
    case 360: lower = 180; break;
    case 600: lower = 200; break;
    case 720: lower = 240; break;
    default: return 1;
  }
  // 64-bit throughout: a tall source over a short destination stays exact.
  if (source_height > (std::int64_t{1} << 32)) return 1;
  // The effective source resolution in 16.16 form. With the limit above, the product stays below
  // 2^58. For 300 dpi, 1000 source rows on 3000 page rows give about 100 dpi; one times that
  // misses the lower bound of 150, two times reaches it, so the factor is 2.
  const std::int64_t f = (source_height * 65536 / page_height) * std::int64_t{dpi};
  int g = 3;
  for (int k = 1; k <= 3; ++k) {
    if (k * f >= (lower << 16)) {
      g = k;
      break;
    }
  }
  // A source already finer than the target has g = 1, which drops to 0 here and is raised back to
  // 1 below.
  const int factor = std::int64_t{g} * f > std::int64_t{target} ? g - 1 : g;
  return factor < 1 ? 1 : factor;
}

std::optional<Size> EnlargedSize(std::int64_t width, std::int64_t height, int factor) {
  if (width <= 0 || height <= 0) return std::nullopt;
  Size size{width, height};
  // Doubling yields one less than twice the size, 100 to 199, while tripling gives the full 300.
  // Other factors leave the size unchanged.
  if (factor == 2) size = {2 * width - 1, 2 * height - 1};
  if (factor == 3) size = {3 * width, 3 * height};
  if (size.width > INT32_MAX || size.height > INT32_MAX) return std::nullopt;
  return size;
}

std::int32_t FileModeFor(const void* job) {
  // Either condition forces mode 1, whatever the file mode setting holds.
  if (job::Read<s::ColorMode>(job) == 1 || (job::Read<ctx::JobOptions>(job) & job::kOptionPhotoFeature)) return 1;
  switch (SettingAt<std::uint16_t>(job, kSettingsFileMode)) {
    case 5:
    case 10: return 0;
    case 8:
    case 9: return 2;
    default: return 1;
  }
}

int MakeFileReference(const void* job, std::string_view ansi_path, FileReference& reference) {
  reference = FileReference{};
  reference.word_a = SettingAt<std::int16_t>(job, kSettingsFileWordA);
  reference.word_b = SettingAt<std::int32_t>(job, kSettingsFileWordB);
  reference.mode = FileModeFor(job);
  // The extra byte keeps room for the terminator, which the reset above already zeroed. An
  // embedded NUL is refused because it would cut the path short. On failure the words and mode are
  // already filled in, but the path stays empty.
  if (ansi_path.size() + 1 > kPathBytes || ansi_path.find('\0') != std::string_view::npos) return kErrorFileOpen;
  if (!ansi_path.empty()) std::memcpy(reference.path.data(), ansi_path.data(), ansi_path.size());
  return kErrorNone;
}

GammaPair GammaFor(std::int32_t mode) {
  if (mode == 0 || mode == 2) return {true, 2.2, 1.8};
  return {};
}

}  // namespace vrx::render::photo
