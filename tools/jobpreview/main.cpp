// jobpreview: analyses page files the way the driver's preview does and
// renders one page id's rectangle at a scale into a picture (PNG; PPM with
// --ppm), through jobrender.dll in the Windows tree and the portable core
// over the stand-ins natively.
#include <array>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/image/png_writer.h"
#include "render/layout/preview_layout.h"
#include "tools/jobpreview/preview_api.h"

namespace {

using namespace vrx::jobpreview;
namespace pv = vrx::render::preview;

// The ranges and defaults quoted here repeat values coded in main, so a change to either has to be
// made in both places.
constexpr const char* kUsage =
    "usage: jobpreview [options] PAGEFILE...\n"
    "  --id N          page id to render (default: the first sheet's)\n"
    "  --scale S       output pixels per page pixel, 1/64-64 (1)\n"
    "  --origin X,Y    top-left of the rectangle in page pixels (0,0)\n"
    "  --size WxH      bitmap size (default: the page at the scale)\n"
    "  --whole-poster  a poster page whole\n"
    "  --ui PATH       the driver UI module (VRX7UI64.DLL)\n"
    "  --out FILE      the picture (preview.png)\n"
    "  --ppm           write PPM (P6) instead of PNG\n";

// Status 2 is kept for command lines that cannot be used; failures in loading, rendering or
// writing return 1 from main. The whole usage text follows the problem on standard error, while
// --help sends it to standard output.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "jobpreview: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Each char becomes one UTF-16 unit without any decoding, so the text is expected to be ASCII.
std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// Expects w * h * 3 bytes of RGB, rows from the top, which is the order P6 stores. The file is
// opened in binary mode so that pixel bytes equal to a newline are not translated on Windows.
bool WritePpm(const std::string& path, const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%u %u\n255\n", w, h);
  const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // The close comes first in the expression so that it also runs after a short write; a failed
  // close counts as a failed write because buffered bytes may be lost there.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// The order is fixed: Init, then Analyze for every page file, then PageData, then Render. The page
// data must come before the bitmap is allocated because it supplies the default size.
int main(int argc, char** argv) {
  std::vector<std::u16string> pages;
  std::uint32_t id = 0;
  double scale = 1;
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  bool whole = false, ppm = false;
  std::string out = "preview.png";
  std::u16string ui = u"VRX7UI64.DLL";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--whole-poster") {
      whole = true;
    } else if (arg == "--ppm") {
      ppm = true;
    } else if (arg.rfind("--", 0) == 0 && !has) {
      // Stands after the flags without a value and before the options that read argv[++i], which
      // can therefore advance without their own bounds check. An unknown option in last place is
      // also reported from here.
      return Usage("missing value: " + std::string(arg));
    } else if (arg == "--id") {
      id = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--scale") {
      scale = std::strtod(argv[++i], nullptr);
      // Written as a negated range so that NaN is refused too, since both comparisons are false
      // for it. Text that is no number parses as 0 and falls below the lower bound.
      if (!(scale >= 1.0 / 64 && scale <= 64)) return Usage("bad scale");
    } else if (arg == "--origin") {
      if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2) return Usage("bad origin");
    } else if (arg == "--size") {
      // Zero is refused because a width of 0 later means that no size was given. At the limit,
      // 20000 x 20000 x 4 is 1,600,000,000 bytes, which still fits the 32-bit image size in the
      // header.
      if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2 || width == 0 || height == 0 || width > 20000 ||
          height > 20000) {
        return Usage("bad size");
      }
    } else if (arg == "--ui") {
      ui = Wide(argv[++i]);
    } else if (arg == "--out") {
      out = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option: " + std::string(arg));
    } else {
      pages.push_back(Wide(arg));
    }
  }
  if (pages.empty()) return Usage("no page file");

  std::string error;
  std::unique_ptr<PreviewApi> api = MakePreviewApi(error);
  if (!api) {
    std::fprintf(stderr, "jobpreview: %s\n", error.c_str());
    return 1;
  }
  if (!api->Init(ui)) {
    std::fprintf(stderr, "jobpreview: JCPInit failed\n");
    return 1;
  }
  std::uint32_t first_sheet = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::uint32_t sheet = api->Analyze(pages[i]);
    std::printf("analyse %zu: %u\n", i + 1, sheet);
    // Keeps the first nonzero result, so a file that yields 0 does not hide a later sheet.
    if (first_sheet == 0) first_sheet = sheet;
  }
  // 0 stands for "not given", so an explicit --id 0 also picks the first sheet.
  if (id == 0) id = first_sheet;
  std::array<std::int32_t, 44> data{};
  if (!api->PageData(id, data)) {
    std::fprintf(stderr, "jobpreview: no page data for id %u\n", id);
    return 1;
  }
  std::printf("page-data %u: sheet %d x %d, margins %d %d %d %d, print %d, display %d\n", id, data[0], data[1],
              data[2], data[3], data[4], data[5], data[pv::kPageDataPrint], data[pv::kPageDataDisplay]);
  // Entries 2 and 4 come off the width, 3 and 5 off the height, and the result is rounded up so
  // that a partial pixel is kept. A sheet 2481 wide with margins of 50 and 50 at scale 0.5 gives
  // 1190.5, hence 1191.
  if (width == 0) {
    width = static_cast<unsigned>(std::ceil((data[0] - data[2] - data[4]) * scale));
    height = static_cast<unsigned>(std::ceil((data[1] - data[3] - data[5]) * scale));
  }
  if (width == 0 || height == 0) return Usage("empty picture");
  // Header and pixels share one buffer. The zero fill matters: header fields not set below stay 0,
  // which for the compression field means plain uncompressed pixels.
  std::vector<std::uint8_t> bitmap(pv::kBitmapHeaderSize + std::size_t{width} * height * 4, 0);
  // A negative height marks a top-down bitmap, so 600 rows are stored as -600 and the copy loop
  // below needs no vertical flip.
  const std::int32_t w = static_cast<std::int32_t>(width), h = -static_cast<std::int32_t>(height);
  const std::uint32_t header = 40, size = width * height * 4;
  const std::uint16_t planes = 1, bits = 32;
  std::memcpy(bitmap.data(), &header, 4);
  std::memcpy(bitmap.data() + pv::kBitmapWidth, &w, 4);
  std::memcpy(bitmap.data() + pv::kBitmapHeight, &h, 4);
  std::memcpy(bitmap.data() + 12, &planes, 2);
  std::memcpy(bitmap.data() + pv::kBitmapBitCount, &bits, 2);
  std::memcpy(bitmap.data() + pv::kBitmapImageSize, &size, 4);
  if (!api->Render(id, bitmap.data(), x, y, scale, whole)) {
    std::fprintf(stderr, "jobpreview: render failed\n");
    return 1;
  }
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  std::uint64_t hash = 1469598103934665603ull;
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
    // Rows of 32-bit pixels need no padding, so a single index can run through the whole picture.
    const std::uint8_t* p = bitmap.data() + pv::kBitmapHeaderSize + 4 * i;
    // The bitmap stores blue, green, red and a fourth byte; the first three are swapped into RGB
    // and the fourth is dropped.
    rgb[3 * i] = p[2], rgb[3 * i + 1] = p[1], rgb[3 * i + 2] = p[0];
    // The hash takes the RGB bytes in picture order, wrapping at 64 bits, before the file is
    // written. PNG and PPM runs of the same picture therefore print the same value.
    for (int k = 0; k < 3; ++k) hash = (hash ^ rgb[3 * i + static_cast<std::size_t>(k)]) * 1099511628211ull;
  }
  std::printf("rendered %u: %u x %u at scale %g, pixel-hash %016llx\n", id, width, height, scale,
              static_cast<unsigned long long>(hash));
  const bool written = ppm ? WritePpm(out, rgb, width, height)
                           : vrx::image::WritePngFile({rgb.data(), width, height, std::size_t{width} * 3,
                                                       vrx::image::ChannelOrder::kRgb},
                                                      out);
  if (!written) {
    std::fprintf(stderr, "jobpreview: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("picture: %s\n", out.c_str());
  return 0;
}
