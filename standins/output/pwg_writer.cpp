/*
 * Turns rows of 32-bit pixels into PWG Raster bytes that collect in one output vector. WriteRows
 * converts a row into scratch_, and PushRow either counts it as a repeat of the held row or has
 * FlushHeld encode that one first; PushWhite sends white rows down the same path. A page goes
 * StartPage, then WriteRows with rising row numbers, then EndPage, and its last row reaches the
 * output only in EndPage. The refusals come before the first change of state, so a refused call
 * leaves the stream as it was.
 */
#include "standins/output/pwg_writer.h"

#include <algorithm>
#include <cstring>

namespace vrx::standin::output {
namespace {

void Put32(std::uint8_t* header, std::size_t offset, std::uint32_t value) {
  header[offset] = static_cast<std::uint8_t>(value >> 24);
  header[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  header[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  header[offset + 3] = static_cast<std::uint8_t>(value);
}

// Points (1/72 inch), rounded to the nearest.
std::uint32_t Points(std::uint32_t pixels, std::uint32_t dpi) {
  if (dpi == 0) return 0;
  // Adding half the divisor rounds to the nearest: 425 pixels at 50 dpi give (30600 + 25) / 50 =
  // 612. The product is 64-bit because the pixel count is not bounded here.
  return static_cast<std::uint32_t>((std::uint64_t{pixels} * 72 + dpi / 2) / dpi);
}

bool SamePixel(const std::uint8_t* rgb, std::uint32_t a, std::uint32_t b) {
  return std::memcmp(rgb + 3 * a, rgb + 3 * b, 3) == 0;
}

}  // namespace

const char* PwgErrorText(PwgError error) {
  switch (error) {
    case PwgError::kOk: return "ok";
    case PwgError::kBadPage: return "page size or resolution out of range";
    case PwgError::kNoPage: return "no page started";
    case PwgError::kPageOpen: return "a page is already open";
    case PwgError::kRowsBackward: return "rows already written or out of order";
    case PwgError::kRowsOutside: return "rows below the end of the page";
    case PwgError::kBadPixels: return "no pixels or a stride shorter than a row";
  }
  return "unknown error";
}

void AppendPwgHeader(const PwgPage& page, std::vector<std::uint8_t>& out) {
  // Fields not set below stay zero, among them the left and top of the image box, so the box
  // covers the whole page.
  std::uint8_t h[kPwgHeaderSize] = {};
  static constexpr char kClass[] = "PwgRaster";
  std::memcpy(h + pwg_field::kMediaClass, kClass, sizeof kClass);
  Put32(h, pwg_field::kHwResolution, page.dpi_x);
  Put32(h, pwg_field::kHwResolution + 4, page.dpi_y);
  Put32(h, pwg_field::kNumCopies, 1);
  Put32(h, pwg_field::kPageSize, Points(page.width, page.dpi_x));
  Put32(h, pwg_field::kPageSize + 4, Points(page.height, page.dpi_y));
  Put32(h, pwg_field::kWidth, page.width);
  Put32(h, pwg_field::kHeight, page.height);
  Put32(h, pwg_field::kBitsPerColor, 8);
  Put32(h, pwg_field::kBitsPerPixel, 24);
  Put32(h, pwg_field::kBytesPerLine, 3 * page.width);
  Put32(h, pwg_field::kColorOrder, 0);  // chunky
  Put32(h, pwg_field::kColorSpace, kPwgColorSpaceSrgb);
  Put32(h, pwg_field::kNumColors, 3);
  Put32(h, pwg_field::kTotalPageCount, page.total_pages);
  Put32(h, pwg_field::kCrossFeedTransform, 1);
  Put32(h, pwg_field::kFeedTransform, 1);
  Put32(h, pwg_field::kImageBox + 8, page.width);
  Put32(h, pwg_field::kImageBox + 12, page.height);
  Put32(h, pwg_field::kAlternatePrimary, 0xFFFFFF);
  out.insert(out.end(), h, h + kPwgHeaderSize);
}

void AppendPwgLine(const std::uint8_t* rgb, std::uint32_t pixels, std::vector<std::uint8_t>& out) {
  std::uint32_t i = 0;
  while (i < pixels) {
    std::uint32_t run = 1;
    while (i + run < pixels && run < 128 && SamePixel(rgb, i, i + run)) ++run;
    // A lone last pixel also goes out as a run, so the literal branch starts with a pixel that
    // differs from its right neighbour or, for the last, never starts.
    if (run >= 2 || i + 1 == pixels) {
      // Control 0-127: the pixel that follows stands for 1-128 pixels.
      out.push_back(static_cast<std::uint8_t>(run - 1));
      out.insert(out.end(), rgb + 3 * i, rgb + 3 * i + 3);
      i += run;
      continue;
    }
    // Literal pixels up to the start of the next run; control 257 - n for
    // n = 2-128 (a single pixel is a run of one).
    const std::uint32_t start = i;
    std::uint32_t count = 1;
    ++i;
    // Stops before a pixel that equals its right neighbour, so that the pair opens a run: a, b, c,
    // c gives 0xFF with a and b, then 0x01 with c.
    while (i < pixels && count < 128 && !(i + 1 < pixels && SamePixel(rgb, i, i + 1))) {
      ++count;
      ++i;
    }
    // A literal of one becomes a run of one, since 257 - 1 does not fit in a byte. A count of 128
    // gives 129, so control 128 never comes out.
    out.push_back(count == 1 ? std::uint8_t{0} : static_cast<std::uint8_t>(257 - count));
    out.insert(out.end(), rgb + 3 * start, rgb + 3 * (start + count));
  }
}

PwgError PwgWriter::StartPage(const PwgPage& page) {
  if (open_) return PwgError::kPageOpen;
  if (page.width == 0 || page.height == 0 || page.width > kMaxPwgSide || page.height > kMaxPwgSide ||
      page.dpi_x == 0 || page.dpi_y == 0 || page.dpi_x > kMaxPwgSide || page.dpi_y > kMaxPwgSide) {
    return PwgError::kBadPage;
  }
  if (!sync_written_) {
    out_.insert(out_.end(), std::begin(kPwgSync), std::end(kPwgSync));
    sync_written_ = true;
  }
  AppendPwgHeader(page, out_);
  page_ = page;
  open_ = true;
  ++pages_;
  next_row_ = 0;
  have_held_ = false;
  held_repeats_ = 0;
  // Both buffers need the same size, as PushRow compares and swaps them.
  held_.assign(std::size_t{3} * page.width, 0);
  scratch_.assign(std::size_t{3} * page.width, 0);
  return PwgError::kOk;
}

PwgError PwgWriter::WriteRows(std::uint32_t first_row, std::uint32_t count, const std::uint8_t* pixels,
                              std::size_t stride) {
  if (!open_) return PwgError::kNoPage;
  if (first_row < next_row_) return PwgError::kRowsBackward;
  // Summed in 64 bits, since 4 + 0xFFFFFFFF would wrap to 3 and pass.
  if (std::uint64_t{first_row} + count > page_.height) return PwgError::kRowsOutside;
  if (count == 0) return PwgError::kOk;
  if (!pixels || stride < std::size_t{4} * page_.width) return PwgError::kBadPixels;
  PushWhite(first_row - next_row_);
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint8_t* row = pixels + std::size_t{r} * stride;
    for (std::uint32_t x = 0; x < page_.width; ++x) {
      scratch_[3 * x] = row[4 * x + 2];
      scratch_[3 * x + 1] = row[4 * x + 1];
      scratch_[3 * x + 2] = row[4 * x];
    }
    PushRow();
  }
  next_row_ = first_row + count;
  return PwgError::kOk;
}

PwgError PwgWriter::EndPage() {
  if (!open_) return PwgError::kNoPage;
  PushWhite(page_.height - next_row_);
  next_row_ = page_.height;
  FlushHeld();
  open_ = false;
  return PwgError::kOk;
}

void PwgWriter::PushRow() {
  // The repeat count goes out as one byte, so an encoded line covers at most 256 rows.
  if (have_held_ && held_repeats_ < 255 && held_ == scratch_) {
    ++held_repeats_;
    return;
  }
  FlushHeld();
  // After the swap scratch_ holds an older row, so a caller must overwrite it in full before the
  // next PushRow.
  held_.swap(scratch_);
  have_held_ = true;
  held_repeats_ = 0;
}

void PwgWriter::FlushHeld() {
  if (!have_held_) return;
  out_.push_back(static_cast<std::uint8_t>(held_repeats_));
  AppendPwgLine(held_.data(), page_.width, out_);
  have_held_ = false;
  held_repeats_ = 0;
}

void PwgWriter::PushWhite(std::uint32_t rows) {
  for (std::uint32_t r = 0; r < rows; ++r) {
    // Filled anew for each row because PushRow may have swapped the buffer.
    std::fill(scratch_.begin(), scratch_.end(), std::uint8_t{0xFF});
    PushRow();
  }
}

}  // namespace vrx::standin::output
