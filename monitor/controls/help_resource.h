// Readers of the help dialog's resources: the page table with its title and
// the device-independent bitmaps the pictures are made from. Both come from a
// resource module we do not build, so every count, offset and size is checked
// against the resource's own size before anything is used; a bad resource is
// refused with the reason, and the dialog ends (or the picture stays blank).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx::controls {

// Page flags.
inline constexpr std::uint16_t kPageLast = 1;      // finish button
inline constexpr std::uint16_t kPageNext = 2;      // next usable
inline constexpr std::uint16_t kPageBack = 4;      // back usable
inline constexpr std::uint16_t kPageClose = 8;     // close shown

// Controls of the help dialog.
inline constexpr int kHelpPicture = 230;
inline constexpr int kHelpText = 231;
inline constexpr int kHelpBack = 232;
inline constexpr int kHelpNext = 233;
inline constexpr int kHelpClose = 234;
inline constexpr int kHelpFinish = 1;  // IDOK
inline constexpr int kHelpPictureWidth = 160;
inline constexpr int kHelpPictureHeight = 120;

struct HelpPage {
  std::uint16_t text_id = 0;
  std::uint16_t frames = 0;      // 0 = no picture
  std::uint16_t first_frame = 0;  // frames are consecutive ids
  std::uint16_t flags = 0;
  friend bool operator==(const HelpPage&, const HelpPage&) = default;
};

enum class HelpError {
  kOk,
  kTooShort,          // not even the page count
  kNoPages,           // a page count of 0
  kTableTruncated,    // the page table runs past the end
  kTitleUnterminated, // no zero byte after the table
  kFramesOverflow,    // consecutive frame ids run past 65535
};
[[nodiscard]] std::string_view Describe(HelpError error);

struct HelpResource {
  std::vector<HelpPage> pages;
  std::string title;  // ANSI code page bytes
};

[[nodiscard]] HelpError ParseHelpResource(std::span<const std::uint8_t> bytes, HelpResource& out);

// Page index clamped to the resource's pages (which are never empty once parsed).
[[nodiscard]] int ClampPage(const HelpResource& help, std::int64_t index);

// How the dialog's buttons stand on a page.
struct HelpButtons {
  bool picture_shown = false;
  bool close_shown = false;
  bool back_enabled = false;
  bool next_shown = false;
  bool next_enabled = false;
  bool finish_shown = false;
  int default_button = 0;  // 0 = leave as is
  int focus = 0;           // 0 = leave as is
};
[[nodiscard]] HelpButtons ButtonsFor(const HelpPage& page, int index);

// ---------------------------------------------------------------------------
// Packed DIB (header, colour table, bits) as in a bitmap resource.
enum class DibError {
  kOk,
  kTooShort,           // shorter than the header size it claims, or than 4 bytes
  kBadHeaderSize,      // neither the 12-byte core header nor an info header
  kBadSize,            // width or height 0 or negative width
  kBadPlanes,
  kBadBitCount,
  kBadCompression,     // run-length and other compressed bits are not drawn
  kBadColourCount,     // more colours than the bit count can index, or absurdly many
  kTableTruncated,     // the colour table runs past the end
  kBitsTruncated,      // fewer bytes than stride x height
};
[[nodiscard]] std::string_view Describe(DibError error);

struct DibInfo {
  std::uint32_t header_size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive
  bool top_down = false;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t colours = 0;       // colour table entries
  std::uint32_t entry_size = 0;    // 3 (core) or 4 bytes
  std::uint32_t palette_colours = 0;  // used colours, or 2^bits when 0 (<= 8 bits)
  std::size_t table_offset = 0;
  std::size_t table_size = 0;      // including the bit field masks
  std::size_t bits_offset = 0;
  std::uint64_t stride = 0;
  std::uint64_t bits_size = 0;     // stride x height
};

[[nodiscard]] DibError ParseDib(std::span<const std::uint8_t> bytes, DibInfo& out);

// Colour table entry |i| as 0x00BBGGRR (for a logical palette); 0 outside the table.
[[nodiscard]] std::uint32_t DibColour(std::span<const std::uint8_t> bytes, const DibInfo& info, std::uint32_t i);

}  // namespace vrx::controls
