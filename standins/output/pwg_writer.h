// A streaming writer of PWG Raster (the IPP Everywhere raster format): the
// "RaS2" sync word, one 1,796-byte header per page and the page's lines in
// the format's compression (a line-repeat byte, then PackBits-like runs of
// 3-byte pixels). 8-bit sRGB only, which is all the output module needs.
//
// Rows arrive in page order as 32-bit B, G, R, X pixels. A row that never
// arrives is written white: the gap before a later row at once, the rows
// after the last one at the end of the page. A row that arrives again, or
// after a later one, is refused, since the stream cannot go back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrx::standin::output {

inline constexpr std::size_t kPwgHeaderSize = 1796;
inline constexpr std::uint8_t kPwgSync[4] = {'R', 'a', 'S', '2'};
// Larger pages are refused: a readable bound that keeps a line (3 bytes a
// pixel) and a page's byte counts far from overflowing 32 bits.
inline constexpr std::uint32_t kMaxPwgSide = 65535;

// Header fields the writer fills (byte offsets, big-endian 32-bit values).
namespace pwg_field {
inline constexpr std::size_t kMediaClass = 0;  // "PwgRaster"
inline constexpr std::size_t kHwResolution = 276;  // x, y
inline constexpr std::size_t kNumCopies = 340;
inline constexpr std::size_t kPageSize = 352;  // points: width, height
inline constexpr std::size_t kWidth = 372;
inline constexpr std::size_t kHeight = 376;
inline constexpr std::size_t kBitsPerColor = 384;
inline constexpr std::size_t kBitsPerPixel = 388;
inline constexpr std::size_t kBytesPerLine = 392;
inline constexpr std::size_t kColorOrder = 396;
inline constexpr std::size_t kColorSpace = 400;
inline constexpr std::size_t kNumColors = 420;
inline constexpr std::size_t kTotalPageCount = 452;
inline constexpr std::size_t kCrossFeedTransform = 456;
inline constexpr std::size_t kFeedTransform = 460;
inline constexpr std::size_t kImageBox = 464;  // left, top, right, bottom
inline constexpr std::size_t kAlternatePrimary = 480;
}  // namespace pwg_field

inline constexpr std::uint32_t kPwgColorSpaceSrgb = 19;

enum class PwgError : int {
  kOk = 0,
  kBadPage,        // size or resolution out of range
  kNoPage,         // rows or end of page without a started page
  kPageOpen,       // a page is started while one is open
  kRowsBackward,   // rows already written, or before the last one written
  kRowsOutside,    // rows below the end of the page
  kBadPixels,      // no pixels, or a stride shorter than a row
};

[[nodiscard]] const char* PwgErrorText(PwgError error);

struct PwgPage {
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
  std::uint32_t dpi_x = 0, dpi_y = 0;
  std::uint32_t total_pages = 0;  // 0: not known, as while streaming
};

// Appends the page header of |page| (not validated) to |out|.
void AppendPwgHeader(const PwgPage& page, std::vector<std::uint8_t>& out);

// Appends one line of |pixels| 3-byte pixels in the format's run encoding.
void AppendPwgLine(const std::uint8_t* rgb, std::uint32_t pixels, std::vector<std::uint8_t>& out);

class PwgWriter {
 public:
  [[nodiscard]] PwgError StartPage(const PwgPage& page);
  // Page rows [first_row, first_row + count); |pixels| is the first row's
  // first pixel, rows |stride| bytes apart.
  [[nodiscard]] PwgError WriteRows(std::uint32_t first_row, std::uint32_t count, const std::uint8_t* pixels,
                                   std::size_t stride);
  [[nodiscard]] PwgError EndPage();

  [[nodiscard]] bool page_open() const { return open_; }
  [[nodiscard]] std::uint32_t pages_started() const { return pages_; }
  // Encoded bytes not yet taken; the caller moves them out and clears it.
  [[nodiscard]] std::vector<std::uint8_t>& output() { return out_; }

 private:
  void PushRow();  // the row in scratch_
  void FlushHeld();
  void PushWhite(std::uint32_t rows);

  std::vector<std::uint8_t> out_;
  PwgPage page_;
  bool open_ = false;
  bool sync_written_ = false;
  std::uint32_t pages_ = 0;
  std::uint32_t next_row_ = 0;
  // The last row, held back until a different one shows how often it repeats.
  std::vector<std::uint8_t> held_;
  std::vector<std::uint8_t> scratch_;
  bool have_held_ = false;
  std::uint32_t held_repeats_ = 0;  // extra copies, at most 255
};

}  // namespace vrx::standin::output
