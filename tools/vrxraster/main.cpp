// vrxraster: reads the PWG Raster that the output module writes.
//   vrxraster IN.pwg OUT-PREFIX   one PNG per page: OUT-PREFIX-1.png, ...
//   vrxraster --check IN.pwg      checks the stream without writing anything
// Both print one line per page ("page N: W x H px, R x R dpi, lines L/H").
// Exit status 0 when every page had all its lines and the stream ended
// cleanly after the last one, 1 when not (or a PNG could not be written),
// 2 for a usage error or an input that cannot be opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vrxraster/png_page.h"
#include "tools/vrxraster/pwg_decode.h"

namespace {

using vrx::tools::vrxraster::DecodePwg;
using vrx::tools::vrxraster::DecodeResult;
using vrx::tools::vrxraster::DescribePage;
using vrx::tools::vrxraster::PageSink;
using vrx::tools::vrxraster::PngPageSink;

int Usage() {
  std::fputs("usage: vrxraster IN.pwg OUT-PREFIX\n       vrxraster --check IN.pwg\n", stderr);
  return 2;
}

int Run(const char* input, PageSink& sink, const PngPageSink* png) {
  std::FILE* file = std::strcmp(input, "-") == 0 ? stdin : std::fopen(input, "rb");
  if (!file) {
    std::fprintf(stderr, "vrxraster: cannot open %s\n", input);
    return 2;
  }
  const DecodeResult result = DecodePwg(
      [file](std::uint8_t* buffer, std::size_t n) -> std::ptrdiff_t {
        const std::size_t got = std::fread(buffer, 1, n, file);
        if (got == 0 && std::ferror(file)) return -1;
        return static_cast<std::ptrdiff_t>(got);
      },
      sink);
  if (file != stdin) std::fclose(file);
  for (const auto& page : result.pages) {
    std::printf("%s\n", DescribePage(page).c_str());
    if (png && page.lines == page.info.height && result.error.empty()) {
      std::printf("  %s\n", png->PathOf(page.info.number).c_str());
    }
  }
  if (result.Whole()) return 0;
  std::string why = result.error;
  if (png && !png->error().empty()) why = png->error();
  if (why.empty()) why = "no pages";
  std::fprintf(stderr, "vrxraster: %s: %s\n", input, why.c_str());
  std::printf("error: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
    PageSink counting;
    return Run(argv[2], counting, nullptr);
  }
  if (argc == 3 && argv[1][0] != '-' && argv[2][0] != '\0') {
    PngPageSink png(argv[2]);
    return Run(argv[1], png, &png);
  }
  return Usage();
}
