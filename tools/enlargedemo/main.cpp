// enlargedemo: a low-resolution photo side by side, enlarged four ways:
// nearest neighbour by 3, the interpolating enlarger by 2, the
// edge-directed enlarger by 3, and ImageMagick's cubic resize (Catmull-Rom)
// by 300 % when `convert` is installed. Writes one PNG.
//
//   enlargedemo [--photo FILE] [--width N] OUT.png
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/image/png_writer.h"
#include "render/photo/image_stages.h"
#include "tools/pagemaker/photo.h"

namespace {

namespace photo = vrx::render::photo;
using vrx::pagemaker::Photo;

// Box average down to |width| pixels across.
Photo Shrink(const Photo& in, std::uint32_t width) {
  // A picture that is already narrow enough is returned unchanged, so this step never enlarges.
  if (in.width <= width) return in;
  Photo out;
  out.width = width;
  // Keeps the aspect ratio, with a 64-bit product and at least one row: 480 x 320 at width 120
  // gives 320 * 120 / 480 = 80 rows.
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t{in.height} * width / in.width));
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Each output row averages the source rows from y0 up to but not including y1. With 320 rows
    // shrunk to 80, row 1 covers rows 4 to 7. The max keeps the band from being empty, and with it
    // the divisor below from being zero.
    const std::uint32_t y0 = y * in.height / out.height, y1 = std::max(y0 + 1, (y + 1) * in.height / out.height);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t x0 = x * in.width / out.width, x1 = std::max(x0 + 1, (x + 1) * in.width / out.width);
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (std::uint32_t v = y0; v < y1; ++v) {
          for (std::uint32_t u = x0; u < x1; ++u) sum += in.rgb[(std::size_t{v} * in.width + u) * 3 + std::size_t(c)];
        }
        out.rgb[(std::size_t{y} * out.width + x) * 3 + std::size_t(c)] =
            static_cast<std::uint8_t>(sum / (std::uint64_t{y1 - y0} * (x1 - x0)));
      }
    }
  }
  return out;
}

Photo Nearest(const Photo& in, std::uint32_t factor) {
  Photo out{in.width * factor, in.height * factor, {}};
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Integer division repeats each source pixel factor times both ways: at factor 3, output
        // columns 0 to 2 read source column 0.
        out.rgb[(std::size_t{y} * out.width + x) * 3 + std::size_t(c)] =
            in.rgb[(std::size_t{y / factor} * in.width + x / factor) * 3 + std::size_t(c)];
      }
    }
  }
  return out;
}

bool Enlarge(const Photo& in, int factor, Photo& out) {
  // The view only points at in.rgb, so the input must stay alive and unresized until the chain has
  // written its output. Rows are packed, with no padding.
  const photo::ImageView view{in.rgb.data(), static_cast<std::int32_t>(in.width), static_cast<std::int32_t>(in.height),
                              std::size_t{in.width} * 3, photo::LayoutForCode(2)};
  auto chain = photo::BuildChain(view, factor, 3);
  if (!chain) return false;
  // The output size comes from the chain itself, so buffer, row length and destination agree with
  // what it writes.
  out.width = static_cast<std::uint32_t>(chain->width());
  out.height = static_cast<std::uint32_t>(chain->height());
  out.rgb.assign(std::size_t{out.width} * out.height * 3, 0);
  // Takes a raw pointer into out.rgb, so the buffer has to reach its final size first.
  photo::Destination dest{out.rgb.data(), chain->width(), chain->height(), 0, std::size_t{out.width} * 3,
                          photo::LayoutForCode(2), false};
  return chain->Write({0, 0, chain->width(), chain->height()}, dest);
}

// Works through two temporary PPM files in the working directory. False means only that this panel
// is unavailable.
bool ImageMagick(const Photo& in, Photo& out) {
  const std::string source = "enlargedemo_in.ppm", result = "enlargedemo_out.ppm";
  if (!vrx::pagemaker::WritePpm(source, in)) return false;
  const std::string command =
      "convert " + source + " -filter Catrom -resize 300% " + result + " 2>/dev/null";
  std::string error;
  // The result is read only after the command exits with 0; a missing convert gives a non-zero
  // status and ends up as false.
  const bool ok = std::system(command.c_str()) == 0 && vrx::pagemaker::ReadPhoto(result, out, error);
  // Both files are removed whether or not the command worked.
  std::remove(source.c_str());
  std::remove(result.c_str());
  return ok;
}

}  // namespace

// Shrinks one photo, enlarges that small copy in several ways and pastes the results onto one
// canvas. Returns 2 for wrong arguments and 1 when reading, enlarging or writing fails.
int main(int argc, char** argv) {
  std::string photo_path, out_path;
  std::uint32_t width = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--photo" && i + 1 < argc) {
      photo_path = argv[++i];
    } else if (arg == "--width" && i + 1 < argc) {
      // Text that is not a number becomes 0 in atoi and is then raised to 8.
      width = static_cast<std::uint32_t>(std::clamp(std::atoi(argv[++i]), 8, 1000));
    } else if (out_path.empty() && arg[0] != '-') {
      out_path = arg;
    } else {
      std::fprintf(stderr, "usage: enlargedemo [--photo FILE] [--width N] OUT.png\n");
      return 2;
    }
  }
  if (out_path.empty()) {
    std::fprintf(stderr, "usage: enlargedemo [--photo FILE] [--width N] OUT.png\n");
    return 2;
  }
  Photo original = vrx::pagemaker::SyntheticPhoto(480, 320);
  std::string error;
  if (!photo_path.empty() && !vrx::pagemaker::ReadPhoto(photo_path, original, error)) {
    std::fprintf(stderr, "enlargedemo: %s\n", error.c_str());
    return 1;
  }
  const Photo small = Shrink(original, width);
  std::vector<Photo> panels;
  std::vector<std::string> names;
  panels.push_back(Nearest(small, 3));
  names.push_back("nearest neighbour x3");
  Photo two, three, magick;
  // A failure here ends the program, while the ImageMagick panel below is optional.
  if (!Enlarge(small, 2, two) || !Enlarge(small, 3, three)) {
    std::fprintf(stderr, "enlargedemo: the stage chain failed\n");
    return 1;
  }
  panels.push_back(two);
  names.push_back("interpolating x2");
  panels.push_back(three);
  names.push_back("edge-directed x3");
  if (ImageMagick(small, magick)) {
    panels.push_back(magick);
    names.push_back("ImageMagick Catrom 300%");
  }
  // Side by side on white, 16 pixels apart, tops aligned.
  const std::uint32_t gap = 16;
  // Starts with the left margin, and each panel adds its width and the gap to its right. Panels
  // 360, 240 and 360 wide need 16 + 376 + 256 + 376 = 1024 pixels; the height is the tallest panel
  // plus a gap above and below.
  std::uint32_t total_w = gap, total_h = 0;
  for (const Photo& p : panels) total_w += p.width + gap, total_h = std::max(total_h, p.height);
  total_h += 2 * gap;
  std::vector<std::uint8_t> canvas(std::size_t{total_w} * total_h * 3, 255);
  std::uint32_t x = gap;
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const Photo& p = panels[i];
    for (std::uint32_t y = 0; y < p.height; ++y) {
      // Copies one packed panel row; y + gap leaves the top margin, and x is the panel's left edge
      // on the canvas.
      std::copy_n(p.rgb.data() + std::size_t{y} * p.width * 3, std::size_t{p.width} * 3,
                  canvas.data() + (std::size_t{y + gap} * total_w + x) * 3);
    }
    std::printf("panel %zu: %s, %u x %u from %u x %u\n", i + 1, names[i].c_str(), p.width, p.height, small.width,
                small.height);
    x += p.width + gap;
  }
  const vrx::image::RgbImageView view{canvas.data(), total_w, total_h, std::size_t{total_w} * 3,
                                      vrx::image::ChannelOrder::kRgb};
  if (!vrx::image::WritePngFile(view, out_path)) {
    std::fprintf(stderr, "enlargedemo: cannot write %s\n", out_path.c_str());
    return 1;
  }
  return 0;
}
