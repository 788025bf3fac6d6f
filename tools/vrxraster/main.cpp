// vrxraster: reads the PWG Raster that the output module writes.
//   vrxraster IN.pwg OUT-PREFIX           one PNG per page: OUT-PREFIX-1.png, ...
//   vrxraster --check IN.pwg              checks the data without writing anything
//   vrxraster --split IN.pwg OUT-PREFIX   one file per stream: OUT-PREFIX-1.pwg, ...
// Each prints one line per page ("page N: W x H px, R x R dpi, lines L/H");
// --check then prints the number of streams the data held ("streams: N";
// an engine that restarted leaves several, one after another), --split one
// line per stream file. Readers that take one stream only (CUPS's filters)
// get the streams from --split. Exit status 0 when every page had all its
// lines and the data ended cleanly after the last one, 1 when not (or a
// file could not be written), 2 for a usage error or an input that cannot
// be opened.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vrxraster/png_page.h"
#include "tools/vrxraster/pwg_decode.h"

namespace {

using vrx::tools::vrxraster::DecodePwg;
using vrx::tools::vrxraster::DecodeResult;
using vrx::tools::vrxraster::DescribePage;
using vrx::tools::vrxraster::PageSink;
using vrx::tools::vrxraster::PngPageSink;

enum class Mode { kPng, kCheck, kSplit };

int Usage() {
  std::fputs("usage: vrxraster IN.pwg OUT-PREFIX\n       vrxraster --check IN.pwg\n"
             "       vrxraster --split IN.pwg OUT-PREFIX\n",
             stderr);
  return 2;
}

// Writes stream i of |input| (from its sync word to the next one) to
// "<prefix>-<i>.pwg" for every stream.
bool Split(const char* input, const DecodeResult& result, const std::string& prefix) {
  std::FILE* in = std::fopen(input, "rb");
  if (!in) return false;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(in);
  const std::vector<std::uint64_t>& starts = result.stream_starts;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t begin = starts[i], end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
    if (begin > end || end > bytes.size()) return false;
    const std::string path = prefix + "-" + std::to_string(i + 1) + ".pwg";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const auto size = static_cast<std::size_t>(end - begin);
    const bool written = std::fwrite(bytes.data() + begin, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return false;
    std::printf("stream %zu: %zu bytes, %s\n", i + 1, size, path.c_str());
  }
  return true;
}

int Run(Mode mode, const char* input, const char* prefix) {
  std::FILE* file = std::strcmp(input, "-") == 0 && mode != Mode::kSplit ? stdin : std::fopen(input, "rb");
  if (!file) {
    std::fprintf(stderr, "vrxraster: cannot open %s\n", input);
    return 2;
  }
  PageSink counting;
  PngPageSink png(mode == Mode::kPng ? prefix : "");
  PageSink& sink = mode == Mode::kPng ? png : counting;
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
    if (mode == Mode::kPng && page.lines == page.info.height && result.error.empty()) {
      std::printf("  %s\n", png.PathOf(page.info.number).c_str());
    }
  }
  if (mode == Mode::kCheck) std::printf("streams: %u\n", result.streams);
  std::string why;
  if (result.Whole()) {
    if (mode != Mode::kSplit || Split(input, result, prefix)) return 0;
    why = "cannot write the stream files";
  } else {
    why = result.error;
    if (mode == Mode::kPng && !png.error().empty()) why = png.error();
    if (why.empty()) why = "no pages";
  }
  std::fprintf(stderr, "vrxraster: %s: %s\n", input, why.c_str());
  std::printf("error: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return Run(Mode::kCheck, argv[2], nullptr);
  if (argc == 4 && std::strcmp(argv[1], "--split") == 0 && argv[3][0] != '\0') {
    return Run(Mode::kSplit, argv[2], argv[3]);
  }
  if (argc == 3 && argv[1][0] != '-' && argv[2][0] != '\0') return Run(Mode::kPng, argv[1], argv[2]);
  return Usage();
}
