// The decisions of the job layer that need no operating system: the settings
// copy, job flags and options, N-up slots, poster tiles, the printable-area
// answer and where the driver's modules are found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::render::job {

// How many bytes of the caller's settings the job copies: the fixed part and
// ExtraSize more, limited to the context block.
[[nodiscard]] std::size_t SettingsCopySize(const void* settings);

// Copies the caller's settings into a zeroed context block. Of the job's own
// fields only ResourceModule, JobFlags and JobOptions keep the caller's
// bytes (callers pre-set them this way); the others stay zero.
void CopySettings(void* context, const void* settings);

// 1 - (bit 0 of the JobInfo flags at 40).
[[nodiscard]] std::uint32_t KeepJobStringFor(std::uint32_t jobinfo_flags40);

// The start rules that only read the settings copy and the arguments: N-up and
// poster orientation and size swaps, the booklet direction toggle, job flags,
// job options and the tile count. Flags and options are added to what the
// caller pre-set.
void ApplyStartRules(void* context, std::uint32_t options_argument, std::uint32_t jobinfo_flags44);

[[nodiscard]] std::int32_t PosterTileCount(std::int16_t poster_kind);

// The banding check. |pmflag| is the "PMFlag" value when it exists with at
// least one byte.
[[nodiscard]] bool DecideBanding(bool poster, std::optional<std::uint8_t> pmflag_first_byte,
                                 std::uint32_t device_flags);

// Whether the job asks the driver UI module for the printable area.
[[nodiscard]] bool NeedsPrintableArea(const void* context);
// Takes the UI module's answer (1/360 inch) into the job's margins, roll
// lengths and page length.
void ApplyPrintableArea(void* context, std::span<const std::uint8_t> ui_data);

// value x dpi / 360, truncated, kept inside the i32 range.
[[nodiscard]] std::int32_t ScaleFrom360(std::int64_t value, std::uint32_t dpi);

// N-up: pages per sheet (2 or 4) and the slot of page |k| of a sheet.
[[nodiscard]] std::uint32_t PagesPerSheet(std::uint16_t nup_kind);
[[nodiscard]] std::uint32_t NupSlot(std::uint16_t nup_kind, std::int16_t nup_order, std::uint32_t k);

// Poster: the tiles of one page in printing order. Only the tile printed
// last carries the last-page mark.
struct PosterTile {
  std::uint32_t index = 0;
  bool last_page = false;
};
[[nodiscard]] std::vector<PosterTile> PosterTileRun(std::int32_t tile_count, bool reverse, std::uint32_t tile_mask,
                                                    bool last_page);

// Where tile |index| lies on the poster and how large a tile is, in device
// pixels. Empty when the tile size comes out zero or negative.
struct TileGeometry {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
[[nodiscard]] std::optional<TileGeometry> ComputeTileGeometry(const void* context, std::uint32_t index);

// The driver's modules, by their key in the driver information file.
enum class ModuleKey : int {
  kRaster = 27,
  kOutput = 34,
  kUi = 35,
  kStamp = 85,
  kPhotoData = 110,
  kRegistryAccess = 112,
  kNextPageExtension = 113,
};
[[nodiscard]] std::u16string_view ModuleKeyName(ModuleKey key);

// The section of the driver information file, its "not configured" answer
// and the size of the answer buffer.
inline constexpr char16_t kDriverInfoSection[] = u"User Mode Printer Driver Information";
inline constexpr char16_t kNotConfigured[] = u"Error";
inline constexpr std::size_t kPathUnits = 260;

// A module's full path: the directory of the driver information file joined
// with the configured name. Empty when the name is "Error", empty, not a bare
// file name (separators, a drive, "." or "..") or when the path would not fit
// 260 units with its terminator. The next-page extension key answers its value
// as it stands.
[[nodiscard]] std::optional<std::u16string> ModulePathFor(ModuleKey key, std::u16string_view driver_info_path,
                                                         std::u16string_view configured);

// The key of "PMFlag": "SOFTWARE\ORVEK\PRINTER\" + PrinterKeyName.
[[nodiscard]] std::u16string PrinterFlagKeyPath(const void* context);

}  // namespace vrx::render::job
