/*
 * Decodes PWG Raster with libcups and hands the pages to a sink. DecodePwg pulls bytes through a
 * PwgGuard, checks each page header, then passes the lines on one by one and stops at the first
 * error. What it has read so far stays in the DecodeResult, so a broken input still yields its
 * pages up to the fault. At the end the guard's findings are merged in, and Whole judges the
 * result from them.
 */
#include "tools/vrxraster/pwg_decode.h"

#include <cups/raster.h>

#include <cstring>
#include <memory>

#include "tools/vrxraster/pwg_guard.h"

namespace vrx::tools::vrxraster {
namespace {

// libcups reads through the guard, so it only ever sees checked bytes.
ssize_t ReadCallback(void* context, unsigned char* buffer, size_t length) {
  return static_cast<ssize_t>(static_cast<PwgGuard*>(context)->Read(buffer, length));
}

// The header's enum fields hold whatever the stream said, which need not be
// one of the enumerators: read them as plain numbers.
template <typename Enum>
std::uint32_t Raw(const Enum& field) {
  // The copy below fills all of |value| only if the sizes agree.
  static_assert(sizeof(Enum) == sizeof(std::uint32_t));
  std::uint32_t value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

struct RasterCloser {
  void operator()(cups_raster_t* raster) const { cupsRasterClose(raster); }
};

// |what| carries the page number and the reason, as in "2 size out of range"; the header's own
// figures follow.
std::string Unsupported(const cups_page_header2_t& h, const char* what) {
  return "page " + std::string(what) + ": " + std::to_string(h.cupsWidth) + " x " + std::to_string(h.cupsHeight) +
         " px, " + std::to_string(h.cupsBitsPerColor) + " bits per colour, " + std::to_string(h.cupsNumColors) +
         " colours, " + std::to_string(h.cupsBitsPerPixel) + " bits per pixel, order " +
         std::to_string(Raw(h.cupsColorOrder)) + ", " + std::to_string(h.cupsBytesPerLine) + " bytes per line";
}

}  // namespace

// Data without a page is not whole, even if nothing went wrong.
bool DecodeResult::Whole() const {
  if (!error.empty() || !clean_end || pages.empty()) return false;
  for (const auto& page : pages) {
    if (page.lines != page.info.height) return false;
  }
  return true;
}

std::string DescribePage(const PageResult& page) {
  const PageInfo& i = page.info;
  return "page " + std::to_string(i.number) + ": " + std::to_string(i.width) + " x " + std::to_string(i.height) +
         " px, " + std::to_string(i.dpi_x) + " x " + std::to_string(i.dpi_y) + " dpi, lines " +
         std::to_string(page.lines) + "/" + std::to_string(i.height);
}

DecodeResult DecodePwg(const ReadFn& read, PageSink& sink, std::uint32_t max_side) {
  // A caller can lower the limit but not raise it.
  if (max_side > kMaxSide) max_side = kMaxSide;
  DecodeResult result;
  PwgGuard guard(read, max_side);
  // The reader keeps a pointer to |guard|, which is declared first and so outlives it.
  std::unique_ptr<cups_raster_t, RasterCloser> raster(cupsRasterOpenIO(ReadCallback, &guard, CUPS_RASTER_READ));
  if (!raster) {
    // The guard's reason is preferred, being more exact than a failed open.
    result.error = guard.error().empty() ? "not a raster stream" : guard.error();
    return result;
  }
  std::vector<std::uint8_t> line;
  for (;;) {
    cups_page_header2_t header;
    if (!cupsRasterReadHeader2(raster.get(), &header)) {
      // The end of libcups's stream; the next one may follow. libcups
      // reads each stream's sync word itself, so each gets a reader.
      if (!guard.at_boundary()) break;
      // Has to come before the open, which already reads the new stream's sync word through the
      // guard.
      guard.NextStream();
      // The new reader is opened before reset closes the old one. If that fails the loop ends
      // without an error of its own, and the checks at the end report it.
      raster.reset(cupsRasterOpenIO(ReadCallback, &guard, CUPS_RASTER_READ));
      if (!raster) break;
      continue;
    }
    PageResult page;
    PageInfo& info = page.info;
    // Counts the pages of all streams so far, so numbers do not start again with a new stream.
    info.number = static_cast<std::uint32_t>(result.pages.size() + 1);
    info.width = header.cupsWidth;
    info.height = header.cupsHeight;
    info.dpi_x = header.HWResolution[0];
    info.dpi_y = header.HWResolution[1];
    info.colors = header.cupsNumColors;
    info.bytes_per_line = header.cupsBytesPerLine;
    // Checked before anything is allocated: sizes in range, and a line that
    // is exactly width x colours bytes of 8-bit samples.
    if (info.width == 0 || info.height == 0 || info.width > max_side || info.height > max_side) {
      result.error = Unsupported(header, std::to_string(info.number).append(" size out of range").c_str());
      break;
    }
    // An RGB page 2,480 pixels wide must have 24 bits per pixel and 7,440 bytes per line; padded
    // lines are refused.
    if (header.cupsBitsPerColor != 8 || Raw(header.cupsColorOrder) != CUPS_ORDER_CHUNKED ||
        (info.colors != 1 && info.colors != 3) || header.cupsBitsPerPixel != 8 * info.colors ||
        std::uint64_t{info.bytes_per_line} != std::uint64_t{info.width} * info.colors) {
      result.error = Unsupported(header, std::to_string(info.number).append(" not 8-bit grey or RGB").c_str());
      break;
    }
    // A page refused here does not appear in result.pages, unlike one that breaks off among its
    // lines.
    if (!sink.BeginPage(info)) {
      result.error = "page " + std::to_string(info.number) + " refused";
      break;
    }
    line.assign(info.bytes_per_line, 0);
    while (page.lines < info.height) {
      // A short read leaves the loop without an error; the line count below reveals it.
      if (cupsRasterReadPixels(raster.get(), line.data(), info.bytes_per_line) != info.bytes_per_line) break;
      if (!sink.Line(info, page.lines, line.data())) {
        result.error = "line " + std::to_string(page.lines) + " of page " + std::to_string(info.number) + " refused";
        break;
      }
      // Counts lines the sink has accepted, and so is also the index of the next one.
      ++page.lines;
    }
    // Stored before the checks, so that an incomplete page is reported with the lines it had.
    result.pages.push_back(page);
    // Tested before the line count, or "ends after" would replace the message of a refused line.
    if (!result.error.empty()) break;
    if (page.lines != info.height) {
      result.error = "page " + std::to_string(info.number) + " ends after " + std::to_string(page.lines) + " of " +
                     std::to_string(info.height) + " lines";
      break;
    }
    // Reached only with the full number of lines, so a sink is not asked to finish a short page.
    if (!sink.EndPage(info)) {
      result.error = "page " + std::to_string(info.number) + " could not be finished";
      break;
    }
  }
  // The guard saw the stream as it is; libcups only what the guard let by.
  result.streams = guard.streams();
  result.stream_starts = guard.stream_starts();
  result.clean_end = guard.clean_end();
  if (!guard.error().empty()) {
    // Keeps both reasons, the decoder's first and the guard's in brackets.
    result.error = result.error.empty() ? guard.error() : result.error + " (" + guard.error() + ")";
  } else if (result.error.empty() && !result.clean_end) {
    result.error = "stream does not end after page " + std::to_string(result.pages.size());
  }
  return result;
}

}  // namespace vrx::tools::vrxraster
