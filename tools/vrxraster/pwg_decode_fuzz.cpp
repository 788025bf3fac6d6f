// libFuzzer target: any bytes as a PWG Raster stream through the decoder of
// vrxraster (libcups's reader over memory, handed out in pieces of varying
// size as a pipe would). Pages are bounded to 1,024 pixels a side here so
// that runs stay fast; the bound is checked the same way as the tool's.
// Checks that lines come in order, within each page, that page numbers run
// on across streams, and that a stream called whole really had every line.
// Printer data may hold several streams one after another: a whole input is
// decoded once more after itself (a sync word at a page boundary), which must
// give twice its pages and streams.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/vrxraster/pwg_decode.h"

namespace {

using vrx::tools::vrxraster::DecodePwg;
using vrx::tools::vrxraster::DecodeResult;
using vrx::tools::vrxraster::PageInfo;
using vrx::tools::vrxraster::PageSink;

constexpr std::uint32_t kFuzzMaxSide = 1024;

class CheckingSink : public PageSink {
 public:
  bool BeginPage(const PageInfo& info) override {
    if (info.width == 0 || info.width > kFuzzMaxSide || info.height == 0 || info.height > kFuzzMaxSide) std::abort();
    if (info.number != ++pages_) std::abort();
    next_ = 0;
    return true;
  }
  bool Line(const PageInfo& info, std::uint32_t y, const std::uint8_t* line) override {
    if (y != next_ || y >= info.height) std::abort();
    // Touch the whole line: it must be as long as the page says.
    sum_ += line[0] + line[info.bytes_per_line - 1];
    ++next_;
    return true;
  }

 private:
  std::uint32_t pages_ = 0;
  std::uint32_t next_ = 0;
  std::uint32_t sum_ = 0;
};

// Decodes |copies| copies of the input, one after the other.
DecodeResult Decode(const std::uint8_t* data, std::size_t size, int copies) {
  const std::size_t total = size * static_cast<std::size_t>(copies);
  std::size_t at = 0;
  std::size_t step = 1;
  CheckingSink sink;
  DecodeResult result = DecodePwg(
      [&](std::uint8_t* buffer, std::size_t n) -> std::ptrdiff_t {
        // Pieces of 1, 2, 4, ... bytes, starting again after 4 KiB, never
        // beyond the end of a copy.
        std::size_t give = n < step ? n : step;
        if (give > total - at) give = total - at;
        if (size > 0 && give > size - at % size) give = size - at % size;
        if (give > 0) std::memcpy(buffer, data + at % size, give);
        at += give;
        step = step >= 4096 ? 1 : step * 2;
        return static_cast<std::ptrdiff_t>(give);
      },
      sink, kFuzzMaxSide);
  if (result.Whole()) {
    for (const auto& page : result.pages) {
      if (page.lines != page.info.height) std::abort();
    }
    if (result.streams == 0 || result.stream_starts.size() != result.streams) std::abort();
    for (std::size_t i = 1; i < result.stream_starts.size(); ++i) {
      if (result.stream_starts[i] <= result.stream_starts[i - 1]) std::abort();
    }
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const DecodeResult once = Decode(data, size, 1);
  if (once.Whole()) {
    const DecodeResult twice = Decode(data, size, 2);
    if (!twice.Whole() || twice.pages.size() != 2 * once.pages.size() || twice.streams != 2 * once.streams) {
      std::abort();
    }
  }
  return 0;
}
