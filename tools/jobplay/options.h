// jobplay's command line: what job to play against jobrender and where its
// output goes. Every value is checked here, so the player only builds records
// from values that fit their fields.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrx::jobplay {

// Limits of the record fields the options end up in.
inline constexpr std::size_t kProfileNameChars = 15;    // wide[16] with terminator
inline constexpr std::size_t kIndirectFileChars = 63;   // Description file[64]
inline constexpr std::size_t kIndirectEntries = 4;
inline constexpr std::size_t kDriverInfoChars = 323;    // wide[324] with terminator
inline constexpr std::size_t kPrinterKeyChars = 31;     // wide[32] with terminator
inline constexpr std::uint32_t kMaxPages = 1000;

enum class Banding { unset, on, off };

struct TransformRequest {
  bool set = false;
  std::wstring source;
  std::wstring target;
  std::uint32_t intent = 0;
};

struct IndirectEntry {
  std::wstring name;
  std::wstring file;
};

struct Options {
  bool help = false;
  std::wstring printer = L"ORVEK VRX-7";
  std::wstring driver_info;  // empty: ask the spooler for the printer's
  std::uint32_t pages = 3;
  bool memory = false;
  // Page spool files to play (--page-file); without them the pages are made
  // with the page maker (--page-kind), the kinds taken page by page in turn.
  std::vector<std::wstring> page_files;
  std::vector<std::string> page_kinds = {"grid"};
  std::uint32_t mode = 2;  // rendering mode asked for: 1, 2 or 3
  bool black_check = false;  // QualityFlags bit 3: black-only sheets print with the monochrome engine
  std::wstring output_module;  // --output-module: the UI module names it (item 20)

  std::uint16_t nup = 0;  // 0 (none), 2 or 4
  std::optional<std::int16_t> nup_order;
  std::int16_t page_order_mode = 0;

  std::int16_t poster_kind = 0;  // 0 none, else -1..-4
  std::optional<std::uint32_t> tile_mask;
  bool reverse = false;
  std::uint32_t poster_flags = 0;

  // Marks: a stamp watermark on every page made by the page maker (red,
  // 80 % of the page), behind the content or above it; a disc label mask
  // (outer and inner radius, centre x and y, 1/360 inch).
  std::uint16_t watermark_stamp = 0;
  std::wstring watermark_file;  // a bitmap file instead of a stamp
  bool watermark_behind = false;
  std::optional<std::array<std::int32_t, 4>> disc;

  Banding banding = Banding::unset;
  bool driver_data = true;
  std::array<TransformRequest, 3> transforms{};
  std::vector<IndirectEntry> indirect;
  std::int64_t profile_context = 0;
  std::optional<std::array<std::int32_t, 4>> margins;  // 1/360 inch
  std::optional<std::array<std::int32_t, 2>> roll;     // 1/360 inch
  bool refuse_ui_data = false;

  // Photo correction: ImageMode 2 (job flag 0x1000); the header's correction
  // word of every made page; the settings it reads: kind (i16 at 1366),
  // PhotoFlags (u16 at 1368), table set (i32 at 1376), strength (i32 at
  // 1380); the parameter file's words (i16 at 48, i32 at 2144) and mode
  // (u16 at 1310).
  bool photo_correction = false;
  std::int16_t correction_word = 0;
  std::array<std::int32_t, 4> photo_settings = {2, 0, 0, 2};
  std::array<std::int32_t, 2> photo_file_words = {0, 0};
  std::uint16_t photo_file_mode = 0;

  std::uint32_t feature_flags = 0;
  std::uint32_t device_flags = 0;
  std::uint16_t layout_flags = 0;
  std::uint16_t dpi_x = 720;
  std::uint16_t dpi_y = 720;
  std::optional<std::array<std::uint32_t, 2>> page_size;  // device pixels
  std::int16_t orientation = 1;
  std::uint32_t options = 0;

  std::wstring output_file;  // empty: capture through the output hook
  std::wstring save_file;    // --save: what the hook captured
  std::vector<std::wstring> install_profiles;  // --install-profile: into the colour directory first
  bool framed = false;
  bool refuse_output = false;
  bool abort = false;
};

// The tiles of a poster kind (1 when there is no poster).
[[nodiscard]] std::uint32_t TileCountOf(std::int16_t poster_kind);

// false with |error| set when an option is unknown, lacks its value or has a
// value out of range.
[[nodiscard]] bool ParseOptions(int argc, const wchar_t* const* argv, Options& options, std::string& error);

[[nodiscard]] const char* UsageText();

}  // namespace vrx::jobplay
