// The photo correction's settings: the correction parameter record built from
// the job's settings, its validation, the switches derived from it, the
// reference to the parameter file, the target resolution class and the
// enlargement factor of a correction unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx::render::photo {

// Engine errors (a photo setup that fails with any of them fails its slot).
inline constexpr int kErrorNone = 0;
inline constexpr int kErrorOutOfMemory = 7;
inline constexpr int kErrorReference = 11;      // inconsistent parameter reference or record
inline constexpr int kErrorAnalysis = 20;
inline constexpr int kErrorBadArgument = 256;   // also an empty parameter file
inline constexpr int kErrorFileOpen = 288;
inline constexpr int kErrorFileClose = 289;
inline constexpr int kErrorFileTruncated = 290;
inline constexpr int kErrorTag = 512;           // unknown tag, wrong order, a count over its limit
inline constexpr int kErrorState = 513;
inline constexpr int kErrorMagic = 514;
inline constexpr int kErrorByteOrder = 515;

// ContextFlags bits.
inline constexpr std::uint32_t kContextPreview = 1u << 1;
inline constexpr std::uint32_t kContextConversionOnly = 1u << 2;  // option 0x20: no correction proper

// The job settings the photo correction reads (offsets of the caller's
// JobSettings, inside the job's settings copy).
inline constexpr std::size_t kSettingsFileWordA = 48;      // i16
inline constexpr std::size_t kSettingsFileMode = 1310;     // u16
inline constexpr std::size_t kSettingsKind = 1366;         // i16
inline constexpr std::size_t kSettingsPhotoFlags = 1368;   // u16
inline constexpr std::size_t kSettingsTableSet = 1376;     // i32
inline constexpr std::size_t kSettingsStrength = 1380;     // i32
inline constexpr std::size_t kSettingsFileWordB = 2144;    // i32

// a x b / c without overflow (c > 0), truncated: positions and sizes of
// images whose sides reach 2^32.
[[nodiscard]] inline std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  return static_cast<std::int64_t>(static_cast<__int128>(a) * b / c);
}

// The correction parameter record: 14 i32 words (56 bytes), of which the
// first twelve carry values.
struct CorrectionParameters {
  std::array<std::int32_t, 14> words{};
  [[nodiscard]] std::int32_t kind() const { return words[2]; }
  [[nodiscard]] std::int32_t table_set() const { return words[3]; }
  [[nodiscard]] std::int32_t strength() const { return words[4]; }
  [[nodiscard]] std::int32_t sub_mode() const { return words[5]; }
  [[nodiscard]] std::int32_t flags() const { return words[6]; }
};
inline constexpr std::int32_t kRecordSize = 56;
inline constexpr std::int32_t kRecordVersion = 3;
static_assert(sizeof(CorrectionParameters) == kRecordSize);

// The record of a job (|job|: the JobContext, whose head is the settings
// copy) under |context_flags|.
[[nodiscard]] CorrectionParameters MakeParameters(const void* job, std::uint32_t context_flags);
// kErrorNone, or kErrorReference for a record the engine does not take.
[[nodiscard]] int Validate(const CorrectionParameters& record);

// Colour-balance presets of the correction decisions.
inline constexpr int kPresetNone = 0;

struct Switches {
  int kernel_family = 0;  // 0 (linear), 2, 3, 4
  bool colour_correction = false;
  bool detail = false;
  int preset = kPresetNone;  // 1, 3, 4, 5 or none
  bool full_correction = false;
  std::int32_t strength = 0;
  std::int32_t table_set = -1;
};
[[nodiscard]] Switches DeriveSwitches(const CorrectionParameters& record, bool preview);

// TargetResolution (16.16 dots per inch) for a vertical resolution.
[[nodiscard]] std::uint32_t TargetResolutionFor(std::uint32_t resolution_y);

// The enlargement factor (1, 2 or 3) of a unit |source_height| pixels high
// placed |page_height| device pixels high, at TargetResolution |target|.
[[nodiscard]] int EnlargementFactor(std::uint32_t target, std::int64_t source_height, std::int64_t page_height);

// Size of a unit of w x h pixels enlarged by |factor|: (2w - 1) x (2h - 1)
// at 2, 3w x 3h at 3; nullopt when a side would not fit in 31 bits or the
// unit is empty.
struct Size {
  std::int64_t width = 0, height = 0;
};
[[nodiscard]] std::optional<Size> EnlargedSize(std::int64_t width, std::int64_t height, int factor);

// The reference to the parameter file that the engine setup receives.
inline constexpr std::size_t kPathBytes = 260;
struct FileReference {
  std::int32_t first = 1;
  std::int16_t word_a = 0;   // settings i16 at 48
  std::int32_t word_b = 0;   // settings i32 at 2144
  std::array<char, kPathBytes> path{};  // ANSI code page, terminated
  std::int32_t mode = 1;
};
// Mode of the file reference: 1 for ColorMode 1 or option 0x20, else from
// the settings' u16 at 1310 (5, 10 -> 0; 8, 9 -> 2; other -> 1).
[[nodiscard]] std::int32_t FileModeFor(const void* job);
// The reference for |job| with the parameter file's path already in the
// ANSI code page; kErrorFileOpen when the path does not fit its 260 bytes
// (it is never cut).
[[nodiscard]] int MakeFileReference(const void* job, std::string_view ansi_path, FileReference& reference);
// Modes 0 and 2 switch on the gamma pair 2.2 (input), 1.8 (output).
struct GammaPair {
  bool on = false;
  double input = 1.0, output = 1.0;
};
[[nodiscard]] GammaPair GammaFor(std::int32_t mode);

}  // namespace vrx::render::photo
